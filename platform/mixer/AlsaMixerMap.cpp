/*
 * Turns a card's simple-mixer elements into destinations and converts volumes between the 0..65535
 * scale and an ALSA range. MapElements makes two passes, playback then capture. Each pass picks
 * the element that stands for the destination and collects the other members as lines, and it
 * drops a destination that has neither. Both conversions round to the nearest step and split their
 * products so that 64-bit arithmetic cannot overflow.
 */
#include "AlsaMixerMap.h"

#include <algorithm>

namespace platform::alsa {

namespace {
// Returns the preferred name at index 0 among elements with a volume, else the first such element,
// else -1. For ("Master",1), ("Master",0) it returns 1.
int32_t FindSelf(std::span<const TElement> elements, const char* preferred, bool capture) {
  int32_t first = -1;
  for (size_t i = 0; i < elements.size(); ++i) {
    const TElement& e = elements[i];
    const bool volume = capture ? e.CaptureVolume : e.PlaybackVolume;
    if (!volume) continue;
    if (e.Name == preferred && e.Index == 0) return static_cast<int32_t>(i);
    if (first < 0) first = static_cast<int32_t>(i);
  }
  return first;
}
}  // namespace

std::vector<TDestinationMap> MapElements(std::span<const TElement> elements) {
  std::vector<TDestinationMap> out;
  for (const bool capture : {false, true}) {
    TDestinationMap dest;
    dest.Capture = capture;
    dest.Self = FindSelf(elements, capture ? "Capture" : "Master", capture);
    for (size_t i = 0; i < elements.size(); ++i) {
      const TElement& e = elements[i];
      // A capture element with only a switch still becomes a line; playback lines need a volume.
      const bool member = capture ? (e.CaptureVolume || e.CaptureSwitch) : e.PlaybackVolume;
      if (member && static_cast<int32_t>(i) != dest.Self) dest.Lines.push_back(static_cast<int32_t>(i));
    }
    if (dest.Self >= 0 || !dest.Lines.empty()) out.push_back(std::move(dest));
  }
  return out;
}

long ToAlsaVolume(uint32_t volume, long min, long max) {
  if (max <= min) return min;
  const uint64_t v = std::min<uint32_t>(volume, 65535);
  const uint64_t span = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
  // span * v can exceed 64 bits only for ranges wider than 2^48; split it like the reverse.
  const uint64_t q = span / 65535, r = span % 65535;
  // Example: 32768 on 0..255 gives q=0, r=255, and (255*32768+32767)/65535 = 128.
  const uint64_t scaled = q * v + (r * v + 32767) / 65535;
  // Unsigned wrap-around brings min plus the offset back into the signed range, so LONG_MIN plus
  // the full span gives LONG_MAX.
  return static_cast<long>(static_cast<uint64_t>(min) + scaled);
}

uint32_t FromAlsaVolume(long value, long min, long max) {
  if (max <= min) return 0;
  const long clamped = std::clamp(value, min, max);
  const uint64_t span = static_cast<uint64_t>(max) - static_cast<uint64_t>(min);
  const uint64_t offset = static_cast<uint64_t>(clamped) - static_cast<uint64_t>(min);
  // offset <= span; split the product so it cannot overflow for the widest ranges.
  const uint64_t q = offset / span, r = offset % span;
  // Example: 75 on 0..100 gives (75*65535+50)/100 = 49151.
  return static_cast<uint32_t>(q * 65535 + (r * 65535 + span / 2) / span);
}

}  // namespace platform::alsa
