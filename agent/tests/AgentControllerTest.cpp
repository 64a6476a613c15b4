// The agent window's logic: its messages, Insert, Edit and Delete, the guide hand-over,
// the grid rows, the guide panel's reload notice and the encoder detection.
#include "AgentController.h"
#include "AgentTestSupport.h"
#include "LauncherLink.h"
#include "MultiLangInfo.h"
#include "Registry.h"
#include "ScheduleTypeInfo.h"
#include "ScheduledInfo.h"

#include <QCoreApplication>
#include <filesystem>
#include <functional>
#include <utility>
#include <unistd.h>
#include <sys/stat.h>

using platform::TManualTimer;

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "agent_program_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// A view that runs the editor's model instead of the dialog.
class TFakeView : public IAgentView {
 public:
  explicit TFakeView(const TScheduleTypeInfo& sources, const IAgentClock& clock) : sources_(sources), clock_(clock) {}
  bool RunItemDialog(TItemEditorModel::TMode mode, TScheduleRecord& record) override {
    Opened.push_back(mode);
    TItemEditorModel model(mode, record, sources_, clock_.Now(), false);
    if (Edit) Edit(model);
    LastModel = std::make_unique<TItemEditorModel>(model);
    if (!AnswerOK) return false;
    if (model.Accept(clock_.Now(), "/out/", record) != TItemEditorModel::TCheck::Accepted) return false;
    TItemEditorModel::Confirmed(record);
    return true;
  }
  bool ItemDialogOpen() const override { return DialogOpen; }
  void CancelDialogs(bool all) override {
    Cancels.push_back(all);
    DialogOpen = false;
  }
  bool RunGuideChannelDialog() override {
    ++GuideDialogs;
    return GuideNext;
  }
  int32_t SelectedRow() const override { return Row; }
  void RefreshViews() override {
    ++Refreshes;
    if (OnRefresh) OnRefresh();
  }
  void ShowTodayList() override {}
  void ApplySettingsAndMinimize() override {}
  void Minimize() override { ++Minimized; }
  void ApplyLanguage() override { ++LanguageApplied; }
  void BringToFront() override {}
  void Terminate() override { ++Terminated; }

  std::vector<TItemEditorModel::TMode> Opened;
  std::function<void(TItemEditorModel&)> Edit;
  std::function<void()> OnRefresh;  // what the window's rebuild does beside the views
  std::unique_ptr<TItemEditorModel> LastModel;
  bool AnswerOK = true;
  bool DialogOpen = false;
  std::vector<bool> Cancels;
  int GuideDialogs = 0;
  bool GuideNext = true;
  int32_t Row = 1;
  int Refreshes = 0, Minimized = 0, LanguageApplied = 0, Terminated = 0;

 private:
  const TScheduleTypeInfo& sources_;
  const IAgentClock& clock_;
};

class AgentControllerTest : public TAgentTest {
 protected:
  void SetUp() override {
    TAgentTest::SetUp();
    App();
    sources = std::make_unique<TScheduleTypeInfo>(dataFolder);
    sources->BuildSourceList();
    schedule = std::make_unique<TScheduledInfo>(dataFolder, clock, std::make_unique<TManualTimer>());
    view = std::make_unique<TFakeView>(*sources, clock);
    ItemTemplate = DefaultItemTemplate();
    FirstNewItem = true;
    TAgentController::TServices s;
    s.Wake = &wake;
    s.Power = &power;
    s.MakeTimer = [this] {
      auto t = std::make_unique<TManualTimer>();
      timers.push_back(t.get());
      return t;
    };
    s.Launcher.FindLauncher = [] { return platform::HWND(0); };
    s.Launcher.RunLauncher = [] { return false; };
    s.Launcher.Post = [](platform::HWND, platform::UINT, int32_t, int32_t) { return true; };
    s.PostToSelf = [this](platform::UINT m, int32_t, int32_t) { selfPosts.push_back(m); };
    s.FindWindow = [](std::string_view name) { return platform::FindWindow(name); };
    s.Post = [](platform::HWND w, platform::UINT m, int32_t wp, int32_t lp) { return platform::PostMessage(w, m, wp, lp); };
    s.Clock = &clock;
    s.Defer = [this](std::function<void()> call) { deferred.push_back(std::move(call)); };
    agent = std::make_unique<TAgentController>(*schedule, *sources, dataFolder, s, *view);
  }
  // What was deferred until the event loop is back, run now.
  void RunDeferred() {
    for (auto calls = std::exchange(deferred, {}); auto& call : calls) call();
  }
  void TearDown() override {
    agent.reset();
    TAgentTest::TearDown();
  }
  platform::LRESULT Send(platform::UINT m, int32_t w = 0, int32_t l = 0) {
    platform::LRESULT r = 0;
    EXPECT_TRUE(agent->HandleMessage(m, w, l, r));
    return r;
  }
  TManualTimer& GuideTimer() { return *timers.back(); }  // made last
  void WriteGuideItem(double start, int32_t duration, int32_t channel) {
    TScheduleRecord r = Item(start, duration, 0, 0);
    r.Channel = channel;
    ASSERT_TRUE(WriteScheduleRecord(dataFolder + "IEPG.rec", r));
  }

