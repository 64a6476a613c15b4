#include "media/LatePictureSkip.h"

namespace platform::media {

namespace {
constexpr uint8_t kIntra = 1, kPredicted = 2, kBidirectional = 3;
}

uint8_t TLatePictureSkip::CodingTypeOf(std::span<const uint8_t> picture) {
  for (size_t i = 0; i + 5 < picture.size(); ++i) {
    if (picture[i] != 0 || picture[i + 1] != 0 || picture[i + 2] != 1 || picture[i + 3] != 0x00) continue;
    // The type follows the 10-bit temporal reference, in bits 5 to 3 of the sixth byte; 0x10 there
    // gives 2, a P picture.
    const uint8_t type = (picture[i + 5] >> 3) & 0x07;
    return type >= kIntra && type <= kBidirectional ? type : 0;
  }
  return 0;
}

bool TLatePictureSkip::Take(uint8_t codingType, int64_t lateNs) {
  if (codingType == 0) return true;
  switch (state_) {
    case TState::AwaitEntry:
      if (codingType != kIntra) return false;
      state_ = TState::AfterEntry;
      return true;
    case TState::AfterEntry:
      if (codingType == kBidirectional) return false;
      state_ = TState::Take;
      break;
    case TState::Take:
      break;
  }
  if (lateNs <= kLimitNs || codingType == kIntra) return true;
  // Nothing is predicted from a B picture: it is left out alone.
  if (codingType == kPredicted) state_ = TState::AwaitEntry;
  return false;
}

}  // namespace platform::media
