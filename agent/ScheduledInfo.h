#pragma once
// The recording agent's schedule engine: the list of recording items with its file
// "TAgent.cfg", the auto-start value, the log of failed recordings ("slog.txt"), today's
// list and the item texts; and the one-second scheduler that hands due jobs over in
// "Relay.rec", keeps recurring items dated today, refuses colliding items and computes the
// time to the next start.
#include "AgentDateTime.h"
#include "ScheduleRecord.h"
#include "Timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>
#include <QString>

enum class TScheduleState : uint8_t { ssNoRecording = 0, ssPrepareRecording = 1, ssRecording = 2 };

// Registry place of the auto-start value.
inline constexpr const char* kRunKey = "\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kRunValueName = "CV3 Agent";

// Statuses of AddLog.
enum TLogStatus : uint8_t { lsOutOfDate = 0, lsFileError = 1, lsDiskFull = 2, lsPVRFailed = 3, lsNotSupport = 4 };

class TScheduledInfo {
 public:
  using TNotifyEvent = std::function<void()>;
  using TOnStartRecording = std::function<void(bool startRecording)>;

  // Files live in dataFolder (with a trailing "/"). Without a timer a Qt timer is made.
  explicit TScheduledInfo(std::string dataFolder, const IAgentClock& clock = SystemAgentClock(),
                          std::unique_ptr<platform::ITimer> timer = nullptr);
  ~TScheduledInfo();
  TScheduledInfo(const TScheduledInfo&) = delete;
  TScheduledInfo& operator=(const TScheduledInfo&) = delete;

  // Storage.
  void SetDefaults();
  void LoadSettings();
  void SaveSettings() const;
  // A damaged file is kept beside itself (platform::KeepDamagedFile) and shows warning 2006;
  // what was read before the damage stays.
  void LoadFromFile(const std::string& fileName);
  // Reads the content of a non-empty "TAgent.cfg"; false at the first damage (a cut file,
  // or an item with a start or end outside IsConvertibleDateTime), the values and items
  // read before it kept.
  bool LoadFromBytes(std::span<const uint8_t> bytes);
  // Throws std::runtime_error when the file cannot be written.
  void SaveToFile(const std::string& fileName) const;
  // The bytes SaveToFile writes.
  std::string SettingsBytes() const;
  void LoadLog();
  // Throws std::runtime_error when the file cannot be written.
  void SaveLog() const;
  void AddLog(uint8_t status);
  void ClearLog() { logLines_.clear(); }
  const std::vector<QString>& LogLines() const { return logLines_; }

  bool DeleteItem(int32_t index);
  bool DeleteAllItems();
  bool GetItem(TScheduleRecord* destination, int32_t index) const;
  int32_t GetItemCount() const { return static_cast<int32_t>(items_.size()); }
  // True when the item was taken into the list (its start, end and duration possibly moved
  // off a neighbour); false when it collides with another item.
  bool InsertItem(TScheduleRecord item);
  // Puts an item that was taken out back at its index as it was, without the collision
  // rules (an edit that the list refused).
  void RestoreItem(int32_t index, const TScheduleRecord& item);

  void BuildTodayList();
  const std::vector<QString>& TodayList() const { return todayList_; }
  QString DescribeItem(int32_t index) const;

  // Item texts; with bare set the text has no prefix.
  static QString DescribeCaptureSource(int32_t source, bool bare = false);
  static QString DescribeChannel(int32_t channel);
  static QString DescribeTimes(double start, double end, int32_t duration);
  static QString DescribeCaptureFormat(int32_t format, bool bare = false);
  static QString DescribeAudioFormat(int32_t format, bool bare = false);
  static QString DescribeCaptureSize(int32_t width, int32_t height, bool bare = false);
  static QString DescribeCaptureQuality(int32_t quality, bool bare = false);
  static QString DescribeAudioOption(int32_t option, bool bare = false);
  static QString DescribeRecordingRule(int32_t mask, bool bare = false);
  static QString FormatSeconds(int32_t seconds);

