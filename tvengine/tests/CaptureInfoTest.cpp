/*
 * Tests for the capture settings and their engine. The settings live in one process-wide record,
 * CaptureInfoRecord, which outlives Done/Init restarts and is shared by every TDVBSInfo. The later
 * groups test the free façade routines, which act on the engine installed with SetTheDVBSInfo and
 * reach the video window, on-screen text and guide gathering only through the EngineHooks
 * callbacks. The last group checks that RenderAudioWithClock reports a refused clock through the
 * engine's message box, which stays silent during scheduled recordings.
 */
#include "AllowingActivity.h"
#include "AppModeInfo.h"
#include "DirectShowUtils.h"
#include "EngineTestSupport.h"
#include "media/BaseFilter.h"
#include "media/BasePin.h"

using namespace enginetest;

namespace {

class CaptureInfo : public EngineFixture {
 protected:
  // The record is reset before the base fixture builds its engine, so each test's engine starts
  // from the initial values that the first test checks.
  void SetUp() override {
    InitializeCaptureInfoUnit();
    EngineFixture::SetUp();
  }
  // The record is reset again after the engine is torn down, so nothing left by this test reaches
  // the next one. The hooks are cleared because the Facade fixture's lambdas capture `this` and
  // would dangle once the fixture is gone.
  void TearDown() override {
    EngineFixture::TearDown();
    InitializeCaptureInfoUnit();
    EngineHooks = {};
  }
};

}  // namespace

// Checks the record's initial values, then shows that settings made through the engine survive
// Done/Init and are seen by a second engine.
TEST_F(CaptureInfo, RecordStartsWithItsInitialValuesAndOutlivesRestarts) {
  EXPECT_FALSE(CaptureInfoRecord.TransportStream);
  EXPECT_FALSE(CaptureInfoRecord.TimeLimitOn);
  // The limit length starts at 180 while the limit switch starts off.
  EXPECT_EQ(CaptureInfoRecord.TimeLimitSeconds, 180);
  EXPECT_TRUE(CaptureInfoRecord.AutoFileName);
  EXPECT_TRUE(CaptureInfoRecord.TimeShiftNamedFile);
  EXPECT_EQ(CaptureInfoRecord.FileBaseName, "capture");
  EXPECT_EQ(CaptureInfoRecord.CaptureFormat, 0);

  engine->SetTsRecording(true);
  engine->SetTimeLimit(45);
  engine->SetCaptureFormat(1);
  engine->SetTimeShiftNamedFile(false);
  engine->Done();
  engine->Init();  // a restart; its defaults touch only name, automatic naming and limit switch
  // Transport stream recording, the limit length, the format and the named-file flag are not among
  // the fields the restart resets, so they keep the values set above.
  EXPECT_TRUE(engine->GetTsRecording());
  EXPECT_EQ(engine->GetTimeLimit(), 45);
  // Capture format 1 is the one reported as audio-only.
  EXPECT_TRUE(engine->IsAudioOnlyFormat());
  EXPECT_FALSE(engine->GetTimeShiftNamedFile());
  // A second engine of the process sees the same settings.
  TDVBSInfo other(nullptr);
  // This engine was never given a limit of its own, so it can only see 45 through the shared
  // record.
  EXPECT_EQ(other.GetTimeLimit(), 45);
}

// LoadDefaults turns the limit off, restores automatic naming and the base name "capture", and
// sets MpegType to 1. It leaves the limit length, the named-file flag and transport stream
// recording as they were.
TEST_F(CaptureInfo, LoadDefaultsSwitchesTheLimitOffButKeepsItsLength) {
  engine->SetTimeLimitOn(true);
  engine->SetTimeLimit(600);
  engine->SetAutoFileName(false);
  engine->SetFileBaseName("x");
  engine->SetTimeShiftNamedFile(false);
  engine->SetTsRecording(true);
  // MpegType is written directly because the test only needs a value other than the default 1.
  engine->MpegType = 5;
  engine->LoadDefaults();
  EXPECT_FALSE(engine->GetTimeLimitOn());
  EXPECT_EQ(engine->GetTimeLimit(), 600);
  EXPECT_TRUE(engine->GetAutoFileName());
  EXPECT_EQ(engine->GetFileBaseName(), "capture");
  EXPECT_FALSE(engine->GetTimeShiftNamedFile());
  EXPECT_TRUE(engine->GetTsRecording());
  EXPECT_EQ(engine->MpegType, 1);
}

