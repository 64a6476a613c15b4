#pragma once
// Decodes parts of a test stream with GStreamer's own demultiplexer and decoders, which
// serve as references independent of the generator.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace toolstest {

struct TRgbFrame {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Pixels;  // RGB, 3 bytes a pixel, rows packed
  const uint8_t* At(int x, int y) const { return Pixels.data() + (static_cast<size_t>(y) * Width + x) * 3; }
};

class TReferenceDecoder {
 public:
  explicit TReferenceDecoder(std::string file);

  // Decoded pictures of the programme's video PID with the given indices (0 = first
  // picture); with `subtitles` the programme's DVB subtitles are drawn over them.
  std::map<int, TRgbFrame> VideoFrames(int program, uint16_t pid, const std::vector<int>& indices,
                                       uint16_t subtitlePid = 0) const;
  // The first `samples` samples of the left channel of an audio PID ("mp2" or "ac3").
  std::vector<int16_t> Audio(int program, uint16_t pid, const std::string& codec, size_t samples) const;
  // Text of a teletext page as the reference decoder renders it; empty when the page
  // never came.
  std::string TeletextPage(int program, int page, int subpage) const;

 private:
  std::string file_;
};

}  // namespace toolstest
