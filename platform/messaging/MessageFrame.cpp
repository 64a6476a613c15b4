/*
 * Turns one TMessageFrame into 24 little-endian bytes and back, and lets TFrameReader cut a byte
 * stream into such frames. The layout is magic at offset 0, length at 4, kind at 6, then sequence,
 * message, WParam and LParam at 8, 12, 16 and 20. Append compacts the bytes already consumed, adds
 * the new ones and decodes every whole frame into a queue. Next hands out that queue. A bad frame
 * stops decoding, and the reader reports failure only after the frames before it have been taken.
 */
#include "MessageFrame.h"

namespace platform {
namespace {

// Low byte first: 0x1234 is stored as 34 12.
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The bytes are promoted to int before the shift, so the cast back to 16 bits keeps exactly the
// two bytes.
uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

// The array starts zeroed, and every byte of it is then written; the length field always carries
// kFrameSize.
std::array<uint8_t, kFrameSize> EncodeFrame(const TMessageFrame& frame) {
  std::array<uint8_t, kFrameSize> out{};
  PutU32(&out[0], kFrameMagic);
  PutU16(&out[4], static_cast<uint16_t>(kFrameSize));
  PutU16(&out[6], static_cast<uint16_t>(frame.Kind));
  PutU32(&out[8], frame.Sequence);
  PutU32(&out[12], frame.Message);
  // Signed values travel as their two's-complement bits: -1 is written as FF FF FF FF and
  // DecodeFrame turns it back into -1.
  PutU32(&out[16], static_cast<uint32_t>(frame.WParam));
  PutU32(&out[20], static_cast<uint32_t>(frame.LParam));
  return out;
}

// Only the first kFrameSize bytes are read; anything after them is ignored here.
std::optional<TMessageFrame> DecodeFrame(std::span<const uint8_t> bytes) {
  if (bytes.size() < kFrameSize) return std::nullopt;
  const uint8_t* p = bytes.data();
  if (GetU32(p) != kFrameMagic || GetU16(p + 4) != kFrameSize) return std::nullopt;
  const uint16_t kind = GetU16(p + 6);
  // Only kinds 1 to 3 (Post, Send, Reply) pass; 0 or 4 are rejected like a bad magic.
  if (kind < static_cast<uint16_t>(TFrameKind::Post) || kind > static_cast<uint16_t>(TFrameKind::Reply))
    return std::nullopt;
  TMessageFrame frame;
  frame.Kind = static_cast<TFrameKind>(kind);
  frame.Sequence = GetU32(p + 8);
  frame.Message = GetU32(p + 12);
  frame.WParam = static_cast<int32_t>(GetU32(p + 16));
  frame.LParam = static_cast<int32_t>(GetU32(p + 20));
  return frame;
}

// A failed reader takes nothing more. When the check fails, the queued frames are cleared, so Next
// yields nothing from this point on.
bool TFrameReader::Append(std::span<const uint8_t> bytes) {
  if (failed_) return false;
  // Removes the bytes of frames already decoded, so the buffer only holds what is still pending
  // before the new bytes join it.
  if (start_ > 0) {
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
  }
  buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
  DecodeWholeFrames();
  // The limit is checked after decoding, so a large burst of whole frames passes; only undecodable
  // or incomplete bytes count. After a malformed frame nothing more is decoded, so the pending
  // bytes grow until they pass kMaxBuffered.
  if (Buffered() > kMaxBuffered) {
    failed_ = true;
    frames_.clear();
    return false;
  }
  return true;
}

// Decodes from start_ in steps of kFrameSize until fewer than 24 bytes remain or a frame fails.
// The failing frame's bytes stay buffered, and malformed_ keeps later calls from decoding past
// them.
void TFrameReader::DecodeWholeFrames() {
  while (!malformed_ && Buffered() >= kFrameSize) {
    const auto frame = DecodeFrame(std::span<const uint8_t>(buffer_).subspan(start_, kFrameSize));
    if (!frame) {
      malformed_ = true;
      break;
    }
    frames_.push_back(*frame);
    start_ += kFrameSize;
  }
  // When every byte was consumed, the buffer is emptied at once instead of waiting for the next
  // Append to erase it.
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
}

// failed_ is set only when the queue is empty and decoding had stopped at a bad frame. The good
// frames before that frame are delivered first, and after them Failed turns true.
std::optional<TMessageFrame> TFrameReader::Next() {
  if (failed_) return std::nullopt;
  if (frames_.empty()) {
    failed_ = malformed_;
    return std::nullopt;
  }
  const TMessageFrame frame = frames_.front();
  frames_.pop_front();
  return frame;
}

}  // namespace platform