// Checks which settings SaveCaptureSettings and RestoreCaptureSettings round-trip. The named-file
// flag is neither saved nor restored.
TEST_F(CaptureInfo, SaveAndRestoreLeaveTheNamedFileFlagAlone) {
  // Nothing saved yet: zeros and an empty base name come back.
  engine->RestoreCaptureSettings();
  EXPECT_EQ(engine->MpegType, 0);
  EXPECT_EQ(engine->GetTimeLimit(), 0);
  EXPECT_FALSE(engine->GetAutoFileName());
  EXPECT_EQ(engine->GetFileBaseName(), "");

  engine->MpegType = 3;
  engine->SetTimeLimit(90);
  engine->SetFileBaseName("mine");
  // The flag is true at save time and false just before restore, and it stays false afterwards.
  // That shows restore does not touch it.
  engine->SetTimeShiftNamedFile(true);
  engine->SaveCaptureSettings();
  engine->MpegType = 1;
  engine->SetTimeLimit(5);
  engine->SetFileBaseName("other");
  engine->SetTimeShiftNamedFile(false);
  engine->RestoreCaptureSettings();
  EXPECT_EQ(engine->MpegType, 3);
  EXPECT_EQ(engine->GetTimeLimit(), 90);
  EXPECT_EQ(engine->GetFileBaseName(), "mine");
  EXPECT_FALSE(engine->GetTimeShiftNamedFile());
}

// Init sets the output path, the OSD panel position, MpegType 1, a graph, two stopped timers and
// the default tuning values checked below. Done must release the graph and both timers.
TEST_F(CaptureInfo, InitMakesGraphAndTimersAndDoneFreesBothTimers) {
  EXPECT_EQ(engine->OutputPath, "d:\\cap.mpeg");
  EXPECT_EQ(engine->OsdPanelTop, 100);
  EXPECT_EQ(engine->MpegType, 1);
  ASSERT_NE(engine->Graph, nullptr);
  ASSERT_NE(engine->CaptureTimer, nullptr);
  EXPECT_FALSE(engine->CaptureTimer->Active());
  // The capture timer is created stopped with an interval of 1000.
  EXPECT_EQ(engine->CaptureTimer->Interval(), 1000u);
  ASSERT_NE(engine->SnapshotTimer, nullptr);
  EXPECT_FALSE(engine->SnapshotTimer->Active());
  EXPECT_EQ(engine->GetVideoPID(), 250);
  EXPECT_EQ(engine->GetAudioPID(), 251);
  EXPECT_EQ(engine->GetFrequency(), 12510);
  EXPECT_EQ(engine->GetSymbolRate(), 11850);
  EXPECT_EQ(engine->GetLowOscillator(), 11300);

  // The snapshot timer is started so Done is tested while it is still active.
  engine->SnapshotTimer->Start(200);  // a burst is running
  engine->Done();
  EXPECT_EQ(engine->CaptureTimer, nullptr);
  EXPECT_EQ(engine->SnapshotTimer, nullptr) << "a burst tick must not outlive the graph";
  EXPECT_EQ(engine->Graph, nullptr);
  // A second Init after Done must create the snapshot timer again.
  engine->Init();
  EXPECT_NE(engine->SnapshotTimer, nullptr);
}

// ShowEngineMessage shows a box only while ScheduledRecording is false, so "two" never reaches the
// box list.
TEST_F(CaptureInfo, EngineMessagesAreSilentDuringScheduledRecordings) {
  engine->ShowEngineMessage("one");
  engine->ScheduledRecording = true;
  engine->ShowEngineMessage("two");
  EXPECT_EQ(boxes->Shown, std::vector<std::string>{"one"});
}

// ---------------------------------------------------------------------------------------
// Façade.

