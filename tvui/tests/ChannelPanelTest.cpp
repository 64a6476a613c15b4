// The channel panel's lists without a window: reading panel lines, the kind filter, the
// row of a channel, stepping, the satellite box and the satellite switch with its files.
#include "AppControl.h"
#include "AppModeInfo.h"
#include "ChannelInfo.h"
#include "ChannelPanel.h"
#include "ChannelPanelModel.h"
#include "DataFolder.h"
#include "EngineTestApplication.h"
#include "IsolatedEnvironment.h"
#include "Registry.h"
#include "SettingsFiles.h"

#include <QListWidget>
#include <QComboBox>
#include <QTabWidget>
#include <QAction>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A panel line holds the name up to its last "#", then the channel index, then two final marks,
// scrambled and radio: "Sport#  1210" reads as index 12, scrambled, not radio.
TEST(ChannelPanelLineTest, ReadsNameIndexAndMarks) {
  struct Case {
    const char* line;
    const char* name;
    int32_t index;
    bool scrambled, radio;
  };
  // In "A#B#" the inner "#" stays in the name. In "  x1" the index is no number, so it falls to 0
  // while the marks still read. A line without "#" is all name, and "Short#1" has too little after
  // the "#" to carry a mark.
  for (const Case& c : {Case{"News#   011", "News", 0, true, true},
                        Case{"A#B#   000", "A#B", 0, false, false},
                        Case{"Sport#  1210", "Sport", 12, true, false},
                        Case{"Big#1234501", "Big", 12345, false, true},
                        Case{"Bad#  x101", "Bad", 0, false, true},
                        Case{"NoHash", "NoHash", 0, false, false},
                        Case{"Short#1", "Short", 0, false, false}}) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(LineChannelName(c.line), c.name);
    EXPECT_EQ(LineChannelPosition(c.line), c.index);
    EXPECT_EQ(LineIsScrambled(c.line), c.scrambled);
    EXPECT_EQ(LineIsRadio(c.line), c.radio);
  }
}

TEST(ChannelPanelSatelliteBoxTest, ItemsFollowTheLnbPositions) {
  // Port n is named "(0" + (100 + n) + "E)S" + n, so port 2 gives "(0102E)S2".
  const auto names = [](int32_t n) { return "(0" + std::to_string(100 + n) + "E)S" + std::to_string(n); };
  struct Case {
    int32_t ports;
    std::vector<std::string> items;
    int32_t selected;
    const char* satellite;
  };
  // With 0 ports the box holds only the no-satellite item, selected at 0; a negative count gives
  // the same item with nothing selected. One port lists just its satellite, and two put "All
  // Satellites" first and select it.
  for (const Case& c : {Case{0, {"** No Satellite **"}, 0, "No Satellite"},
                        Case{-1, {"** No Satellite **"}, -1, "No Satellite"},
                        Case{1, {"(0101E)S1"}, 0, "(0101E)S1"},
                        Case{2, {"All Satellites", "(0101E)S1", "(0102E)S2"}, 0, "All Satellites"}}) {
    SCOPED_TRACE(c.ports);
    const TSatelliteChoices choices = SatelliteChoices(c.ports, names);
    EXPECT_EQ(choices.Items, c.items);
    EXPECT_EQ(choices.Selected, c.selected);
    EXPECT_EQ(choices.SelectedSatellite, c.satellite);
  }
}

// The channels differ only by name and marks: radio has no video PID and service type 2, TV has
// video PID 100 and type 1, and the satellite defaults to 192.
TChannelRecord Channel(const std::string& name, bool scrambled, bool radio, int32_t satellite = 192) {
  TChannelRecord r;
  r.Name = name;
  r.Frequency = 11000;
  r.SymbolRate = 27500;
  r.VideoPid = radio ? 0 : 100;
  r.AudioPid = 101;
  r.ServiceType = radio ? 2 : 1;
  r.Scrambled = scrambled;
  r.SatelliteId = satellite;
  return r;
}

