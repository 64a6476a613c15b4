#pragma once
// Gives a test its own home, XDG folders and runtime folder, so registry, data folder and
// sockets never touch the user's. Restores the environment when it goes.
#include <map>
#include <optional>
#include <string>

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

// Writes bytes to a file, creating parent folders.
void WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace testsupport
