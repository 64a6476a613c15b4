/*
 * Holds the engine's capture state: the settings record, the filter counters, and TheCaptureInfo
 * with its graph, timers and overlay pointers. The free functions drive live view, teletext and
 * subtitles through TheCaptureInfo and the EngineHooks callbacks. Init makes the graph and both
 * timers, and Done stops and drops them. Each free function returns false without TheCaptureInfo,
 * and each hook is tested before it is called, so an unset hook is skipped.
 */
#include "CaptureInfo.h"

#include "AppModeInfo.h"
#include "ChannelInfo.h"
#include "DirectShowUtils.h"
#include "MainInfo.h"
#include "MessageBoxes.h"
#include "SampleGrabberEx.h"
#include "media/FilterRegistry.h"
#include "media/SystemDeviceEnum.h"

using namespace platform::media;

TCaptureInfoRecord CaptureInfoRecord;
int32_t DecoderFilterCounter = 0;
int32_t GrabberFilterCounter = 0;
bool LivePathUntouched = true;
TCaptureInfo* TheCaptureInfo = nullptr;
TEngineHooks EngineHooks;

namespace {
// The graph routines ask the engine before they show a box of their own.
const bool kMessageRuleInstalled = [] {
  // This is set during static initialisation, before any graph routine can ask. Without an engine
  // object, messages are allowed.
  EngineMessagesAllowed = [] { return !TheCaptureInfo || TheCaptureInfo->MessagesAllowed(); };
  return true;
}();
}  // namespace

void InitializeCaptureInfoUnit() {
  // Returns the record and counters to their defaults and marks the live path as untouched again.
  CaptureInfoRecord = TCaptureInfoRecord{};
  DecoderFilterCounter = 0;
  GrabberFilterCounter = 0;
  LivePathUntouched = true;
}

// This can be replaced so tests hand out their own timers. Init calls it once for each timer.
std::function<std::unique_ptr<platform::ITimer>()> TCaptureInfo::TimerFactory = [] { return platform::CreateTimer(); };

TCaptureInfo::TCaptureInfo(QObject* owner) : Owner(owner) {
  GraphBuildCount = 0;
  AudioOn = true;
  PendingAudioState = 2;
  OsdShown = BannerShown = SubtitleShown = false;
}

TCaptureInfo::~TCaptureInfo() {
  // The global is cleared only while it still points here, so freeing an older object does not
  // drop a newer one.
  if (TheCaptureInfo == this) TheCaptureInfo = nullptr;
}

void TCaptureInfo::Init() {
  VideoWindow = nullptr;
  FrameGrabber = nullptr;
  FrameGrabberSource = nullptr;
  VideoDecoder = nullptr;
  AudioDecoder = nullptr;
  SnapshotImage = nullptr;
  OsdPanel = nullptr;
  BannerControl = nullptr;
  Graph = TFilterGraphManager::Create();
  graphActive_ = false;
  CaptureTimer = TimerFactory();
  CaptureTimer->Start(1000);  // keeps the interval; the timer waits for a recording
  CaptureTimer->Stop();
  // The tick handlers capture this object, which is why Done stops and drops both timers before
  // the object's parts go.
  CaptureTimer->OnTimer = [this] { CaptureTimerTick(); };
  SnapshotTimer = TimerFactory();
  SnapshotTimer->Stop();
  SnapshotTimer->OnTimer = [this] { SnapshotTimerTick(); };
  ElapsedSeconds = BytesUsed = FreeAtStart = 0;
  ScheduledRecording = JobMarker = Recording = Paused = false;
  MpegType = 1;
  OutputPath = "d:\\cap.mpeg";
  OsdPanelTop = 100;
}

