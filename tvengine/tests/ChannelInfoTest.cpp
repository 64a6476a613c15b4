/*
 * Tests TChannelInfo, which keeps an all-channels list and a favourites list, each with a current
 * and a recall position, and tunes entries through the IChannelTuning it is given. The fixture
 * plugs in a recording fake tuner and turns the OnChannelText and OnChannelChanged callbacks into
 * strings, so each test compares logs of tuner calls and announcements. The tests cover stepping
 * with wrap-around, recall, the order of guide pauses around a tune, and descriptions and panel
 * line formats. They also cover sorting and duplicate removal with a registry count, and deletions
 * and re-sorts that keep the positions on their entries. Backups, AC-3 and radio queries, and
 * copies of the current channel read from another thread are checked too.
 */
#include "ChannelInfo.h"
#include "IsolatedEnvironment.h"
#include "Registry.h"

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

using platform::Registry;
using platform::RootKey;
using testsupport::TIsolatedEnvironment;

namespace {

// Builds a video entry. ServiceId copies the frequency, so a copy can be checked for coming from
// one record, and VideoPid 100 keeps the entry from counting as radio unless a test sets it to 0.
TChannelRecord Channel(const std::string& name, int32_t frequency = 11000, int32_t satellite = 0) {
  TChannelRecord r;
  r.Name = name;
  r.Frequency = frequency;
  r.ServiceId = frequency;
  r.VideoPid = 100;
  r.SatelliteId = satellite;
  return r;
}

// Records the tunes and the guide pauses around them.
class TFakeTuning : public IChannelTuning {
 public:
  // Every call the tuner gets, in order, so a test can compare the whole sequence.
  std::vector<std::string> log;
  // What IsGuideGathering reports; when true, a selection is expected to stop the guide before the
  // tune.
  bool gathering = false;
  // Result of StopGuideGathering; false makes the expected log end without a guide start.
  bool stopWorks = true;

  void StopSnapshotBurst() override { log.push_back("snapshot stop"); }
  bool IsGuideGathering() override { return gathering; }
  bool StopGuideGathering() override {
    log.push_back("guide stop");
    return stopWorks;
  }
  void StartGuideGathering() override { log.push_back("guide start"); }
  bool ChangeChannel(const TChannelRecord& record) override {
    log.push_back("tune " + record.Name);
    return true;
  }
};

}  // namespace

class ChannelInfoTest : public ::testing::Test {
 protected:
  // Declared before db, so it is constructed first and destroyed last, around the TChannelInfo.
  TIsolatedEnvironment env;
  std::unique_ptr<TChannelInfo> db = std::make_unique<TChannelInfo>();
  TFakeTuning tuning;
  // Announcements from both callbacks, as "text <position> <description>" and "all|fav <position>
  // <name>".
  std::vector<std::string> events;

  // Registers the fake tuner and wires both callbacks before any test adds channels.
  void SetUp() override {
    db->SetTuning(&tuning);
    db->OnChannelText = [this](TChannelInfo&, int32_t n, const std::string& text) {
      events.push_back("text " + std::to_string(n) + " " + text);
    };
    db->OnChannelChanged = [this](TChannelInfo&, int32_t n, bool fav, const TChannelRecord& r) {
      events.push_back(std::string(fav ? "fav " : "all ") + std::to_string(n) + " " + r.Name);
    };
  }
  // Adds C1 to C<count> at frequencies 11001 upward, so name Ci always pairs with frequency 11000
  // + i; the thread test relies on this pairing.
  void Fill(int count, bool fav = false) {
    for (int i = 1; i <= count; ++i) db->AddChannel(Channel("C" + std::to_string(i), 11000 + i), false, fav);
  }
};

