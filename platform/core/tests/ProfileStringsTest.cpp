/*
 * Tests the INI-style profile helpers: ProfileValueOf and ProfileSectionOf read from text,
 * ProfileTextWith and ProfileTextWithAll return rewritten text, and the private-profile functions
 * do the same with a file. Sections and keys match without regard to case, blanks around keys and
 * values are dropped, and lines starting with ';' are comments. The section reader and the batch
 * writer are each checked against repeated single-key calls, which define what they must return.
 */
#include "ProfileStrings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "Folders.h"
#include "IsolatedEnvironment.h"

using namespace platform;

namespace {

// Mixes CR LF line ends, a leading comment, blanks around a key and its value, an empty line, and
// a commented-out key that looks like P1 in the second section.
constexpr char kSample[] =
    "; transponder tables\r\n"
    "[(0192E)Alpha]\r\n"
    "Count=2\r\n"
    "P1=10714,H,22000\r\n"
    "P2 = 10744,V,22000  \r\n"
    "\r\n"
    "[(0130E)Beta]\r\n"
    "Count=1\r\n"
    ";P1=1,H,1\r\n"
    "P1=11000,L,27500\r\n";

TEST(ProfileStringsTest, ReadsValuesWithoutRegardToCase) {
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"(0192E)Alpha", "Count", "2"},
      {"(0192e)alpha", "COUNT", "2"},          // sections and keys without regard to case
      {"(0192E)Alpha", "P2", "10744,V,22000"},  // blanks around key and value dropped
      {"(0130E)Beta", "P1", "11000,L,27500"},   // the comment line is not the key
      {"(0130E)Beta", "P2", "dflt"},            // missing key
      {"(0000E)None", "Count", "dflt"},         // missing section
      {"(0130E)Beta", ";P1", "dflt"},           // a comment is never a key
  };
  for (const auto& c : cases)
    EXPECT_EQ(ProfileValueOf(kSample, c.section, c.key, "dflt"), c.expected) << c.section << " " << c.key;
}

// A section read at once gives each key what the key-by-key read gives it.
TEST(ProfileStringsTest, SectionAtOnceAgreesWithTheKeyByKeyRead) {
  // Adds a lower-case second copy of Beta, a section S whose key K appears twice in different
  // case, and a 200-character value, so the two reads must agree across repeated sections,
  // repeated keys and cut values.
  const std::string text = std::string(kSample) + "[(0130e)beta]\r\nP9=second section\r\n[S]\r\nK=first\r\nk=again\r\nL=" +
                           std::string(200, 'x') + "\r\n";
  for (const char* section : {"(0192E)Alpha", "(0130E)BETA", "S", "(0000E)None"}) {
    const auto entries = ProfileSectionOf(text, section);
    for (const auto& [key, value] : entries) EXPECT_EQ(value, ProfileValueOf(text, section, key, "dflt")) << key;
    for (const char* key : {"Count", "P1", "P2", "P9", "K", "L"}) {
      const bool listed = std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
      // A key is listed exactly when the key-by-key read finds something other than the default.
      EXPECT_EQ(listed, ProfileValueOf(text, section, key, "dflt") != "dflt") << section << " " << key;
    }
  }
  EXPECT_EQ(ProfileSectionOf(text, "S").size(), 2u);  // "k" is the key "K" again
  // Entries keep the order of the text, so Count comes first in Alpha.
  EXPECT_EQ(ProfileSectionOf(text, "(0192E)Alpha").front(), (std::pair<std::string, std::string>{"Count", "2"}));
}

TEST(ProfileStringsTest, LongValuesAreCutToTheBuffer) {
  const std::string text = "[S]\nK=" + std::string(200, 'x') + "\n";
  // A value is cut to one less than the buffer size: 127 by default and 9 for a buffer of 10.
  EXPECT_EQ(ProfileValueOf(text, "S", "K", "").size(), 127u);
  EXPECT_EQ(ProfileValueOf(text, "S", "K", "", 10).size(), 9u);
}

TEST(ProfileStringsTest, WritesInPlaceAppendsAndDeletes) {
  struct Case {
    const char* what;
    const char* before;
    const char* section;
    std::optional<std::string_view> key;
    std::optional<std::string_view> value;
    const char* after;
  } cases[] = {
      {"replace in place", "[S]\r\nA=1\r\nB=2\r\n", "s", "a", "9", "[S]\r\na=9\r\nB=2\r\n"},
      {"append to section before a blank line", "[S]\nA=1\n\n[T]\nX=1\n", "S", "B", "2", "[S]\nA=1\nB=2\n\n[T]\nX=1\n"},
      {"append section", "[S]\nA=1\n", "T", "X", "1", "[S]\nA=1\n[T]\nX=1\n"},
      {"new file uses CR LF", "", "S", "A", "1", "[S]\r\nA=1\r\n"},
      {"null value deletes the key", "[S]\r\nA=1\r\nB=2\r\n", "S", "A", std::nullopt, "[S]\r\nB=2\r\n"},
      {"null key deletes the section", "[S]\nA=1\n[T]\nX=1\n", "S", std::nullopt, std::nullopt, "[T]\nX=1\n"},
      {"null value of a missing section adds nothing", "[S]\nA=1\n", "T", "A", std::nullopt, "[S]\nA=1\n"},
      {"comments and other keys survive", ";c\n[S]\nNote=x\nA=1\n", "S", "A", "2", ";c\n[S]\nNote=x\nA=2\n"},
  };
  // A replaced line takes the caller's spelling of the key, a new key goes after the section's
  // last key and before its blank lines, a new section goes at the end, empty text gets CR LF, and
  // nullopt deletes a key or, given as the key, the whole section.
  for (const auto& c : cases) EXPECT_EQ(ProfileTextWith(c.before, c.section, c.key, c.value), c.after) << c.what;
}

