#pragma once
// Gives a test its own home, XDG folders and runtime folder, so registry, data folder and
// sockets never touch the user's. Restores the environment when it goes.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace testsupport {

class TIsolatedEnvironment {
 public:
  TIsolatedEnvironment();
  ~TIsolatedEnvironment();
  TIsolatedEnvironment(const TIsolatedEnvironment&) = delete;
  TIsolatedEnvironment& operator=(const TIsolatedEnvironment&) = delete;

  const std::string& Root() const { return root_; }      // no trailing "/"
  std::string Home() const { return root_ + "/home"; }
  std::string DataHome() const { return root_ + "/data"; }
  std::string ConfigHome() const { return root_ + "/config"; }
  std::string RuntimeDir() const { return root_ + "/run"; }
  // Sets a variable for the test's lifetime.
  void Set(const std::string& name, const std::string& value);

 private:
  std::string root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

// Sets the process's umask for a test's lifetime: what the test and the programs it
// starts create then gets that umask's modes.
class TUmask {
 public:
  explicit TUmask(mode_t mask) : saved_(::umask(mask)) {}
  ~TUmask() { ::umask(saved_); }
  TUmask(const TUmask&) = delete;
  TUmask& operator=(const TUmask&) = delete;

 private:
  mode_t saved_;
};

// Writes bytes to a file, creating parent folders.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
// size bytes of a fixed pseudo-random sequence for the seed: a file overwritten with noise.
std::string RandomBytes(size_t size, uint32_t seed);

// Makes a FIFO at path and runs read, which opens it, on a thread of its own. The result
// of read when it came back within ms; nothing when it waited for a writer (the FIFO is then
// opened for writing and closed, so the thread ends).
std::optional<bool> ReadOfFifo(const std::string& path, std::function<bool()> read, int ms);

// Puts a symbolic link to /dev/zero at path and runs read, which opens it, in a child
// process. The result of read when the child came back within ms; nothing when it had to
// be stopped (a read of the endless device takes ever more memory and never ends).
std::optional<bool> ReadOfZeroDevice(const std::string& path, std::function<bool()> read, int ms);

// Runs read first with a FIFO, then with a symbolic link to /dev/zero in place of path, as
// the two functions above do. Each result is nothing when that read was waited for; each
// flag tells whether the FIFO or the link was still there after the read. Both are removed.
struct TNoFileReads {
  std::optional<bool> Fifo, ZeroDevice;
  bool FifoKept = false, ZeroDeviceKept = false;
};
TNoFileReads ReadsOfNoFile(const std::string& path, const std::function<bool()>& read, int ms = 10000);

}  // namespace testsupport
