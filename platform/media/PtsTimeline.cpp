#include "media/PtsTimeline.h"

#include <algorithm>

namespace platform::media {

namespace {
constexpr int64_t kWrap = int64_t{1} << 33;
}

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

uint64_t TPtsTimeline::Map(TStream& stream, uint64_t pts33, const std::function<uint64_t()>& now) {
  std::lock_guard lock(mutex_);
  auto newEra = [&](int64_t stamp) {
    uint64_t offset = (now ? now() : 0) + latencyNs_;
    // Never go back behind what an earlier era already scheduled.
    for (const TEra& era : eras_) offset = std::max(offset, ToTime(era, era.Last));
    // Only the newest eras matter; a stream still pointing at a dropped one re-joins.
    if (eras_.size() >= 16) eras_.erase(eras_.begin(), eras_.end() - 1);
    eras_.push_back({stamp, offset, stamp});
    return static_cast<int32_t>(eras_.size() - 1);
  };
  if (eras_.empty()) {
    const int64_t stamp = static_cast<int64_t>(pts33 & (kWrap - 1));
    stream.Era = newEra(stamp);
    stream.Last = stamp;
    return ToTime(eras_.back(), stamp);
  }
  if (stream.Era >= 0 && stream.Era < static_cast<int32_t>(eras_.size())) {
    const int64_t stamp = Extend(stream.Last, pts33);
    if (std::abs(stamp - stream.Last) <= kJump) {
      TEra& era = eras_[stream.Era];
      era.Last = std::max(era.Last, stamp);
      stream.Last = stamp;
      return ToTime(era, stamp);
    }
  }
  // A new stream, or a jump: join the newest era when the stamp lies near it, else start one.
  TEra& newest = eras_.back();
  const int64_t stamp = Extend(newest.Last, pts33);
  if (std::abs(stamp - newest.Last) <= kJump) {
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
}

}  // namespace platform::media
