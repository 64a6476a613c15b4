/*
 * Tests TCountryInfo and ReadCountryCode in both program variants inside a TIsolatedEnvironment.
 * The fixture restores the TV variant after each test, so the process-wide variant does not carry
 * over into other tests. The first test checks every code from -5 to 1199 against the TV table's
 * 172 codes, of which the agent lacks 262, 389 and 421. The second pins the language each variant
 * gives a code. The third checks which locale variable wins and that a registry integer overrides
 * them all.
 */
#include "CountryInfo.h"
#include "DataFolder.h"
#include "IsolatedEnvironment.h"
#include "ProgramVariant.h"
#include "Registry.h"

#include <gtest/gtest.h>
#include <set>
#include <utility>

using platform::Registry;
using platform::RootKey;
using testsupport::TIsolatedEnvironment;

namespace {

// The codes of the TV program's table, as ranges.
std::set<int32_t> TableCodes() {
  // The ranges are inclusive: {30, 34} adds the five codes 30 to 34. The sizes sum to 172, which
  // the first test asserts.
  const std::pair<int32_t, int32_t> ranges[] = {
      {1, 2},     {7, 7},     {20, 20},   {27, 27},   {30, 34},   {36, 36},   {39, 49},   {51, 58},
      {60, 66},   {81, 82},   {84, 84},   {86, 86},   {90, 95},   {98, 98},   {213, 213}, {216, 216},
      {218, 218}, {223, 224}, {226, 226}, {230, 237}, {239, 239}, {246, 252}, {254, 256}, {260, 260},
      {262, 269}, {290, 291}, {297, 299}, {350, 359}, {370, 378}, {380, 381}, {385, 386}, {389, 389},
      {420, 421}, {500, 507}, {509, 509}, {591, 591}, {593, 593}, {595, 595}, {597, 598}, {670, 683},
      {685, 686}, {688, 688}, {690, 690}, {692, 692}, {850, 850}, {852, 853}, {855, 856}, {874, 874},
      {880, 880}, {886, 886}, {960, 968}, {971, 977}, {994, 995}};
  std::set<int32_t> codes;
  for (const auto& [first, last] : ranges)
    for (int32_t code = first; code <= last; ++code) codes.insert(code);
  return codes;
}

class CountryInfoTest : public ::testing::Test {
 protected:
  // SetProgramVariant changes process-wide state, so restoring it keeps later tests on the
  // default.
  void TearDown() override { SetProgramVariant(TProgramVariant::TVProgram); }
  TIsolatedEnvironment env;
};

}  // namespace

TEST_F(CountryInfoTest, TablesHoldExactlyTheirCodes) {
  const std::set<int32_t> tv = TableCodes();
  ASSERT_EQ(tv.size(), 172u);
  for (const TProgramVariant variant : {TProgramVariant::TVProgram, TProgramVariant::Agent}) {
    SetProgramVariant(variant);
    const bool agent = variant == TProgramVariant::Agent;
    size_t found = 0;
    // The loop runs past both ends of the table, so negative codes, 0 and codes up to 1199 are all
    // checked as well.
    for (int32_t code = -5; code < 1200; ++code) {
      const TCountryInfo info(code);
      // The agent's table is the TV table without 262, 389 and 421, hence 169 codes found against
      // 172.
      const bool expected = tv.count(code) && !(agent && (code == 262 || code == 389 || code == 421));
      EXPECT_EQ(info.CountryName != "Unknown", expected) << code << (agent ? " agent" : " tv");
      // An unknown code must fall back to letter group 0, English and no second language.
      if (!expected) {
        EXPECT_EQ(info.LetterGroup, 0);
        EXPECT_EQ(info.Language, "English");
        EXPECT_EQ(info.SecondLanguage, "");
        continue;
      }
      ++found;
      EXPECT_GE(info.LetterGroup, 0) << code;
      EXPECT_LE(info.LetterGroup, 25) << code;
      // The letter group is the country name's first letter counted from A: a name starting with C
      // gives 2.
      EXPECT_EQ(info.LetterGroup, info.CountryName[0] - 'A') << code;
    }
    EXPECT_EQ(found, agent ? 169u : 172u);
  }
}

