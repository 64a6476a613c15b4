#pragma once
// Runs the build's programs (Norvale, Deckhouse) for end-to-end tests: started from the
// program folder, waited for while this process keeps pumping its messages, and ended
// afterwards together with the TV programs the panel started.
#include <QColor>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {
class TIsolatedEnvironment;
}

namespace tvuitest {

// The test program's Qt application, named after its executable.
QCoreApplication& TestApplication();

// Pumps messages until the condition holds; false when the time runs out first. It looks
// every 20 ms: a quicker look finds the main window's grab file while it is still written.
bool WaitFor(const std::function<bool()>& condition, int ms = 10000);

// Pumps messages for exactly this long: a pause that a test means (give the user's second
// click half a second later, let a recording run a while), not a deadline, so it is never
// stretched on a busy machine.
void Pump(int ms);

// Whether the process runs (it exists and has not ended as a zombie).
bool ProcessAlive(uint32_t pid);

// The lines of a text file; none when it cannot be read.
std::vector<std::string> Lines(const std::string& path);

// The notices of the panel's log without their time stamps.
std::vector<std::string> Notices(const std::string& log);

// The service's picture colour from the streams' description in the program folder.
QColor ServiceColour(const std::string& programDir, int serviceId);

class TProgramRunner {
 public:
  TProgramRunner();
  // EndAll; in a sanitizer build, then waits for every program of the test to end and fails
  // the test with each sanitizer's report they made.
  ~TProgramRunner();
  TProgramRunner(const TProgramRunner&) = delete;
  TProgramRunner& operator=(const TProgramRunner&) = delete;

  // The build's program folder: TAVELO_PROGRAM_DIR, else "bin" beside the tests' folder.
  const std::string& Folder() const { return folder_; }

  // What the programs are started with: this program folder, offscreen Qt, and message
  // boxes written to dialogLog instead of shown. In a sanitizer build, the sanitizers'
  // reports go to files in the environment's folder: the panel starts the TV programs
  // detached, and one may end, with its report, after the test has seen all it needs.
  void SetEnvironment(testsupport::TIsolatedEnvironment& env, const std::string& dialogLog);

  // Starts a program of the program folder, its output forwarded to the test's; a program
  // that does not start fails the test. The extra environment is for this program alone.
  QProcess& Start(const std::string& program, const QStringList& args = {},
                  const std::vector<std::pair<QString, QString>>& extraEnvironment = {});

  // Exit code, or -1 when the program did not end normally in time.
  int Finish(QProcess& process, int ms = 10000);

  // Ends the running TV programs and every program started here. The TV programs the panel
  // started are not our children: they are ended by the pid their window reports.
  void EndAll();

 private:
  // Waits for the programs of this folder that write their reports there to end (ending
  // those still running after the wait), then fails the test with each report.
  void ExpectNoSanitizerReports();

  std::string folder_;
  std::string reportFolder_;  // in a sanitizer build, once SetEnvironment ran
  std::vector<std::unique_ptr<QProcess>> processes_;
};

}  // namespace tvuitest