  platform::TFakeWakeTimer wake;
  platform::TFakePowerControl power;
  std::vector<TManualTimer*> timers;
  std::vector<platform::UINT> selfPosts;
  std::vector<std::function<void()>> deferred;
  std::unique_ptr<TScheduleTypeInfo> sources;
  std::unique_ptr<TScheduledInfo> schedule;
  std::unique_ptr<TFakeView> view;
  std::unique_ptr<TAgentController> agent;
};

TEST_F(AgentControllerTest, StatusMessagesCountAndLog) {
  Send(MsgAgentStatus, 99);
  EXPECT_EQ(schedule->CurrentCapturingCount, 1);
  Send(MsgAgentStatus, 100);
  EXPECT_EQ(schedule->CurrentCapturingCount, 0);
  Send(MsgAgentStatus, 100);  // an unmatched end
  EXPECT_EQ(schedule->CurrentCapturingCount, 0);
  Send(MsgAgentStatus, 2);
  ASSERT_EQ(schedule->LogLines().size(), 1u);
  EXPECT_TRUE(schedule->LogLines()[0].endsWith(" : Disk is full...")) << schedule->LogLines()[0].toStdString();
  Send(MsgAgentStatus, 7);
  EXPECT_EQ(schedule->LogLines().size(), 1u);
  // Power-off enabled and nothing left: the agent posts 3035 to itself.
  schedule->EnablePowerOffSchedule = true;
  Send(MsgAgentStatus, 100);
  EXPECT_EQ(selfPosts, std::vector<platform::UINT>{MsgAgentPowerOff});
}

TEST_F(AgentControllerTest, GuideItemWithASourceOpensTheEditorAfterCancellingTheOpenOne) {
  const double start = clock.Now() + 0.25;
  WriteGuideItem(start, 1800, 12);
  view->DialogOpen = true;
  Send(MsgAgentAddEPGRecord, csDVBS);
  EXPECT_EQ(view->Cancels, std::vector<bool>{false});
  view->DialogOpen = true;  // still closing: the pick-up waits
  GuideTimer().Advance(1000);
  EXPECT_TRUE(view->Opened.empty());
  view->DialogOpen = false;
  GuideTimer().Advance(1000);
  ASSERT_EQ(view->Opened, std::vector<TItemEditorModel::TMode>{TItemEditorModel::mInsert});
  EXPECT_FALSE(GuideTimer().Active());
  const TItemEditorModel& m = *view->LastModel;
  EXPECT_EQ(m.Source, csDVBS);
  EXPECT_EQ(m.Channel, 12);
  EXPECT_EQ(m.Hour, 18);
  EXPECT_EQ(m.DurationSeconds(), 1800);
  ASSERT_EQ(schedule->GetItemCount(), 1);
  TScheduleRecord stored;
  schedule->GetItem(&stored, 0);
  EXPECT_EQ(stored.CaptureSource, csDVBS);
  EXPECT_EQ(stored.Channel, 12);
  EXPECT_FALSE(GuideImportActive);
}