namespace {

// Answers the live and teletext operations as told and records them.
class TFacadeEngine : public TDVBSInfo {
 public:
  using TDVBSInfo::TDVBSInfo;
  // Names of the overridden operations, in the order they were called.
  std::vector<std::string> calls;
  // Results returned by the operations that a test can make fail. The other operations always
  // succeed.
  bool startOk = true, teletextStartOk = true, teletextStopOk = true, subtitleOffOk = true;
  bool StartLive() override { return Call("StartLive", startOk); }
  bool RestartLive() override { return Call("RestartLive", startOk); }
  bool StopLive() override { return Call("StopLive", true); }
  bool Restart() override { return Call("Restart", true); }
  bool StartTeletext() override { return Call("StartTeletext", teletextStartOk); }
  bool StopTeletext() override { return Call("StopTeletext", teletextStopOk); }
  bool CloseTeletext() override { return Call("CloseTeletext", true); }
  bool SubtitleOn() override { return Call("SubtitleOn", true); }
  bool SubtitleOff() override { return Call("SubtitleOff", subtitleOffOk); }

 private:
  // Records the operation's name and returns the result chosen for it.
  bool Call(const char* name, bool result) {
    calls.push_back(name);
    return result;
  }
};

// Installs a TFacadeEngine as the global engine and replaces the window, OSD and guide hooks with
// recorders, so each test can see what the façade routines did.
class Facade : public CaptureInfo {
 protected:
  void SetUp() override {
    CaptureInfo::SetUp();
    // The global takes ownership. `facade` is only a borrowed pointer for inspecting calls and
    // setting results.
    auto made = std::make_unique<TFacadeEngine>(nullptr);
    facade = made.get();
    SetTheDVBSInfo(std::move(made));
    // `hidden` stands in for the video window's visibility. It starts true, so a test can tell
    // whether a routine showed the window.
    EngineHooks.IsVideoWindowHidden = [this] { return hidden; };
    EngineHooks.ShowVideoWindow = [this] { hidden = false; };
    EngineHooks.HideVideoWindow = [this] { hidden = true; };
    // Each OSD text is recorded as "text/kind", and each hide as "hide".
    EngineHooks.ShowOSDText = [this](std::string_view text, uint8_t kind) { osd.push_back(std::string(text) + "/" + std::to_string(kind)); };
    EngineHooks.HideOSDText = [this] { osd.push_back("hide"); };
    EngineHooks.GuideGathererExists = [] { return true; };
    EngineHooks.StartGuideGathering = [this] { guide.push_back("start"); return true; };
    EngineHooks.StopGuideGathering = [this] { guide.push_back("stop"); return true; };
  }
  void TearDown() override {
    // The global engine is removed first, which ends the life of the engine `facade` points to.
    // The application mode object is then dropped so the next test starts without one.
    SetTheDVBSInfo(nullptr);
    TheAppModeInfo.reset();
    CaptureInfo::TearDown();
  }
  // Each call replaces the whole application mode object, not just its mode.
  void SetAppMode(uint8_t mode) {
    TheAppModeInfo = std::make_unique<TAppModeInfo>();
    TheAppModeInfo->AppMode = mode;
  }

  TFacadeEngine* facade = nullptr;
  bool hidden = true;
  std::vector<std::string> osd, guide;
};

}  // namespace

// With no global engine, every façade routine must fail.
TEST(FacadeWithoutEngine, EveryRoutineIsFalse) {
  SetTheDVBSInfo(nullptr);
  // StartLiveView takes an argument, so it is wrapped in a captureless lambda, which unary + turns
  // into the plain function pointer the list needs.
  for (bool (*routine)() : {+[] { return StartLiveView(true); }, &StopLiveView, &RestartEngine, &TeletextStart,
                            &TeletextStop, &TeletextClose, &TeletextRestart, &SubtitleStart, &SubtitleStop,
                            &SubtitleRestart})
    EXPECT_FALSE(routine());
}

