/*
 * Builds a throwaway folder tree for a test and points HOME and the XDG variables into it, and
 * adds helpers that write, read and generate file contents and that check how a read behaves when
 * its path is a FIFO or a link to an endless device. The constructor makes a uniquely named folder
 * under the system's temporary folder and creates the four subfolders. It then sets the variables
 * through Set, which remembers each one's first value so the destructor can restore or unset it
 * before deleting the tree. ReadsOfNoFile clears the path, runs ReadOfFifo and then
 * ReadOfZeroDevice on it, and records whether each special file was left behind.
 */
#include "IsolatedEnvironment.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <future>
#include <memory>
#include <random>
#include <thread>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace testsupport {

TIsolatedEnvironment::TIsolatedEnvironment() {
  std::string pattern = (fs::temp_directory_path() / "tavelo-test-XXXXXX").string();
  // mkdtemp replaces the six X's in the string's own buffer, so pattern then holds the made name;
  // a failure throws before any variable is set, and no destructor runs for a constructor that
  // threw.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  root_ = pattern;
  // After the folders exist, the runtime folder is narrowed to mode 0700, the owner-only access
  // XDG expects of a runtime directory.
  for (const auto& dir : {Home(), DataHome(), ConfigHome(), RuntimeDir()}) fs::create_directories(dir);
  ::chmod(RuntimeDir().c_str(), 0700);
  Set("HOME", Home());
  Set("XDG_DATA_HOME", DataHome());
  Set("XDG_CONFIG_HOME", ConfigHome());
  Set("XDG_RUNTIME_DIR", RuntimeDir());
}

TIsolatedEnvironment::~TIsolatedEnvironment() {
  // The error_code form of remove_all below keeps a failed delete from throwing out of the
  // destructor.
  for (const auto& [name, value] : saved_) {
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
  std::error_code ec;
  fs::remove_all(root_, ec);
}

void TIsolatedEnvironment::Set(const std::string& name, const std::string& value) {
  // Only the first Set of a name saves its value: after Set("HOME", a) and then Set("HOME", b),
  // the destructor puts back HOME as it was before either call, not a.
  if (!saved_.count(name)) {
    const char* old = std::getenv(name.c_str());
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  ::setenv(name.c_str(), value.c_str(), 1);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  // trunc makes a shorter write leave no tail of an older, longer file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  // A file that cannot be opened gives an empty string, just as an empty file does.
  s << in.rdbuf();
  return s.str();
}

std::string RandomBytes(size_t size, uint32_t seed) {
  // A fixed seed yields the same bytes on every run, so a test can rebuild the noise it wrote.
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(byte(random));
  return bytes;
}

std::optional<bool> ReadOfFifo(const std::string& path, std::function<bool()> read, int ms) {
  // mkfifo fails when anything is already at path, which is why ReadsOfNoFile removes it first.
  if (::mkfifo(path.c_str(), 0600) != 0) return std::nullopt;
  auto result = std::make_shared<std::promise<bool>>();
  std::future<bool> done = result->get_future();
  std::thread reader([read = std::move(read), result] { result->set_value(read()); });
  // Whether read came back is decided once, at ms; a read that finishes later, while the FIFO is
  // being opened for writing, still yields nothing.
  const bool returned = done.wait_for(std::chrono::milliseconds(ms)) == std::future_status::ready;
  // A writer lets a blocked open return; the read then sees the end at once.
  for (int i = 0; !returned && i < 100 && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready; ++i) {
    // A non-blocking open for writing fails while no reader has the FIFO open, so it is retried
    // every 50 ms, up to 100 times, until the reader's open has returned.
    const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  reader.join();
  if (!returned) return std::nullopt;
  return done.get();
}

std::optional<bool> ReadOfZeroDevice(const std::string& path, std::function<bool()> read, int ms) {
  // symlink fails on an existing path, just as mkfifo does.
  if (::symlink("/dev/zero", path.c_str()) != 0) return std::nullopt;
  const pid_t child = ::fork();
  if (child < 0) return std::nullopt;
  // The child reports read's answer through its exit status (1 for true, 0 for false); _exit skips
  // the exit handlers and static destructors it inherited from the test.
  if (child == 0) ::_exit(read() ? 1 : 0);
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (::waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &status, 0);
      // The killed child is reaped before returning, so it does not linger as a zombie.
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // A child ended by a signal rather than by its own exit gives nothing.
  if (!WIFEXITED(status)) return std::nullopt;
  return WEXITSTATUS(status) == 1;
}

TNoFileReads ReadsOfNoFile(const std::string& path, const std::function<bool()>& read, int ms) {
  // lstat checks the link itself rather than the device it points to, so a kept symbolic link is
  // told apart from a missing one.
  const auto there = [&path](bool fifo) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && (fifo ? S_ISFIFO(st.st_mode) : S_ISLNK(st.st_mode));
  };
  TNoFileReads reads;
  std::error_code ec;
  fs::remove(path, ec);
  reads.Fifo = ReadOfFifo(path, read, ms);
  reads.FifoKept = there(true);
  fs::remove(path, ec);
  reads.ZeroDevice = ReadOfZeroDevice(path, read, ms);
  reads.ZeroDeviceKept = there(false);
  fs::remove(path, ec);
  return reads;
}

}  // namespace testsupport