TEST_F(AgentControllerTest, GuideItemWithoutASourceGoesThroughTheChannelDialog) {
  WriteGuideItem(clock.Now() + 0.25, 1800, 12);
  ItemTemplate.Channel = 5;
  view->GuideNext = false;
  Send(MsgAgentAddEPGRecord, 0);
  GuideTimer().Advance(1000);
  EXPECT_EQ(view->GuideDialogs, 1);
  EXPECT_TRUE(view->Opened.empty());  // cancelled: no item dialog

  view->GuideNext = true;
  Send(MsgAgentImportEPG);  // at once, without a source
  EXPECT_EQ(view->GuideDialogs, 2);
  ASSERT_EQ(view->Opened.size(), 1u);
  EXPECT_EQ(view->LastModel->Channel, 5);  // the template's channel
  EXPECT_EQ(view->LastModel->DurationSeconds(), 1800);

  // A missing file opens nothing.
  std::filesystem::remove(dataFolder + "IEPG.rec");
  Send(MsgAgentImportEPG);
  EXPECT_EQ(view->GuideDialogs, 2);
}

TEST_F(AgentControllerTest, InsertEditDeleteAndTheirWarnings) {
  view->Row = 1;
  agent->Edit();
  EXPECT_EQ(Warnings(), std::vector<QString>{"(2001)"});

  const double base = clock.Now() + 0.1;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(schedule->InsertItem(Item(base + i / 24.0, 600)));
  // A new item on the first one's start collides.
  view->Edit = [&](TItemEditorModel& m) {
    const QDateTime s = DateTimeToQt(base);
    m.SetSourcePosition(sources->IndexOfSource(csDVBS));
    m.Hour = s.time().hour();
    m.Minute = s.time().minute();
    m.Second = s.time().second();
  };
  agent->Insert();
  EXPECT_EQ(Warnings().back(), "(2000)");
  EXPECT_EQ(schedule->GetItemCount(), 3);

  // Editing the second item onto the first one's start is refused and the old item stays
  // where it was.
  TScheduleRecord second;
  schedule->GetItem(&second, 1);
  view->Row = 2;
  agent->Edit();
  EXPECT_EQ(Warnings().back(), "(2003)");
  ASSERT_EQ(schedule->GetItemCount(), 3);
  TScheduleRecord again;
  schedule->GetItem(&again, 1);
  EXPECT_EQ(again, second);

  // Deleting row 3 deletes the third item.
  TScheduleRecord third;
  schedule->GetItem(&third, 2);
  view->Row = 3;
  agent->Delete();
  ASSERT_EQ(schedule->GetItemCount(), 2);
  TScheduleRecord last;
  schedule->GetItem(&last, 1);
  EXPECT_EQ(last, second);
  view->Row = 0;
  agent->Delete();
  EXPECT_EQ(schedule->GetItemCount(), 2);
}

TEST_F(AgentControllerTest, GridRowsAndTheGuidePanelNotice) {
  TScheduleRecord fm = Item(clock.Now() + 0.1, 90, 127, csFM);
  fm.CaptureFormat = 1;
  fm.SetPath("/out/radio");
  ASSERT_TRUE(schedule->InsertItem(fm));
  ASSERT_TRUE(schedule->InsertItem(Item(clock.Now() + 0.2, 600, 0, csDVBS)));
  const auto rows = agent->ScheduleRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][4], TScheduledInfo::DescribeAudioFormat(1, true));
  EXPECT_EQ(rows[0][5], TScheduledInfo::DescribeRecordingRule(127, true));
  EXPECT_EQ(rows[0][6], "/out/radio");
  EXPECT_EQ(rows[1][4], "MPEG 2");
  EXPECT_EQ(rows[1][3], "1");

  // The guide panel (another program's window) hears of every rebuild.
  std::vector<std::tuple<platform::UINT, int32_t, int32_t>> heard;
  platform::TWindowHandle panel(kGuidePanelClass, [&](platform::UINT m, int32_t w, int32_t l) {
    heard.emplace_back(m, w, l);
    return 0;
  });
  agent->ScheduleViewRebuilt();
  for (int i = 0; i < 50 && heard.empty(); ++i) platform::ProcessMessages();
  EXPECT_EQ(heard, (std::vector<std::tuple<platform::UINT, int32_t, int32_t>>{{MsgAgentReload, 0, 0}}));
  EXPECT_TRUE(wake.Armed());
}

