#include "CaptureRecording.h"

#include <QDate>
#include <QDateTime>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <unistd.h>

#include "CaptureInfo.h"
#include "ChannelInfo.h"
#include "CommandDispatcher.h"
#include "DataFolder.h"
#include "EngineLinks.h"
#include "LauncherLink.h"
#include "LocalTime.h"
#include "MainInfo.h"
#include "ScheduleRecord.h"
#include "WarningInfo.h"
#include "Messaging.h"

namespace {

constexpr int32_t kWarningDiskFull = 1101;
constexpr int32_t kCaptureSourceDvbs = 8;
constexpr const char* kScheduledTag = "Scheduled";
// A job read within this many seconds of its start is on time: the launcher and this
// program take a while to start for it, and it is recorded for its whole length.
constexpr int64_t kJobStartAllowanceSeconds = 60;

// Now as a date-time number: days since 30 December 1899 and the fraction of the day.
double NowAsDateTime() {
  const QDateTime now = QDateTime::currentDateTime();
  return static_cast<double>(QDate(1899, 12, 30).daysTo(now.date())) + now.time().msecsSinceStartOfDay() / 86400000.0;
}

void ShowVideoWindowForTv() {
  if (IsCurrentChannelRadio()) return;
  if (EngineHooks.IsVideoWindowHidden && EngineHooks.IsVideoWindowHidden() && EngineHooks.ShowVideoWindow)
    EngineHooks.ShowVideoWindow();
}

// The agent's status for a recording that its file or its disk ended or kept from starting.
int32_t AgentStatusOf(TCaptureInfo::TWriteFault fault) {
  switch (fault) {
    case TCaptureInfo::TWriteFault::Failed: return kAgentStatusFileError;
    case TCaptureInfo::TWriteFault::DiskFull: return kAgentStatusDiskFull;
    case TCaptureInfo::TWriteFault::None: break;
  }
  return kAgentStatusFailed;
}

void SendAgentStatus(int32_t status) {
  platform::SendMessage(FindAgentWindow(), MsgAgentStatus, static_cast<platform::WPARAM>(status), 0);
}

void PostAgentStatus(int32_t status) {
  platform::PostMessage(FindAgentWindow(), MsgAgentStatus, static_cast<platform::WPARAM>(status), 0);
}

// The seconds a job is recorded for: its length when it is read on time, else what is left
// of its slot (its start, in real time, and its length). A job is late when it is read long
// after its start, or when its slot began inside the slot of the job read before it (it
// waited for that recording's end). Nothing when no time is left.
std::optional<int32_t> SecondsToRecord(TInstant start, int32_t duration, std::optional<TInstant> previousSlotEnd) {
  using std::chrono::seconds;
  const TInstant now = std::chrono::system_clock::now();
  const bool late = now - start > seconds(kJobStartAllowanceSeconds) || (previousSlotEnd && *previousSlotEnd > start);
  if (!late) return duration;
  const int64_t left = std::chrono::duration_cast<seconds>(start + seconds(duration) - now).count();
  if (left <= 0) return std::nullopt;
  return static_cast<int32_t>(std::min<int64_t>(left, duration));
}

}  // namespace

bool StartCaptureRecording() {
  TCaptureInfo* engine = TheCaptureInfo;
  if (!engine) return false;
  ShowVideoWindowForTv();
  engine->TimeShift = false;
  if (engine->StartRecording()) {
    CurrentPlayItem = std::make_unique<TPlaybackItem>();
    CurrentPlayItem->Start = NowAsDateTime();
    CurrentPlayItem->Flags[0] = 0;
    return true;
  }
  CurrentPlayItem.reset();
  engine->StopRecording();
  engine->RestartLive();
  return false;
}

bool StopCaptureRecording() {
  TCaptureInfo* engine = TheCaptureInfo;
  if (!engine) return true;
  const bool stopped = engine->StopRecording();
  if (stopped && CurrentPlayItem) {
    CurrentPlayItem->Channel = TheChannelInfo ? TheChannelInfo->CurrentAll() : 0;
    CurrentPlayItem->End = NowAsDateTime();
    CurrentPlayItem->Flags[1] = CurrentPlayItem->Flags[2] = CurrentPlayItem->Flags[3] = 0;
    CurrentPlayItem->FileName = engine->OutputPath;
    CurrentPlayItem->Tag = engine->ScheduledRecording ? kScheduledTag : "";
    SavePlayItem(TheMainInfo ? TheMainInfo->DeviceNumber : 1);
    CurrentPlayItem.reset();
  }
  return stopped;
}

bool RecordingPathUsable(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  const size_t slash = path.rfind('/');
  const std::string folder(path.substr(0, slash + 1));
  std::error_code error;
  return std::filesystem::is_directory(folder, error) && ::access(folder.c_str(), W_OK | X_OK) == 0;
}

