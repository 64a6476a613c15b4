/*
 * Plays a transport-stream file over and over, handing out runs of packets with the time each run
 * is due. The constructor keeps only sync-aligned whole packets. Using the PCR of the first PID
 * that carries one, it gives each packet a due time within a pass and marks where runs end; with
 * fewer than two PCRs it uses fixed 50-packet runs instead. NextChunk walks those runs and adds
 * one pass length per wrap. It lets the stamp callback rewrite packets first, and after the first
 * wrap it sets discontinuity_indicator in the copies it appends. Rewind clears the pass state so
 * play restarts at zero.
 */
#include "TsLoopPlayer.h"

#include <algorithm>

namespace platform::tuners {

namespace {
// PCR counts wrap at 2^33 × 300 in 27 MHz units.
constexpr int64_t kPcrModulus = (int64_t{1} << 33) * 300;
constexpr int64_t kMaxPcrStep = int64_t{2} * 27'000'000;  // a larger step is a discontinuity
constexpr int64_t kFallbackStepMicros = 40'000;
// Without PCR: about 2 Mbit/s, 50 packets per chunk.
constexpr size_t kFallbackChunk = 50;
// 50 × 188 × 8 bits at 2 Mbit/s gives 37,600 µs per run.
constexpr int64_t kFallbackChunkMicros = kFallbackChunk * kTsPacketSize * 8 * 1'000'000 / 2'000'000;

uint16_t PidOf(const uint8_t* p) { return static_cast<uint16_t>(((p[1] & 0x1F) << 8) | p[2]); }
}  // namespace

int64_t TTsLoopPlayer::PacketPcr(std::span<const uint8_t> p) {
  if (p.size() < kTsPacketSize || p[0] != 0x47) return -1;
  if ((p[3] & 0x20) == 0) return -1;  // no adaptation field
  const uint8_t length = p[4];
  // The adaptation field must hold the flags byte and the six PCR bytes, and PCR_flag must be set.
  if (length < 7 || length > 183 || (p[5] & 0x10) == 0) return -1;
  // The 33-bit base comes from bytes 6 to 9 and the top bit of byte 10; the 9-bit extension from
  // the low bit of byte 10 and byte 11.
  const int64_t base = (int64_t{p[6]} << 25) | (int64_t{p[7]} << 17) | (int64_t{p[8]} << 9) |
                       (int64_t{p[9]} << 1) | (p[10] >> 7);
  const int64_t extension = ((p[10] & 1) << 8) | p[11];
  return base * 300 + extension;
}

TTsLoopPlayer::TTsLoopPlayer(std::span<const uint8_t> file) {
  size_t pos = 0;
  while (pos < file.size() && file[pos] != 0x47) ++pos;
  packets_.reserve((file.size() - pos) / kTsPacketSize * kTsPacketSize);
  // Packets are read in 188-byte steps from the first sync byte; a step without 0x47 is skipped,
  // with no search for a new alignment.
  for (; pos + kTsPacketSize <= file.size(); pos += kTsPacketSize)
    if (file[pos] == 0x47) packets_.insert(packets_.end(), file.begin() + pos, file.begin() + pos + kTsPacketSize);

  const size_t count = PacketCount();
  dueMicroseconds_.assign(count, 0);
  chunkEnd_.assign(count, false);
  if (count == 0) return;

  // The PCR of the first PID that carries one paces the file.
  int pcrPid = -1;
  std::vector<size_t> pcrIndex;
  std::vector<int64_t> pcrTime;  // microseconds within the pass
  int64_t lastPcr = -1;
  int64_t time = 0;
  int64_t stepSum = 0;
  for (size_t i = 0; i < count; ++i) {
    const std::span<const uint8_t> packet(packets_.data() + i * kTsPacketSize, kTsPacketSize);
    const int64_t pcr = PacketPcr(packet);
    if (pcr < 0) continue;
    // The first PCR seen fixes the pacing PID; PCRs on other PIDs are ignored.
    if (pcrPid < 0) pcrPid = PidOf(packet.data());
    if (PidOf(packet.data()) != pcrPid) continue;
    if (lastPcr >= 0) {
      // The modular difference handles the counter wrap; e.g. last = modulus − 27,000 and pcr =
      // 13,500 give a step of 40,500 ticks, which is 1,500 µs.
      int64_t step = ((pcr - lastPcr) % kPcrModulus + kPcrModulus) % kPcrModulus;
      // A step over two seconds counts as 40 ms, so a PCR jump inside the file neither stalls nor
      // stretches play.
      const int64_t micros = step > kMaxPcrStep ? kFallbackStepMicros : step / 27;
      time += micros;
      stepSum += micros;
    }
    lastPcr = pcr;
    pcrIndex.push_back(i);
    pcrTime.push_back(time);
  }

  if (pcrIndex.size() >= 2) {
    // Packets up to and including a PCR packet are due at that PCR; the tail after the
    // last PCR is due one average interval later.
    const int64_t average = std::max<int64_t>(1, stepSum / static_cast<int64_t>(pcrIndex.size() - 1));
    size_t k = 0;
    for (size_t i = 0; i < count; ++i) {
      while (k < pcrIndex.size() && pcrIndex[k] < i) ++k;
      dueMicroseconds_[i] = k < pcrIndex.size() ? pcrTime[k] : pcrTime.back() + average;
    }
    for (const size_t index : pcrIndex) chunkEnd_[index] = true;
    loopMicroseconds_ = pcrTime.back() + average;
  } else {
    for (size_t i = 0; i < count; ++i) {
      // E.g. 120 packets make runs 0–49, 50–99 and 100–119, due at 0, 37,600 and 75,200 µs, and a
      // pass of 112,800 µs.
      dueMicroseconds_[i] = static_cast<int64_t>(i / kFallbackChunk) * kFallbackChunkMicros;
      if ((i + 1) % kFallbackChunk == 0) chunkEnd_[i] = true;
    }
    loopMicroseconds_ = static_cast<int64_t>((count + kFallbackChunk - 1) / kFallbackChunk) * kFallbackChunkMicros;
  }
  // The last packet always ends a run, so NextChunk's scan stops inside the vector.
  chunkEnd_[count - 1] = true;
  // At least 1 ms per pass, so the clock moves forward on every wrap.
  loopMicroseconds_ = std::max<int64_t>(loopMicroseconds_, 1000);
}

void TTsLoopPlayer::Rewind() {
  // Due times and run ends are kept; only the position in play is reset.
  next_ = 0;
  loopOffset_ = 0;
  wrapped_ = false;
  seen_.reset();
  pcrSeen_.reset();
}

int64_t TTsLoopPlayer::NextChunk(std::vector<uint8_t>& out) {
  const size_t count = PacketCount();
  if (count == 0) return 0;
  // Past the last packet a new pass starts: its times are shifted by one pass length and PID
  // tracking starts over.
  if (next_ >= count) {
    next_ = 0;
    loopOffset_ += loopMicroseconds_;
    wrapped_ = true;
    seen_.reset();
    pcrSeen_.reset();
  }
  const int64_t due = loopOffset_ + dueMicroseconds_[next_];
  // The chunk's packets lie together in the file: appended in one go.
  const size_t first = next_;
  // Leaves next_ one past the packet that ends the run.
  while (!chunkEnd_[next_++]) {
  }
  // The callback rewrites the stored packets before they are copied, so its changes go out in this
  // run and remain in later passes.
  if (stamp_) stamp_(packets_, first, next_);
  const size_t start = out.size();
  out.insert(out.end(), packets_.begin() + static_cast<std::ptrdiff_t>(first * kTsPacketSize),
             packets_.begin() + static_cast<std::ptrdiff_t>(next_ * kTsPacketSize));
  // The first pass goes out as stored. Later passes flag only the appended copies; the stored
  // packets are left unchanged.
  if (!wrapped_) return due;
  for (uint8_t* p = out.data() + start; p < out.data() + out.size(); p += kTsPacketSize) {
    const uint16_t pid = PidOf(p);
    // The flags byte p[5] exists only when adaptation_field_length is at least 1.
    const bool hasAdaptation = (p[3] & 0x20) != 0 && p[4] >= 1 && p[4] <= 183;
    bool flag = false;
    // Only a PID's first packet in the pass is considered, and it is flagged only if it has an
    // adaptation field. The null PID is never marked.
    if (pid != 0x1FFF && !seen_[pid]) {
      seen_[pid] = true;
      flag = hasAdaptation;
    }
    // The first PCR packet of each PID in the pass is always flagged; a PCR packet always has the
    // flags byte.
    if (!pcrSeen_[pid] && PacketPcr(std::span<const uint8_t>(p, kTsPacketSize)) >= 0) {
      pcrSeen_[pid] = true;
      flag = true;
    }
    if (flag) p[5] |= 0x80;  // discontinuity_indicator
  }
  return due;
}

}  // namespace platform::tuners
