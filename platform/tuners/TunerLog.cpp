/*
 * Keeps the log lines in memory behind one mutex and, when a log file was named at construction,
 * appends each line to that file as well. Readers get copies of the lines.
 */
#include "TunerLog.h"

#include "Folders.h"

#include <cstdlib>

namespace platform::tuners {

namespace {
// Lines kept in memory; the oldest go first so a long-running program does not grow.
constexpr size_t kMaxLines = 20000;
}  // namespace

TTunerLog::TTunerLog() {
  if (const char* path = std::getenv("TAVELO_TUNER_LOG"); path && *path) filePath_ = path;
}

void TTunerLog::Add(std::string_view line) {
  std::lock_guard lock(mutex_);
  // At 20000 lines the oldest 10000 go at once, so the vector is trimmed once per 10000 adds
  // rather than shifted on every add.
  if (lines_.size() >= kMaxLines) lines_.erase(lines_.begin(), lines_.begin() + kMaxLines / 2);
  lines_.emplace_back(line);
  if (filePath_.empty()) return;
  std::string text(line);
  text += '\n';
  AppendToLog(filePath_, text);
}

std::vector<std::string> TTunerLog::Lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> TTunerLog::LinesStartingWith(std::string_view prefix) const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> result;
  for (const auto& line : lines_)
    if (std::string_view(line).substr(0, prefix.size()) == prefix) result.push_back(line);
  return result;
}

void TTunerLog::Clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace platform::tuners