TEST_F(AgentControllerTest, ExitAndEndOfSessionSaveEverything) {
  struct TCase {
    platform::UINT Message;
    platform::LRESULT Result;
    bool AutoStartAfter;  // 6025 also takes the agent out of the auto-start
    std::vector<bool> Cancels;
  };
  const TCase cases[] = {{MsgAgentExit, 0, false, {true}}, {platform::WM_QUERYENDSESSION, 1, true, {}}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Message);
    TearDown();
    SetUp();  // a fresh agent on an empty data folder
    std::filesystem::remove(dataFolder + "TAgent.cfg");
    std::filesystem::remove(dataFolder + "slog.txt");
    schedule->ExecutablePath = "/opt/Scheduled";
    platform::Registry::CreateKey(platform::RootKey::CurrentUser, kRunKey);
    schedule->SetAutoExecuteAtStartup(true);
    ASSERT_TRUE(schedule->InsertItem(Item(clock.Now() + 0.1, 600)));
    EXPECT_EQ(Send(c.Message), c.Result);
    EXPECT_EQ(view->Cancels, c.Cancels);
    EXPECT_EQ(view->Terminated, 1);
    EXPECT_EQ(schedule->AutoExecuteAtStartup(), c.AutoStartAfter);
    EXPECT_TRUE(std::filesystem::exists(dataFolder + "TAgent.cfg"));
    EXPECT_TRUE(std::filesystem::exists(dataFolder + "slog.txt"));
    EXPECT_FALSE(agent->ExitQuestion);
  }
}

// A schedule that cannot be written (here a folder stands in its place) is told once, again
// only after a save went through, and at the exit when that is the first save to fail.
TEST_F(AgentControllerTest, AScheduleThatCannotBeSavedIsTold) {
  const std::string file = dataFolder + "TAgent.cfg";
  const QString told = QString::fromLocal8Bit("Cannot write " + file);
  ASSERT_TRUE(schedule->InsertItem(Item(clock.Now() + 0.1, 600)));
  std::filesystem::create_directories(file);
  EXPECT_FALSE(agent->SaveSchedule());
  EXPECT_FALSE(agent->SaveSchedule());
  RunDeferred();
  EXPECT_EQ(Warnings(), std::vector<QString>{told});
  std::filesystem::remove(file);
  EXPECT_TRUE(agent->SaveSchedule());
  std::filesystem::remove(file);
  std::filesystem::create_directories(file);
  agent->SaveAndRelease();
  EXPECT_EQ(Warnings(), (std::vector<QString>{told, told}));
}

// Items added while the schedule cannot be saved (a folder in its place, or the file and its
// folder read-only): each change that could not be saved is told once the window's
// rebuild is done, the agent's own saves in between add nothing, and the exit tells at
// once, after the exit question, that the items are not saved.
class ScheduleNotSavedTest : public AgentControllerTest, public ::testing::WithParamInterface<bool> {
 protected:
  void TearDown() override {
    ::chmod(dataFolder.c_str(), 0755);
    AgentControllerTest::TearDown();
  }
};