// Several writes into one section at once leave the text as the same writes one by one.
TEST(ProfileStringsTest, WritesAtOnceAgreeWithTheWritesOneByOne) {
  using W = TProfileWrite;
  // Repeats a key within S and repeats S as the lower-case [s], so the batch must handle
  // duplicates as the single writes do.
  const std::string twice = "[S]\r\nA=1\r\nA=2\r\n[T]\r\nA=3\r\n[s]\r\nA=4\r\n";
  struct Case {
    const char* what;
    std::string before;
    const char* section;
    // Cases include deletions before additions, a missing section, keys with blanks, keys that
    // look like comments or section headers, and values with line breaks.
    std::vector<W> writes;
  } cases[] = {
      {"a table saved over its section", kSample, "(0130e)beta",
       {{"P1", std::nullopt}, {"Count", "3"}, {"P1", "1,H,1"}, {"P2", "2,V,2"}, {"P3", "3,V,3"}}},
      {"a new section with a deletion first", kSample, "New", {{"P1", std::nullopt}, {"Count", "1"}, {"P1", "1,H,1"}}},
      {"only deletions from a missing section", "[S]\nA=1", "T", {{"A", std::nullopt}, {"B", std::nullopt}}},
      {"into an empty file", "", "S", {{"A", "1"}, {"B", "2"}, {"A", std::nullopt}}},
      {"a key twice, a section twice", twice, "S", {{"a", std::nullopt}, {"A", "9"}, {"B", "8"}}},
      {"before a blank line, LF, no last line end", "[S]\nA=1\n\n\n[T]\nX=1", "S", {{"B", "2"}, {"C", "3"}}},
      {"blanks around keys and values", "[S]\n A = 1 \n", " S ", {{" A ", " 2 "}, {"B ", " 3"}}},
      {"a comment line like a key", "[S]\n;A=1\n", "S", {{";A", "2"}, {"A", "3"}}},
      {"a key that reads as a section", "[S]\nA=1\n[T]\nB=1\n", "S", {{"[T]", "x"}, {"B", "2"}, {"A", std::nullopt}}},
      {"a value with line breaks", "[S]\nA=1\n", "S", {{"A", "x\ny"}, {"y", "2"}, {"B", "z\r"}}},
      {"no writes", "[S]\nA=1", "S", {}},
  };
  for (const auto& c : cases) {
    std::string oneByOne = c.before;
    for (const W& w : c.writes) oneByOne = ProfileTextWith(oneByOne, c.section, w.Key, w.Value);
    EXPECT_EQ(ProfileTextWithAll(c.before, c.section, c.writes), oneByOne) << c.what;
  }
}

TEST(ProfileStringsTest, FileRoundTrip) {
  const auto dir = std::filesystem::temp_directory_path() / ("profile-test-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = (dir / "TSat.ini").string();
  { std::ofstream(path, std::ios::binary) << kSample; }
  EXPECT_TRUE(WritePrivateProfileString("(0130E)Beta", "Count", "2", path));
  EXPECT_TRUE(WritePrivateProfileString("(0130E)Beta", "P2", "12000,R,27500", path));
  EXPECT_EQ(GetPrivateProfileString("(0130E)Beta", "Count", "", path), "2");
  EXPECT_EQ(GetPrivateProfileString("(0130E)Beta", "P2", "", path), "12000,R,27500");
  EXPECT_EQ(GetPrivateProfileString("(0192E)Alpha", "P1", "", path), "10714,H,22000");
  EXPECT_EQ(GetPrivateProfileString("S", "K", "none", (dir / "missing.ini").string()), "none");
  std::string text;
  ASSERT_TRUE(ReadWholeFile(path, text));
  // The rewrite must keep the original's comment lines.
  EXPECT_NE(text.find("; transponder tables\r\n"), std::string::npos);
  EXPECT_NE(text.find(";P1=1,H,1\r\n"), std::string::npos);
  std::filesystem::remove_all(dir);
}

}  // namespace

namespace {

// A profile file that is no file, or larger than any real one, reads as missing: neither a
// FIFO nor a device in its place is waited for or read.
TEST(ProfileStringsReadTest, OnlyRegularFilesOfBoundedSizeAreRead) {
  testsupport::TIsolatedEnvironment env;
  const std::string path = env.Root() + "/TSat.ini";
  const auto read = [&] {
    return GetPrivateProfileString("(0192E)Alpha", "Count", "none", path) != "none" ||
           !GetPrivateProfileSection("(0192E)Alpha", path).empty();
  };
  // ReadsOfNoFile puts a FIFO and /dev/zero at the path and runs read on each, and an empty
  // optional means that read hung or never ended.
  const auto reads = testsupport::ReadsOfNoFile(path, read);
  ASSERT_TRUE(reads.Fifo.has_value()) << "the read waited for a writer of the FIFO";
  ASSERT_TRUE(reads.ZeroDevice.has_value()) << "the read of /dev/zero did not end";
  EXPECT_FALSE(*reads.Fifo);
  EXPECT_FALSE(*reads.ZeroDevice);

  // Padding with comment characters keeps the sample's values readable, so a file of exactly
  // kMaxProfileFileBytes is read while one byte more makes it read as missing.
  std::string large = kSample;
  large.resize(kMaxProfileFileBytes, ';');
  testsupport::WriteFile(path, large);
  EXPECT_TRUE(read());
  testsupport::WriteFile(path, large + ";");
  EXPECT_FALSE(read());
}

}  // namespace
