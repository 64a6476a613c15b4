/*
 * Keeps the satellite catalogue as "position#name" text lines, read on construction from the data
 * folder or else the program folder, and written back to the data folder on destruction. Add,
 * Delete and Replace re-sort the lines case-insensitively. Add, Replace and LoadFromFile call
 * OnChange, and Delete does so when asked. Records are parsed from lines only when read, and
 * Backup and Restore swap a whole copy of the list.
 */
#include "SatelliteInfo.h"

#include "DataFolder.h"
#include "Folders.h"
#include "WarningInfo.h"

#include <algorithm>

std::unique_ptr<TSatelliteInfo> TheSatelliteInfo;

namespace {

// The longest catalogue that is read; the shipped one takes some 4 KB.
constexpr size_t kMaxCatalogueBytes = size_t{1} << 20;

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool LineLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    // Only ASCII letters fold and bytes compare unsigned; the stable sort keeps lines that differ
    // only in case in their previous order.
    return static_cast<unsigned char>(FoldCase(x)) < static_cast<unsigned char>(FoldCase(y));
  });
}

std::string LineOf(const TSatelliteRecord& record) { return record.Position + "#" + record.SatelliteName; }

bool ReadLines(const std::string& path, std::vector<std::string>& lines) {
  std::string text;
  if (!platform::ReadSmallRegularFile(path, text, kMaxCatalogueBytes)) return false;
  // The caller's lines are left untouched when the read fails.
  lines = SplitTextLines(text);
  return true;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  // Every line, the last included, ends with CR LF.
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

}  // namespace

std::vector<std::string> SplitTextLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      lines.emplace_back(text.substr(start));
      break;
    }
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
    // CR LF counts as one break and a lone CR or LF as one each: "a\r\nb\n\nc" gives "a", "b", "",
    // "c"; a trailing break adds no empty line.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return lines;
}

TSatelliteRecord ParseSatelliteLine(std::string_view line) {
  const size_t hash = line.find('#');
  // Splits at the first '#', so a name may itself contain '#'.
  if (hash == std::string_view::npos || hash + 1 == line.size()) return {"0000E", ""};
  return {std::string(line.substr(0, hash)), std::string(line.substr(hash + 1))};
}

std::optional<int32_t> SatelliteIdOfText(std::string_view text) {
  if (text.size() < 2) return std::nullopt;
  // Skips the first character and reads at most the next four: "(0130E)" gives 130 and "(-045W)"
  // gives -45.
  std::string_view digits = text.substr(1, 4);
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  bool negative = false;
  if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  int32_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return negative ? -value : value;
}

TSatelliteInfo::TSatelliteInfo() {
  const std::string dataFile = GetDataFolder() + kSatelliteCatalogueName;
  const std::string programFile = platform::ProgramFolder() + kSatelliteCatalogueName;
  // The data folder's copy wins; with neither file the list stays empty.
  if (platform::FileExists(dataFile)) ReadLines(dataFile, lines_);
  else if (platform::FileExists(programFile)) ReadLines(programFile, lines_);
}

TSatelliteInfo::~TSatelliteInfo() {
  try {
    // Always saved to the data folder, even when the list was read from the program folder;
    // exceptions are swallowed because a destructor must not throw.
    if (!platform::WriteFileAtomically(GetDataFolder() + kSatelliteCatalogueName, JoinLines(lines_)))
      ShowWarningText(kSatelliteCatalogueWriteError);
  } catch (...) {
  }
}

void TSatelliteInfo::Sort() { std::stable_sort(lines_.begin(), lines_.end(), LineLess); }

void TSatelliteInfo::Changed() {
  if (OnChange) OnChange(*this);
}

void TSatelliteInfo::Add(const TSatelliteRecord& record) {
  lines_.push_back(LineOf(record));
  // Sorting moves entries, so indices held from before an edit may point elsewhere afterwards.
  Sort();
  Changed();
}

void TSatelliteInfo::Delete(int32_t index, bool notify) {
  if (index < 0 || index >= Count()) return;
  lines_.erase(lines_.begin() + index);
  Sort();
  if (notify) Changed();
}

void TSatelliteInfo::Replace(const TSatelliteRecord& record, int32_t index) {
  if (index < 0 || index >= Count()) return;
  // The index names the position before sorting; the replaced line then moves to its sorted place.
  lines_[static_cast<size_t>(index)] = LineOf(record);
  Sort();
  Changed();
}

bool TSatelliteInfo::Get(int32_t index, TSatelliteRecord& record) const {
  if (index < 0 || index >= Count()) return false;
  record = ParseSatelliteLine(lines_[static_cast<size_t>(index)]);
  return true;
}

bool TSatelliteInfo::LoadFromFile(std::string_view path) {
  std::vector<std::string> lines;
  if (!ReadLines(std::string(path), lines)) return false;
  // Loaded lines are not sorted until the next edit.
  lines_ = std::move(lines);
  Changed();
  return true;
}

bool TSatelliteInfo::SaveToFile(std::string_view path) const {
  return platform::WriteFileAtomically(path, JoinLines(lines_));
}

void TSatelliteInfo::FillStrings(std::vector<std::string>& strings, bool withNone) const {
  strings.clear();
  // The none entry shifts every catalogue index by one.
  if (withNone) strings.emplace_back(kNoSatelliteText);
  for (const std::string& line : lines_) {
    const TSatelliteRecord record = ParseSatelliteLine(line);
    strings.push_back("(" + record.Position + ")" + record.SatelliteName);
  }
}

void TSatelliteInfo::Backup() { backup_ = lines_; }

void TSatelliteInfo::Restore() {
  lines_ = backup_;
  // Clearing the copy means a second Restore, or one without a Backup, empties the list.
  backup_.clear();
}
