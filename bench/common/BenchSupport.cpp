/*
 * Implements the harness helpers with POSIX calls: getrusage for CPU time, getloadavg for the
 * load, mkdtemp and setenv for an isolated run, and short slices of Qt event processing for the
 * pump. The functions share no state of their own, but MakeIsolatedRun changes the process
 * environment, so it affects only code that reads HOME or the XDG variables after it.
 */
#include "BenchSupport.h"

#include <stdlib.h>
#include <sys/resource.h>

#include <QCoreApplication>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace bench {

double CpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  // A timeval holds whole seconds and microseconds, so 2 s and 500000 us give 2.5.
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double Ms(TClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // An odd count takes the middle value; {1, 3, 4, 9} gives (3 + 4) / 2 = 3.5.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string LoadAverageText() {
  double load[3] = {};
  // getloadavg returns how many samples it filled, and fewer than three counts as unknown.
  if (getloadavg(load, 3) != 3) return {};
  char text[64];
  std::snprintf(text, sizeof text, " %.2f %.2f %.2f", load[0], load[1], load[2]);
  return text;
}

std::string MakeIsolatedRun(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "-XXXXXX";
  // mkdtemp replaces the XXXXXX in the string's own buffer, so pattern then names the folder made.
  if (!mkdtemp(pattern.data())) return {};
  const std::string root = pattern;
  for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
    const std::string dir = root + "/" + name;
    std::filesystem::create_directories(dir);
    setenv(name, dir.c_str(), 1);
  }
  std::filesystem::permissions(root + "/XDG_RUNTIME_DIR", std::filesystem::perms::owner_all);
  // Overwrite 0 keeps a platform already chosen, such as a real display, while the other variables
  // are forced.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("TAVELO_FAKE_AUDIO", "1", 1);
  setenv("TAVELO_DIALOG_LOG", (root + "/dialogs.log").c_str(), 1);
  return root;
}

void Pump(std::chrono::milliseconds duration) {
  const auto end = TClock::now() + duration;
  while (TClock::now() < end) {
    // Each pass handles events for at most 5 ms and then sleeps 2 ms, so the pump can end a few
    // milliseconds late.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace bench
