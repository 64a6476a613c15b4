/*
 * Tests the typed channel-number entry by driving THotkeyControlInfo::KeyPress with a manual
 * commit timer and recording each result. OSD text arrives through TOSDText::OnShowText,
 * selections through TChannelInfo::OnChannelChanged, and tuned names through RecordingTuning. The
 * fixture rebuilds these globals for every table case, and Run turns a script into key presses and
 * clock advances. The cases cover typed sequences, favourites, timer activity, how long the OSD
 * shows, teletext routing, number conversion and a missing channel database.
 */
#include "HotkeyControlInfo.h"

#include <gtest/gtest.h>

#include "AppModeInfo.h"
#include "ChannelInfo.h"
#include "OSDText.h"

using platform::TManualTimer;

namespace {

// Records what a channel change hands to the engine.
class RecordingTuning : public IChannelTuning {
 public:
  // Answers true for every record and keeps its name, so a test can check that exactly one channel
  // was tuned.
  bool ChangeChannel(const TChannelRecord& record) override {
    tuned.push_back(record.Name);
    return true;
  }
  std::vector<std::string> tuned;
};

class HotkeyControlInfoTest : public ::testing::Test {
 protected:
  void SetUp() override { Fresh(); }
  // Resets the globals so that one test's objects never reach the next. Fresh calls this too, so a
  // table can rebuild them between its cases.
  void TearDown() override {
    TheHotkeyControlInfo.reset();
    TheChannelInfo.reset();
    TheOSDText.reset();
    OSDMainForm = {};
    FreeAppModeInfo();
  }

  // A new digit entry, channel database and OSD, for each case of a table.
  void Fresh() {
    // Drops the previous case's objects before any new ones are made, then clears what was
    // recorded.
    TearDown();
    osd.clear();
    selected.clear();
    tuning.tuned.clear();
    auto osdTimer = std::make_unique<TManualTimer>();
    // The raw pointer stays usable after ownership moves into TOSDText, for as long as TheOSDText
    // lives.
    osdClock = osdTimer.get();
    TheOSDText = std::make_unique<TOSDText>(std::move(osdTimer));
    TheOSDText->OnShowText = [this](TOSDText&, const std::string& text, uint8_t kind) {
      // Kind 1 is recorded as plain text; any other kind gets a prefix, so kind 2 showing "3"
      // becomes "kind2:3" and cannot pass for a digit echo.
      osd.push_back(kind == 1 ? text : "kind" + std::to_string(kind) + ":" + text);
    };
    OSDMainForm.Visible = [] { return true; };

    TheChannelInfo = std::make_unique<TChannelInfo>();
    TheChannelInfo->SetTuning(&tuning);
    TheChannelInfo->OnChannelChanged = [this](TChannelInfo&, int32_t index, bool fav, const TChannelRecord&) {
      // Favourite positions are stored negated, so favourite 2 is recorded as -2 and all-list
      // position 2 as 2.
      selected.push_back(fav ? -index : index);
    };

    auto timer = std::make_unique<TManualTimer>();
    clock = timer.get();
    TheHotkeyControlInfo = std::make_unique<THotkeyControlInfo>(std::move(timer));
    ShowHotkeyDigitsOnOSD(*TheHotkeyControlInfo);
  }

  // Positions count from 1, so typing "12" is expected to select "Ch12".
  void AddChannels(int32_t count, bool fav) {
    for (int32_t i = 1; i <= count; ++i) {
      TChannelRecord record;
      record.Name = (fav ? "Fav" : "Ch") + std::to_string(i);
      record.Frequency = 10000 + i;
      TheChannelInfo->AddChannel(record, false, fav);
    }
  }

  // Keys of the script go to KeyPress; "E" is Enter, "T" waits 1000 ms, "w" 900 ms, "v" 100 ms.
  void Run(std::string_view script) {
    // One 'w' plus one 'v' makes 1000 ms, the same as one 'T'. "1w2wv" relies on this to commit
    // one second after the last key.
    for (const char c : script) {
      switch (c) {
        case 'E': TheHotkeyControlInfo->KeyPress(kDigitEnterKey); break;
        case 'T': clock->Advance(1000); break;
        case 'w': clock->Advance(900); break;
        case 'v': clock->Advance(100); break;
        default: TheHotkeyControlInfo->KeyPress(c);
      }
    }
  }