TEST_P(ScheduleNotSavedTest, ChangesThatCannotBeSavedAreToldAtTheChangeAndAtTheExit) {
  const bool readOnly = GetParam();
  if (readOnly && ::geteuid() == 0) GTEST_SKIP() << "root writes anyway";
  const std::string file = dataFolder + "TAgent.cfg";
  const QString cannot = QString::fromLocal8Bit("Cannot write " + file);
  const QString unsaved = cannot + ". The scheduled items are not saved.";
  if (readOnly) {
    testsupport::WriteFile(file, "");
    ::chmod(file.c_str(), 0444);
    ::chmod(dataFolder.c_str(), 0555);
  } else {
    std::filesystem::create_directories(file);
  }
  view->OnRefresh = [&] { agent->SaveSchedule(); };
  int inserted = 0;
  view->Edit = [&](TItemEditorModel& m) {
    const QDateTime s = DateTimeToQt(clock.Now() + (++inserted) / 24.0);
    m.SetSourcePosition(sources->IndexOfSource(csDVBS));
    m.Hour = s.time().hour();
    m.Minute = s.time().minute();
    m.Second = s.time().second();
  };

  EXPECT_FALSE(agent->SaveSchedule());  // the start's
  EXPECT_TRUE(Warnings().empty());
  RunDeferred();
  EXPECT_EQ(Warnings(), std::vector<QString>{cannot});
  agent->Insert();
  ASSERT_EQ(schedule->GetItemCount(), 1);
  EXPECT_EQ(Warnings().size(), 1u);
  RunDeferred();
  EXPECT_EQ(Warnings(), (std::vector<QString>{cannot, unsaved}));
  EXPECT_FALSE(agent->SaveSchedule());  // a scheduler pass's
  RunDeferred();
  agent->Insert();
  ASSERT_EQ(schedule->GetItemCount(), 2);
  RunDeferred();
  EXPECT_EQ(Warnings(), (std::vector<QString>{cannot, unsaved, unsaved}));

  int asked = 0;
  EXPECT_TRUE(agent->MayClose([&](const QString&) { return ++asked > 0; }));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(Warnings(), (std::vector<QString>{cannot, unsaved, unsaved, unsaved}));
  EXPECT_TRUE(deferred.empty());
}

INSTANTIATE_TEST_SUITE_P(Blocked, ScheduleNotSavedTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "ReadOnly" : "FolderInItsPlace"); });

// The first save to fail in a scheduler pass that starts a job (the window rebuilds its
// views then) is told after the pass: the job is handed to the launcher first, not held
// until the user answers the box.
TEST_F(AgentControllerTest, ASaveFailingInASchedulerPassIsToldAfterThePass) {
  const std::string file = dataFolder + "TAgent.cfg";
  ASSERT_TRUE(schedule->InsertItem(Item(clock.Now() + 1.0 / 86400, 600)));
  std::filesystem::create_directories(file);
  schedule->OnStartRecording = [&](bool) { agent->SaveSchedule(); };
  schedule->TimerTick();
  EXPECT_TRUE(Warnings().empty());
  // The launch was tried (no launcher here) before anything was shown.
  ASSERT_FALSE(schedule->LogLines().empty());
  EXPECT_TRUE(schedule->LogLines().back().endsWith(" : PVR can not be executed...")) << schedule->LogLines().back().toStdString();
  RunDeferred();
  EXPECT_EQ(Warnings(), std::vector<QString>{QString::fromLocal8Bit("Cannot write " + file)});
}

TEST_F(AgentControllerTest, ExitQuestionOnlyWithItems) {
  int asked = 0;
  const auto no = [&](const QString& text) {
    ++asked;
    EXPECT_EQ(text, "You still have item(s) for scheduled recording, Exit now?");
    return false;
  };
  ASSERT_TRUE(schedule->InsertItem(Item(clock.Now() + 0.1, 600)));
  EXPECT_FALSE(agent->MayClose(no));
  EXPECT_EQ(asked, 1);
  schedule->DeleteAllItems();
  EXPECT_TRUE(agent->MayClose(no));
  EXPECT_EQ(asked, 1);
}

TEST_F(AgentControllerTest, PowerOffButton) {
  ASSERT_TRUE(schedule->InsertItem(Item(clock.Now() + 60 / 86400.0, 600)));
  agent->PowerOffButton([](const QString&) { return true; });
  EXPECT_EQ(Warnings().back(), "(2008)");
  EXPECT_TRUE(selfPosts.empty());
  schedule->DeleteAllItems();
  ASSERT_TRUE(schedule->InsertItem(Item(clock.Now() + 0.1, 600)));
  agent->PowerOffButton([](const QString&) { return false; });
  EXPECT_TRUE(selfPosts.empty());
  agent->PowerOffButton([](const QString& text) {
    EXPECT_EQ(text, "Schedule recording may not work if need user password to login");
    return true;
  });
  EXPECT_EQ(selfPosts, std::vector<platform::UINT>{MsgAgentPowerOff});
}