TEST_F(CountryInfoTest, LanguagesOfBothPrograms) {
  struct Case {
    int32_t code;
    const char* tv;
    const char* agent;
  };
  // Each case gives the TV program's language and then the agent's. They differ in spelling (86),
  // in the name used (48), for traditional Chinese (65, 852, 853, 886), and where one program
  // gives English for a language the other names (98, 381, 421).
  for (const Case& c : {Case{86, "Chinese(simplified)", "Chinese(Simplified)"}, Case{998, "English", "English"},
                        Case{48, "Polski", "Polish"}, Case{65, "Chinese", "Chinese(Traditional)"},
                        Case{852, "Chinese", "Chinese(Traditional)"}, Case{853, "Chinese", "Chinese(Traditional)"},
                        Case{886, "Chinese", "Chinese(Traditional)"}, Case{98, "English", "Farsi"},
                        Case{381, "English", "Serbian"}, Case{421, "Czech", "English"}, Case{262, "English", "English"},
                        Case{7, "Russian", "Russian"}, Case{2, "English", "English"}, Case{91, "Kashmiri", "Kashmiri"},
                        Case{255, "Portuguese", "Portuguese"}, Case{299, "Danish", "Danish"},
                        Case{974, "Arabic", "Arabic"}, Case{972, "English", "English"}, Case{994, "Azeri", "Azeri"}}) {
    SetProgramVariant(TProgramVariant::TVProgram);
    EXPECT_EQ(TCountryInfo(c.code).Language, c.tv) << c.code;
    SetProgramVariant(TProgramVariant::Agent);
    EXPECT_EQ(TCountryInfo(c.code).Language, c.agent) << c.code;
  }
}

TEST_F(CountryInfoTest, CodeComesFromTheRegistryElseTheLocale) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    int32_t code;
  };
  // A non-empty LC_ALL wins over LANG (fr gives 33, not 49), then LC_MESSAGES (en_CA gives 2),
  // then LANG. C, POSIX, a bare language, an unknown territory or nothing at all give 1.
  for (const Case& c : {Case{"", "", "de_DE.UTF-8", 49}, Case{"fr_FR@euro", "", "de_DE.UTF-8", 33},
                        Case{"", "en_CA.UTF-8", "de_DE", 2}, Case{"", "", "zh_TW.Big5", 886},
                        Case{"", "", "sr_RS@latin", 381}, Case{"", "", "C", 1}, Case{"", "", "C.UTF-8", 1},
                        Case{"", "", "en", 1}, Case{"", "", "xx_ZZ.UTF-8", 1}, Case{"", "", "", 1},
                        Case{"POSIX", "", "ja_JP", 1}}) {
    env.Set("LC_ALL", c.lcAll);
    env.Set("LC_MESSAGES", c.lcMessages);
    env.Set("LANG", c.lang);
    EXPECT_EQ(ReadCountryCode(), c.code) << c.lcAll << "/" << c.lcMessages << "/" << c.lang;
  }
  env.Set("LC_ALL", "");
  env.Set("LANG", "de_DE.UTF-8");
  // A registry integer overrides the locale: 86 is read even though LANG alone would give 49.
  Registry::WriteInteger(RootKey::CurrentUser, kSettingKey, kCountryCodeValue, 86);
  EXPECT_EQ(ReadCountryCode(), 86);
  // With no argument, TCountryInfo follows the stored code, so the TV variant's spelling for 86
  // appears.
  EXPECT_EQ(TCountryInfo().Language, "Chinese(simplified)");
  Registry::WriteString(RootKey::CurrentUser, kSettingKey, kCountryCodeValue, "86");  // wrong type: ignored
  // With the registry value unusable, the locale decides again, and de_DE gives 49.
  EXPECT_EQ(ReadCountryCode(), 49);
}