TEST_F(ChannelInfoTest, NextAndPreviousWrapAround) {
  Fill(3);
  Fill(2, true);
  struct Case {
    bool favourites;
    int32_t from;
    bool next;
    int32_t expected;
  };
  // Each case gives the list, the start, the direction and the expected position. With three
  // entries, next from 3 wraps to 1 and previous from 1 wraps to 3; with two favourites, the same
  // happens at 2 and 1.
  const Case cases[] = {
      {false, 3, true, 1}, {false, 1, true, 2}, {false, 1, false, 3}, {false, 2, false, 1},
      {true, 2, true, 1},  {true, 1, false, 2},
  };
  for (const Case& c : cases) {
    db->SetUseFavourites(c.favourites);
    if (c.favourites) db->SetCurrentFavourite(c.from);
    else db->SetCurrent(c.from);
    if (c.next) db->SelectNext();
    else db->SelectPrevious();
    EXPECT_EQ(c.favourites ? db->CurrentFavourite() : db->CurrentAll(), c.expected)
        << c.favourites << " " << c.from << " " << c.next;
  }
}

TEST_F(ChannelInfoTest, SteppingAnEmptyListSelectsNothing) {
  db->SelectNext();
  db->SelectPrevious();
  EXPECT_TRUE(events.empty());
  // On an empty list the current position stays 1, not 0.
  EXPECT_EQ(db->CurrentAll(), 1);
}

TEST_F(ChannelInfoTest, RecallReturnsToThePreviousEntry) {
  Fill(5);
  db->Select(3);
  db->Select(5);
  // Recall swaps the current and the recall position: with current 5 and recall 3, it gives 3, and
  // a second recall gives 5.
  EXPECT_EQ(db->SelectRecall(), 3);
  EXPECT_EQ(db->SelectRecall(), 5);
  db->Select(5);  // the same entry again: recall stays there
  EXPECT_EQ(db->SelectRecall(), 5);
}

TEST_F(ChannelInfoTest, SelectTunesAndAnnouncesTheEntryOfItsOwnList) {
  Fill(3);
  db->AddChannel(Channel("Fav"), false, true);
  db->SetUseFavourites(true);  // the favourites are in use, all channels are selected
  tuning.gathering = true;
  db->Select(2);
  // The guide is stopped before the tune and started again after it; the snapshot burst is stopped
  // first of all.
  EXPECT_EQ(tuning.log, (std::vector<std::string>{"snapshot stop", "guide stop", "tune C2", "guide start"}));
  EXPECT_EQ(events, (std::vector<std::string>{"text 2 DTV", "all 2 C2"}));

  tuning.log.clear();
  events.clear();
  tuning.stopWorks = false;  // a stop that failed is not undone by a start
  db->SelectFavourite(1);
  // This expected log has no snapshot stop, and because the stop failed it has no guide start.
  EXPECT_EQ(tuning.log, (std::vector<std::string>{"guide stop", "tune Fav"}));
  EXPECT_EQ(events, (std::vector<std::string>{"text 1 DTV", "fav 1 Fav"}));
}

TEST_F(ChannelInfoTest, OutOfRangePositionsTuneNothing) {
  Fill(2);
  for (const int32_t n : {0, -1, 3}) {
    db->Select(n);
    db->TuneEntry(n, false);
    // TuneChannelQuiet is a free function that takes the same position and list flag as TuneEntry.
    TuneChannelQuiet(n, false);
  }
  // Each of the three rounds leaves one snapshot stop and nothing more: no tune, no announcement
  // and no move of the current position.
  EXPECT_EQ(tuning.log, std::vector<std::string>(3, "snapshot stop"));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(db->CurrentAll(), 1);
}