TEST_F(Facade, StartLiveViewShowsTheWindowExceptForRadio) {
  // A stand-in that is never used as a window: only its presence counts here.
  const auto token = std::make_shared<int>(0);
  // The aliasing constructor gives a non-null VideoWindow whose lifetime follows `token`.
  facade->VideoWindow = std::shared_ptr<TVideoWindow>(token, reinterpret_cast<TVideoWindow*>(token.get()));
  SetAppMode(5);
  TheChannelInfo->AddChannel(Channel(11778, 2, 27500, 0, 0, 101), false, false);  // radio: no video PID
  // The channel has no video PID, so live view starts but the window stays hidden. Application
  // mode 5 also starts guide gathering.
  EXPECT_TRUE(StartLiveView(true));
  EXPECT_TRUE(hidden) << "a radio channel leaves the window hidden";
  EXPECT_EQ(guide, std::vector<std::string>{"start"}) << "application mode 5 gathers the guide";

  TheChannelInfo->ClearChannels(false);
  TheChannelInfo->AddChannel(Channel(11778, 2, 27500, 0, 100, 101), false, false);
  SetAppMode(2);
  // The argument selects the engine call: true gave StartLive and false gives RestartLive. Mode 2
  // does not start the guide again, so the guide list keeps one entry.
  EXPECT_TRUE(StartLiveView(false));
  EXPECT_FALSE(hidden);
  EXPECT_EQ(facade->calls, (std::vector<std::string>{"StartLive", "RestartLive"}));
  EXPECT_EQ(guide.size(), 1u);

  // In mode 4, stopping live view hides the window and stops guide gathering.
  SetAppMode(4);
  EXPECT_TRUE(StopLiveView());
  EXPECT_TRUE(hidden);
  EXPECT_EQ(guide.back(), "stop");
}

// Without a video window, StopLiveView fails before any engine call is made.
TEST_F(Facade, StopLiveViewNeedsTheVideoWindow) {
  facade->VideoWindow = nullptr;
  EXPECT_FALSE(StopLiveView());
  EXPECT_TRUE(facade->calls.empty());
}

// A teletext restart stops and then starts. If the start fails, the routine returns to Live mode
// and shows "No Teletext." as OSD kind 1. If the stop fails, nothing more is tried, and the
// subtitle restart behaves the same way.
TEST_F(Facade, TeletextRestartThatFailsReturnsToLive) {
  TAllowingActivity steps;
  // TAllowingActivity lets the mode changes through. It is a local object, so it is unregistered
  // again at the end of the test.
  TheMainInfo->SetActivityEngine(&steps);
  TheMainInfo->SetMode(TActivityMode::Teletext);
  facade->teletextStartOk = false;
  EXPECT_FALSE(TeletextRestart());
  EXPECT_EQ(facade->calls, (std::vector<std::string>{"StopTeletext", "StartTeletext"}));
  EXPECT_EQ(TheMainInfo->Mode(), TActivityMode::Live);
  EXPECT_EQ(osd, std::vector<std::string>{"No Teletext./1"});

  facade->calls.clear();
  // teletextStartOk is still false here, but the call list shows the start is never reached.
  facade->teletextStopOk = false;
  EXPECT_FALSE(TeletextRestart());
  EXPECT_EQ(facade->calls, std::vector<std::string>{"StopTeletext"}) << "no start after a failed stop";

  facade->calls.clear();
  facade->subtitleOffOk = false;
  EXPECT_FALSE(SubtitleRestart());
  EXPECT_EQ(facade->calls, std::vector<std::string>{"SubtitleOff"});
  TheMainInfo->SetActivityEngine(nullptr);
}

// RestartEngine hides the OSD and calls the engine's Restart exactly once.
TEST_F(Facade, RestartEngineHidesTheOsdFirst) {
  EXPECT_TRUE(RestartEngine());
  EXPECT_EQ(osd, std::vector<std::string>{"hide"});
  EXPECT_EQ(facade->calls, std::vector<std::string>{"Restart"});
}

// ---------------------------------------------------------------------------------------
// The audio chain's clock message follows the same rule.

namespace {

// A filter with one audio output pin.
class TBaseFilterWithOutput : public platform::media::TBaseFilter {
 public:
  // A base filter with a null class id and one output pin offering PCM audio, enough for an audio
  // render to start from.
  TBaseFilterWithOutput() : TBaseFilter(platform::media::GUID_NULL) {
    using namespace platform::media;
    AddPin(std::make_unique<TBasePin>(*this, PINDIR_OUTPUT, "Out",
                                      std::vector{MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM)}));
  }
};

