/*
 * Parses and edits profile text in memory; each file function adds one read and, for writes, one
 * atomic replacement. Text is split into line views without their endings. FindSection takes the
 * first header whose name matches and runs up to the next header, and reads take the first
 * matching key line inside that range. Writes copy the lines into owned strings, lift out the
 * section's body, edit it with WriteKeyInBody, splice it back and join every line with the ending
 * that EndOfLine picks. ProfileTextWithAll edits one body for a whole batch unless a written line
 * could form a header or a line break.
 */
#include "ProfileStrings.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

#include "Folders.h"

namespace platform {
namespace {

// Splits on LF and drops one CR before it; a final LF adds no empty line, so "a\nb\n" gives two
// lines and an empty text gives none.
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

// Only spaces and tabs count as blanks; a CR is dropped by SplitLines alone.
std::string_view Trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

// Lengths must match first, then each byte is compared after std::tolower, so only single-byte
// case differences are ignored.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The name of a "[section]" line, or nothing for other lines.
std::optional<std::string_view> SectionName(std::string_view line) {
  // Text after the first "]" is ignored, so "[a] x" names "a"; a line with "[" but no "]" is no
  // header and belongs to the section above it.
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
  // Comment lines never name a key even when they hold "="; the key is the text before the first
  // "=", so "a=b=c" has the key "a" and "=x" has the empty key.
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
// Only the first matching header is used: a later section of the same name is never read or
// written.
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

// A written file keeps the line ending it had; a new or empty file gets CR LF.
std::string EndOfLine(std::string_view text) {
  // One CR LF anywhere in the text makes every written line end with CR LF.
  return text.empty() || text.find("\r\n") != std::string_view::npos ? "\r\n" : "\n";
}

std::vector<std::string> OwnLines(std::string_view text) {
  std::vector<std::string> lines;
  for (const auto line : SplitLines(text)) lines.emplace_back(line);
  return lines;
}

std::vector<std::string_view> Views(const std::vector<std::string>& lines) {
  return std::vector<std::string_view>(lines.begin(), lines.end());
}

// Every line, the last included, gets eol, so {"[a]", "k=v"} with CR LF joins to ten bytes ending
// in CR LF.
std::string JoinLines(const std::vector<std::string>& lines, std::string_view eol) {
  size_t size = 0;
  for (const auto& line : lines) size += line.size() + eol.size();
  std::string out;
  out.reserve(size);
  for (const auto& line : lines) out.append(line).append(eol);
  return out;
}

std::string KeyLine(std::string_view key, std::string_view value) {
  return std::string(Trim(key)) + "=" + std::string(Trim(value));
}

// The lines below a section's header, taken out of the file's lines, and put back.
std::vector<std::string> TakeBody(std::vector<std::string>& lines, const TSectionRange& range) {
  // The moved-from strings stay in lines until PutBody erases that same range, so lines must not
  // change between the two calls.
  return std::vector<std::string>(std::make_move_iterator(lines.begin() + static_cast<ptrdiff_t>(range.Header + 1)),
                                  std::make_move_iterator(lines.begin() + static_cast<ptrdiff_t>(range.End)));
}
void PutBody(std::vector<std::string>& lines, const TSectionRange& range, std::vector<std::string> body) {
  const auto first = lines.begin() + static_cast<ptrdiff_t>(range.Header + 1);
  lines.erase(first, lines.begin() + static_cast<ptrdiff_t>(range.End));
  lines.insert(lines.begin() + static_cast<ptrdiff_t>(range.Header + 1), std::make_move_iterator(body.begin()),
               std::make_move_iterator(body.end()));
}

// One key's write into the lines of its section: the key's first line changes in place (or
// goes, for no value); a new key goes after the section's last non-blank line, so a blank
// line before the next section stays where it was.
void WriteKeyInBody(std::vector<std::string>& body, std::string_view key, std::optional<std::string_view> value) {
  // insertAt keeps moving past a found key, to one past the last non-blank line of the whole body;
  // for {"a=1", "", ""} it is 1, so a new key lands before the blanks. Comment lines count as
  // non-blank.
  const std::string_view keyName = Trim(key);
  std::optional<size_t> found;
  size_t insertAt = 0;
  for (size_t i = 0; i < body.size(); ++i) {
    if (!Trim(body[i]).empty()) insertAt = i + 1;
    if (found) continue;
    const auto name = KeyName(body[i]);
    if (name && SameText(*name, keyName)) found = i;
  }
  // Only the first matching line is touched: after a delete, a second line of the same key becomes
  // the one that reads find.
  if (found) {
    if (value) body[*found] = KeyLine(keyName, *value);
    else body.erase(body.begin() + static_cast<ptrdiff_t>(*found));
  } else if (value) {
    body.insert(body.begin() + static_cast<ptrdiff_t>(insertAt), KeyLine(keyName, *value));
  }
}

}  // namespace

// keep is bufferSize - 1, or 0 for a zero buffer; with bufferSize 4, "abcdef" comes back as "abc",
// and the default is cut the same way.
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
    // KeyName found an "=", so find cannot fail here; the value is everything after the first one,
    // so "a=b=c" reads "b=c".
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
    // A key already met under any case is skipped, which matches the first line ProfileValueOf
    // would return; the entry keeps the key's written case.
    if (!seen.insert(std::move(lower)).second) continue;
    const std::string_view value = Trim(lines[i].substr(lines[i].find('=') + 1));
    entries.emplace_back(std::string(*name), std::string(value.substr(0, std::min(value.size(), keep))));
  }
  return entries;
}

