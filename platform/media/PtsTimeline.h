#pragma once
// Maps the 90 kHz presentation time stamps of a demultiplexer's streams onto the
// pipeline's running time.
//
// The transport stream's own clock (its PCR) tells how far ahead of "now" a stamp lies: a
// new era places the stream's clock a fixed latency after the current running time, so
// that each stream keeps the lead it was sent with (video is sent well ahead of its
// presentation, audio only a little) and none arrives behind its time. A stream whose
// stamps jump (a looping source) moves to a new era; the other streams join that era
// when their stamps jump to it. When the clock itself changes (a new transponder, or the
// clock jumps) no stream continues in or joins an era of the old clock. Without a clock
// reference an era starts at its first stamp. Thread-safe.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace platform::media {

class TPtsTimeline {
 public:
  static constexpr uint64_t kNone = UINT64_MAX;
  static constexpr int64_t kJump = 5 * 90000;         // larger steps are discontinuities
  static constexpr int64_t kClockJump = 90000 * 3 / 10;  // a clock off by more has changed
  static constexpr int64_t kMaxLead = 2 * 90000;       // the most a stamp is sent ahead

  // State of one stream.
  struct TStream {
    int32_t Era = -1;
    int64_t Last = 0;  // last extended stamp
  };

  // latency: how far after now the first stamp of an era is placed without a clock
  // reference (nanoseconds); with one, the clock is placed at most 150 ms after now. wallNs gives a
  // monotonic time in nanoseconds for following the clock between its references (the
  // steady clock when empty).
  explicit TPtsTimeline(uint64_t latencyNs = 400'000'000, std::function<uint64_t()> wallNs = {});

  // Nanoseconds of running time for a 33-bit stamp; now() gives the current running time.
  uint64_t Map(TStream& stream, uint64_t pts33, const std::function<uint64_t()>& now);
  // A clock reference (PCR base, 90 kHz) seen on a PID. The clock follows one PID while it
  // keeps coming; another PID's clock is taken only when that one stopped.
  void ClockReference(uint16_t pid, uint64_t pcr33);
  void Reset();

 private:
  struct TEra {
    int64_t Base;        // extended stamp placed at Offset
    uint64_t Offset;     // running time, ns
    int64_t Last;        // latest stamp seen in the era
    uint32_t Generation;  // the clock the era belongs to
  };
  struct TClock {
    bool Known = false;
    uint16_t Pid = 0;
    int64_t Pcr = 0;  // extended
    uint64_t At = 0;  // wall time of that reference, ns
  };
  static int64_t Extend(int64_t reference, uint64_t pts33);
  uint64_t ToTime(const TEra& era, int64_t stamp) const;
  // How far the stamp lies ahead of the clock now (90 kHz); none without a current clock or
  // for a stamp that cannot be on it.
  std::optional<int64_t> LeadOf(int64_t stamp) const;

  const uint64_t latencyNs_;
  const std::function<uint64_t()> wallNs_;
  std::mutex mutex_;
  std::vector<TEra> eras_;
  TClock clock_;
  uint32_t generation_ = 0;
};

}  // namespace platform::media
