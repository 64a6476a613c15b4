/*
 * Provides the end-to-end tests with one shared application object, polling waits that keep
 * processing messages between checks, readers for /proc and log files, and TProgramRunner. A
 * runner finds the program folder once, and SetEnvironment puts its settings into the isolated
 * environment before any Start. It owns each process it starts, and on destruction it kills what
 * is left and, in sanitizer builds, fails the test for any report the programs wrote.
 */
#include "ProgramRunner.h"

#include "IsolatedEnvironment.h"
#include "Messaging.h"
#include "PanelSetup.h"
#include "WaitScale.h"

#include <QColor>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace tvuitest {

// Everything is static, so one application object serves the whole test process and argc and argv
// stay valid for its lifetime, as QCoreApplication needs.
QCoreApplication& TestApplication() {
  static int argc = 1;
  static std::string name = fs::read_symlink("/proc/self/exe").filename().string();
  static char* argv[] = {name.data(), nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

// The deadline is scaled by testsupport::Scaled. Between checks the function processes pending
// messages and sleeps 20 ms, returning true as soon as the condition holds and false once the
// deadline has passed.
bool WaitFor(const std::function<bool()>& condition, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::Scaled(ms));
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    platform::ProcessMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool ProcessAlive(uint32_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  // "pid (name) state ...": the name may hold spaces and brackets.
  const size_t name = line.rfind(')');
  return name != std::string::npos && name + 2 < line.size() && line[name + 2] != 'Z';
}

void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  // Unlike WaitFor, this time is not scaled; the last sleep is cut to whatever time remains.
  for (auto now = std::chrono::steady_clock::now(); now < end; now = std::chrono::steady_clock::now()) {
    platform::ProcessMessages();
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(20), end - now));
  }
}

std::vector<std::string> Lines(const std::string& path) {
  std::istringstream in(testsupport::ReadFile(path));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> Notices(const std::string& log) {
  std::vector<std::string> notices;
  // Drops the first 24 characters of each longer line, leaving the message numbers that the tests
  // compare.
  for (const auto& line : Lines(log)) notices.push_back(line.size() > 24 ? line.substr(24) : line);
  return notices;
}

TProgramRunner::TProgramRunner() {
  const char* dir = std::getenv("TAVELO_PROGRAM_DIR");
  // A non-empty TAVELO_PROGRAM_DIR wins; otherwise the folder is bin beside the test's parent
  // folder, so /x/tests/runner gives /x/bin.
  folder_ = dir && *dir ? std::string(dir)
                        : (fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin").string();
}

TProgramRunner::~TProgramRunner() {
  // Ends the programs first so they can finish their sanitizer reports before those are checked.
  EndAll();
  ExpectNoSanitizerReports();
}

void TProgramRunner::SetEnvironment(testsupport::TIsolatedEnvironment& env, const std::string& dialogLog) {
  env.Set("TAVELO_PROGRAM_DIR", folder_);
  env.Set("QT_QPA_PLATFORM", "offscreen");
  env.Set("TAVELO_DIALOG_LOG", dialogLog);
#if defined(__SANITIZE_ADDRESS__)
  reportFolder_ = env.Root() + "/sanitizer";
  fs::create_directories(reportFolder_);
  for (const char* options : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
    const char* set = std::getenv(options);
    // Existing options are kept and log_path is appended after a colon.
    env.Set(options, std::string(set && *set ? std::string(set) + ":" : "") + "log_path=" + reportFolder_ + "/report");
  }
#endif
}

QProcess& TProgramRunner::Start(const std::string& program, const QStringList& args,
                                const std::vector<std::pair<QString, QString>>& extraEnvironment) {
  // The QProcess lives on the heap, so the returned reference stays valid as processes_ grows.
  auto& p = processes_.emplace_back(std::make_unique<QProcess>());
  p->setProcessChannelMode(QProcess::ForwardedChannels);
  if (!extraEnvironment.empty()) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : extraEnvironment) environment.insert(name, value);
    p->setProcessEnvironment(environment);
  }
  p->start(QString::fromStdString(folder_ + "/" + program), args);
  EXPECT_TRUE(p->waitForStarted(testsupport::Scaled(5000))) << program;
  return *p;
}

