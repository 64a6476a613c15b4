#pragma once
// The abstract capture engine: what any capture device needs (the filter graph, the
// recording and snapshot timers, the video window and its overlays, the recording state and
// settings, the engine's events) and the engine's virtual operations, which TDVBSInfo
// implements for the DVB-S tuner.
//
// The recording settings are one record of the process (CaptureInfoRecord), not a field of
// the engine, so they outlive every engine restart.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "LinkedFileWatch.h"
#include "Timer.h"
#include "media/DShow.h"
#include "media/FilterGraphManager.h"

class QObject;
class QImage;
class QWidget;
class TVideoWindow;
class TVideoColorControl;
class TVMRBitmap;
class TOverlayPanel;
class TSampleGrabberEx;

struct TCaptureInfoRecord {
  bool TransportStream = false;  // record the transport stream through the parser filter
  bool TimeLimitOn = false;
  int32_t TimeLimitSeconds = 180;
  bool AutoFileName = true;        // name recordings by date and time
  bool TimeShiftNamedFile = true;  // time shift into a named file instead of "ts0.mpg"
  std::string FileBaseName = "capture";
  uint8_t CaptureFormat = 0;  // 0 audio and video, 1 audio only, 2 video only
  uint8_t Reserved = 0;
};

// The recording settings of the process.
extern TCaptureInfoRecord CaptureInfoRecord;
// The values the unit's initialisation gives: the record, the counters that number added
// decoder and grabber filters, and the live path flag of the recording branch.
void InitializeCaptureInfoUnit();
extern int32_t DecoderFilterCounter;
extern int32_t GrabberFilterCounter;
extern bool LivePathUntouched;

// The copy made by SaveCaptureSettings (TimeShiftNamedFile is not part of it).
struct TSavedCaptureSettings {
  uint8_t MpegType = 0;
  bool TransportStream = false;
  bool TimeLimitOn = false;
  int32_t TimeLimitSeconds = 0;
  bool AutoFileName = false;
  std::string FileBaseName;
  uint8_t CaptureFormat = 0;
};

// What the engine reaches outside itself: the video window, the OSD text and the guide
// gatherer. The start-up sets them; every member may be left empty.
struct TEngineHooks {
  std::function<bool()> IsVideoWindowHidden;
  std::function<void()> ShowVideoWindow;
  // Sends the video window to the back and hides it.
  std::function<void()> HideVideoWindow;
  std::function<void(std::string_view text, uint8_t kind)> ShowOSDText;
  std::function<void()> HideOSDText;
  std::function<bool()> GuideGathererExists;
  std::function<bool()> StartGuideGathering;
  std::function<bool()> StopGuideGathering;
};

extern TEngineHooks EngineHooks;

class TCaptureInfo {
 public:
  explicit TCaptureInfo(QObject* owner);
  virtual ~TCaptureInfo();
  TCaptureInfo(const TCaptureInfo&) = delete;
  TCaptureInfo& operator=(const TCaptureInfo&) = delete;

  // --- Virtual operations, in the engine's order. -------------------------------------
  virtual void Init();
  virtual void Done();
  virtual bool BuildGraph() = 0;
  virtual bool RemoveRecordBranch() = 0;
  virtual bool BuildMpegRecordBranch() = 0;
  virtual bool AddTimeShiftBranch() = 0;
  virtual bool StartTsDump() = 0;
  virtual void SetAudioOn(bool on) = 0;
  virtual void SetAC3Audio(bool on) = 0;
  virtual void LoadDefaults();
  virtual bool IsDeviceReady() = 0;
  virtual bool StartLive() = 0;
  virtual bool RestartLive() = 0;
  virtual bool ResumeLive() = 0;
  virtual bool StopLive() = 0;
  virtual bool StartRecording() = 0;
  virtual bool PauseRecording() = 0;
  virtual bool ResumeRecording() = 0;
  virtual bool StopRecording() = 0;
  virtual bool StartTimeShift() = 0;
  virtual bool StopTimeShift() = 0;
  virtual bool GetSignalStrength(int32_t& value) = 0;
  virtual bool GetSignalQuality(int32_t& value) = 0;
  virtual void AddVideoDecoder();
  virtual void CreateVideoWindow();
  virtual void CreateFrameGrabber();
  // Into SnapshotImage: from the frame grabber when one exists, else the video decoder's
  // current picture (the renderer's last frame when the decoder gives none). False when
  // no picture results.
  virtual bool GrabFrame();
  virtual bool SnapshotToList();
  virtual bool SnapshotToFile(std::string_view name);
  virtual void SaveCaptureSettings();
  virtual void RestoreCaptureSettings();
  virtual bool Restart() = 0;
  virtual bool StartTeletext() = 0;
  virtual bool StopTeletext() = 0;
  virtual bool CloseTeletext() = 0;
  virtual bool SubtitleOn() = 0;
  virtual bool SubtitleOff() = 0;