// A null key erases from the header up to End, taking the section's comments and trailing blank
// lines too. A missing section with a null value leaves the lines as they were, yet the text is
// still rejoined, so "a\nb" returns as "a\nb\n".
std::string ProfileTextWith(std::string_view text, std::string_view section, std::optional<std::string_view> key,
                            std::optional<std::string_view> value) {
  std::vector<std::string> lines = OwnLines(text);
  const std::string_view sectionName = Trim(section);
  const auto range = FindSection(Views(lines), sectionName);
  if (!key) {
    if (range) lines.erase(lines.begin() + static_cast<ptrdiff_t>(range->Header), lines.begin() + static_cast<ptrdiff_t>(range->End));
  } else if (!range) {
    if (value) {
      lines.push_back("[" + std::string(sectionName) + "]");
      lines.push_back(KeyLine(*key, *value));
    }
  } else {
    std::vector<std::string> body = TakeBody(lines, *range);
    WriteKeyInBody(body, *key, value);
    PutBody(lines, *range, std::move(body));
  }
  return JoinLines(lines, EndOfLine(text));
}

std::string ProfileTextWithAll(std::string_view text, std::string_view section, std::span<const TProfileWrite> writes) {
  // No writes return the text byte for byte, without the rejoin that ProfileTextWith does.
  if (writes.empty()) return std::string(text);
  // A written line that reads as a section header, or that holds a line break, moves the
  // section's end for the writes after it: then they go one by one.
  const bool plain = std::all_of(writes.begin(), writes.end(), [](const TProfileWrite& w) {
    // A delete is checked as the line "key=", so a key "[x" with the value "]" gives "[x=]", which
    // reads as a header.
    const std::string line = KeyLine(w.Key, w.Value.value_or(""));
    return line.find_first_of("\r\n") == std::string::npos && !SectionName(line);
  });
  if (!plain) {
    std::string out(text);
    // Each call parses the text again, so later writes see the headers that earlier ones made.
    for (const TProfileWrite& w : writes) out = ProfileTextWith(out, section, w.Key, w.Value);
    return out;
  }
  std::vector<std::string> lines = OwnLines(text);
  const std::string_view sectionName = Trim(section);
  const auto range = FindSection(Views(lines), sectionName);
  // Only the section's lines change, so they are edited apart from the rest of the file.
  std::vector<std::string> body = range ? TakeBody(lines, *range) : std::vector<std::string>{};
  // Becomes true once the section exists or an earlier write in the batch has begun it, as
  // one-by-one writes would leave it.
  bool present = range.has_value();
  for (const TProfileWrite& w : writes) {
    if (!present && !w.Value) continue;  // deleting from a missing section changes nothing
    present = true;
    WriteKeyInBody(body, w.Key, w.Value);
  }
  if (range) {
    PutBody(lines, *range, std::move(body));
  } else if (present) {
    // A new section goes to the end of the file.
    lines.push_back("[" + std::string(sectionName) + "]");
    lines.insert(lines.end(), std::make_move_iterator(body.begin()), std::make_move_iterator(body.end()));
  }
  return JoinLines(lines, EndOfLine(text));
}

// On failure text is left empty, so the Get functions, which ignore the result, find no section
// and fall back to their defaults.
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
  // A file that cannot be read counts as empty, so the saved file then holds only this write.
  if (!ReadWholeFile(path, text)) text.clear();
  return WriteFileAtomically(path, ProfileTextWith(text, section, key, value));
}

bool WritePrivateProfileStrings(std::string_view section, std::span<const TProfileWrite> writes, std::string_view path) {
  // With no writes the file is neither read nor created, and the call still reports success.
  if (writes.empty()) return true;
  std::string text;
  if (!ReadWholeFile(path, text)) text.clear();
  return WriteFileAtomically(path, ProfileTextWithAll(text, section, writes));
}

}  // namespace platform