bool LoadRelayRecording() {
  TCaptureInfo* engine = TheCaptureInfo;
  TScheduleRecord job;
  if (!engine || !ReadScheduleRecord(SchedulerJobFolder() + "Relay.rec", job)) {
    SendAgentStatus(kAgentStatusFailed);
    return false;
  }
  if (job.Duration <= 0 || job.Duration > kMaxJobDurationSeconds) {
    // The stop rule counts up to the length: a job of no length would never end, and none
    // that the agent makes is longer than a day.
    qWarning("Scheduled recording refused: its length is %d seconds", job.Duration);
    SendAgentStatus(kAgentStatusFailed);
    return false;
  }
  const std::string path = job.PathText();
  if (!RecordingPathUsable(path)) {
    qWarning("Scheduled recording refused: \"%s\" is not an absolute path in a writable folder", path.c_str());
    SendAgentStatus(kAgentStatusFailed);
    return false;
  }
  const TInstant start = LocalDateTimeToInstant(job.StartTime);
  const std::optional<int32_t> seconds = SecondsToRecord(start, job.Duration, engine->JobSlotEnd);
  if (!seconds) {
    qWarning("Scheduled recording refused: the time of the job for \"%s\" is over", path.c_str());
    SendAgentStatus(kAgentStatusFailed);
    return false;
  }
  engine->JobSlotEnd = start + std::chrono::seconds(job.Duration);
  engine->SaveCaptureSettings();
  CaptureInfoRecord.TransportStream = false;
  LivePathUntouched = false;
  engine->MpegType = static_cast<uint8_t>(job.CaptureFormat);
  CaptureInfoRecord.TimeLimitOn = true;
  CaptureInfoRecord.TimeLimitSeconds = *seconds;
  CaptureInfoRecord.AutoFileName = job.Naming != 0;
  CaptureInfoRecord.FileBaseName = path;
  engine->JobMarker = job.AudioOption >= 100;
  CaptureInfoRecord.CaptureFormat = static_cast<uint8_t>(job.AudioOption >= 100 ? job.AudioOption - 100 : job.AudioOption);
  if (job.CaptureSource == kCaptureSourceDvbs && TheChannelInfo) TheChannelInfo->Select(job.Channel);
  return true;
}

bool StartScheduledRecording() {
  TCaptureInfo* engine = TheCaptureInfo;
  if (!engine) {
    SendAgentStatus(kAgentStatusFailed);
    return false;
  }
  ShowVideoWindowForTv();
  engine->ScheduledRecording = true;
  if (StartCaptureRecording()) {
    if (CurrentPlayItem) CurrentPlayItem->Flags[0] = 1;
    PostAgentStatus(kAgentStatusStarted);
    return true;
  }
  SendAgentStatus(AgentStatusOf(engine->WriteFault));
  engine->ScheduledRecording = false;
  engine->JobMarker = false;
  engine->RestoreCaptureSettings();
  return false;
}

bool StopScheduledRecording() {
  TCaptureInfo* engine = TheCaptureInfo;
  const bool stopped = StopCaptureRecording();
  if (engine) {
    engine->ScheduledRecording = false;
    engine->JobMarker = false;
    engine->RestoreCaptureSettings();
  }
  PostAgentStatus(kAgentStatusEnded);
  return stopped;
}

std::optional<int64_t> ScheduledSecondsLeft() {
  const TCaptureInfo* engine = TheCaptureInfo;
  if (!engine || !engine->ScheduledRecording || !engine->Recording || !CaptureInfoRecord.TimeLimitOn)
    return std::nullopt;
  return CaptureInfoRecord.TimeLimitSeconds - engine->ElapsedSeconds;
}

void HandleCaptureStop(TCaptureInfo& sender) {
  if (!sender.ProgressStop) return;
  using TWriteFault = TCaptureInfo::TWriteFault;
  // Leaving the recording clears the scheduled flag, so it is taken first.
  const bool scheduled = sender.ScheduledRecording;
  const TWriteFault fault = sender.WriteFault;
  const bool diskFull =
      fault == TWriteFault::DiskFull || sender.FreeAboveReserve <= kDiskFullFree - kFreeSpaceReserve;
  StopToLive();
  if (fault == TWriteFault::Failed) {
    if (scheduled)
      SendAgentStatus(AgentStatusOf(fault));
    else
      ShowWarning(kCannotWriteFileWarning);
    return;
  }
  if (!diskFull) return;
  if (scheduled)
    SendAgentStatus(AgentStatusOf(TWriteFault::DiskFull));
  else
    ShowWarning(kWarningDiskFull);
}

void InstallRecordingLinks(TEngineLinks& links) {
  links.OnStartCaptureRecording = StartCaptureRecording;
  links.OnStopCaptureRecording = StopCaptureRecording;
  links.OnStartScheduledRecording = StartScheduledRecording;
  links.OnStopScheduledRecording = StopScheduledRecording;
}
