/*
 * A process-wide TTrace is built on first use and opens the file named by TAVELO_START_TRACE once.
 * MarkStartStage writes a line on every call. MarkStartStageOnce first records the stage in a
 * mutex-guarded set and writes only when it is new. Each line is formatted into a fixed buffer and
 * sent with one write, retried on EINTR.
 */
#include "StartTrace.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace platform {
namespace {

struct TTrace {
  int Fd = -1;
  std::mutex Mutex;
  std::set<std::string, std::less<>> Marked;

  TTrace() {
    const char* path = std::getenv("TAVELO_START_TRACE");
    // If the open fails, Fd stays -1 and every mark is skipped.
    if (path && *path) Fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  }

  void Write(std::string_view stage) const {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char line[256];
    // Microseconds are tv_sec*1000000 + tv_nsec/1000; the stage is cut to 160 bytes so the line
    // fits 256.
    const int n = std::snprintf(line, sizeof line, "%lld %s %d %.*s\n",
                                static_cast<long long>(now.tv_sec) * 1000000 + now.tv_nsec / 1000,
                                program_invocation_short_name, static_cast<int>(::getpid()),
                                static_cast<int>(std::min<size_t>(stage.size(), 160)), stage.data());
    if (n <= 0) return;
    // snprintf reports the untruncated length, so this caps it at the buffer.
    const size_t size = std::min(static_cast<size_t>(n), sizeof line - 1);
    while (::write(Fd, line, size) < 0 && errno == EINTR) {
    }
  }
};

TTrace& Trace() {
  static TTrace trace;
  return trace;
}

}  // namespace

void MarkStartStage(std::string_view stage) {
  const TTrace& trace = Trace();
  if (trace.Fd >= 0) trace.Write(stage);
}

void MarkStartStageOnce(std::string_view stage) {
  TTrace& trace = Trace();
  if (trace.Fd < 0) return;
  {
    std::lock_guard lock(trace.Mutex);
    if (!trace.Marked.emplace(stage).second) return;
  }
  trace.Write(stage);
}

}  // namespace platform
