#pragma once
// How the ALSA simple-mixer elements of one card become the mixer's destinations and
// lines, and the volume scales on both sides; kept apart from libasound so it is tested
// without a sound card.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace platform::alsa {

struct TElement {
  std::string Name;
  uint32_t Index = 0;  // the simple-mixer element index (e.g. "Line",1)
  bool PlaybackVolume = false;
  bool PlaybackSwitch = false;
  bool CaptureVolume = false;
  bool CaptureSwitch = false;
};

// One destination: the element standing for the destination itself (-1 none: then the
// destination's own level cannot be read or set) and the elements of its source lines.
struct TDestinationMap {
  bool Capture = false;  // the wave-in destination; else the speakers
  int32_t Self = -1;
  std::vector<int32_t> Lines;
};

// Destination 0 is the playback destination (when the card has a playback element),
// followed by the capture destination (when it has a capture element). The playback
// destination is "Master" (else the first element with a playback volume) with the other
// playback volumes as its lines; the capture destination is "Capture" (else the first
// element with a capture volume) with the other capture elements as its lines.
std::vector<TDestinationMap> MapElements(std::span<const TElement> elements);

// The mixer's 16-bit scale (values above 65535 are the top) to an ALSA range and back.
long ToAlsaVolume(uint32_t volume, long min, long max);
uint32_t FromAlsaVolume(long value, long min, long max);

}  // namespace platform::alsa