// Four channels in list order: a free TV channel, a scrambled TV channel, a free and a
// scrambled radio channel; one favourite.
class ChannelPanelModelTest : public ::testing::Test {
 protected:
  // The trailing "/" is needed because file names are appended to the folder directly. Four list
  // channels go in, then "Zulu" and "echo" as favourites in that order.
  void SetUp() override {
    folder_ = env_.Root() + "/";
    for (const auto& r : {Channel("Delta", false, false), Channel("Bravo", true, false), Channel("Charlie", false, true),
                          Channel("alpha", true, true)})
      channels_.AddChannel(r, false, false);
    channels_.AddChannel(Channel("Zulu", false, false), false, true);
    channels_.AddChannel(Channel("echo", false, false), false, true);
    model_.RefreshChannelLists(channels_, folder_, 0);
  }
  testsupport::TIsolatedEnvironment env_;
  std::string folder_;
  TChannelInfo channels_;
  TChannelPanelModel model_;
};

// The list keeps insertion order, so "alpha" stays last, and each index is zero-based: "Bravo#
// 110" is index 1, scrambled, TV.
TEST_F(ChannelPanelModelTest, RefreshWritesTheNameListAndSortsTheFavourites) {
  EXPECT_EQ(testsupport::ReadFile(folder_ + "channel.lst"),
            "Delta#   000\r\nBravo#   110\r\nCharlie#   201\r\nalpha#   311\r\n");
  // The favourites were added as "Zulu", "echo" but read "echo", "Zulu": name order without regard
  // to case, which byte order would reverse.
  EXPECT_EQ(model_.FavouriteRows, (std::vector<std::string>{"echo", "Zulu"}));
  // Row 0 of the favourites is the list's second entry.
  EXPECT_EQ(model_.PositionOfRow(0, true), 2);
  // FindRow maps the one-based favourite position back to its row.
  EXPECT_EQ(model_.FindRow(2, true), 0);
}

TEST_F(ChannelPanelModelTest, FiltersKeepTheirKindsAndMapRowsToChannels) {
  struct Case {
    TChannelFilter filter;
    std::vector<std::string> rows;
  };
  // Each filter keeps list order: TV keeps Delta and Bravo, Radio keeps Charlie and alpha, and the
  // free and scrambled TV filters split Delta from Bravo.
  for (const Case& c : {Case{TChannelFilter::All, {"Delta", "Bravo", "Charlie", "alpha"}},
                        Case{TChannelFilter::TV, {"Delta", "Bravo"}},
                        Case{TChannelFilter::Radio, {"Charlie", "alpha"}},
                        Case{TChannelFilter::FreeTV, {"Delta"}},
                        Case{TChannelFilter::ScrambledTV, {"Bravo"}}}) {
    const int32_t filter = static_cast<int32_t>(c.filter);
    SCOPED_TRACE(filter);
    model_.ApplyFilter(filter);
    EXPECT_EQ(model_.Rows, c.rows);
    // The last row tunes the channel whose name it shows.
    const int32_t last = static_cast<int32_t>(c.rows.size()) - 1;
    // PositionOfRow is one-based, hence the minus one; under Radio the last row, 1, maps to
    // position 4, "alpha".
    EXPECT_EQ(channels_.Channels()[static_cast<size_t>(model_.PositionOfRow(last, false) - 1)].Name, c.rows.back());
  }
}

TEST_F(ChannelPanelModelTest, FindRowGivesTheRowOfAPosition) {
  struct Case {
    int32_t filter, position, row;
  };
  // Under All, position 3 is row 2, and positions 0 and 5, outside the four lines, fall back to
  // row 0, not -1.
  for (const Case& c : {Case{0, 3, 2}, Case{0, 0, 0}, Case{0, 5, 0},  // outside the lines: row 0
                        Case{2, 3, 0}, Case{2, 4, 1}, Case{2, 1, -1},  // filtered out: no row
                        Case{4, 2, 0}}) {
    SCOPED_TRACE(testing::Message() << c.filter << " " << c.position);
    model_.ApplyFilter(c.filter);
    // A position the filter hides gives -1, as "Delta" under the filter whose rows are Charlie and
    // alpha; filter 4 keeps only "Bravo", so position 2 is row 0.
    EXPECT_EQ(model_.FindRow(c.position, false), c.row);
  }
}

