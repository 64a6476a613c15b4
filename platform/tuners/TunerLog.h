#pragma once
// What a tuner backend was told, one line per event: every property-set call that
// reaches it, every commit, DiSEqC message and LNB power switch, and what the tuner made
// of them. Tests read it in process through Lines(); when TAVELO_TUNER_LOG names a file
// at the time the log is made, every line is also appended there, so a test can read
// what another process's tuner was told.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace platform::tuners {

class TTunerLog {
 public:
  TTunerLog();
  void Add(std::string_view line);
  std::vector<std::string> Lines() const;
  // Lines that begin with the prefix, in order.
  std::vector<std::string> LinesStartingWith(std::string_view prefix) const;
  void Clear();
  const std::string& FilePath() const { return filePath_; }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
  std::string filePath_;
};

}  // namespace platform::tuners