// A graph that refuses every clock; everything else is the real graph's.
class TClocklessGraph : public platform::media::IGraphBuilder, public platform::media::IMediaFilter,
                        public std::enable_shared_from_this<TClocklessGraph> {
 public:
  using HRESULT = platform::media::HRESULT;
  // The graph that does the real work. Every graph call except SetSyncSource is forwarded to it.
  std::shared_ptr<platform::media::TFilterGraphManager> real = platform::media::TFilterGraphManager::Create();
  // Queries for the media filter and graph interfaces return this wrapper, so code that looks up
  // IMediaFilter reaches the failing SetSyncSource rather than the real graph's. Any other
  // interface is refused with nullptr.
  std::shared_ptr<platform::media::IUnknown> QueryInterface(const platform::media::TGUID& iid) override {
    using namespace platform::media;
    if (iid == IID_IMediaFilter) return std::static_pointer_cast<IMediaFilter>(shared_from_this());
    if (iid == IID_IUnknown || iid == IID_IGraphBuilder || iid == IID_IFilterGraph)
      return std::static_pointer_cast<IGraphBuilder>(shared_from_this());
    return nullptr;
  }
  HRESULT AddFilter(const std::shared_ptr<platform::media::IBaseFilter>& f, std::string_view n) override { return real->AddFilter(f, n); }
  HRESULT RemoveFilter(const std::shared_ptr<platform::media::IBaseFilter>& f) override { return real->RemoveFilter(f); }
  HRESULT EnumFilters(std::vector<std::shared_ptr<platform::media::IBaseFilter>>& f) override { return real->EnumFilters(f); }
  HRESULT FindFilterByName(std::string_view n, std::shared_ptr<platform::media::IBaseFilter>& f) override {
    return real->FindFilterByName(n, f);
  }
  HRESULT ConnectDirect(const std::shared_ptr<platform::media::IPin>& o, const std::shared_ptr<platform::media::IPin>& i,
                        const platform::media::AM_MEDIA_TYPE* mt) override {
    return real->ConnectDirect(o, i, mt);
  }
  HRESULT Disconnect(const std::shared_ptr<platform::media::IPin>& p) override { return real->Disconnect(p); }
  HRESULT SetDefaultSyncSource() override { return real->SetDefaultSyncSource(); }
  HRESULT Connect(const std::shared_ptr<platform::media::IPin>& o, const std::shared_ptr<platform::media::IPin>& i) override {
    return real->Connect(o, i);
  }
  HRESULT Render(const std::shared_ptr<platform::media::IPin>& o) override { return real->Render(o); }
  HRESULT Stop() override { return real->Stop(); }
  HRESULT Pause() override { return real->Pause(); }
  HRESULT Run(platform::media::REFERENCE_TIME t) override { return real->Run(t); }
  HRESULT GetState(uint32_t ms, platform::media::FILTER_STATE& s) override { return real->GetState(ms, s); }
  // Every clock is refused, whatever is passed.
  HRESULT SetSyncSource(const std::shared_ptr<platform::media::IReferenceClock>&) override {
    return platform::media::E_FAIL;
  }
  HRESULT GetSyncSource(std::shared_ptr<platform::media::IReferenceClock>& c) override { return real->GetSyncSource(c); }
};

}  // namespace

// The refused clock produces one "Failed to set clock" box. Once ScheduledRecording is set, a
// second render adds no box.
TEST_F(CaptureInfo, RefusedClockIsReportedOutsideScheduledRecordings) {
  using namespace platform::media;
  // make_shared is required, since QueryInterface relies on shared_from_this.
  auto graph = std::make_shared<TClocklessGraph>();
  auto source = std::make_shared<TBaseFilterWithOutput>();
  graph->AddFilter(source, "Source");
  // RenderAudioWithClock reports through the global capture info, so it is pointed at the
  // fixture's engine here and cleared again before that engine is destroyed.
  TheCaptureInfo = engine.get();
  RenderAudioWithClock(source->Pins()[0], nullptr, nullptr, graph, true);
  EXPECT_EQ(boxes->Shown, std::vector<std::string>{"Failed to set clock"});
  engine->ScheduledRecording = true;
  RenderAudioWithClock(source->Pins()[0], nullptr, nullptr, graph, true);
  EXPECT_EQ(boxes->Shown.size(), 1u);
  TheCaptureInfo = nullptr;
  graph->real->Stop();
}
