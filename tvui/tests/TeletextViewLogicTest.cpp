// The teletext view's logic: showing and hiding with the split layout and the two timers,
// the page operations, the three-digit page entry from digit entry and from the edit, the
// activity switch with the guide gatherer paused, and the stored country code.
#include "TeletextViewLogic.h"
#include "MainWindowControls.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "EngineTestApplication.h"
#include "IsolatedEnvironment.h"
#include "Registry.h"

namespace {

using platform::TManualTimer;
using TPage = std::array<uint8_t, kTeletextPageFileSize>;

// The same frequency and PID build the page folder in WritePage and are passed to ShowTeletext, so
// the renderer finds the files the test wrote.
constexpr int32_t kFrequency = 11778, kPid = 401;

// Header bytes stay zero, every other byte is a space, and the text fills the second 40-byte row,
// cut at 40 characters; "Index changed" puts 'I' at text[0] and 'c' at text[6], which the reload
// check reads as cells 1 and 7 of row 2.
TPage PageWithRow(const std::string& text) {
  TPage page{};
  std::fill(page.begin() + kTeletextHeaderSize, page.end(), uint8_t{' '});
  for (size_t i = 0; i < text.size() && i < 40; ++i) page[kTeletextHeaderSize + 40 + i] = static_cast<uint8_t>(text[i]);
  return page;
}

// A view whose renderer reads page files from an isolated data folder, with hand-driven
// timers and a recorded engine and gatherer.
class TeletextViewLogicTest : public testing::Test {
 protected:
  // view_ is declared last, so env_, timers_, log_ and the flags that the hook lambdas reach
  // through this are already built when Hooks() runs in the initializer; EngineTestApplication()
  // runs only after the view is made.
  TeletextViewLogicTest() : view_(Hooks()) { EngineTestApplication(); }

  TTeletextViewLogic::THooks Hooks() {
    TTeletextViewLogic::THooks hooks;
    // Every timer the view asks for is kept in timers_ in creation order, so a test can count them
    // and advance one by hand.
    hooks.CreateTimer = [this] {
      auto timer = std::make_unique<TManualTimer>();
      timers_.push_back(timer.get());
      return timer;
    };
    // Pages come from the isolated data folder, and Wait is replaced by a lambda that does
    // nothing.
    hooks.CreatePages = [this](TTeletextInfo::TShowHandler onShow) {
      auto pages = std::make_unique<TTeletextInfo>(std::move(onShow), Data());
      pages->Wait = [](int32_t) {};
      return pages;
    };
    // StartOutput logs and answers outputStarts_, so a case can make the start fail; StopOutput
    // always succeeds.
    hooks.StartOutput = [this] {
      log_.push_back("start output");
      return outputStarts_;
    };
    hooks.StopOutput = [this] {
      log_.push_back("stop output");
      return true;
    };
    hooks.GuideGathering = [this] { return gathering_; };
    // Stopping and starting the guide both log and flip gathering_, so later GuideGathering calls
    // see the change.
    hooks.StopGuide = [this] {
      log_.push_back("stop guide");
      gathering_ = false;
      return true;
    };
    hooks.StartGuide = [this] {
      log_.push_back("start guide");
      gathering_ = true;
      return true;
    };
    // appMode_ starts at 2; the activity test switches between 2 and 5 to choose whether the
    // gatherer comes back on hide.
    hooks.AppMode = [this] { return appMode_; };
    hooks.OSDColor = [] { return 0x0000FFFF; };
    return hooks;
  }