void TCaptureInfo::Done() {
  if (CaptureTimer) CaptureTimer->Stop();
  CaptureTimer = nullptr;
  // The burst timer goes too: a tick after Done would work on a freed graph.
  if (SnapshotTimer) SnapshotTimer->Stop();
  SnapshotTimer = nullptr;
  SnapshotImage = nullptr;
  VideoDecoder = nullptr;
  AudioDecoder = nullptr;
  OsdBitmap = nullptr;
  BannerBitmap = nullptr;
  SubtitleBitmap = nullptr;
  VideoWindow = nullptr;
  FrameGrabber = nullptr;
  FrameGrabberSource = nullptr;
  if (Graph) Graph->Stop();
  Graph = nullptr;
  graphActive_ = false;
  OsdPanel = nullptr;
  BannerControl = nullptr;
}

void TCaptureInfo::StopGraph() {
  if (Graph) {
    Graph->Stop();
    std::vector<std::shared_ptr<IBaseFilter>> filters;
    Graph->EnumFilters(filters);
    // Every filter is removed after the stop, leaving an empty graph. graphActive_ turns false
    // even when there was no graph.
    for (const auto& filter : filters) Graph->RemoveFilter(filter);
  }
  graphActive_ = false;
}

void TCaptureInfo::LoadDefaults() {
  // Only these four values change here. The transport-stream setting, the time-limit seconds and
  // the format keep their values.
  CaptureInfoRecord.AutoFileName = true;
  CaptureInfoRecord.FileBaseName = "capture";
  CaptureInfoRecord.TimeLimitOn = false;
  MpegType = 1;
}

void TCaptureInfo::SaveCaptureSettings() {
  // Save and Restore copy the same seven values in opposite directions. A Restore therefore brings
  // the record and MpegType back to the last Save.
  SavedSettings.MpegType = MpegType;
  SavedSettings.TransportStream = CaptureInfoRecord.TransportStream;
  SavedSettings.TimeLimitOn = CaptureInfoRecord.TimeLimitOn;
  SavedSettings.TimeLimitSeconds = CaptureInfoRecord.TimeLimitSeconds;
  SavedSettings.AutoFileName = CaptureInfoRecord.AutoFileName;
  SavedSettings.FileBaseName = CaptureInfoRecord.FileBaseName;
  SavedSettings.CaptureFormat = CaptureInfoRecord.CaptureFormat;
}

void TCaptureInfo::RestoreCaptureSettings() {
  MpegType = SavedSettings.MpegType;
  CaptureInfoRecord.TransportStream = SavedSettings.TransportStream;
  CaptureInfoRecord.TimeLimitOn = SavedSettings.TimeLimitOn;
  CaptureInfoRecord.TimeLimitSeconds = SavedSettings.TimeLimitSeconds;
  CaptureInfoRecord.AutoFileName = SavedSettings.AutoFileName;
  CaptureInfoRecord.FileBaseName = SavedSettings.FileBaseName;
  CaptureInfoRecord.CaptureFormat = SavedSettings.CaptureFormat;
}

std::shared_ptr<IBaseFilter> AddRegisteredFilterByName(TFilterGraphManager& graph, std::string_view fragment,
                                                       std::string_view name) {
  auto enumerator = std::make_shared<TSystemDeviceEnum>();
  std::vector<std::shared_ptr<IMoniker>> monikers;
  // Registered filters are walked in order, and the first friendly name containing the fragment
  // decides the result. If that filter cannot be made or added, the result is nullptr and no later
  // match is tried.
  if (enumerator->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers, 0) != S_OK) return nullptr;
  for (const auto& moniker : monikers) {
    std::shared_ptr<IPropertyBag> bag;
    std::string friendly;
    // Entries whose property bag or friendly name cannot be read are skipped.
    if (FAILED(moniker->BindToStorage(bag)) || FAILED(bag->Read("FriendlyName", friendly))) continue;
    if (friendly.find(fragment) == std::string::npos) continue;
    std::shared_ptr<IUnknown> object;
    if (FAILED(moniker->BindToObject(IID_IBaseFilter, object))) return nullptr;
    auto filter = QueryInterface<IBaseFilter>(object);
    if (!filter || FAILED(graph.AddFilter(filter, name))) return nullptr;
    return filter;
  }
  return nullptr;
}

