#include "media/PtsTimeline.h"

#include <algorithm>
#include <chrono>

namespace platform::media {

namespace {
constexpr int64_t kWrap = int64_t{1} << 33;
// A clock reference older than this no longer tells where the stream's clock stands.
constexpr uint64_t kClockStaleNs = 250'000'000;
// How far after now the clock of an era is placed when the clock is known.
constexpr uint64_t kClockedLatencyNs = 150'000'000;

uint64_t SteadyNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}
}  // namespace

TPtsTimeline::TPtsTimeline(uint64_t latencyNs, std::function<uint64_t()> wallNs)
    : latencyNs_(latencyNs), wallNs_(wallNs ? std::move(wallNs) : std::function<uint64_t()>(&SteadyNs)) {}

int64_t TPtsTimeline::Extend(int64_t reference, uint64_t pts33) {
  const int64_t low = static_cast<int64_t>(pts33 & (kWrap - 1));
  const int64_t refLow = ((reference % kWrap) + kWrap) % kWrap;
  int64_t diff = low - refLow;
  if (diff > kWrap / 2) diff -= kWrap;
  if (diff < -kWrap / 2) diff += kWrap;
  return reference + diff;
}

uint64_t TPtsTimeline::ToTime(const TEra& era, int64_t stamp) const {
  const int64_t delta90k = stamp - era.Base;
  const int64_t deltaNs = delta90k * 100000 / 9;
  const int64_t t = static_cast<int64_t>(era.Offset) + deltaNs;
  return t < 0 ? 0 : static_cast<uint64_t>(t);
}

std::optional<int64_t> TPtsTimeline::LeadOf(int64_t stamp) const {
  if (!clock_.Known) return std::nullopt;
  const uint64_t wall = wallNs_();
  if (wall - clock_.At > kClockStaleNs) return std::nullopt;
  const int64_t pcrNow = clock_.Pcr + static_cast<int64_t>((wall - clock_.At) * 9 / 100000);
  const int64_t lead = Extend(pcrNow, static_cast<uint64_t>(stamp)) - pcrNow;
  // A stamp behind the clock is late already; one far ahead belongs to another clock.
  if (lead < 0 || lead > kMaxLead) return std::nullopt;
  return lead;
}

void TPtsTimeline::ClockReference(uint16_t pid, uint64_t pcr33) {
  std::lock_guard lock(mutex_);
  const uint64_t wall = wallNs_();
  if (!clock_.Known) {
    clock_ = {true, pid, static_cast<int64_t>(pcr33 & (kWrap - 1)), wall};
    return;
  }
  const uint64_t elapsed = wall - clock_.At;
  if (pid != clock_.Pid && elapsed < kClockStaleNs) return;  // another programme's clock
  const int64_t predicted = clock_.Pcr + static_cast<int64_t>(elapsed * 9 / 100000);
  const int64_t pcr = Extend(predicted, pcr33);
  if (std::abs(pcr - predicted) > kClockJump) ++generation_;
  clock_ = {true, pid, pcr, wall};
}

uint64_t TPtsTimeline::Map(TStream& stream, uint64_t pts33, const std::function<uint64_t()>& now) {
  std::lock_guard lock(mutex_);
  auto newEra = [&](int64_t stamp) {
    // With the clock known each stream keeps its own lead, so only the way through the
    // decoders needs time; without it the first stamp may belong to a stream sent later
    // than the others and the whole latency is kept.
    const std::optional<int64_t> lead = LeadOf(stamp);
    const uint64_t latency = lead ? std::min(latencyNs_, kClockedLatencyNs) : latencyNs_;
    uint64_t offset = (now ? now() : 0) + latency + static_cast<uint64_t>(lead.value_or(0) * 100000 / 9);
    // Never go back behind what an earlier era already scheduled.
    for (const TEra& era : eras_) offset = std::max(offset, ToTime(era, era.Last));
    // Only the newest eras matter; a stream still pointing at a dropped one re-joins.
    if (eras_.size() >= 16) eras_.erase(eras_.begin(), eras_.end() - 1);
    eras_.push_back({stamp, offset, stamp, generation_});
    return static_cast<int32_t>(eras_.size() - 1);
  };
  if (eras_.empty()) {
    const int64_t stamp = static_cast<int64_t>(pts33 & (kWrap - 1));
    stream.Era = newEra(stamp);
    stream.Last = stamp;
    return ToTime(eras_.back(), stamp);
  }
  if (stream.Era >= 0 && stream.Era < static_cast<int32_t>(eras_.size()) && eras_[stream.Era].Generation == generation_) {
    const int64_t stamp = Extend(stream.Last, pts33);
    if (std::abs(stamp - stream.Last) <= kJump) {
      TEra& era = eras_[stream.Era];
      era.Last = std::max(era.Last, stamp);
      stream.Last = stamp;
      return ToTime(era, stamp);
    }
  }
  // A new stream, or a jump: join the newest era when the stamp lies near it on the same
  // clock, else start one.
  TEra& newest = eras_.back();
  const int64_t stamp = Extend(newest.Last, pts33);
  if (newest.Generation == generation_ && std::abs(stamp - newest.Last) <= kJump) {
    stream.Era = static_cast<int32_t>(eras_.size() - 1);
    newest.Last = std::max(newest.Last, stamp);
  } else {
    stream.Era = newEra(stamp);
  }
  stream.Last = stamp;
  return ToTime(eras_[stream.Era], stamp);
}

void TPtsTimeline::Reset() {
  std::lock_guard lock(mutex_);
  eras_.clear();
  clock_ = {};
}

}  // namespace platform::media
