// Which elementary streams the MPEG-2 decoders can take, from their first bytes.
#include <gtest/gtest.h>

#include <vector>

#include "media/VideoStreamCheck.h"

using namespace platform::media;

namespace {

using TBytes = std::vector<uint8_t>;

TBytes Join(std::initializer_list<TBytes> parts) {
  TBytes all;
  for (const TBytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

const TBytes kSequenceHeader = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33};
const TBytes kMpeg2Picture = {0x00, 0x00, 0x01, 0x00, 0x00, 0x0F, 0xFF, 0xF8};
// MPEG-2 slices of a 1080-line picture: rows 39, 64 and 66 with real quantisers.
const TBytes kMpeg2Slices = {0x00, 0x00, 0x01, 0x27, 0x42, 0x11, 0x00, 0x00, 0x01, 0x40, 0x12,
                             0x22, 0x00, 0x00, 0x01, 0x42, 0x0A, 0x33};
const TBytes kH264Aud = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0};
const TBytes kH264Sps = {0x00, 0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x28, 0xAC};  // High profile
const TBytes kHevcVps = {0x00, 0x00, 0x00, 0x01, 0x40, 0x01, 0x0C, 0x01, 0xFF};
const TBytes kHevcSps = {0x00, 0x00, 0x01, 0x42, 0x01, 0x01, 0x01, 0x60};

struct TCase {
  const char* name;
  std::vector<TBytes> pieces;
  TVideoStreamKind kind;
};

TEST(VideoStreamCheck, TellsMpeg2FromH264AndHevc) {
  const TCase cases[] = {
      {"MPEG-2 from its sequence header", {Join({kSequenceHeader, kMpeg2Picture, kMpeg2Slices})}, TVideoStreamKind::Mpeg2},
      {"MPEG-2 joined inside a picture", {Join({kMpeg2Slices, kMpeg2Picture, kMpeg2Slices}), kSequenceHeader},
       TVideoStreamKind::Mpeg2},
      {"H.264", {Join({kH264Aud, kH264Sps})}, TVideoStreamKind::Foreign},
      {"HEVC video parameter set", {kHevcVps}, TVideoStreamKind::Foreign},
      {"HEVC sequence parameter set", {kHevcSps}, TVideoStreamKind::Foreign},
      {"an access unit delimiter alone is no proof", {kH264Aud}, TVideoStreamKind::Unknown},
      {"a sequence header first decides", {Join({kSequenceHeader, kH264Sps})}, TVideoStreamKind::Mpeg2},
      {"a start code split between pieces", {{0x12, 0x00, 0x00}, {0x01, 0x67, 0x4D, 0x40}}, TVideoStreamKind::Foreign},
      {"split after its first byte", {{0x00}, {0x00, 0x01, 0xB3, 0x00}}, TVideoStreamKind::Mpeg2},
      {"split after the code byte", {{0x00, 0x00, 0x01, 0x40}, {0x01, 0x0C, 0x01}}, TVideoStreamKind::Foreign},
      {"nothing yet", {{}, {0x00, 0x00}}, TVideoStreamKind::Unknown},
  };
  for (const TCase& c : cases) {
    TVideoStreamCheck check;
    for (const TBytes& piece : c.pieces) check.Feed(piece);
    EXPECT_EQ(check.Kind(), c.kind) << c.name;
  }
}

TEST(VideoStreamCheck, KeepsItsVerdictUntilReset) {
  TVideoStreamCheck check;
  EXPECT_EQ(check.Feed(kH264Sps), TVideoStreamKind::Foreign);
  EXPECT_EQ(check.Feed(kSequenceHeader), TVideoStreamKind::Foreign);
  check.Reset();
  EXPECT_EQ(check.Feed(kSequenceHeader), TVideoStreamKind::Mpeg2);
  EXPECT_EQ(check.Feed(kH264Sps), TVideoStreamKind::Mpeg2);
}

}  // namespace