TEST_F(ChannelPanelModelTest, NextAndPreviousWrapAround) {
  struct Case {
    bool favourites;
    int32_t row, next, previous;
  };
  // Stepping wraps: over four rows, next of 3 is 0 and previous of 0 is 3. From -1, no selection,
  // next goes to the first row and previous to the last. With two favourites, both steps from row
  // 1 land on row 0.
  for (const Case& c : {Case{false, 0, 1, 3}, Case{false, 3, 0, 2}, Case{false, -1, 0, 3}, Case{true, 1, 0, 0}}) {
    EXPECT_EQ(model_.NextRow(c.row, c.favourites), c.next) << c.row;
    EXPECT_EQ(model_.PreviousRow(c.row, c.favourites), c.previous) << c.row;
  }
  // Steps count filtered rows, so under Radio rows 0 and 1 swap.
  model_.ApplyFilter(static_cast<int32_t>(TChannelFilter::Radio));
  for (const auto& [row, next] : {std::pair{0, 1}, {1, 0}}) EXPECT_EQ(model_.NextRow(row, false), next);
}

TEST_F(ChannelPanelModelTest, AnEmptyListKeepsTheFilterMode) {
  // Filter 3 is set before the list is emptied, so the check shows the refresh keeps it.
  model_.ApplyFilter(3);
  channels_.ClearChannels(false);
  // With no channels the refresh still rewrites channel.lst, now empty.
  model_.RefreshChannelLists(channels_, folder_, 1);
  EXPECT_EQ(model_.FilterMode, 3);
  EXPECT_TRUE(model_.Rows.empty());
  EXPECT_EQ(testsupport::ReadFile(folder_ + "channel.lst"), "");
}

TEST_F(ChannelPanelModelTest, SwitchingSatellitesSavesTheListLeftAndLoadsTheChosenOne) {
  // What "All Satellites" holds on disk: one channel of another satellite.
  TChannelInfo all;
  all.AddChannel(Channel("Other", false, false, 130), false, false);
  ASSERT_TRUE(all.SaveToFile(folder_ + kAllChannelsFileName, "", false));

  // This text names the satellite left: its "(0192E)" gives id 192, so the current list is saved
  // to "(192)TDVBS.Chl" before "All Satellites" loads.
  model_.SelectedSatellite = "(0192E)X";
  ASSERT_TRUE(model_.SwitchSatellite(channels_, kAllSatellitesText, folder_, 0));
  EXPECT_EQ(model_.SelectedSatellite, kAllSatellitesText);
  EXPECT_EQ(model_.Rows, (std::vector<std::string>{"Other"}));
  EXPECT_EQ(testsupport::ReadFile(folder_ + "channel.lst"), "Other#   000\r\n");

  // The list left behind went to its satellite's file, the favourites to theirs.
  TChannelInfo saved;
  ASSERT_TRUE(saved.LoadFromFile(folder_ + "(192)TDVBS.Chl", false, false));
  EXPECT_EQ(saved.Count(), 4);
  // The favourites are saved to a file of their own and load back with the favourite flag set.
  ASSERT_TRUE(saved.LoadFromFile(folder_ + kFavouritesFileName, true, false));
  EXPECT_EQ(saved.FavouriteCount(), 2);

  // And back: the satellite's own file comes in again.
  ASSERT_TRUE(model_.SwitchSatellite(channels_, "(0192E)X", folder_, 0));
  // Switching back reads "(192)TDVBS.Chl", so the four channels return.
  EXPECT_EQ(channels_.Count(), 4);
}