TEST_F(ChannelInfoTest, DescriptionsNameTheKindAndTheLanguage) {
  struct Case {
    uint8_t serviceType;
    int32_t videoPid;
    int32_t currentAudio;
    const char* language;
    const char* expected;
  };
  // Type 1 gives DTV, 2 Radio, 3 Teletext and 10 FM Radio; type 25 depends on the video PID, 100
  // giving DTV and 0 Radio. A suffix appears only for the video entry on track 2 with "eng": track
  // 1 stays plain although Audio[0] is "ger", and track 33 lies past the tracks.
  const Case cases[] = {
      {1, 0, 0, "", "DTV"},          {2, 100, 0, "", "Radio"},      {3, 0, 0, "", "Teletext"},
      {10, 0, 0, "", "FM Radio"},    {25, 100, 0, "", "DTV"},       {25, 0, 0, "", "Radio"},
      {1, 100, 1, "eng", "DTV"},     {1, 100, 2, "eng", "DTV - eng"}, {2, 0, 2, "", "Radio"},
      {1, 100, 33, "eng", "DTV"},
  };
  for (const Case& c : cases) {
    TChannelRecord r = Channel("X");
    r.ServiceType = c.serviceType;
    r.VideoPid = c.videoPid;
    r.CurrentAudio = c.currentAudio;
    r.Audio[0].LanguageCode = "ger";
    r.Audio[1].LanguageCode = c.language;
    // Clearing first keeps the record at position 1 in every case.
    db->ClearChannels(false);
    db->AddChannel(r, false, false);
    EXPECT_EQ(db->DescribeChannel(1), c.expected) << int(c.serviceType) << " " << c.currentAudio;
  }
  // A position past the single entry gives an empty description.
  EXPECT_EQ(db->DescribeChannel(2), "");
}

TEST_F(ChannelInfoTest, PanelLinesCarryPositionScrambledAndRadio) {
  TChannelRecord radio = Channel("BBC");
  radio.VideoPid = 0;
  db->AddChannel(radio, false, false);
  std::vector<std::string> lines;
  db->FillPanelStrings(lines, false);
  // The radio entry has VideoPid 0. Read against the later lines, "   001" is the zero-based index
  // padded to four columns, here "   0", then a scrambled digit 0 and a radio digit 1.
  EXPECT_EQ(lines, std::vector<std::string>{"BBC#   001"});

  // 12344 favourites push the last index to five digits, past the four-column padding.
  for (int i = 1; i < 12345; ++i) db->AddChannel(Channel("F"), false, true);
  TChannelRecord scrambled = Channel("X");
  scrambled.Scrambled = true;
  db->AddChannel(scrambled, false, true);
  db->FillPanelStrings(lines, true);
  // The size shows that the favourites fill replaced the earlier line rather than appending to it.
  ASSERT_EQ(lines.size(), 12345u);
  // Index 9, not scrambled and not radio, gives "   9" followed by "00".
  EXPECT_EQ(lines[9], "F#   900");
  // Index 12344 needs five digits, so the field widens; the scrambled digit is 1.
  EXPECT_EQ(lines.back(), "X#1234410");
  db->AddChannel(scrambled, false, true);
  db->FillPanelStrings(lines, true);
  // One more entry makes the index 12345.
  EXPECT_EQ(lines.back(), "X#1234510");
}

TEST_F(ChannelInfoTest, DuplicatesGoButCaseDifferentNamesStay) {
  db->AddChannel(Channel("bbc", 11000, 192), false, false);
  db->AddChannel(Channel("BBC", 11000, 192), false, false);
  db->AddChannel(Channel("BBC", 11000, 192), false, false);
  db->AddChannel(Channel("BBC", 12000, 192), false, false);
  db->AddChannel(Channel("Arte", 10700, 192), false, false);
  // Entries count as duplicates only with the same name, case included, and the same frequency. Of
  // the three at 11000 on satellite 192, one "BBC" goes; the result is sorted by name, so "Arte"
  // is first.
  db->SortAndRemoveDuplicates(false);
  ASSERT_EQ(db->Count(), 4);
  int32_t bbcAt11000 = 0;
  for (const auto& r : db->Channels()) bbcAt11000 += r.Frequency == 11000 ? 1 : 0;
  EXPECT_EQ(bbcAt11000, 2);  // "BBC" and "bbc"
  EXPECT_EQ(db->Channels()[0].Name, "Arte");
  // The remaining count is written to the registry with the satellite id as the value name.
  EXPECT_EQ(Registry::ReadInteger(RootKey::CurrentUser, kChannelCountKey, "192"), 4);

  db->AddChannel(Channel("Arte", 10700, 192), false, false);
  db->SortAndRemoveDuplicates(true);  // kept: counted as "Total"
  EXPECT_EQ(db->Count(), 5);
  // With true, the count goes under "Total" instead of the satellite id.
  EXPECT_EQ(Registry::ReadInteger(RootKey::CurrentUser, kChannelCountKey, "Total"), 5);
}