  // Scheduler.
  void Start();
  void Stop();
  void TimerTick();
  bool CheckSchedule();
  void RefreshItems();
  // True when the last RefreshItems removed or re-dated an item (the window then rebuilds
  // every view, not only today's list).
  bool RefreshChangedItems() const { return refreshChanged_; }
  static bool ItemsShareDay(const TScheduleRecord& a, const TScheduleRecord& b);
  uint32_t GetNextTimeToPowerOnInterval() const;
  // The earliest next start of all items (a recurring item's next day when its time today
  // has passed); 0 for an empty list.
  double GetNextStartTime() const;
  uint32_t NextTimeToPowerOnInterval() const { return GetNextTimeToPowerOnInterval(); }
  static int64_t SecondsBetween(double a, double b) { return ::SecondsBetween(a, b); }

  // Properties.
  TScheduleState ScheduleState() const { return scheduleState_; }
  bool AutoExecuteAtStartup() const { return autoExecuteAtStartup_; }
  void SetAutoExecuteAtStartup(bool value);
  // The folder is stored with at most kMaxStreamString characters; a longer one could not be
  // read back. The editor sets it here and shows the refusal.
  static bool IsStorableFolder(std::string_view folder);
  bool SetOutputFolder(std::string folder);
  std::string OutputFolder;
  int32_t AlertPrepareRecording = 3;
  bool SupportPowerOffSchedule = false;
  bool EnablePowerOffSchedule = false;
  int32_t CurrentCapturingCount = 0;
  int32_t StartedSource = 0;
  int32_t LastStartedIndex() const { return lastStartedIndex_; }
  const platform::ITimer& Timer() const { return *timer_; }

  // Events.
  TNotifyEvent OnPrepareRecording;
  TOnStartRecording OnStartRecording;
  TNotifyEvent OnListIsChanged;
  TNotifyEvent OnLogIsChanged;
  TNotifyEvent OnRefreshAllItem;
  TNotifyEvent OnPowerOffSettingIsChanged;
  TNotifyEvent OnDataReceivedFromWebSchedule;

  // Outside services: asks the launcher to run the capture program of a source (false when
  // that failed), and the power library's hibernation answer (absent: no library).
  std::function<bool(int32_t source)> LaunchForCaptureSource;
  std::function<bool()> IsHibernated;
  // Full path of the agent's executable for the auto-start value.
  std::string ExecutablePath;

 private:
  // Where the insertion rules put an item (moving it off touching neighbours in place);
  // nothing when it collides or has, or is left with, no length.
  std::optional<size_t> InsertPosition(TScheduleRecord& item) const;
  std::optional<size_t> PlaceAmongItems(TScheduleRecord& item) const;
  bool StartItem(size_t index, double now);
  // The reading at which today's occurrence of an item is due: its own, or the hand-over
  // it is held back for.
  double DueAt(const TScheduleRecord& item, double today) const;
  bool DueAtTheJump(double due, double now) const;
  // Holds back the other items due in the pass that started `started` at `due`.
  void HoldItemsDueWith(const TScheduleRecord& started, double due, double now);
  double Now() const { return clock_.Now(); }

  std::string dataFolder_;
  const IAgentClock& clock_;
  std::unique_ptr<platform::ITimer> timer_;
  std::vector<TScheduleRecord> items_;
  std::vector<QString> logLines_;
  std::vector<QString> todayList_;
  bool autoExecuteAtStartup_ = false;
  TScheduleState scheduleState_ = TScheduleState::ssNoRecording;
  int32_t lastStartedIndex_ = -1;
  double lastTickTime_ = 0;
  double passBefore_ = 0;  // the time of the pass before the one running
  int32_t lastTickWeekday_ = 1;
  bool refreshChanged_ = false;
  // The recurring occurrence started last: its item and the due time it started for.
  std::optional<std::pair<TScheduleRecord, double>> lastStartedOccurrence_;
  // An item due at the same moment as one that started (two starts in the hour the clocks
  // skip fall on the jump together): it is handed over when the recording before it ends,
  // instead of passing its start unseen behind that recording.
  struct THeldItem {
    TScheduleRecord Item;
    double Due = 0;       // its own due reading
    double HandOver = 0;  // the reading it is due at instead
  };
  std::vector<THeldItem> held_;
};

extern std::unique_ptr<TScheduledInfo> TheScheduledInfo;

// The folder for the date-time names of recurring items when none is stored: the user's
// documents folder with "/".
std::string DefaultOutputFolder();
