// Which pictures a live video decoder that has fallen behind leaves out.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "media/LatePictureSkip.h"

using namespace platform::media;

namespace {

// One nanosecond past the limit, so every lower-case picture counts as late; pictures on time use
// -40 ms.
constexpr int64_t kLate = TLatePictureSkip::kLimitNs + 1;

// A picture: its coding type as a letter (I, P, B; '-' a piece without a picture header;
// '|' a flush), lower case when it enters late.
std::string Taken(const std::string& pictures) {
  // A single skipper runs through the whole string, so a late picture shapes the decisions on the
  // pictures after it.
  TLatePictureSkip skip;
  std::string taken;
  for (const char c : pictures) {
    if (c == '|') {
      skip.Reset();
      taken += '|';
      continue;
    }
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Type codes are 1, 2 and 3 for I, P and B, and 0 for a piece with no picture header.
    const uint8_t type = upper == 'I' ? 1 : upper == 'P' ? 2 : upper == 'B' ? 3 : 0;
    const int64_t late = std::islower(static_cast<unsigned char>(c)) ? kLate : -40'000'000;
    // A '.' marks a picture that was left out.
    taken += skip.Take(type, late) ? c : '.';
  }
  return taken;
}

// For example, in "IPpPPIBBPBB" the late p and the two P pictures after it go, and so do the two B
// pictures that follow the next I.
TEST(LatePictureSkip, LeavesOutWhatCameLateAndWhatIsPredictedFromIt) {
  struct TCase {
    const char* Name;
    const char* Pictures;
    const char* Taken;
  } const cases[] = {
      {"pictures at their time all pass", "IBBPBBPBBI", "IBBPBBPBBI"},
      {"a late P picture waits for the next I, whose B pictures go too", "IPpPPIBBPBB", "IP...I..PBB"},
      {"a late B picture goes alone", "IBbPbP", "IB.P.P"},
      {"a late I picture is an entry and is taken", "iPP", "iPP"},
      {"late again after the entry", "pIBpPI", ".I...I"},
      {"a piece without a picture header passes", "p-PI", ".-.I"},
      {"a flush starts afresh", "pP|P", "..|P"},
  };
  for (const TCase& c : cases) EXPECT_EQ(Taken(c.Pictures), c.Taken) << c.Name;
}

TEST(LatePictureSkip, ReadsTheCodingTypeFromThePictureHeader) {
  using TBytes = std::vector<uint8_t>;
  const TBytes sequence = {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x02, 0x40, 0x33};
  const TBytes group = {0x00, 0x00, 0x01, 0xB8, 0x00, 0x08, 0x00, 0x00};
  // The coding type sits in bits 5 to 3 of the header's sixth byte, hence type << 3.
  auto picture = [](uint8_t type) { return TBytes{0x00, 0x00, 0x01, 0x00, 0x00, static_cast<uint8_t>(type << 3), 0xFF}; };
  auto join = [](std::initializer_list<TBytes> parts) {
    TBytes all;
    for (const TBytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct TCase {
    const char* Name;
    TBytes Bytes;
    uint8_t Type;
  } const cases[] = {
      {"I after sequence and group headers", join({sequence, group, picture(1)}), 1},
      {"P", picture(2), 2},
      {"B", picture(3), 3},
      {"a type the standard does not use", picture(4), 0},
      {"no picture header", join({sequence, group}), 0},
      {"a picture header cut short", {0x00, 0x00, 0x01, 0x00, 0x00}, 0},
      {"nothing", {}, 0},
  };
  // Type 0 covers a missing header, a header cut short, and a coding type the standard does not
  // use.
  for (const TCase& c : cases) EXPECT_EQ(TLatePictureSkip::CodingTypeOf(c.Bytes), c.Type) << c.Name;
}

}  // namespace
