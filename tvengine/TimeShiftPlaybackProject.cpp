/*
 * Builds and drives the time-shift player's own filter graph. The constructor prepares a stopped
 * one-second timer, routes the graph's notices to the event loop, creates the video window and
 * picks the source class and filter names for the decoder family. Open expects FileName to be set:
 * it adds the decoders and splitter found by friendly name, loads the source, renders its output,
 * drops decoders left unconnected and splices the sound switch after the audio decoder. Play,
 * Pause, SeekPercent, GetPositionPercent and TimerTick share PositionSeconds, DurationSeconds,
 * Step, Playing, AtEnd and the remembered tick position, so each one acts on what the others last
 * read.
 */
#include "TimeShiftPlaybackProject.h"

#include <QWidget>
#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "CaptureInfo.h"
#include "DirectShowUtils.h"
#include "MainInfo.h"
#include "OEMInfo.h"
#include "OverlayDrawing.h"
#include "VideoWindow.h"
#include "WarningInfo.h"
#include "media/SystemDeviceEnum.h"

using namespace platform::media;

namespace {

// Seeking positions are in 100-ns units; dividing by this gives whole seconds, truncated.
constexpr int64_t kUnitsPerSecond = 10'000'000;
// Shown by Open when the source filter cannot be created.
constexpr int32_t kWarningNoTimeShiftSource = 1023;

// Byte-wise, case-insensitive substring test; an empty part matches nothing, so an empty decoder
// or splitter name selects no filter.
bool ContainsNoCase(std::string_view text, std::string_view part) {
  if (part.empty()) return false;
  const auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

struct TRegisteredFilter {
  std::string Name;
  std::shared_ptr<IMoniker> Moniker;
};

// Lists the filters of the legacy filter category with their friendly names; a failed enumeration
// gives an empty list, and a moniker whose property bag or name cannot be read is left out.
std::vector<TRegisteredFilter> RegisteredFilters() {
  std::vector<TRegisteredFilter> filters;
  auto enumerator = std::make_shared<TSystemDeviceEnum>();
  std::vector<std::shared_ptr<IMoniker>> monikers;
  if (enumerator->CreateClassEnumerator(CLSID_LegacyAmFilterCategory, monikers, 0) != S_OK) return filters;
  for (const auto& moniker : monikers) {
    std::shared_ptr<IPropertyBag> bag;
    std::string name;
    if (SUCCEEDED(moniker->BindToStorage(bag)) && SUCCEEDED(bag->Read("FriendlyName", name)))
      filters.push_back({name, moniker});
  }
  return filters;
}

// A null moniker, a failed bind, an object without IBaseFilter or a refused add all give null, so
// callers only test the result.
std::shared_ptr<IBaseFilter> BindAndAdd(const std::shared_ptr<IMoniker>& moniker, TFilterGraphManager& graph,
                                        std::string_view name) {
  if (!moniker) return nullptr;
  std::shared_ptr<IUnknown> object;
  if (FAILED(moniker->BindToObject(IID_IBaseFilter, object))) return nullptr;
  auto filter = QueryInterface<IBaseFilter>(object);
  if (!filter || FAILED(graph.AddFilter(filter, name))) return nullptr;
  return filter;
}

// Seconds that live playback keeps behind the recorded end; 3 when there is no OEM info.
int32_t TimeShiftDelay() { return TheOEMInfo ? TheOEMInfo->TimeShiftDelay : 3; }

// False when there is no main info, so a missing settings object reads as every flag off.
bool MainFlag(bool TMainInfo::*flag) { return TheMainInfo && (*TheMainInfo).*flag; }

}  // namespace

// Integer division: Range 100 with 300 s gives 100 / 10 = 10; 5 s gives 33; 3600 s gives 3.
int32_t TimeShiftStep(int64_t durationSeconds, int32_t range) {
  const int32_t divisor = durationSeconds < 10    ? 3
                          : durationSeconds < 100  ? 5
                          : durationSeconds < 500  ? 10
                          : durationSeconds < 2000 ? 20
                                                   : 30;
  return range / divisor;
}

// Example: stop 600 s (6,000,000,000 units), percent 100, range 100, live, delay 3 s: target
// 6,000,000,000, only 0 before the stop, so it is pulled back to 5,970,000,000 (597 s). A range of
// 0 gives 0; a buffer that is not live is never pulled back.
int64_t TimeShiftSeekTarget(int64_t stop, int32_t percent, int32_t range, bool live, int32_t delaySeconds) {
  int64_t target = range > 0 ? stop * percent / range : 0;
  const int64_t delay = static_cast<int64_t>(delaySeconds) * kUnitsPerSecond;
  if (live && stop - target < delay) target = stop - delay;
  return target;
}

TTimeShiftPlaybackProject::TTimeShiftPlaybackProject(QWidget* owner, bool singleFile, bool useVMR)
    : Owner(owner), SingleFile(singleFile) {
  // The length of a live buffer comes from the engine's capture info unless replaced; 0 without
  // it.
  RecordedSeconds = [] { return TheCaptureInfo ? TheCaptureInfo->ElapsedSeconds : 0; };
  Timer = TCaptureInfo::TimerFactory();
  Timer->Start(1000);  // keeps the interval; the timer waits for Play
  Timer->Stop();
  // Ticks reach TimerTick only once Play restarts the timer.
  Timer->OnTimer = [this] { TimerTick(); };
  Graph = TFilterGraphManager::Create();
  eventTarget_ = std::make_unique<QObject>();
  // The notify only queues a call, so OnGraphEvents runs later from the event loop and never
  // inside the graph's callback.
  Graph->SetNotify([target = eventTarget_.get(), this] {
    QMetaObject::invokeMethod(target, [this] { OnGraphEvents(); }, Qt::QueuedConnection);
  });
  VideoWindow = MakeOwnedWidget<TVideoWindow>(owner);
  if (useVMR) {
    VideoWindow->Mode = TVideoMode::VMR;
    VideoWindow->VMROptions.Windowless = true;
    // The aspect ratio is kept only when the host reports a non-zero aspect mode; without the
    // host's callback it is not kept.
    VideoWindow->VMROptions.KeepAspectRatio =
        VideoWindowHost.GetAspectMode ? VideoWindowHost.GetAspectMode() != 0 : false;
  } else {
    VideoWindow->Mode = TVideoMode::Normal;
  }
  VideoWindow->SetAlign(TAlign::Client);
  VideoWindow->setObjectName(QStringLiteral("ADTimeShiftVideoWindow"));
  if (VideoWindowHost.BindWindow) VideoWindowHost.BindWindow(*VideoWindow);
  if (owner) VideoWindow->show();
  // The vendor setting picks the source class and the filter names that AddDecoders and Open
  // search for; any value but the first falls to family 2.
  if (DecoderVendor == "cyberlink") {
    DecoderFamily = 0;
    SourceClsid = CLSID_CLTimeShiftSource;
    SplitterName = "Tavelo MPEG-2 Splitter";
    VideoDecoderName = "CyberLink Video/SP Decoder(Tavelo)";
    AudioDecoderName = "CyberLink Audio Decoder(Tavelo)";
  } else {
    DecoderFamily = 2;
    SourceClsid = CLSID_QDTimeShiftSource;
    SplitterName = "MPEG-2 Demultiplexer";
    VideoDecoderName = "QD MPEG Video Decoder (DTV)";
    AudioDecoderName = "QD MPEG Audio Decoder (DTV)";
  }
}

TTimeShiftPlaybackProject::~TTimeShiftPlaybackProject() {
  // The seeking and source pointers go first; the notify is cleared before the graph stops so no
  // further call is queued, and the window lets go of the graph before the filters are removed.
  Seeking = nullptr;
  Source = nullptr;
  if (Timer) Timer->Stop();
  if (Graph) {
    Graph->SetNotify(nullptr);
    Graph->Stop();
    if (VideoWindow) VideoWindow->SetFilterGraph(nullptr);
    std::vector<std::shared_ptr<IBaseFilter>> filters;
    Graph->EnumFilters(filters);
    for (const auto& filter : filters) Graph->RemoveFilter(filter);
  }
  VideoDecoder = AudioDecoder = Splitter = nullptr;
  StreamOnOff = nullptr;
  VideoWindow = nullptr;
  Timer = nullptr;
  Graph = nullptr;
}

// Decoders of an earlier Open are removed first, so opening again does not leave two of each in
// the graph.
void TTimeShiftPlaybackProject::AddDecoders() {
  for (auto* decoder : {&VideoDecoder, &AudioDecoder}) {
    if (*decoder) Graph->RemoveFilter(*decoder);
    *decoder = nullptr;
  }
  const auto filters = RegisteredFilters();
  std::shared_ptr<IMoniker> video, audio;
  // The last filter matching each name wins; a filter matching the video name is not tested
  // against the audio name.
  for (const auto& filter : filters) {
    if (ContainsNoCase(filter.Name, VideoDecoderName)) video = filter.Moniker;
    else if (ContainsNoCase(filter.Name, AudioDecoderName)) audio = filter.Moniker;
  }
  VideoDecoder = BindAndAdd(video, *Graph, "TimeShiftPlayVideo");
  AudioDecoder = BindAndAdd(audio, *Graph, "TimeShiftPlayAudio");
  if (VideoDecoder) {
    if (auto property = QueryInterface<IVendorInterface>(VideoDecoder, IID_IDecoderProperty)) {
      // The decoder is told 1 only when both the VMR9-available and use-VMR settings are on,
      // otherwise 0.
      int32_t useRenderer = MainFlag(&TMainInfo::VMR9Available) && MainFlag(&TMainInfo::UseVMR) ? 1 : 0;
      property->Invoke(16, {int32_t{4098}, &useRenderer, int32_t{4}, int32_t{0}, int32_t{0}, int32_t{0}});
    }
  }
  // Only the first filter matching the splitter name is bound; an earlier splitter is removed
  // before it.
  for (const auto& filter : filters) {
    if (!ContainsNoCase(filter.Name, SplitterName)) continue;
    if (Splitter) Graph->RemoveFilter(Splitter);
    Splitter = BindAndAdd(filter.Moniker, *Graph, "MPEG2Splitter");
    break;
  }
}

// Decoders and splitter are added before Render so that rendering the source's output can connect
// through them; any that Render leaves unused are removed afterwards.
bool TTimeShiftPlaybackProject::Open() {
  if (!Graph) return false;
  graphActive_ = true;
  AddDecoders();
  if (VideoWindow) {
    VideoWindow->SetFilterGraph(Graph);
    if (OnVideoWindow) OnVideoWindow(*this, *VideoWindow, true);
  }
  std::shared_ptr<IBaseFilter> source;
  if (FAILED(CreateFilter(source, SourceClsid)) || !source) {
    ShowWarning(kWarningNoTimeShiftSource);
    return false;
  }
  if (FAILED(Graph->AddFilter(source, "Async Source Filter"))) return false;
  Source = source;
  auto file = QueryInterface<IFileSourceFilter>(Source);
  if (!file || FAILED(file->Load(FileName, nullptr))) return false;
  std::shared_ptr<IPin> output;
  if (FAILED(Source->FindPin("Output", output)) || !output) {
    ShowWarningText("Cannot find Video Async source filter output pin");
    return false;
  }
  if (FAILED(Graph->Render(output))) {
    ShowWarningText("Cannot render Async source filter output pin");
    return false;
  }
  // Taken after rendering; until a successful Open, every position call sees no seeking and does
  // nothing or returns 0.
  Seeking = QueryInterface<IMediaSeeking>(Graph);
  RemoveIfUnconnected(VideoDecoder);
  RemoveIfUnconnected(AudioDecoder);
  // The sound switch is inserted only when an audio decoder is still connected.
  if (AudioDecoder) InsertStreamOnOff();
  return true;
}

void TTimeShiftPlaybackProject::RemoveIfUnconnected(std::shared_ptr<IBaseFilter>& decoder) {
  if (decoder && IsFilterUnconnected(decoder)) {
    Graph->RemoveFilter(decoder);
    decoder = nullptr;
  }
}

// Splices the on/off filter between the audio decoder and its first downstream filter; with no
// downstream filter or a failed disconnect the chain stays as it was. The filter is created once
// and reused on a later Open.
void TTimeShiftPlaybackProject::InsertStreamOnOff() {
  std::shared_ptr<IBaseFilter> next;
  if (FAILED(GetDownstreamFilter(AudioDecoder, 0, next)) || !next) return;
  if (FAILED(DisconnectFilters(Graph, AudioDecoder, next))) return;
  bool inserted = true;
  if (!StreamOnOff) {
    std::shared_ptr<IBaseFilter> filter;
    inserted = SUCCEEDED(CreateFilter(filter, CLSID_StreamOnOffControl)) && filter &&
               SUCCEEDED(Graph->AddFilter(filter, "Stream OnOff Controll"));
    if (inserted) StreamOnOff = filter;
  }
  if (inserted) {
    // The stored AudioOn state is applied before connecting, so the switch starts in the state
    // last chosen.
    SetStreamOnOff(StreamOnOff, AudioOn);
    inserted = SUCCEEDED(ConnectFilters(Graph, AudioDecoder, StreamOnOff)) &&
               SUCCEEDED(ConnectFilters(Graph, StreamOnOff, next));
  }
  if (!inserted) {
    // The sound goes straight to the renderer again; it cannot be switched in the player.
    if (StreamOnOff) {
      DisconnectFilters(Graph, AudioDecoder, StreamOnOff);
      DisconnectFilters(Graph, StreamOnOff, next);
      Graph->RemoveFilter(StreamOnOff);
      StreamOnOff = nullptr;
    }
    ConnectFilters(Graph, AudioDecoder, next);
  }
}

// --- Play, pause, stop. ---------------------------------------------------------------

bool TTimeShiftPlaybackProject::Play() {
  // Forgets the last tick's position so the first tick after starting is not compared with a
  // position from before.
  tickPosition_.reset();
  const bool ran = Graph && SUCCEEDED(Graph->Run());
  // Display settings are applied whether or not the graph ran.
  ApplyDisplaySettings();
  Playing = ran;
  // The timer runs only while playing.
  Playing ? Timer->Start(1000) : Timer->Stop();
  return ran;
}

bool TTimeShiftPlaybackProject::Pause() {
  bool paused = Graph && SUCCEEDED(Graph->Pause());
  if (!paused) {
    // One retry after PauseRetryMs; if both pauses fail, Playing stays true.
    std::this_thread::sleep_for(std::chrono::milliseconds(PauseRetryMs));
    paused = Graph && SUCCEEDED(Graph->Pause());
  }
  Playing = !paused;
  // A live buffer keeps its timer, so the length and the position go on being reported.
  if (!Live) Playing ? Timer->Start(1000) : Timer->Stop();
  return paused;
}

bool TTimeShiftPlaybackProject::Stop() {
  const bool stopped = Graph && SUCCEEDED(Graph->Stop());
  // A failed stop leaves Playing as it was, and the timer is set to match it.
  if (stopped) Playing = false;
  Playing ? Timer->Start(1000) : Timer->Stop();
  return stopped;
}

bool TTimeShiftPlaybackProject::WaitForCompletion() {
  auto events = QueryInterface<IMediaEvent>(Graph);
  int32_t code = 0;
  // Blocks without limit until the graph completes; false when the graph has no event interface.
  return events && SUCCEEDED(events->WaitForCompletion(INFINITE_WAIT, code));
}

// --- Positions. -----------------------------------------------------------------------

int64_t TTimeShiftPlaybackProject::LiveSeconds() const { return RecordedSeconds ? RecordedSeconds() : 0; }

// Example: Range 100, position 90 s, live length 360 s gives 25. Step is computed on the first
// successful read only, from the length then: a length of 0 gives a step of 33.
int32_t TTimeShiftPlaybackProject::GetPositionPercent() {
  if (!Seeking) return 0;
  REFERENCE_TIME current = 0;
  // On a failed read, nothing is updated and the last known values are scaled and clamped to
  // 0..Range.
  if (FAILED(Seeking->GetCurrentPosition(current))) {
    // The last known position on the same scale.
    return DurationSeconds > 0 ? std::clamp(Range * PositionSeconds / DurationSeconds, 0, Range) : 0;
  }
  if (Live) {
    DurationSeconds = static_cast<int32_t>(LiveSeconds());
  } else {
    REFERENCE_TIME stop = 0;
    Seeking->GetStopPosition(stop);
    DurationSeconds = static_cast<int32_t>(stop / kUnitsPerSecond);
  }
  if (Step <= 0) Step = TimeShiftStep(DurationSeconds, Range);
  currentPosition_ = current;
  PositionSeconds = static_cast<int32_t>(current / kUnitsPerSecond);
  if (DurationSeconds == 0) {
    PositionSeconds = 0;
    return 0;
  }
  // The product is taken in 64 bits so Range times the position in seconds cannot overflow.
  return static_cast<int32_t>(static_cast<int64_t>(Range) * PositionSeconds / DurationSeconds);
}

void TTimeShiftPlaybackProject::SeekPercent(int32_t percent) {
  // A percent outside 0..Range is ignored without a report.
  if (!Seeking || percent < 0 || percent > Range) return;
  int64_t stop = 0;
  // A live buffer's end is taken from the recorded seconds, not the graph's stop position, because
  // the file goes on growing.
  if (Live) {
    DurationSeconds = static_cast<int32_t>(LiveSeconds());
    stop = static_cast<int64_t>(DurationSeconds) * kUnitsPerSecond;
  } else {
    REFERENCE_TIME stopPosition = 0;
    Seeking->GetStopPosition(stopPosition);
    stop = stopPosition;
    DurationSeconds = static_cast<int32_t>(stop / kUnitsPerSecond);
  }
  REFERENCE_TIME target = TimeShiftSeekTarget(stop, percent, Range, Live, TimeShiftDelay());
  const bool sought =
      SUCCEEDED(Seeking->SetPositions(&target, AM_SEEKING_AbsolutePositioning, nullptr, AM_SEEKING_NoPositioning));
  // The next tick measures the movement from the new place.
  tickPosition_.reset();
  if (sought) {
    PositionSeconds = static_cast<int32_t>(target / kUnitsPerSecond);
  } else {
    ShowWarningText("Cannot set video position" + std::to_string(target) + " and " + std::to_string(stop));
  }
  // The requested percent is reported, not the one reached after the live delay pulled the target
  // back; after a failed seek PositionSeconds keeps its old value.
  if (OnPosition) OnPosition(*this, percent, PositionSeconds, DurationSeconds);
}

// GetPositionPercent refreshes the length and position before stepping; the result is clamped to
// 0..Range.
void TTimeShiftPlaybackProject::Forward() { SeekPercent(std::min(GetPositionPercent() + Step, Range)); }
void TTimeShiftPlaybackProject::Backward() { SeekPercent(std::max(GetPositionPercent() - Step, 0)); }
void TTimeShiftPlaybackProject::ToStart() { SeekPercent(0); }
void TTimeShiftPlaybackProject::ToEnd() { SeekPercent(Range); }

// The graph's notices are taken off its queue; the end of a buffer that is no longer being
// recorded is the timer's to find (its position reaches the length).
void TTimeShiftPlaybackProject::OnGraphEvents() {
  int32_t code = 0;
  int64_t param1 = 0, param2 = 0;
  // A zero timeout drains every queued notice without waiting; none is acted on.
  while (Graph && SUCCEEDED(Graph->GetEvent(code, param1, param2, 0))) {
  }
}

// Reading the percent updates position, length and the raw position; the raw position is
// remembered only while playing. At or past the end (a length of 0 included), the player pauses
// and reports the length less one, e.g. 359 of 360. A live pause keeps the timer, so a later tick
// sees the buffer grown and plays on.
void TTimeShiftPlaybackProject::TimerTick() {
  ++TickCount;
  const std::optional<int64_t> before = tickPosition_;
  const int32_t percent = GetPositionPercent();
  tickPosition_ = Playing ? std::optional<int64_t>(currentPosition_) : std::nullopt;
  if (PositionSeconds >= DurationSeconds) {
    Pause();
    AtEnd = true;
    if (OnPosition) OnPosition(*this, percent, DurationSeconds - 1, DurationSeconds);
    return;
  }
  if (AtEnd) {
    Play();
    AtEnd = !Playing;  // a refused run is tried again on the next tick
  }
  // Stalled: the position read at the last tick, while playing, has not moved at all since.
  // Whole seconds would not do: a position that moved less than a second from the start
  // or between two ticks is no stall, and pausing there stops and restarts a picture that
  // was playing.
  if (before && tickPosition_ && *before == *tickPosition_ && Playing) {
    // Pausing and playing restarts the graph; Play forgets the tick position, so the next tick
    // cannot take the same position for a stall again.
    Pause();
    Play();
  }
  if (OnPosition) OnPosition(*this, percent, PositionSeconds, DurationSeconds);
}

// --- Window and sound. ----------------------------------------------------------------

bool TTimeShiftPlaybackProject::IsVideoHidden() const { return !VideoWindow || !VideoWindow->isVisible(); }

void TTimeShiftPlaybackProject::SetVideoHidden(bool hidden) {
  if (VideoWindow) VideoWindow->setVisible(!hidden);
}

void TTimeShiftPlaybackProject::SetStreamOn(bool on) {
  // AudioOn changes only when the switch exists and accepts the state; without the switch the
  // request is dropped.
  if (StreamOnOff && SetStreamOnOff(StreamOnOff, on)) AudioOn = on;
}

void TTimeShiftPlaybackProject::ApplyDisplaySettings() {
  // Without the host's callbacks the aspect mode is 0 and full screen is off.
  const int32_t aspect = VideoWindowHost.GetAspectMode ? VideoWindowHost.GetAspectMode() : 0;
  const bool fullScreen = VideoWindowHost.IsFullScreen && VideoWindowHost.IsFullScreen();
  SetDisplaySettings(aspect, fullScreen);
}

void TTimeShiftPlaybackProject::SetDisplaySettings(int32_t aspect, bool fullScreen) {
  AdjustVideoWindow(VideoWindow.get(), Graph.get(), AspectModeOf(aspect), fullScreen);
}
