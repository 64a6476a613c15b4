#include "media/VideoStreamCheck.h"

#include <algorithm>
#include <vector>

namespace platform::media {

namespace {

// A decoder that saw no answer in this much of a stream stops looking.
constexpr uint64_t kLookLimit = 8 * 1024 * 1024;

bool IsH264Profile(uint8_t profile) {
  switch (profile) {
    case 66: case 77: case 88: case 100: case 110: case 122: case 244: case 44:
    case 83: case 86: case 118: case 128: case 138: case 139: case 134: case 135:
      return true;
    default:
      return false;
  }
}

}  // namespace

TVideoStreamKind TVideoStreamCheck::Look(uint8_t code, uint8_t next) {
  if (code == 0xB3) return TVideoStreamKind::Mpeg2;
  if ((code == 0x67 || code == 0x47) && IsH264Profile(next)) return TVideoStreamKind::Foreign;
  if ((code == 0x40 || code == 0x42) && next == 0x01) return TVideoStreamKind::Foreign;
  return TVideoStreamKind::Unknown;
}

TVideoStreamKind TVideoStreamCheck::Feed(std::span<const uint8_t> piece) {
  if (kind_ != TVideoStreamKind::Unknown || seen_ >= kLookLimit || piece.empty()) return kind_;
  // The last bytes of the previous piece go first, so a start code across the two is seen.
  std::vector<uint8_t> head(tail_, tail_ + 4);
  head.insert(head.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(piece.size(), 4)));
  const auto scan = [&](std::span<const uint8_t> bytes, size_t from, size_t to) {
    for (size_t i = from; i + 4 < bytes.size() && i < to; ++i) {
      if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) continue;
      kind_ = Look(bytes[i + 3], bytes[i + 4]);
      if (kind_ != TVideoStreamKind::Unknown) return;
    }
  };
  scan(head, 0, 4);  // codes that begin in the previous piece's tail
  if (kind_ == TVideoStreamKind::Unknown) scan(piece, 0, piece.size());
  // Keep the last four bytes: from this piece, topped up with older ones when it is short.
  const size_t fromPiece = std::min<size_t>(piece.size(), 4);
  std::copy(tail_ + fromPiece, tail_ + 4, tail_);
  std::copy(piece.end() - static_cast<std::ptrdiff_t>(fromPiece), piece.end(), tail_ + 4 - fromPiece);
  seen_ += piece.size();
  return kind_;
}

bool StartsWithDependentPicture(std::span<const uint8_t> es) {
  for (size_t i = 0; i + 5 < es.size(); ++i) {
    if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
    if (es[i + 3] != 0x00) return false;  // a sequence or group header, or not a picture
    const uint8_t codingType = (es[i + 5] >> 3) & 0x07;
    return codingType == 2 || codingType == 3;
  }
  return false;
}

}  // namespace platform::media
