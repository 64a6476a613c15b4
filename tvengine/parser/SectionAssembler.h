#pragma once
// Reassembles the sections carried on one PID from transport-packet payloads. Only
// long-form sections whose CRC-32 checks are handed on; a section that overruns the
// size limit, that breaks off at a continuity error or whose CRC fails is dropped.
#include <cstdint>
#include <span>
#include <vector>

#include "Crc32.h"

class TSectionAssembler {
 public:
  static constexpr size_t kMaxSectionSize = 4096;  // 3 header bytes + section_length 4093

  TSectionAssembler() { buffer_.reserve(kMaxSectionSize); }

  // One packet's payload; unitStart is the packet's payload_unit_start_indicator.
  // sink(std::span<const uint8_t> section) is called for each complete, checked section.
  template <typename Sink>
  void Feed(std::span<const uint8_t> payload, bool unitStart, Sink&& sink) {
    if (!unitStart) {
      if (active_) Append(payload, sink);
      return;
    }
    if (payload.empty()) {
      Reset();
      return;
    }
    const size_t pointer = payload[0];
    if (pointer > payload.size() - 1) {
      Reset();
      return;
    }
    if (active_) Append(payload.subspan(1, pointer), sink);
    Reset();  // whatever the pointer field did not complete is lost
    size_t pos = 1 + pointer;
    while (pos < payload.size() && payload[pos] != 0xFF) {
      active_ = true;
      pos += Append(payload.subspan(pos), sink);
      if (active_) break;  // continues in the next packet
    }
  }

  // Drops a partial section (a continuity error on the PID).
  void Reset() {
    active_ = false;
    buffer_.clear();
  }

  uint32_t CrcErrors() const { return crcErrors_; }

 private:
  // Appends bytes of the current section; returns how many were taken.
  template <typename Sink>
  size_t Append(std::span<const uint8_t> data, Sink& sink) {
    size_t taken = 0;
    if (buffer_.size() < 3) {
      const size_t n = std::min(3 - buffer_.size(), data.size());
      buffer_.insert(buffer_.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
      taken = n;
      if (buffer_.size() < 3) return taken;
    }
    const size_t total = 3 + (((buffer_[1] & 0x0F) << 8) | buffer_[2]);
    if (total > kMaxSectionSize) {
      Reset();
      return data.size();
    }
    const size_t n = std::min(total - buffer_.size(), data.size() - taken);
    buffer_.insert(buffer_.end(), data.begin() + static_cast<std::ptrdiff_t>(taken),
                   data.begin() + static_cast<std::ptrdiff_t>(taken + n));
    taken += n;
    if (buffer_.size() == total) {
      const bool longForm = (buffer_[1] & 0x80) != 0;
      if (longForm && total >= 12 && MpegCrc32(buffer_) == 0) sink(std::span<const uint8_t>(buffer_));
      else if (longForm) ++crcErrors_;
      Reset();
    }
    return taken;
  }

  std::vector<uint8_t> buffer_;
  bool active_ = false;
  uint32_t crcErrors_ = 0;
};
