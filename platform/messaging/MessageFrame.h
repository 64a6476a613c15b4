#pragma once
// The frame in which one window message travels between processes: a fixed 24-byte
// little-endian record. Readers check magic, length and kind before trusting a frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace platform {

enum class TFrameKind : uint16_t { Post = 1, Send = 2, Reply = 3 };

struct TMessageFrame {
  TFrameKind Kind = TFrameKind::Post;
  uint32_t Sequence = 0;  // pairs a reply with its sent message
  uint32_t Message = 0;   // the reply's result travels in WParam
  int32_t WParam = 0;
  int32_t LParam = 0;

  bool operator==(const TMessageFrame&) const = default;
};

inline constexpr uint32_t kFrameMagic = 0x4D575654;  // "TVWM"
inline constexpr size_t kFrameSize = 24;

std::array<uint8_t, kFrameSize> EncodeFrame(const TMessageFrame& frame);
// The frame at the start of bytes; nullopt when fewer than kFrameSize bytes are given or
// when magic, length or kind are wrong.
std::optional<TMessageFrame> DecodeFrame(std::span<const uint8_t> bytes);

// Collects the bytes of a stream connection and cuts them into frames. After a malformed
// frame the reader stays failed and the connection is to be dropped.
class TFrameReader {
 public:
  // False when the bytes would overflow the buffer of a peer that does not read replies.
  bool Append(std::span<const uint8_t> bytes);
  // The next whole frame, or nullopt when none is complete (or the reader failed).
  std::optional<TMessageFrame> Next();
  bool Failed() const { return failed_; }
  size_t Buffered() const { return buffer_.size() - start_; }

  static constexpr size_t kMaxBuffered = 64 * 1024;

 private:
  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  bool failed_ = false;
};

}  // namespace platform