// Deleting keeps the tuned entry current: an entry before it moves its position up, one
// after it changes nothing. Deleting the tuned entry itself selects the one before it, or
// the first when it was the first or the last.
TEST_F(ChannelInfoTest, DeleteKeepsTheTunedEntryCurrent) {
  struct TCase {
    int32_t Selected;
    int32_t Deleted;
    int32_t Current;      // afterwards
    const char* Entry;    // the current entry afterwards
    const char* Tuned;    // the tune that followed, or nullptr
  };
  // Each row is applied to C1 to C4. Deleting 1 while on 3 gives position 2, still C3; deleting
  // the selected 3 gives 2 and tunes C2. Deleting the selected last entry, 4, goes to 1 and tunes
  // C1; position 9 does not exist and changes nothing.
  for (const TCase& c : {TCase{3, 1, 2, "C3", nullptr}, TCase{2, 4, 2, "C2", nullptr},
                         TCase{1, 2, 1, "C1", nullptr}, TCase{3, 3, 2, "C2", "tune C2"},
                         TCase{4, 4, 1, "C1", "tune C1"}, TCase{1, 1, 1, "C2", "tune C2"},
                         TCase{2, 9, 2, "C2", nullptr}}) {
    // Labels any failure below with the case's selection and deletion.
    SCOPED_TRACE(std::to_string(c.Selected) + " without " + std::to_string(c.Deleted));
    db->ClearChannels(false);
    Fill(4);
    db->Select(c.Selected);
    // Cleared after the selection, so only tunes caused by the deletion are compared.
    tuning.log.clear();
    db->DeleteChannel(c.Deleted, false, true);
    EXPECT_EQ(db->CurrentAll(), c.Current);
    EXPECT_EQ(db->CurrentChannel().Record.Name, c.Entry);
    const std::vector<std::string> tunes = c.Tuned ? std::vector<std::string>{c.Tuned} : std::vector<std::string>{};
    std::vector<std::string> seen;
    for (const std::string& line : tuning.log)
      if (line.rfind("tune ", 0) == 0) seen.push_back(line);
    EXPECT_EQ(seen, tunes);
  }
  // The favourites too, and the recall position with its entry.
  Fill(3, true);
  db->SelectFavourite(1);
  db->SelectFavourite(3);
  // The favourites are C1 to C3, with current 3 and recall 1; deleting 2 moves the current to 2,
  // still C3, and leaves the recall at 1.
  db->DeleteChannel(2, true, true);
  EXPECT_EQ(db->CurrentFavourite(), 2);
  EXPECT_EQ(db->PreviousFavourite(), 1);
  EXPECT_EQ(db->Favourites()[1].Name, "C3");
}