TEST_F(AgentControllerTest, EncoderDetectionFromTheDeviceTree) {
  const std::string root = env.Root() + "/sys";
  EXPECT_FALSE(DetectEncoderDevice(root));
  testsupport::WriteFile(root + "/bus/usb/devices/1-1/idVendor", "fffe\n");
  testsupport::WriteFile(root + "/bus/usb/devices/1-1/idProduct", "0c11\n");
  testsupport::WriteFile(root + "/bus/pci/devices/0000:00:02.0/vendor", "0x8086\n");
  testsupport::WriteFile(root + "/bus/pci/devices/0000:00:02.0/device", "0x0c01\n");
  EXPECT_FALSE(DetectEncoderDevice(root));  // a USB product number is no PCI device; parts of two devices
  testsupport::WriteFile(root + "/bus/pci/devices/0000:03:00.0/vendor", "0xFFFE\n");
  testsupport::WriteFile(root + "/bus/pci/devices/0000:03:00.0/device", "0x0C12\n");
  EXPECT_TRUE(DetectEncoderDevice(root));
}

TEST_F(AgentControllerTest, ReloadAndLanguageMessages) {
  // Another program changed the stored list: 10345 reads it again.
  TScheduledInfo other(dataFolder, clock, std::make_unique<TManualTimer>());
  ASSERT_TRUE(other.InsertItem(Item(clock.Now() + 0.1, 600)));
  ASSERT_TRUE(other.InsertItem(Item(clock.Now() + 0.2, 600)));
  other.SaveSettings();
  Send(MsgAgentReload);
  EXPECT_EQ(schedule->GetItemCount(), 2);
  EXPECT_EQ(view->Refreshes, 1);

  // 10349: the language the launcher stored becomes current.
  TheMultiLangInfo = std::make_unique<TMultiLangInfo>();
  TheMultiLangInfo->AddLanguageText("[language]=English\nOK=OK\n[language]=Deutsch\nOK=Gut\n");
  TheMultiLangInfo->SelectLanguageIndex(0);
  platform::Registry::WriteString(platform::RootKey::CurrentUser, kSharedLanguageKey, "Language", "Deutsch");
  Send(MsgLanguageChanged);
  EXPECT_EQ(TheMultiLangInfo->CurrentName, "Deutsch");
  EXPECT_EQ(view->LanguageApplied, 1);
  // Saving writes the agent's own value.
  agent->SaveAndRelease();
  EXPECT_EQ(platform::Registry::ReadString(platform::RootKey::CurrentUser, kAgentLanguageKey, "Language"), "Deutsch");
}

TEST_F(AgentControllerTest, LooseGuideFileIgnoresTheTrailingMagic) {
  TScheduleRecord r = Item(clock.Now(), 600);
  ASSERT_TRUE(WriteScheduleRecord(dataFolder + "x.rec", r));
  std::string bytes = testsupport::ReadFile(dataFolder + "x.rec");
  bytes.resize(bytes.size() - 4);
  testsupport::WriteFile(dataFolder + "x.rec", bytes);
  TScheduleRecord read;
  EXPECT_FALSE(ReadScheduleRecord(dataFolder + "x.rec", read));
  EXPECT_TRUE(ReadScheduleRecordLoose(dataFolder + "x.rec", read));
  EXPECT_EQ(read, r);
  testsupport::WriteFile(dataFolder + "x.rec", bytes.substr(0, 100));
  EXPECT_FALSE(ReadScheduleRecordLoose(dataFolder + "x.rec", read));
  // Only a small regular file is read: not a large one, and a FIFO is not waited for.
  testsupport::WriteFile(dataFolder + "x.rec", bytes + std::string(1 << 20, 'x'));
  EXPECT_FALSE(ReadScheduleRecordLoose(dataFolder + "x.rec", read));
  std::filesystem::remove(dataFolder + "x.rec");
  const auto fifo = testsupport::ReadOfFifo(dataFolder + "x.rec",
                                            [&] { return ReadScheduleRecordLoose(dataFolder + "x.rec", read); }, 3000);
  ASSERT_TRUE(fifo.has_value()) << "the read waited for a writer of the FIFO";
  EXPECT_FALSE(*fifo);
}

}  // namespace
