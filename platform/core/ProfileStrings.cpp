#include "ProfileStrings.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "Folders.h"

namespace platform {
namespace {

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    const size_t next = end == std::string_view::npos ? text.size() : end + 1;
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = next;
  }
  return lines;
}

std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The name of a "[section]" line, or nothing for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  const size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

bool IsComment(std::string_view line) {
  line = Trim(line);
  return !line.empty() && line.front() == ';';
}

// The key of a "key=value" line, or nothing.
std::optional<std::string_view> KeyName(std::string_view line) {
  if (IsComment(line)) return std::nullopt;
  const size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, eq));
}

// The range [first, last) of lines belonging to section (its header line first); nothing
// when the file has no such section.
struct TSectionRange {
  size_t Header = 0;
  size_t End = 0;
};
std::optional<TSectionRange> FindSection(const std::vector<std::string_view>& lines, std::string_view section) {
  for (size_t i = 0; i < lines.size(); ++i) {
    const auto name = SectionName(lines[i]);
    if (!name || !SameText(*name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && !SectionName(lines[end])) ++end;
    return TSectionRange{i, end};
  }
  return std::nullopt;
}

}  // namespace

std::string ProfileValueOf(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view defaultValue, size_t bufferSize) {
  const size_t keep = bufferSize == 0 ? 0 : bufferSize - 1;
  const auto cut = [keep](std::string_view v) { return std::string(v.substr(0, std::min(v.size(), keep))); };
  const auto lines = SplitLines(text);
  const auto range = FindSection(lines, Trim(section));
  if (!range) return cut(defaultValue);
  for (size_t i = range->Header + 1; i < range->End; ++i) {
    const auto name = KeyName(lines[i]);
    if (!name || !SameText(*name, Trim(key))) continue;
    return cut(Trim(lines[i].substr(lines[i].find('=') + 1)));
  }
  return cut(defaultValue);
}

std::vector<std::pair<std::string, std::string>> ProfileSectionOf(std::string_view text, std::string_view section,
                                                                  size_t bufferSize) {
  const size_t keep = bufferSize == 0 ? 0 : bufferSize - 1;
  std::vector<std::pair<std::string, std::string>> entries;
  const auto lines = SplitLines(text);
  const auto range = FindSection(lines, Trim(section));
  if (!range) return entries;
  std::unordered_set<std::string> seen;  // keys in lower case
  for (size_t i = range->Header + 1; i < range->End; ++i) {
    const auto name = KeyName(lines[i]);
    if (!name) continue;
    std::string lower(*name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (!seen.insert(std::move(lower)).second) continue;
    const std::string_view value = Trim(lines[i].substr(lines[i].find('=') + 1));
    entries.emplace_back(std::string(*name), std::string(value.substr(0, std::min(value.size(), keep))));
  }
  return entries;
}

std::string ProfileTextWith(std::string_view text, std::string_view section, std::optional<std::string_view> key,
                            std::optional<std::string_view> value) {
  const std::string eol = text.empty() || text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
  std::vector<std::string> lines;
  for (const auto line : SplitLines(text)) lines.emplace_back(line);
  std::vector<std::string_view> views(lines.begin(), lines.end());
  const std::string_view sectionName = Trim(section);
  const auto range = FindSection(views, sectionName);

  if (!key) {
    if (range) lines.erase(lines.begin() + static_cast<ptrdiff_t>(range->Header), lines.begin() + static_cast<ptrdiff_t>(range->End));
  } else {
    const std::string_view keyName = Trim(*key);
    const std::string newLine = std::string(keyName) + "=" + std::string(value ? Trim(*value) : std::string_view{});
    if (!range) {
      if (value) {
        lines.push_back("[" + std::string(sectionName) + "]");
        lines.push_back(newLine);
      }
    } else {
      std::optional<size_t> found;
      size_t lastContent = range->Header;
      for (size_t i = range->Header + 1; i < range->End; ++i) {
        if (!Trim(views[i]).empty()) lastContent = i;
        const auto name = KeyName(views[i]);
        if (name && SameText(*name, keyName) && !found) found = i;
      }
      if (found) {
        if (value) lines[*found] = newLine;
        else lines.erase(lines.begin() + static_cast<ptrdiff_t>(*found));
      } else if (value) {
        // After the section's last non-blank line, so a blank line before the next
        // section stays where it was.
        lines.insert(lines.begin() + static_cast<ptrdiff_t>(lastContent + 1), newLine);
      }
    }
  }
  std::string out;
  for (const auto& line : lines) out += line + eol;
  return out;
}

bool ReadProfileFile(std::string_view path, std::string& text) {
  if (ReadSmallRegularFile(path, text, kMaxProfileFileBytes)) return true;
  text.clear();
  return false;
}

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::string_view path, size_t bufferSize) {
  std::string text;
  ReadProfileFile(path, text);
  return ProfileValueOf(text, section, key, defaultValue, bufferSize);
}

std::vector<std::pair<std::string, std::string>> GetPrivateProfileSection(std::string_view section, std::string_view path,
                                                                          size_t bufferSize) {
  std::string text;
  ReadProfileFile(path, text);
  return ProfileSectionOf(text, section, bufferSize);
}

bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view path) {
  std::string text;
  if (!ReadWholeFile(path, text)) text.clear();
  return WriteFileAtomically(path, ProfileTextWith(text, section, key, value));
}

}  // namespace platform
