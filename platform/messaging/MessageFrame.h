#pragma once
// The frame in which one window message travels between processes: a fixed 24-byte
// little-endian record. Readers check magic, length and kind before trusting a frame.
#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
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

// Collects the bytes of a stream connection and cuts them into frames as they arrive, so a
// burst of any number of whole frames is taken; only the bytes that are not yet a whole
// frame are held back and limited. After a malformed frame the reader stays failed and the
// connection is to be dropped; the frames that came before it are still given out.
class TFrameReader {
 public:
  // False when the reader has failed or when the bytes it cannot decode would pass
  // kMaxBuffered.
  bool Append(std::span<const uint8_t> bytes);
  // The next whole frame, or nullopt when none is complete (or the reader failed).
  std::optional<TMessageFrame> Next();
  bool Failed() const { return failed_; }
  // Bytes held that are not a decoded frame yet.
  size_t Buffered() const { return buffer_.size() - start_; }

  static constexpr size_t kMaxBuffered = 64 * 1024;

 private:
  void DecodeWholeFrames();

  std::vector<uint8_t> buffer_;
  size_t start_ = 0;
  std::deque<TMessageFrame> frames_;
  bool malformed_ = false;  // decoding stopped at a bad frame; failed_ once frames_ is empty
  bool failed_ = false;
};

}  // namespace platform
