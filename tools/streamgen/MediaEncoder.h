#pragma once
// Elementary streams from GStreamer encoders: MPEG-2 video (mpeg2enc) from pictures
// pushed through appsrc, MPEG-1 layer II (avenc_mp2) and AC-3 (avenc_ac3) of a sine tone.
#include "SiTables.h"
#include "TestPicture.h"

#include <stdexcept>
#include <string>

namespace streamgen {

class EMediaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TMediaEncoder {
 public:
  static constexpr int kFrameRate = 25;
  static constexpr int kSampleRate = 48000;
  static constexpr int kMp2SamplesPerFrame = 1152;
  static constexpr int kAc3SamplesPerFrame = 1536;

  // Calls gst_init once; throws when an element the streams need is missing.
  static void Initialise();

  // `frames` pictures of a 720x576 25 fps MPEG-2 stream, I and P pictures in closed GOPs
  // of 12, 4:3, about 3.5 Mbit/s at most.
  static TBytes EncodeVideo(const TTestPicture& picture, int frames);
  // At least `frames` audio frames of a stereo 48 kHz sine tone at 192 kbit/s.
  static TBytes EncodeAudio(const std::string& codec, int toneHz, int frames);
};

}  // namespace streamgen
