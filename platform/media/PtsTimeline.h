#pragma once
// Maps the 90 kHz presentation time stamps of a demultiplexer's streams onto the
// pipeline's running time. The first stamp is placed a little after "now"; a stream whose
// stamps jump (a looping source, a new transponder) moves to a new era that again starts a
// little after now, and the other streams join that era when their stamps jump to it.
// Thread-safe.

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace platform::media {

class TPtsTimeline {
 public:
  static constexpr uint64_t kNone = UINT64_MAX;
  static constexpr int64_t kJump = 5 * 90000;  // larger steps are discontinuities

  // State of one stream.
  struct TStream {
    int32_t Era = -1;
    int64_t Last = 0;  // last extended stamp
  };

  // latency: how far after now the first stamp of an era is placed (nanoseconds).
  explicit TPtsTimeline(uint64_t latencyNs = 400'000'000) : latencyNs_(latencyNs) {}

  // Nanoseconds of running time for a 33-bit stamp; now() gives the current running time.
  uint64_t Map(TStream& stream, uint64_t pts33, const std::function<uint64_t()>& now);
  void Reset();

 private:
  struct TEra {
    int64_t Base;     // extended stamp placed at Offset
    uint64_t Offset;  // running time, ns
    int64_t Last;     // latest stamp seen in the era
  };
  static int64_t Extend(int64_t reference, uint64_t pts33);
  uint64_t ToTime(const TEra& era, int64_t stamp) const;

  const uint64_t latencyNs_;
  std::mutex mutex_;
  std::vector<TEra> eras_;
};

}  // namespace platform::media