void TCaptureInfo::AddVideoDecoder() {
  if (!Graph) return;
  // A decoder that is not found leaves its pointer null. The graph still runs without it.
  VideoDecoder = AddRegisteredFilterByName(*Graph, "CyberLink Video/SP Decoder(Tavelo)", "MPEGVideo");
  AudioDecoder = AddRegisteredFilterByName(*Graph, "CyberLink Audio Decoder(Tavelo)", "MPEGAudio");
}

// The video window: CaptureInfoVideo.cpp; the frame grabs and snapshots:
// CaptureInfoSnapshot.cpp.

void TCaptureInfo::ShowEngineMessage(std::string_view text) const {
  if (MessagesAllowed()) platform::ShowMessageBox(text);
}

// ---------------------------------------------------------------------------------------
namespace {

int32_t AppMode() { return TheAppModeInfo ? TheAppModeInfo->AppMode : 0; }

bool CurrentIsRadio() {
  if (!TheChannelInfo) return false;
  return TheChannelInfo->IsCurrentRadio(TheChannelInfo->UseFavourites());
}

}  // namespace

bool StartLiveView(bool full) {
  if (!TheCaptureInfo) return false;
  const bool started = full ? TheCaptureInfo->StartLive() : TheCaptureInfo->RestartLive();
  // A hidden video window is shown again for a non-radio channel even when the start failed.
  if (!CurrentIsRadio() && TheCaptureInfo->VideoWindow && EngineHooks.IsVideoWindowHidden &&
      EngineHooks.IsVideoWindowHidden() && EngineHooks.ShowVideoWindow)
    EngineHooks.ShowVideoWindow();
  // Guide gathering starts only after a successful start in mode 5.
  if (started && AppMode() == 5 && EngineHooks.StartGuideGathering) EngineHooks.StartGuideGathering();
  return started;
}

bool StopLiveView() {
  // Without a video window, nothing is stopped and no hook is called.
  if (!TheCaptureInfo || !TheCaptureInfo->VideoWindow) return false;
  const bool stopped = TheCaptureInfo->StopLive();
  if (EngineHooks.HideVideoWindow) EngineHooks.HideVideoWindow();
  // Gathering stops only after a successful stop, when a gatherer exists and the mode is 3 to 5.
  if (stopped && EngineHooks.GuideGathererExists && EngineHooks.GuideGathererExists() && AppMode() >= 3 &&
      AppMode() <= 5 && EngineHooks.StopGuideGathering)
    EngineHooks.StopGuideGathering();
  return stopped;
}

bool RestartEngine() {
  if (!TheCaptureInfo) return false;
  // The OSD text is hidden before the restart, whatever the restart's result.
  if (EngineHooks.HideOSDText) EngineHooks.HideOSDText();
  return TheCaptureInfo->Restart();
}

bool TeletextStart() { return TheCaptureInfo && TheCaptureInfo->StartTeletext(); }
bool TeletextStop() { return TheCaptureInfo && TheCaptureInfo->StopTeletext(); }
bool TeletextClose() { return TheCaptureInfo && TheCaptureInfo->CloseTeletext(); }

bool TeletextRestart() {
  if (!TheCaptureInfo) return false;
  // Start runs only after a successful stop. If either one fails, live mode is set and "No
  // Teletext." is shown with argument 1.
  const bool ok = TheCaptureInfo->StopTeletext() && TheCaptureInfo->StartTeletext();
  if (!ok) {
    if (TheMainInfo) TheMainInfo->SetMode(TActivityMode::Live);
    if (EngineHooks.ShowOSDText) EngineHooks.ShowOSDText("No Teletext.", 1);
  }
  return ok;
}

bool SubtitleStart() { return TheCaptureInfo && TheCaptureInfo->SubtitleOn(); }
bool SubtitleStop() { return TheCaptureInfo && TheCaptureInfo->SubtitleOff(); }

bool SubtitleRestart() {
  if (!TheCaptureInfo) return false;
  // Subtitles are turned on only after turning them off succeeds. Unlike the teletext restart, a
  // failure changes no mode and shows nothing.
  return TheCaptureInfo->SubtitleOff() && TheCaptureInfo->SubtitleOn();
}
