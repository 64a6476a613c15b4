// The recording timer of the capture engine: what happens every second of a recording.
#include <algorithm>

#include "CaptureInfo.h"
#include "DirectShowUtils.h"
#include "OEMInfo.h"

std::function<int64_t(std::string_view)> TCaptureInfo::FreeBytesOf = [](std::string_view path) {
  return DiskFreeBytes(path);
};

namespace {

int32_t TimeShiftDelay() { return TheOEMInfo ? TheOEMInfo->TimeShiftDelay : 3; }

std::string_view FolderPart(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
}

}  // namespace

TCaptureInfo::TWriteFault TCaptureInfo::TakeWriteFault() {
  using namespace platform::media;
  TWriteFault fault = TWriteFault::None;
  if (!Graph) return fault;
  int32_t code = 0;
  int64_t param1 = 0, param2 = 0;
  while (SUCCEEDED(Graph->GetEvent(code, param1, param2, 0))) {
    if (code != EC_ERRORABORT) continue;
    if (param1 == STG_E_MEDIUMFULL) fault = TWriteFault::DiskFull;
    else if (param1 == STG_E_WRITEFAULT && fault == TWriteFault::None) fault = TWriteFault::Failed;
  }
  return fault;
}

void TCaptureInfo::CaptureTimerTick() {
  if (!Paused) ++ElapsedSeconds;
  if (TimeShift && !TimeShiftPlayable) {
    TimeShiftPlayable = ElapsedSeconds > TimeShiftDelay();
    if (TimeShiftPlayable && OnTimeShiftPlayable) OnTimeShiftPlayable(*this);
  }
  // At or past the limit: a limit lowered below the recorded time stops at once.
  const int32_t limit = CaptureInfoRecord.TimeLimitSeconds;
  bool stop = CaptureInfoRecord.TimeLimitOn && !TimeShift && limit > 0 && ElapsedSeconds >= limit;
  const int64_t free = FreeBytesOf(FolderPart(OutputPath));
  BytesUsed = std::max<int64_t>(FreeAtStart - free, 0);
  if (free <= kFreeSpaceReserve) stop = true;
  // The file writer that cannot write stops the recording as a full disk does.
  WriteFault = TakeWriteFault();
  // A file removed while it records (alone or with its folder) keeps taking the stream
  // without a name, and all of it is lost at the stop; the writer notices nothing.
  if (WriteFault == TWriteFault::None && !OutputWatch.StillLinked()) {
    WriteFault = TWriteFault::Failed;
    OutputWatch.Clear();
  }
  if (WriteFault != TWriteFault::None) stop = true;
  ProgressStop = stop;
  FreeAboveReserve = free - kFreeSpaceReserve;
  if (OnCaptureProgress) OnCaptureProgress(*this);
}
