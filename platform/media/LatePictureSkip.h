#pragma once
// Keeps a video decoder that has fallen behind its clock beside the sound. Asked for each
// coded picture as it enters the decoder, it leaves out pictures that come more than
// kLimitNs after their time, and with them every picture predicted from them, up to the
// next picture that stands alone (an I picture); the B pictures right after that one are
// left out too, as they are predicted from the anchor before it as well. A decoder that
// decodes slower than the pictures come (a busy machine) so shows fewer pictures, each at
// its time and none damaged, instead of every picture ever further behind.
#include <cstdint>
#include <span>

namespace platform::media {

class TLatePictureSkip {
 public:
  static constexpr int64_t kLimitNs = 500'000'000;

  // The picture's coding type from its picture header: 1 I, 2 P, 3 B; 0 where the piece
  // holds no picture header.
  static uint8_t CodingTypeOf(std::span<const uint8_t> picture);

  // Whether to decode a picture of this coding type that enters `lateNs` after its time
  // (negative: before it).
  bool Take(uint8_t codingType, int64_t lateNs);
  // After a flush: what comes next is not predicted from what was left out.
  void Reset() { state_ = TState::Take; }

 private:
  enum class TState : uint8_t { Take, AwaitEntry, AfterEntry };

  TState state_ = TState::Take;
};

}  // namespace platform::media