TEST_F(ChannelPanelModelTest, ChoicesWithoutASatelliteIdChangeNothing) {
  // A switch needs a satellite id on both sides. "No Satellite" as the satellite left makes
  // SwitchSatellite return false, and so does "** No Satellite **" or an empty text as the one
  // chosen.
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"No Satellite", kAllSatellitesText},
                                 {"(0192E)X", "** No Satellite **"},
                                 {"(0192E)X", ""}}) {
    model_.SelectedSatellite = from;
    EXPECT_FALSE(model_.SwitchSatellite(channels_, to, folder_, 0)) << from << " -> " << to;
    // A refused switch leaves the selection, the list and the folder unchanged.
    EXPECT_EQ(model_.SelectedSatellite, from);
    EXPECT_EQ(channels_.Count(), 4);
  }
  EXPECT_FALSE(fs::exists(folder_ + "(192)TDVBS.Chl"));
}

TEST_F(ChannelPanelModelTest, LeavingTheImportedListLeavesTheUsersFileAsItWas) {
  const std::string imported = env_.Root() + "/import.chl";
  TChannelInfo mine;
  mine.AddChannel(Channel("Mine", false, false), false, false);
  ASSERT_TRUE(mine.SaveToFile(imported, "", false));
  const std::string before = testsupport::ReadFile(imported);

  model_.ImportedFileName = imported;
  model_.SelectedSatellite = "(0192E)X";
  // kMySatelliteText loads the list from ImportedFileName in place of a satellite file.
  ASSERT_TRUE(model_.SwitchSatellite(channels_, kMySatelliteText, folder_, 0));
  EXPECT_EQ(model_.Rows, (std::vector<std::string>{"Mine"}));
  // If leaving the imported list saved it back, the added channel would reach the user's file. The
  // reads below show it does not, and the 192 list saved on the way in returns with four channels.
  channels_.AddChannel(Channel("Added", false, false), false, false);
  ASSERT_TRUE(model_.SwitchSatellite(channels_, "(0192E)X", folder_, 0));
  EXPECT_EQ(testsupport::ReadFile(imported), before);
  EXPECT_EQ(channels_.Count(), 4);
}

}  // namespace

// The panel's window over the channel database: the page in use decides which list the
// steps, the popup and the channel changes work on.
class ChannelPanelFormTest : public ::testing::Test {
 protected:
  // ShowChannelPanel builds FormChannelPanel over globals, so the test application, TheAppModeInfo
  // with mode 2 and TheChannelInfo must exist first.
  void SetUp() override {
    EngineTestApplication();
    TheAppModeInfo = std::make_unique<TAppModeInfo>();
    TheAppModeInfo->AppMode = 2;
    TheChannelInfo = std::make_unique<TChannelInfo>();
    for (const auto& r : {Channel("Delta", false, false), Channel("Bravo", true, false), Channel("Charlie", false, true)})
      TheChannelInfo->AddChannel(r, false, false);
    TheChannelInfo->AddChannel(Channel("Zulu", false, false), false, true);
    TheChannelInfo->AddChannel(Channel("echo", false, false), false, true);
    ShowChannelPanel(nullptr);
    ASSERT_TRUE(FormChannelPanel);
    panel = FormChannelPanel.get();
  }
  void TearDown() override {
    // The panel is freed while the database and mode info it was built over still exist.
    FreeChannelPanel();
    TheChannelInfo.reset();
    TheAppModeInfo.reset();
  }
  testsupport::TIsolatedEnvironment env;
  TFormChannelPanel* panel = nullptr;
};

