/*
 * Checks the satellite catalogue: how a stored line splits into position and name, how a satellite
 * id is read from list text, how text breaks into lines, and how the catalogue object loads,
 * edits, notifies, saves, backs up and restores. The fixture points the program folder at a
 * directory inside the isolated environment, so every catalogue file the tests read or write lies
 * under its root.
 */
#include "DataFolder.h"
#include "IsolatedEnvironment.h"
#include "SatelliteInfo.h"

#include <filesystem>
#include <gtest/gtest.h>

using testsupport::TIsolatedEnvironment;
namespace fs = std::filesystem;

class SatelliteInfoTest : public ::testing::Test {
 protected:
  TIsolatedEnvironment env;
  // Built from env, which is declared just above; members initialise in declaration order, so
  // moving env below this line would use it before it exists.
  std::string programFolder = env.Root() + "/program/";
  std::string dataFile;

  void SetUp() override {
    env.Set("TAVELO_PROGRAM_DIR", programFolder);
    fs::create_directories(programFolder);
    dataFile = GetDataFolder() + kSatelliteCatalogueName;
  }
};

TEST(SatelliteLineTest, LinesSplitAtTheFirstHash) {
  struct Case {
    const char* line;
    TSatelliteRecord expected;
  };
  // A missing hash or an empty name gives the default record {"0000E", ""}. A non-empty name keeps
  // its position, even the empty one in "#Name". Only the first hash splits, so "Astra#1" stays
  // whole.
  const Case cases[] = {
      {"0130E#Astra#1", {"0130E", "Astra#1"}},
      {"0130E#", {"0000E", ""}},
      {"abc", {"0000E", ""}},
      {"#Name", {"", "Name"}},
      {"#", {"0000E", ""}},
      {"", {"0000E", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseSatelliteLine(c.line), c.expected) << c.line;
}

TEST(SatelliteLineTest, SatelliteIdIsTheNumberInCharactersTwoToFive) {
  struct Case {
    const char* text;
    std::optional<int32_t> id;
  };
  // Characters two to five are read as a number and may start with spaces: "( 192E)" gives 192,
  // while "(019E)" fails on the E. Shorter text uses what there is, so "(12" gives 12 and "("
  // gives nothing.
  const Case cases[] = {
      {"(0130E)Astra", 130}, {"(0235E)", 235}, {"(0000E)", 0},      {"** No Satellite **", std::nullopt},
      {"", std::nullopt},    {"(", std::nullopt}, {"(12", 12},       {"( 192E)", 192},     {"(019E)", std::nullopt},
      {"(  19)x", 19},
  };
  for (const Case& c : cases) EXPECT_EQ(SatelliteIdOfText(c.text), c.id) << c.text;
}

TEST(SatelliteLineTest, TextLinesEndInAnyLineBreak) {
  // CR LF, LF and a lone CR each end a line. A blank line in the middle is kept, but a final break
  // adds no empty line.
  EXPECT_EQ(SplitTextLines("a\r\nb\nc\rd"), (std::vector<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(SplitTextLines("a\r\n\r\nb\r\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(SplitTextLines("").empty());
}

TEST_F(SatelliteInfoTest, DataFolderFileComesFirstThenTheProgramFolder) {
  testsupport::WriteFile(programFolder + kSatelliteCatalogueName, "0192E#Program\r\n");
  {
    TSatelliteInfo catalogue;
    EXPECT_EQ(catalogue.Lines(), std::vector<std::string>{"0192E#Program"});
  }
  // Going wrote the catalogue to the data folder, which wins from now on.
  EXPECT_EQ(testsupport::ReadFile(dataFile), "0192E#Program\r\n");
  testsupport::WriteFile(dataFile, "0282E#Data\r\n0130E#Hot\r\n");
  TSatelliteInfo catalogue;
  EXPECT_EQ(catalogue.Lines(), (std::vector<std::string>{"0282E#Data", "0130E#Hot"}));  // not sorted on loading
}

TEST_F(SatelliteInfoTest, NoFileGivesAnEmptyCatalogue) {
  TSatelliteInfo catalogue;
  EXPECT_EQ(catalogue.Count(), 0);
}

TEST_F(SatelliteInfoTest, EditsKeepTheListSortedAndNotify) {
  TSatelliteInfo catalogue;
  int changes = 0;
  // Counts each OnChange call made by the edits below.
  catalogue.OnChange = [&](TSatelliteInfo&) { ++changes; };
  catalogue.Add({"0282E", "astra 2"});
  catalogue.Add({"0130E", "Hot Bird"});
  catalogue.Add({"0192E", "Astra 1"});
  // Lines are kept sorted by their text, so "0130E" comes first whatever order they were added in.
  EXPECT_EQ(catalogue.Lines(), (std::vector<std::string>{"0130E#Hot Bird", "0192E#Astra 1", "0282E#astra 2"}));
  // Replacing index 2, "0282E#astra 2", sorts the list again and moves the new "0050E" line to the
  // front.
  catalogue.Replace({"0050E", "Sirius"}, 2);
  EXPECT_EQ(catalogue.Lines().front(), "0050E#Sirius");
  catalogue.Delete(0, false);
  // Index 7 and -1 lie outside the list; the count of two and the lines read back below show these
  // calls change nothing.
  catalogue.Delete(7, true);
  catalogue.Replace({"9999E", "x"}, -1);
  EXPECT_EQ(changes, 4);
  EXPECT_EQ(catalogue.Count(), 2);

  TSatelliteRecord record{"keep", "me"};
  // A failed Get leaves the record it was given as it was.
  EXPECT_FALSE(catalogue.Get(2, record));
  EXPECT_EQ(record.Position, "keep");
  EXPECT_TRUE(catalogue.Get(1, record));
  EXPECT_EQ(record, (TSatelliteRecord{"0192E", "Astra 1"}));

  std::vector<std::string> items;
  // With true the placeholder heads the list, and each entry is shown as "(position)name".
  catalogue.FillStrings(items, true);
  EXPECT_EQ(items, (std::vector<std::string>{"** No Satellite **", "(0130E)Hot Bird", "(0192E)Astra 1"}));
}

TEST_F(SatelliteInfoTest, ImportExportBackupRestore) {
  TSatelliteInfo catalogue;
  catalogue.Add({"0130E", "Hot Bird"});
  const std::string exported = env.Root() + "/my.sat";
  ASSERT_TRUE(catalogue.SaveToFile(exported));
  EXPECT_EQ(testsupport::ReadFile(exported), "0130E#Hot Bird\r\n");

  // Keeps the one-line list so that Restore can bring it back after the import.
  catalogue.Backup();
  testsupport::WriteFile(env.Root() + "/import.sat", "0300E#Z\n0100E#A\n");
  int changes = 0;
  catalogue.OnChange = [&](TSatelliteInfo&) { ++changes; };
  // Loading replaces the list in file order, accepts LF-only breaks and notifies once for the
  // whole file.
  ASSERT_TRUE(catalogue.LoadFromFile(env.Root() + "/import.sat"));
  EXPECT_EQ(catalogue.Lines(), (std::vector<std::string>{"0300E#Z", "0100E#A"}));
  EXPECT_EQ(changes, 1);
  // A file that cannot be read returns false and leaves the two loaded lines in place.
  EXPECT_FALSE(catalogue.LoadFromFile(env.Root() + "/missing.sat"));
  EXPECT_EQ(catalogue.Count(), 2);
  EXPECT_TRUE(fs::exists(env.Root() + "/import.sat"));  // an import is never deleted

  catalogue.Restore();
  EXPECT_EQ(catalogue.Lines(), std::vector<std::string>{"0130E#Hot Bird"});
  catalogue.Restore();  // the backup was emptied by the first restore
  EXPECT_EQ(catalogue.Count(), 0);
}
