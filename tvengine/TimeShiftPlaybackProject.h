#pragma once
// The time-shift player: a graph of its own that plays the buffer file while the engine goes
// on recording into it, its picture in a video window of the main window. Positions are kept
// on a scale of 0 to Range; a live buffer is never played closer to its recorded end than the
// product's time-shift delay. The graph reads the buffer as it grows, so playback goes on
// through what was recorded after it started. A one-second timer reports the position,
// pauses at the end of the buffer and plays on once the buffer has grown.
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Timer.h"
#include "media/DShow.h"
#include "media/FilterGraphManager.h"

class QWidget;
class TVideoWindow;

// The step of Forward and Backward for a buffer of the length: Range div 3, 5, 10, 20 or 30
// for under 10, 100, 500, 2000 seconds and longer.
int32_t TimeShiftStep(int64_t durationSeconds, int32_t range);
// Where SeekPercent goes: stop x percent div range, and for a live buffer at least the delay
// before the stop. Times in 100-ns units.
int64_t TimeShiftSeekTarget(int64_t stop, int32_t percent, int32_t range, bool live, int32_t delaySeconds);

class TTimeShiftPlaybackProject {
 public:
  using IBaseFilter = platform::media::IBaseFilter;

  TTimeShiftPlaybackProject(QWidget* owner, bool singleFile, bool useVMR);
  ~TTimeShiftPlaybackProject();
  TTimeShiftPlaybackProject(const TTimeShiftPlaybackProject&) = delete;
  TTimeShiftPlaybackProject& operator=(const TTimeShiftPlaybackProject&) = delete;

  bool Open();
  bool Play();
  bool Pause();
  bool Stop();
  int32_t GetPositionPercent();
  void SeekPercent(int32_t percent);
  void Forward();
  void Backward();
  void ToStart();
  void ToEnd();
  bool WaitForCompletion();
  bool IsVideoHidden() const;
  void SetVideoHidden(bool hidden);
  void SetStreamOn(bool on);
  void ApplyDisplaySettings();
  void SetDisplaySettings(int32_t aspect, bool fullScreen);
  // The timer's handler (public so that tests drive it).
  void TimerTick();

  // The recorded length of the live buffer, in seconds (the engine's by default).
  std::function<int64_t()> RecordedSeconds;
  // How long the player sleeps before a second pause (tests make it 0).
  uint32_t PauseRetryMs = 200;

  QWidget* Owner = nullptr;
  bool SingleFile = true;
  bool Playing = false;
  std::string FileName;
  bool AtEnd = false;
  int32_t TickCount = 0;
  bool Live = true;
  std::unique_ptr<platform::ITimer> Timer;
  int32_t PositionSeconds = 0;
  int32_t DurationSeconds = 0;
  int32_t Range = 100;
  int32_t Step = 0;
  bool AudioOn = true;
  std::shared_ptr<IBaseFilter> StreamOnOff;
  std::shared_ptr<IBaseFilter> Source;
  std::shared_ptr<platform::media::IMediaSeeking> Seeking;
  std::shared_ptr<IBaseFilter> VideoDecoder;
  std::shared_ptr<IBaseFilter> AudioDecoder;
  std::shared_ptr<IBaseFilter> Splitter;
  uint8_t DecoderFamily = 2;
  platform::media::TGUID SourceClsid;
  std::string SplitterName;
  std::string VideoDecoderName;
  std::string AudioDecoderName;
  std::function<void(TTimeShiftPlaybackProject& player, int32_t percent, int32_t position, int32_t duration)> OnPosition;
  std::function<void(TTimeShiftPlaybackProject& player, TVideoWindow& window, bool shown)> OnVideoWindow;
  std::shared_ptr<platform::media::TFilterGraphManager> Graph;
  std::shared_ptr<TVideoWindow> VideoWindow;

 private:
  void AddDecoders();
  void RemoveIfUnconnected(std::shared_ptr<IBaseFilter>& decoder);
  void InsertStreamOnOff();
  int64_t LiveSeconds() const;
  void OnGraphEvents();
  bool graphActive_ = false;
  // The graph's events reach the main thread through this object's queue; its queued calls
  // go with it.
  std::unique_ptr<QObject> eventTarget_;
  // The position last read (100-ns units), and the one the timer read at its last tick
  // while playing (none after a start, a seek or a pause).
  int64_t currentPosition_ = 0;
  std::optional<int64_t> tickPosition_;
};