  // The commit timer and the OSD timer are separate, so advancing one never expires the other.
  TManualTimer* clock = nullptr;
  TManualTimer* osdClock = nullptr;
  RecordingTuning tuning;
  std::vector<std::string> osd;
  std::vector<int32_t> selected;  // all-list positions; favourite positions negative
};

struct SequenceCase {
  const char* name;
  const char* script;
  int32_t channelCount;
  std::vector<std::string> osd;
  std::vector<int32_t> selected;
};

TEST_F(HotkeyControlInfoTest, TypedSequences) {
  // Each osd list holds every shown text in order; the repeated last number is shown at the
  // commit. In ".42T", the '.' shows "1", then 4 and 2 give "142", which selects 142. A number
  // beyond the list repeats the digits and then shows "3", the position set below.
  const std::vector<SequenceCase> cases = {
      {"one digit, timeout", "1T", 20, {"1", "1"}, {1}},
      {"two digits, timeout", "12T", 20, {"1", "12", "12"}, {12}},
      {"three digits, Enter", "123E", 200, {"1", "12", "123", "123"}, {123}},
      {"four digits, Enter", "1234E", 2000, {"1", "12", "123", "1234", "1234"}, {1234}},
      {"zero after a digit", "10T", 20, {"1", "10", "10"}, {10}},
      {"leading zero ignored", "0T", 20, {""}, {}},
      {"leading zero then digit", "05T", 20, {"", "5", "5"}, {5}},
      {"hundreds alone", ".T", 200, {"1", "1"}, {100}},
      {"hundreds and one digit", ".5T", 200, {"1", "15", "15"}, {105}},
      {"hundreds and zero", ".0E", 200, {"1", "10", "10"}, {100}},
      {"hundreds and two digits", ".42T", 200, {"1", "14", "142", "142"}, {142}},
      {"dot inside an entry ignored", "1.2T", 20, {"1", "1", "12", "12"}, {12}},
      {"other key ignored", "1x2T", 20, {"1", "1", "12", "12"}, {12}},
      {"fifth key abandons", "12345T", 20, {"1", "12", "123", "1234"}, {}},
      {"Enter on an empty entry", "ET", 20, {}, {}},
      {"each key restarts the second", "1w2w", 20, {"1", "12"}, {}},
      {"commit one second after the last key", "1w2wv", 20, {"1", "12", "12"}, {12}},
      {"number beyond the list shows the current one", "99T", 20, {"9", "99", "99", "3"}, {}},
      {"last entry of the list", "20E", 20, {"2", "20", "20"}, {20}},
      {"hundreds beyond the list", ".E", 99, {"1", "1", "3"}, {}},
      {"abandoned hundreds entry leaves no prefix", ".2345" "7T", 200,
       {"1", "12", "123", "1234", "7", "7"}, {7}},
      {"Enter commits before the timer", "4ET", 20, {"4", "4"}, {4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh();
    AddChannels(c.channelCount, false);
    // A failed commit must leave position 3 current, and the OSD shows it as "3".
    TheChannelInfo->SetCurrent(3);
    Run(c.script);
    EXPECT_EQ(osd, c.osd);
    EXPECT_EQ(selected, c.selected);
    if (!c.selected.empty()) {
      EXPECT_EQ(TheChannelInfo->CurrentAll(), c.selected.back());
      EXPECT_EQ(tuning.tuned, std::vector<std::string>{"Ch" + std::to_string(c.selected.back())});
    } else {
      EXPECT_EQ(TheChannelInfo->CurrentAll(), 3);
      EXPECT_TRUE(tuning.tuned.empty());
    }
    // Only scripts ending in T or E have finished. "1w2w" is still waiting, so it keeps its digits
    // and its timer.
    if (std::string_view(c.script).back() == 'T' || std::string_view(c.script).back() == 'E') {
      EXPECT_TRUE(TheHotkeyControlInfo->Digits().empty());
      EXPECT_FALSE(TheHotkeyControlInfo->HundredsPrefix());
      EXPECT_FALSE(clock->Active());
    }
  }
}

// Typed numbers go to the all list even while favourites are in use, and the current favourite
// stays 2.
TEST_F(HotkeyControlInfoTest, DigitsAreAllListPositionsWhileFavouritesAreInUse) {
  AddChannels(20, false);
  AddChannels(5, true);
  TheChannelInfo->SetUseFavourites(true);
  TheChannelInfo->SetCurrentFavourite(2);
  Run("12T");
  EXPECT_EQ(selected, std::vector<int32_t>{12});
  EXPECT_EQ(tuning.tuned, std::vector<std::string>{"Ch12"});
  EXPECT_EQ(TheChannelInfo->CurrentAll(), 12);
  EXPECT_EQ(TheChannelInfo->CurrentFavourite(), 2);
  // Beyond the all list, even though the favourite list is shorter than the typed number.
  Run("21T");
  EXPECT_EQ(selected, std::vector<int32_t>{12});
  // After the rejected "21", the OSD shows the current all-list position 12, not favourite 2.
  EXPECT_EQ(osd.back(), "12");
}

TEST_F(HotkeyControlInfoTest, CommitTimerRunsOneSecondOnlyWhileTyping) {
  AddChannels(20, false);
  EXPECT_FALSE(clock->Active());
  Run("1");
  EXPECT_TRUE(clock->Active());
  EXPECT_EQ(clock->Interval(), kDigitCommitMilliseconds);
  Run("w2");
  EXPECT_TRUE(clock->Active());
  EXPECT_EQ(TheHotkeyControlInfo->Digits(), "12");
  Run("E");
  EXPECT_FALSE(clock->Active());
  // An ignored first key restarts the wait; its empty tick leaves the timer idle.
  Run("0");
  EXPECT_TRUE(clock->Active());
  Run("T");
  EXPECT_FALSE(clock->Active());
  EXPECT_EQ(selected, std::vector<int32_t>{12});
  // The fifth key abandons the entry with the timer stopped.
  Run("12345");
  EXPECT_FALSE(clock->Active());
  EXPECT_TRUE(TheHotkeyControlInfo->Digits().empty());
}

// The OSD text stays 2000 ms after its last show. "2" is shown at 1500 ms, so it hides at 3500 ms:
// still shown after 1999 more, gone after 1 more.
TEST_F(HotkeyControlInfoTest, TypedDigitsStayOnTheOSDForItsOwnPeriod) {
  AddChannels(20, false);
  std::vector<std::string> hides;
  TheOSDText->OnHideText = [&](TOSDText&) { hides.push_back(std::to_string(osdClock->Now())); };
  Run("1");
  osdClock->Advance(1500);
  EXPECT_TRUE(TheOSDText->Shown);
  Run("2");
  osdClock->Advance(1999);
  EXPECT_TRUE(TheOSDText->Shown);
  EXPECT_TRUE(hides.empty());
  osdClock->Advance(1);
  EXPECT_FALSE(TheOSDText->Shown);
}

struct TeletextCase {
  uint8_t appMode;
  bool teletextShown;
  bool toTeletext;
};

// In modes 2 and 3 with teletext shown, digits and Enter (as '\r') go to Teletext.Digit; otherwise
// the same keys select a channel.
TEST_F(HotkeyControlInfoTest, TeletextPageEntryTakesTheKeysInModesTwoAndThree) {
  const TeletextCase cases[] = {
      {2, true, true}, {3, true, true}, {2, false, false}, {1, true, false}, {4, true, false}, {5, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << int(c.appMode) << " shown " << c.teletextShown);
    Fresh();
    AddChannels(20, false);
    TheAppModeInfo = std::make_unique<TAppModeInfo>();
    TheAppModeInfo->AppMode = c.appMode;
    std::string teletextKeys;
    TheHotkeyControlInfo->Teletext.Shown = [&] { return c.teletextShown; };
    TheHotkeyControlInfo->Teletext.Digit = [&](char ch) { teletextKeys.push_back(ch); };
    Run("12ET");
    if (c.toTeletext) {
      EXPECT_EQ(teletextKeys, std::string("12\r"));
      EXPECT_TRUE(osd.empty());
      EXPECT_TRUE(selected.empty());
    } else {
      EXPECT_TRUE(teletextKeys.empty());
      EXPECT_EQ(selected, std::vector<int32_t>{12});
    }
  }
}

// Leading zeros are accepted ("0042" gives 42). Empty text, a dot, any non-digit or a value too
// large to convert gives 0.
TEST_F(HotkeyControlInfoTest, DigitsToNumberRejectsWhatDoesNotConvert) {
  for (const auto& [text, number] : std::initializer_list<std::pair<const char*, int32_t>>{
           {"", 0}, {".5", 0}, {"7", 7}, {"0042", 42}, {"12a", 0}, {"abc", 0}, {"99999999999", 0}}) {
    EXPECT_EQ(TheHotkeyControlInfo->DigitsToNumber(text), number) << text;
  }
}

// With no channel database the commit still shows "12" and stops the timer.
TEST_F(HotkeyControlInfoTest, WithoutChannelDatabaseCommitSelectsNothing) {
  TheChannelInfo.reset();
  Run("12T");
  EXPECT_EQ(osd, (std::vector<std::string>{"1", "12", "12"}));
  EXPECT_FALSE(clock->Active());
}

}  // namespace