  // --- Other operations. --------------------------------------------------------------
  // Removes every filter from the graph and deactivates it.
  void StopGraph();
  // Accessors of the process's recording settings.
  bool GetTsRecording() const { return CaptureInfoRecord.TransportStream; }
  void SetTsRecording(bool on) { CaptureInfoRecord.TransportStream = on; }
  bool GetTimeLimitOn() const { return CaptureInfoRecord.TimeLimitOn; }
  void SetTimeLimitOn(bool on) { CaptureInfoRecord.TimeLimitOn = on; }
  int32_t GetTimeLimit() const { return CaptureInfoRecord.TimeLimitSeconds; }
  void SetTimeLimit(int32_t seconds) { CaptureInfoRecord.TimeLimitSeconds = seconds; }
  bool GetTimeShiftNamedFile() const { return CaptureInfoRecord.TimeShiftNamedFile; }
  void SetTimeShiftNamedFile(bool on) { CaptureInfoRecord.TimeShiftNamedFile = on; }
  bool GetAutoFileName() const { return CaptureInfoRecord.AutoFileName; }
  void SetAutoFileName(bool on) { CaptureInfoRecord.AutoFileName = on; }
  const std::string& GetFileBaseName() const { return CaptureInfoRecord.FileBaseName; }
  void SetFileBaseName(std::string_view name) { CaptureInfoRecord.FileBaseName = name; }
  uint8_t GetCaptureFormat() const { return CaptureInfoRecord.CaptureFormat; }
  void SetCaptureFormat(uint8_t format) { CaptureInfoRecord.CaptureFormat = format; }
  bool IsAudioOnlyFormat() const { return CaptureInfoRecord.CaptureFormat == 1; }

  // --- Video window and overlays (CaptureInfoVideo.cpp). ------------------------------
  // Lays the video window out for the main window's aspect and full-screen state (after
  // every start of the live graph, a recording branch and a tune), or for given values.
  void UpdateVideoWindow();
  void UpdateVideoWindowEx(int32_t aspect, bool fullScreen);
  // While another picture (the time-shift player's) covers the live view, the live video
  // decoder takes none of the stream; released, it goes on at once from the next picture
  // that decodes on its own. The recording branches are not touched.
  void HoldLiveVideo(bool hold);
  // The same for the live sound while the player plays: it is not decoded while the live
  // sound is off (as it is during a time shift); switched on, it is decoded again.
  void HoldLiveAudio(bool hold);
  void ApplyLiveAudioHold();
  // The decoded picture's size from the video decoder's output type; false, with the
  // values untouched, when there is no decoder, no connection or no format it reads.
  bool GetVideoSize(int32_t& width, int32_t& height);
  // Places the video window (the preview mosaic); ends its client alignment.
  void SetVideoBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  // The OSD text: kind 1 plain text, 0 volume and mute texts.
  void ShowOSDText(std::string_view text, uint8_t kind);
  void HideOSDText();
  // The programme banner: the picture (red parts transparent) and the five texts of a
  // guide event, single-byte.
  void ShowInfoBanner(const QImage& picture, std::string_view date, std::string_view start,
                      std::string_view duration, std::string_view title, std::string_view description);
  void HideInfoBanner();
  // One subtitle page of 144002 bytes (five bands of 40 x 720 pixel codes, then the 16-bit
  // index of the last band in use); a page of another size or with a last band above 4 is
  // dropped.
  void ShowSubtitlePage(std::span<const uint8_t> page);
  void HideSubtitlePage();

  // The engine shows no message box of its own while a scheduled recording runs.
  bool MessagesAllowed() const { return !ScheduledRecording; }
  // A plain message box, unless a scheduled recording runs.
  void ShowEngineMessage(std::string_view text) const;
  // Whether the graph exists and is active (created by Init, deactivated by StopGraph).
  bool GraphActive() const { return Graph != nullptr && graphActive_; }
  void ActivateGraph() { graphActive_ = Graph != nullptr; }

  // Timers are made through this factory; tests put in hand-driven ones.
  static std::function<std::unique_ptr<platform::ITimer>()> TimerFactory;
  // Free bytes of the file system holding a path (-1 when unknown); tests replace it.
  static std::function<int64_t(std::string_view path)> FreeBytesOf;

  // One second of recording (the recording timer's handler): counts the second unless
  // paused, tells when a time-shift buffer becomes playable, decides whether the recording
  // must stop (time limit, free-space reserve, a file that cannot be written or was
  // removed) and raises OnCaptureProgress.
  void CaptureTimerTick();