// An edit, an insertion or a removal of duplicates sorts the list again: the current and
// the recall position stay on their entries, so what is tuned stays the current entry.
TEST_F(ChannelInfoTest, ASortKeepsTheCurrentAndTheRecallEntry) {
  struct TCase {
    const char* Title;
    std::function<void(TChannelInfo&)> Change;
    const char* Current;
    const char* Previous;
  };
  // Builds a change that renames entry n through a get and a put, then re-sorts with the true
  // flag, which the duplicate test shows keeps duplicates.
  const auto rename = [](int32_t n, const char* name) {
    return [n, name](TChannelInfo& db) {
      TChannelRecord r;
      db.GetChannel(n, r, false);
      r.Name = name;
      db.PutChannel(n, r, false);
      db.SortAndRemoveDuplicates(true);
    };
  };
  // The start list is Alpha One 1, Alpha Radio 2 and Alpha Two 3, with 2 current and 1 as recall.
  // Each change moves entries, and both positions must still name the same channels afterwards.
  const TCase cases[] = {
      {"current renamed to the end", rename(2, "Zulu TV"), "Zulu TV", "Alpha One"},
      {"current renamed to the front", rename(2, "../../x"), "../../x", "Alpha One"},
      {"other renamed past it", rename(1, "Zulu TV"), "Alpha Radio", "Zulu TV"},
      {"insertion before it",
       [](TChannelInfo& db) { db.AddChannel(Channel("Aardvark", 12000), true, false); }, "Alpha Radio", "Alpha One"},
      {"its duplicate dropped",
       [](TChannelInfo& db) {
         // A second "Alpha Radio" on the same frequency and satellite is appended unsorted at 4,
         // with "Zulu TV" at 5.
         db.AddChannel(Channel("Alpha Radio", 11002), false, false);
         db.AddChannel(Channel("Zulu TV", 12000), false, false);
         db.Select(4);  // the duplicate, watched from "Alpha Radio"
         // Removing duplicates leaves one "Alpha Radio", so the current, on the duplicate, and the
         // recall, on the original, both end on it.
         db.SortAndRemoveDuplicates(false);
       },
       "Alpha Radio", "Alpha Radio"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    db->ClearChannels(false);
    db->AddChannel(Channel("Alpha One", 11001), true, false);
    db->AddChannel(Channel("Alpha Radio", 11002), true, false);
    db->AddChannel(Channel("Alpha Two", 11003), true, false);
    db->Select(1);
    db->Select(2);  // watching "Alpha Radio", "Alpha One" before
    c.Change(*db);
    TChannelRecord current, previous;
    ASSERT_TRUE(db->GetChannel(db->CurrentAll(), current, false));
    ASSERT_TRUE(db->GetChannel(db->PreviousAll(), previous, false));
    EXPECT_EQ(current.Name, c.Current);
    EXPECT_EQ(previous.Name, c.Previous);
    EXPECT_EQ(db->CurrentChannel().Record.Name, c.Current) << "what the parser reads as current";
  }
}

TEST_F(ChannelInfoTest, CopiesAndBackups) {
  Fill(300);
  // 280 lies within the 300 entries and is copied; 301 lies past the end and adds nothing.
  db->CopyToFavourites(280);
  db->CopyToFavourites(301);
  ASSERT_EQ(db->FavouriteCount(), 1);
  EXPECT_EQ(db->Favourites()[0].Name, "C280");

  db->BackupLists();
  db->ClearChannels(false);
  db->ClearChannels(true);
  db->RestoreLists();
  EXPECT_EQ(db->Count(), 300);
  EXPECT_EQ(db->FavouriteCount(), 1);
  db->ClearChannels(false);
  db->RestoreLists();  // the backups stay
  EXPECT_EQ(db->Count(), 300);

  TChannelRecord out = Channel("untouched");
  // A failed read returns false and leaves the output record as it was.
  EXPECT_FALSE(db->GetChannel(301, out, false));
  EXPECT_EQ(out.Name, "untouched");
  // Position 0 lies before the first entry, so this write changes nothing, as the read of 300
  // confirms.
  db->PutChannel(0, Channel("nowhere"), false);
  EXPECT_TRUE(db->GetChannel(300, out, false));
  EXPECT_EQ(out.Name, "C300");
}

TEST_F(ChannelInfoTest, Ac3AndRadioQueries) {
  TChannelRecord ac3Only = Channel("A");
  ac3Only.AudioPid = 0;
  ac3Only.Ac3Pid = 0x44;
  db->AddChannel(ac3Only, false, false);
  TChannelRecord both = Channel("B");
  both.AudioPid = 0x41;
  both.Ac3Pid = 0x44;
  // Service type 2 makes B radio, although it keeps VideoPid 100 from Channel().
  both.ServiceType = 2;
  db->AddChannel(both, false, false);
  // The current position is 1 after the additions, so these queries look at A, whose only audio is
  // AC-3.
  EXPECT_TRUE(db->IsCurrentAC3Only(false));
  EXPECT_TRUE(db->CurrentHasAC3(false));
  EXPECT_FALSE(db->IsCurrentRadio(false));
  db->SetCurrent(2);
  EXPECT_FALSE(db->IsCurrentAC3Only(false));
  EXPECT_TRUE(db->IsCurrentRadio(false));
  // Positions 3, 0 and 5 lie outside the two entries and answer false.
  EXPECT_FALSE(db->HasAC3(3, false));
  EXPECT_FALSE(db->IsRadio(0, false));
  EXPECT_FALSE(db->IsScrambled(5));
}

TEST_F(ChannelInfoTest, CurrentChannelFollowsTheListInUse) {
  EXPECT_FALSE(db->CurrentChannel().Valid);
  Fill(3);
  db->AddChannel(Channel("Fav", 12500), false, true);
  db->Select(2);
  // CurrentChannel returns a copy holding the record with its frequency and service id; Valid is
  // false while the list in use is empty.
  TCurrentChannel current = db->CurrentChannel();
  EXPECT_TRUE(current.Valid);
  EXPECT_EQ(current.Record.Name, "C2");
  EXPECT_EQ(current.Frequency, 11002);
  EXPECT_EQ(current.ServiceId, 11002);

  db->SetUseFavourites(true);
  current = db->CurrentChannel();
  EXPECT_TRUE(current.IsFavourite);
  EXPECT_EQ(current.Record.Name, "Fav");

  // Clearing the favourites, the list in use, makes the copy invalid although the all list still
  // has entries.
  db->ClearChannels(true);
  EXPECT_FALSE(db->CurrentChannel().Valid);
  db->SetUseFavourites(false);
  // With the last argument false, the current position stays 2 and so now names C3. The deletion
  // with true in DeleteKeepsTheTunedEntryCurrent instead goes to the entry before.
  db->DeleteChannel(2, false, false);
  EXPECT_EQ(db->CurrentChannel().Record.Name, "C3");  // position 2 now holds C3
}

// The parser filter's threads read the current channel while the lists change: every copy
// they get is one whole record.
TEST_F(ChannelInfoTest, CurrentChannelIsReadSafelyFromAnotherThread) {
  // These are atomics because the reader thread and the test body share the flags and counters.
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<int> reads{0};
  std::thread reader([&] {
    while (!stop) {
      const TCurrentChannel c = db->CurrentChannel();
      // A copy counts as torn when its service id or its name disagrees with its record, since
      // Fill derived both from the frequency.
      if (c.Valid && (c.ServiceId != c.Record.ServiceId || c.Record.Name != "C" + std::to_string(c.Frequency - 11000)))
        ++torn;
      ++reads;
    }
  });
  // Keep changing the lists until the reader has really run alongside, however the
  // threads are scheduled.
  for (int round = 0; round < 200 || reads < 1000; ++round) {
    // Each round refills, selects, re-sorts, deletes and clears, so the reader sees records move
    // between positions and the list empty out.
    Fill(20);
    db->Select(1 + round % 20);
    db->SortByName();
    db->DeleteChannel(3, false, true);
    db->ClearChannels(false);
  }
  stop = true;
  reader.join();
  EXPECT_EQ(torn, 0);
  EXPECT_GT(reads, 0);
}