TEST_F(ChannelPanelFormTest, FavouritesStepInNameOrderAndDeleteAllEmptiesThem) {
  // Page 1 is the favourites page: the database switches to its favourites, and the popup offers
  // Insert in place of Add to Favourites.
  panel->PageControlChannel->setCurrentIndex(1);
  ASSERT_TRUE(TheChannelInfo->UseFavourites());
  EXPECT_TRUE(panel->itemInsert->isVisible());
  EXPECT_FALSE(panel->itemAddToFav->isVisible());
  // "echo" (favourite 2) comes before "Zulu" (favourite 1).
  for (const int32_t expected : {2, 1, 2}) {
    // Each step moves one row in name order and wraps over the two rows, giving 2, 1, 2.
    panel->SelectNextChannel();
    EXPECT_EQ(TheChannelInfo->CurrentFavourite(), expected);
  }
  panel->SelectPreviousChannel();
  EXPECT_EQ(TheChannelInfo->CurrentFavourite(), 1);

  // Delete All on this page empties only the favourites and their list box; the three list
  // channels stay.
  panel->itemDeleteAll->trigger();
  EXPECT_EQ(TheChannelInfo->FavouriteCount(), 0);
  EXPECT_EQ(panel->ListBoxFavoriateChannel->count(), 0);
  EXPECT_EQ(TheChannelInfo->Count(), 3);
}

// A change of the favourites (an insertion, an edit of another favourite) rebuilds the rows:
// the watched favourite's row is selected again, and previous steps from it.
TEST_F(ChannelPanelFormTest, TheWatchedFavouriteKeepsItsRowWhenTheListsAreRebuilt) {
  struct TCase {
    const char* Title;
    std::function<void()> Change;
    int32_t Row;       // of "Zulu", the watched favourite, afterwards
    int32_t Previous;  // the favourite that previous then selects
  };
  // The insertion sorts "Aaa Inserted" ahead of "Zulu", pushing it from row 1 to row 2; the edit
  // rewrites favourite 2 and leaves "Zulu" in row 1.
  const TCase cases[] = {
      {"an insertion before it", [] { TheChannelInfo->AddChannel(Channel("Aaa Inserted", false, false), false, true); },
       2, 2},
      {"an edit of another favourite",
       [] {
         TChannelRecord r;
         TheChannelInfo->GetChannel(2, r, true);
         TheChannelInfo->PutChannel(2, r, true);
         TheChannelInfo->SortAndRemoveDuplicates(true);
       },
       1, 2},
  };
  panel->PageControlChannel->setCurrentIndex(1);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    // Each case restarts from the same two favourites, so the cases do not depend on each other.
    TheChannelInfo->ClearChannels(true);
    TheChannelInfo->AddChannel(Channel("Zulu", false, false), false, true);
    TheChannelInfo->AddChannel(Channel("echo", false, false), false, true);
    panel->RefreshChannelLists();
    // Selecting favourite 1 in the database and then its row makes "Zulu" the watched favourite
    // before the change.
    TheChannelInfo->SelectFavourite(1);
    panel->SelectChannel(1, true);
    c.Change();
    panel->RefreshChannelLists();
    // The row follows the watched favourite rather than keeping its number.
    EXPECT_EQ(panel->ListBoxFavoriateChannel->currentRow(), c.Row);
    panel->SelectPreviousChannel();
    EXPECT_EQ(TheChannelInfo->CurrentFavourite(), c.Previous);
  }
}

TEST_F(ChannelPanelFormTest, ChannelChangesSelectTheRowWhileThePanelShows) {
  // A radio channel under "All TV Channels" has no row.
  emit panel->ChannelTypeComboBox->activated(static_cast<int>(TChannelFilter::TV));
  ASSERT_EQ(panel->ListBoxCurrentChannel->count(), 2);
  // Position 3 is the radio channel "Charlie", hidden by the TV filter, so no row is selected;
  // position 2, "Bravo", is row 1.
  panel->SelectChannel(3, false);
  EXPECT_EQ(panel->ListBoxCurrentChannel->currentRow(), -1);
  panel->SelectChannel(2, false);
  EXPECT_EQ(panel->ListBoxCurrentChannel->currentRow(), 1);

  // Hidden, the panel follows no change; shown again, the filter box reads "All Channels"
  // while the rows keep their filter until the next rebuild.
  HideChannelPanel();
  panel->SelectChannel(1, false);
  EXPECT_EQ(panel->ListBoxCurrentChannel->currentRow(), 1);
  ShowChannelPanel(nullptr);
  // Showing resets the filter box to index 0, but the two TV rows stay until RefreshChannelLists
  // rebuilds all three.
  EXPECT_EQ(panel->ChannelTypeComboBox->currentIndex(), 0);
  EXPECT_EQ(panel->ListBoxCurrentChannel->count(), 2);
  panel->RefreshChannelLists();
  EXPECT_EQ(panel->ListBoxCurrentChannel->count(), 3);
}