  std::string Data() const { return env_.Root() + "/data/"; }
  void WritePage(int32_t page, int32_t subpage, const std::string& row) {
    // The path uses the renderer's own folder and file-name helpers; create_directories lets the
    // first write succeed in an empty data folder.
    const std::string path = TTeletextInfo::PageFolderOf(Data(), kFrequency, kPid) + TTeletextInfo::PageFileName(page, subpage);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const TPage bytes = PageWithRow(row);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  void Show() {
    WritePage(100, 0, "Index page");
    WritePage(101, 0, "News one");
    WritePage(101, 1, "News two");
    WritePage(250, 0, "Sport");
    view_.ShowTeletext(kFrequency, kPid);
  }
  bool TimersRun() const { return view_.RefreshTimer()->Active() && view_.FlashTimer()->Active(); }
  int32_t Page() const { return view_.Pages()->Page; }

  testsupport::TIsolatedEnvironment env_;
  std::vector<TManualTimer*> timers_;
  std::vector<std::string> log_;
  bool outputStarts_ = true;
  bool gathering_ = false;
  int32_t appMode_ = 2;
  TTeletextViewLogic view_;
};

TEST_F(TeletextViewLogicTest, ShowSplitsAndRunsBothTimersHideGivesTheWholeAreaBack) {
  int changes = 0;
  view_.OnChanged = [&] { ++changes; };
  // A layout asked for while hidden leaves Layout at 0 but is kept: it takes effect once Show()
  // runs.
  view_.SetTeletextLayout(1);
  EXPECT_EQ(view_.Layout, 0) << "no split while teletext is not shown";
  Show();
  EXPECT_TRUE(view_.Shown);
  EXPECT_EQ(view_.Layout, 1);
  EXPECT_TRUE(view_.ImageVisible);
  // Showing creates exactly two timers, the refresh and the flash one.
  ASSERT_EQ(timers_.size(), 2u);
  EXPECT_EQ(view_.RefreshTimer()->Interval(), kTeletextRefreshMilliseconds);
  EXPECT_EQ(view_.FlashTimer()->Interval(), kTeletextFlashMilliseconds);
  EXPECT_TRUE(TimersRun());
  EXPECT_EQ(Page(), 100);
  EXPECT_GT(changes, 0);

  view_.SetTeletextBounds(960, 0, 960, 1080);
  EXPECT_EQ(view_.Bounds, QRect(960, 0, 960, 1080));

  view_.HideTeletext();
  EXPECT_FALSE(view_.Shown);
  EXPECT_EQ(view_.Layout, 0);
  EXPECT_FALSE(view_.ImageVisible);
  EXPECT_FALSE(view_.RefreshTimer()->Active());
  EXPECT_FALSE(view_.FlashTimer()->Active());

  // Shown again: the same renderer and timers.
  TTeletextInfo* pages = view_.Pages();
  // A second show reuses the renderer and both timers, and the remembered layout 1 comes back
  // after the hide reset it to 0.
  view_.ShowTeletext(kFrequency, kPid);
  EXPECT_EQ(view_.Pages(), pages);
  EXPECT_EQ(timers_.size(), 2u);
  EXPECT_EQ(view_.Layout, 1);
}

TEST_F(TeletextViewLogicTest, PageOperationsAndTimerTicks) {
  Show();
  // Each step names an operation and the page and subpage expected after it, starting from 100;
  // only 100, 101 (two subpages) and 250 exist, so NextPage from 101 skips straight to 250.
  struct TStep {
    void (TTeletextViewLogic::*operation)();
    int32_t page;
    int32_t subpage;
  } steps[] = {
      {&TTeletextViewLogic::TeletextNextPage, 101, 0},         {&TTeletextViewLogic::TeletextNextSubPage, 101, 1},
      {&TTeletextViewLogic::TeletextPreviousSubPage, 101, 0},  {&TTeletextViewLogic::TeletextNextPage, 250, 0},
      {&TTeletextViewLogic::TeletextPreviousPage, 101, 0},     {&TTeletextViewLogic::TeletextHomePage, 100, 0},
  };
  for (const auto& step : steps) {
    (view_.*step.operation)();
    EXPECT_EQ(Page(), step.page);
    EXPECT_EQ(view_.Pages()->SubPage, step.subpage);
    EXPECT_TRUE(TimersRun());
  }
  // The reload tick reads a page that changed on disk.
  WritePage(100, 0, "Index changed");
  // timers_[0], the first timer made, is advanced by the refresh interval, which rereads page 100
  // from disk.
  timers_[0]->Advance(kTeletextRefreshMilliseconds);
  EXPECT_EQ(view_.Pages()->Cell(1, 2).Glyph, 'I');
  EXPECT_EQ(view_.Pages()->Cell(7, 2).Glyph, 'c');
  EXPECT_TRUE(TimersRun());
}

TEST_F(TeletextViewLogicTest, DigitEntryOpensTheEditAndGoesToTheTypedPage) {
  Show();
  // '9' opens the edit and turns key preview off, yet is not taken as a digit.
  view_.TeletextDigit('9');
  EXPECT_TRUE(view_.EditVisible);
  EXPECT_FALSE(view_.KeyPreview) << "keys go straight into the edit";
  view_.TeletextDigit('1');
  view_.TeletextDigit('0');
  EXPECT_EQ(view_.EditText, "10_") << "a leading 9 is ignored";
  // 13 is Enter; with only two digits it clears the entry to "___" and leaves the page where it
  // was.
  view_.TeletextDigit(13);
  EXPECT_TRUE(view_.EditVisible) << "an incomplete number keeps the edit open";
  EXPECT_EQ(view_.EditText, "___");
  EXPECT_EQ(Page(), 100);

  // The leading '0' is dropped, "101" fills the three places, 'x' is ignored and '7' finds no free
  // place.
  for (char c : {'0', '1', '0', '1', 'x', '7'}) view_.TeletextDigit(c);
  EXPECT_EQ(view_.EditText, "101") << "a leading 0 and other characters are ignored, a fourth digit too";
  view_.TeletextDigit(13);
  EXPECT_EQ(Page(), 101);
  EXPECT_FALSE(view_.EditVisible);
  EXPECT_TRUE(view_.KeyPreview);

  // With the edit closed, '1' opens it and is taken, unlike '9' and '0'.
  for (char c : {'1', '0', '0', char{13}}) view_.TeletextDigit(c);
  EXPECT_EQ(Page(), 100);
  EXPECT_FALSE(view_.EditVisible);
}

TEST_F(TeletextViewLogicTest, EditKeys) {
  Show();
  // Clicking the goto image opens the edit in the colour the OSDColor hook gives.
  view_.ClickGotoImage();
  EXPECT_TRUE(view_.EditVisible);
  EXPECT_EQ(view_.EditColor, 0x0000FFFF) << "the OSD colour";
  struct TCase {
    int32_t key;
    char ch;
    const char* text;
  } cases[] = {{0, '2', "2__"}, {0, '5', "25_"}, {27, 0, "___"}, {0, '2', "2__"}, {8, 0, "___"},
               {0, '9', "9__"}, {46, 0, "___"}, {0, '2', "2__"}, {0, '5', "25_"}, {0, '0', "250"}};
  for (const auto& c : cases) {
    view_.EditKey(c.key, c.ch);
    EXPECT_EQ(view_.EditText, c.text) << c.key << " " << c.ch;
    EXPECT_TRUE(view_.EditVisible) << "Esc, Backspace and Delete leave the edit open";
  }
  view_.EditKey(13, 0);
  EXPECT_EQ(Page(), 250);
  EXPECT_FALSE(view_.EditVisible);

  // Leaving the edit (focus lost) closes it without a jump.
  view_.ClickGotoImage();
  view_.EditKey(0, '1');
  // Losing focus with "1__" closes the edit, gives key preview back and keeps page 250.
  view_.LeaveEdit();
  EXPECT_FALSE(view_.EditVisible);
  EXPECT_TRUE(view_.KeyPreview);
  EXPECT_EQ(Page(), 250);
}

TEST_F(TeletextViewLogicTest, ActivitySwitchPausesTheGuideGatherer) {
  struct TCase {
    bool gathering;
    bool starts;
    int32_t appMode;
    bool shownAfter;
    bool pausedAfterShow;
    bool pausedAfterHide;
    std::vector<std::string> log;
  } cases[] = {
      {true, true, 5, true, true, false, {"stop guide", "start output", "stop output", "start guide"}},
      {true, true, 2, true, true, false, {"stop guide", "start output", "stop output"}},
      {true, false, 5, false, false, false, {"stop guide", "start output", "start guide"}},
      {false, true, 5, true, false, false, {"start output", "stop output"}},
  };
  for (const auto& c : cases) {
    // A fresh view for each case; its hooks read the fixture flags set just below.
    TTeletextViewLogic view(Hooks());
    log_.clear();
    gathering_ = c.gathering;
    outputStarts_ = c.starts;
    appMode_ = c.appMode;
    EXPECT_EQ(view.SetTeletextVisible(true), c.shownAfter);
    EXPECT_EQ(view.GuideGatheringPaused, c.pausedAfterShow);
    // Asking again for the state in force calls nothing.
    const size_t calls = log_.size();
    // Asking for the state already in force logs no hook call.
    EXPECT_EQ(view.SetTeletextVisible(c.shownAfter), c.shownAfter);
    EXPECT_EQ(log_.size(), calls);
    if (c.shownAfter) {
      // SetTeletextVisible answers the shown state afterwards, so hiding returns false.
      EXPECT_FALSE(view.SetTeletextVisible(false));
      EXPECT_EQ(view.GuideGatheringPaused, c.pausedAfterHide);
    }
    EXPECT_EQ(log_, c.log) << c.gathering << c.starts << c.appMode;
  }
}

// The window's controls read the view's pause: while teletext holds the gatherer, the window
// does not start it again (after closing dialogs), and subtitles switched off in mode 5 clear
// the same flag.
TEST_F(TeletextViewLogicTest, TheWindowSharesTheGuidePause) {
  TTeletextViewLogic view(Hooks());
  TMainWindowControls controls;
  // The controls hold a pointer to the view's own flag, so both sides see one value.
  controls.GuidePause = &view.GuideGatheringPaused;
  gathering_ = true;
  appMode_ = 5;
  ASSERT_TRUE(view.SetTeletextVisible(true));
  EXPECT_TRUE(controls.GuideGatheringPaused());

  TControlsEngine engine;
  engine.SubtitleStart = [] { return true; };
  engine.SubtitleStop = [] { return true; };
  engine.GathererExists = [] { return true; };
  engine.Gathering = [this] { return gathering_; };
  engine.StartGathering = [this] { return gathering_ = true; };
  engine.StopGathering = [this] { gathering_ = false; return true; };
  engine.AppMode = [this] { return appMode_; };
  controls.SubtitlesOn = true;
  // Switching subtitles off in mode 5 clears the shared pause, and gathering_ ends up true again.
  ASSERT_TRUE(controls.SetSubtitles(false, engine));
  EXPECT_FALSE(view.GuideGatheringPaused);
  EXPECT_TRUE(gathering_);
}

TEST_F(TeletextViewLogicTest, CountryCodeReadWriteAndReload) {
  struct TCase {
    int32_t code;
    bool written;
    int32_t stored;
  } cases[] = {{0, false, 0}, {44, true, 44}, {-5, false, 44}, {0, false, 44}, {7, true, 7}, {1, true, 1}, {359, true, 359}};
  EXPECT_EQ(ReadTeletextCountryCode(), 0) << "missing key";
  for (const auto& c : cases) {
    EXPECT_EQ(WriteTeletextCountryCode(c.code), c.written) << c.code;
    EXPECT_EQ(ReadTeletextCountryCode(), c.stored) << c.code;
  }
  // A string stored under the same key reads back as 0.
  platform::Registry::WriteString(platform::RootKey::CurrentUser, kTeletextSettingKey, kTeletextCountryCodeValue, "7");
  EXPECT_EQ(ReadTeletextCountryCode(), 0) << "a value that is not an integer";

  // Hidden: only stored. Shown: the timers that ran run again, a stopped one stays stopped.
  view_.SetTeletextCountryCode(7);
  EXPECT_EQ(ReadTeletextCountryCode(), 7);
  Show();
  view_.FlashTimer()->Stop();
  // Setting the code while shown stores it and restarts only the timers that were running.
  view_.SetTeletextCountryCode(359);
  EXPECT_EQ(ReadTeletextCountryCode(), 359);
  EXPECT_TRUE(view_.RefreshTimer()->Active());
  EXPECT_FALSE(view_.FlashTimer()->Active());
}

TEST(TeletextSplit, HalfTheClientWidthLessTheLeftBorder) {
  // The half width is 800 / 2 = 400, less the border 11 gives 389; without the border it stays
  // 400, and 801 / 2 rounds down to 400.
  EXPECT_EQ(TeletextSplitWidth(800, true, 11), 389);
  EXPECT_EQ(TeletextSplitWidth(800, false, 11), 400);
  EXPECT_EQ(TeletextSplitWidth(801, false, 11), 400);
}

}  // namespace