int TProgramRunner::Finish(QProcess& process, int ms) {
  const bool ended =
      WaitFor([&] { return process.state() == QProcess::NotRunning || process.waitForFinished(1); }, ms);
  if (!ended || process.exitStatus() != QProcess::NormalExit) return -1;
  return process.exitCode();
}

void TProgramRunner::EndAll() {
  // Runs up to three rounds that kill whichever process owns the TV window, even one this runner
  // did not start, and waits up to 2000 ms each time for the window to go.
  for (int i = 0; i < 3; ++i) {
    const platform::HWND tv = platform::FindWindow(kTVWindowClass);
    if (tv == 0) break;
    if (const uint32_t pid = platform::GetWindowProcessId(tv)) ::kill(static_cast<pid_t>(pid), SIGKILL);
    WaitFor([&] { return platform::FindWindow(kTVWindowClass) == 0; }, 2000);
  }
  for (auto& p : processes_)
    if (p->state() != QProcess::NotRunning) {
      p->kill();
      p->waitForFinished(testsupport::Scaled(2000));
    }
}

namespace {

// The processes of programs in the folder whose sanitizers report into the report folder.
std::vector<pid_t> ReportingPrograms(const std::string& folder, const std::string& reportFolder) {
  std::vector<pid_t> pids;
  const std::string marker = "log_path=" + reportFolder + "/";
  std::error_code ec;
  // Error codes rather than exceptions keep the scan going when a process ends mid-scan; only
  // numeric entries are processes.
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    const pid_t pid = static_cast<pid_t>(std::stol(name));
    if (pid == ::getpid()) continue;
    std::error_code linkError;
    const std::string exe = fs::read_symlink(entry.path() / "exe", linkError).string();
    if (linkError || exe.rfind(folder + "/", 0) != 0) continue;
    if (testsupport::ReadFile((entry.path() / "environ").string()).find(marker) != std::string::npos) pids.push_back(pid);
  }
  return pids;
}

}  // namespace

void TProgramRunner::ExpectNoSanitizerReports() {
  // reportFolder_ is set only in address-sanitizer builds, so other builds check nothing here.
  if (reportFolder_.empty()) return;
  // A program that ends makes its report as it goes: the leak checks take a while under
  // the sanitizers.
  if (!WaitFor([&] { return ReportingPrograms(folder_, reportFolder_).empty(); }, 60000))
    for (const pid_t pid : ReportingPrograms(folder_, reportFolder_)) ::kill(pid, SIGKILL);
  std::error_code ec;
  // Any report that holds one of the three markers fails the test with its text. Each report is
  // then removed so it is not counted again.
  for (const auto& entry : fs::directory_iterator(reportFolder_, ec)) {
    const std::string report = testsupport::ReadFile(entry.path().string());
    if (report.find("ERROR:") != std::string::npos || report.find("runtime error:") != std::string::npos ||
        report.find("SUMMARY:") != std::string::npos)
      ADD_FAILURE() << "A program the test started made a sanitizer report (" << entry.path().filename().string()
                    << "):\n"
                    << report;
    fs::remove(entry.path(), ec);
  }
}

// The service's picture colour from the streams' description in the program folder.
QColor ServiceColour(const std::string& programDir, int serviceId) {
  QFile file(QString::fromStdString(programDir + "/streams/TestStreams.json"));
  // A missing file or an unknown service id gives an invalid QColor.
  if (!file.open(QIODevice::ReadOnly)) return {};
  const QJsonObject root = QJsonDocument::fromJson(file.readAll()).object();
  for (const auto stream : root["streams"].toArray())
    for (const auto service : stream.toObject()["services"].toArray())
      if (service.toObject()["serviceId"].toInt() == serviceId)
        return QColor(service.toObject()["video"].toObject()["colour"].toString());
  return {};
}

}  // namespace tvuitest