TEST_F(ChannelPanelFormTest, PopupEditsNeedASelectedRow) {
  // Both current row and selection are cleared, so the popup's edits find no row and change no
  // count.
  panel->ListBoxCurrentChannel->setCurrentRow(-1);
  panel->ListBoxCurrentChannel->clearSelection();
  panel->itemDelete->trigger();
  panel->itemAddToFav->trigger();
  EXPECT_EQ(TheChannelInfo->Count(), 3);
  EXPECT_EQ(TheChannelInfo->FavouriteCount(), 2);

  panel->ListBoxCurrentChannel->setCurrentRow(0);  // "Delta"
  // With "Delta" selected, Add to Favourites makes a third favourite and Delete drops it from the
  // list; channel.lst renumbers the survivors from 0.
  panel->itemAddToFav->trigger();
  EXPECT_EQ(TheChannelInfo->FavouriteCount(), 3);
  panel->itemDelete->trigger();
  EXPECT_EQ(TheChannelInfo->Count(), 2);
  EXPECT_EQ(testsupport::ReadFile(GetDataFolder() + "channel.lst"), "Bravo#   010\r\nCharlie#   101\r\n");
}

// Stored names are single-byte Windows-1252 text: the rows and the satellite box show them
// as written, and the satellite chosen in the box is stored as it was read.
TEST_F(ChannelPanelFormTest, StoredNamesShowAsWrittenAndTheChosenSatelliteKeepsItsBytes) {
  using platform::Registry;
  using platform::RootKey;
  // Freeing the panel makes the next ShowChannelPanel build a new one that reads the port count
  // and names written below.
  FreeChannelPanel();
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, kSatellitePortKey, "Port", 2));
  // The names are written as raw single bytes, not UTF-8.
  ASSERT_TRUE(Registry::WriteString(RootKey::CurrentUser, kSatellitePortKey, "Satellite01", "(0192E)T\xE9st"));
  ASSERT_TRUE(Registry::WriteString(RootKey::CurrentUser, kSatellitePortKey, "Satellite02", "(0130E)Z\xF6ne"));
  TheChannelInfo->ClearChannels(false);
  TheChannelInfo->AddChannel(Channel("Alpha Tw\xE9", false, false), false, false);
  ShowChannelPanel(nullptr);
  ASSERT_TRUE(FormChannelPanel);
  panel = FormChannelPanel.get();

  ASSERT_EQ(panel->ListBoxCurrentChannel->count(), 1);
  EXPECT_EQ(panel->ListBoxCurrentChannel->item(0)->text(), QString::fromUtf8("Alpha Tw\u00E9"));
  // Port count 2 gives "All Satellites" plus the two stored names.
  ASSERT_EQ(panel->SatelliteNameComboBox->count(), 3);
  EXPECT_EQ(panel->SatelliteNameComboBox->itemText(1), QString::fromUtf8("(0192E)T\u00E9st"));
  EXPECT_EQ(panel->SatelliteNameComboBox->itemText(2), QString::fromUtf8("(0130E)Z\u00F6ne"));

  panel->SatelliteNameComboBox->setCurrentIndex(2);
  // The stored choice keeps the bytes as read, not the box text's UTF-8.
  EXPECT_EQ(panel->Model().SelectedSatellite, "(0130E)Z\xF6ne");
  // Shown again, the box finds the stored choice among its items.
  HideChannelPanel();
  ShowChannelPanel(nullptr);
  EXPECT_EQ(panel->SatelliteNameComboBox->currentIndex(), 2);
}
