#pragma once
// Reassembles the PES packets of one PID (teletext and subtitle data) from
// transport-packet payloads. A packet is handed on when its stated length is reached, or,
// for a packet of unstated length, when the next one starts. Packets that break off at a
// continuity error, lack the start code or grow past the size limit are dropped.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

class TPesAssembler {
 public:
  static constexpr size_t kMaxPesSize = 6 + 65535;

  template <typename Sink>
  void Feed(std::span<const uint8_t> payload, bool unitStart, Sink&& sink) {
    if (unitStart) {
      if (active_ && unbounded_) Deliver(sink);
      Reset();
      active_ = true;
    }
    if (!active_) return;
    const size_t n = std::min(payload.size(), kMaxPesSize - buffer_.size());
    buffer_.insert(buffer_.end(), payload.begin(), payload.begin() + static_cast<std::ptrdiff_t>(n));
    if (buffer_.size() >= 6 && !lengthKnown_) {
      if (buffer_[0] != 0 || buffer_[1] != 0 || buffer_[2] != 1) {
        Reset();
        return;
      }
      const size_t length = (buffer_[4] << 8) | buffer_[5];
      unbounded_ = length == 0;
      expected_ = unbounded_ ? kMaxPesSize : 6 + length;
      lengthKnown_ = true;
    }
    if (lengthKnown_ && buffer_.size() >= expected_) {
      if (!unbounded_) {
        buffer_.resize(expected_);
        Deliver(sink);
      }
      Reset();  // an unbounded packet this long is dropped
    }
  }

  void Reset() {
    active_ = lengthKnown_ = unbounded_ = false;
    expected_ = 0;
    buffer_.clear();
  }

 private:
  template <typename Sink>
  void Deliver(Sink& sink) {
    if (buffer_.size() >= 6) sink(std::span<const uint8_t>(buffer_));
  }

  std::vector<uint8_t> buffer_;
  size_t expected_ = 0;
  bool active_ = false, lengthKnown_ = false, unbounded_ = false;
};

// The data bytes of a PES packet after its optional header; empty when the header does
// not fit in the packet.
inline std::optional<std::span<const uint8_t>> PesPayload(std::span<const uint8_t> pes) {
  if (pes.size() < 9 || (pes[6] & 0xC0) != 0x80) return std::nullopt;
  const size_t start = 9 + size_t{pes[8]};
  if (start > pes.size()) return std::nullopt;
  return pes.subspan(start);
}