  // --- Fields, in the engine's order. -------------------------------------------------
  QObject* Owner = nullptr;  // the main window
  int32_t GraphBuildCount = 0;
  uint8_t MpegType = 1;
  std::unique_ptr<platform::ITimer> CaptureTimer;
  std::unique_ptr<platform::ITimer> SnapshotTimer;
  int64_t ElapsedSeconds = 0;
  int64_t BytesUsed = 0;
  int64_t FreeAtStart = 0;
  bool Recording = false;
  bool Paused = false;
  bool TimeShift = false;
  bool TimeShiftPlayable = false;
  bool ScheduledRecording = false;
  bool JobMarker = false;
  // Where the slot of the last scheduled job read ends (its start and length).
  std::optional<std::chrono::system_clock::time_point> JobSlotEnd;
  std::string OutputPath;
  std::shared_ptr<QImage> SnapshotImage;
  bool AudioOn = true;
  bool LiveAudioHoldWanted = false;
  uint8_t PendingAudioState = 2;
  TSavedCaptureSettings SavedSettings;
  bool OsdShown = false;
  std::shared_ptr<TOverlayPanel> OsdPanel;
  bool BannerShown = false;
  std::shared_ptr<TOverlayPanel> BannerControl;
  bool SubtitleShown = false;
  std::shared_ptr<TOverlayPanel> SubtitleControl;  // owned by the main window; kept across Init and Done
  // Raised by every tick of the recording timer; ProgressStop and FreeAboveReserve carry
  // the tick's stop decision and the free bytes above the reserve.
  std::function<void(TCaptureInfo& sender)> OnCaptureProgress;
  bool ProgressStop = false;
  int64_t FreeAboveReserve = 0;
  // Why the file writer failed, when that stopped the recording (ProgressStop is then set).
  enum class TWriteFault : uint8_t { None, Failed, DiskFull };
  TWriteFault WriteFault = TWriteFault::None;
  // Takes every event the graph queued; the file writer's fault among them, if any.
  TWriteFault TakeWriteFault();
  // The file of the running recording, watched from its start to its stop: removed while
  // it records, it stops the recording as a failed write does.
  platform::TLinkedFileWatch OutputWatch;
  std::function<void(TCaptureInfo& sender)> OnTimeShiftPlayable;
  std::function<void(TCaptureInfo& sender, int32_t frequency, int32_t teletextPid)> OnTeletextStarted;
  std::function<void(TCaptureInfo& sender)> OnTeletextStopped;
  int32_t OsdPanelTop = 100;
  std::shared_ptr<platform::media::TFilterGraphManager> Graph;
  std::shared_ptr<platform::media::IBaseFilter> VideoDecoder;
  std::shared_ptr<platform::media::IBaseFilter> AudioDecoder;
  std::shared_ptr<platform::media::IBaseFilter> TimeShiftFilter;
  std::shared_ptr<platform::media::IBaseFilter> FrameGrabber;
  std::shared_ptr<TSampleGrabberEx> FrameGrabberSource;  // the source behind FrameGrabber
  std::shared_ptr<TVideoWindow> VideoWindow;
  std::shared_ptr<TVMRBitmap> OsdBitmap;
  std::shared_ptr<TVMRBitmap> BannerBitmap;
  std::shared_ptr<TVMRBitmap> SubtitleBitmap;
  std::shared_ptr<TVideoColorControl> ColorControl;

 protected:
  // Handler of the snapshot timer: the next step of a burst.
  virtual void SnapshotTimerTick();

 private:
  bool graphActive_ = false;
};

// "Cannot write file...": a recording's file could not be opened or written.
inline constexpr int32_t kCannotWriteFileWarning = 1020;
// No recording starts with less free space than this; a running one stops at or under it.
inline constexpr int64_t kFreeSpaceReserve = 500000;
// At or under this many free bytes a recording that stopped is reported as a full disk.
inline constexpr int64_t kDiskFullFree = 1000000;

// The first registered DirectShow filter whose friendly name contains the fragment, added
// to the graph under the name; nullptr when none is registered or it cannot be added.
std::shared_ptr<platform::media::IBaseFilter> AddRegisteredFilterByName(platform::media::TFilterGraphManager& graph,
                                                                       std::string_view fragment,
                                                                       std::string_view name);

// The engine of the process (the same object as TheDVBSInfo), or nullptr.
extern TCaptureInfo* TheCaptureInfo;

// The façade through which the activity state and the windows reach the engine; each is
// false when there is no engine.
bool StartLiveView(bool full);
bool StopLiveView();
bool RestartEngine();
bool TeletextStart();
bool TeletextStop();
bool TeletextClose();
bool TeletextRestart();
bool SubtitleStart();
bool SubtitleStop();
bool SubtitleRestart();
