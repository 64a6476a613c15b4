#pragma once
// The private profile files ("name.ini"): "[section]" lines and "key=value" lines below them.
// Sections and keys compare without regard to case; a value is read without the blanks
// around it and cut to fit the caller's buffer (bufferSize - 1 characters); lines beginning
// with ";" are comments. Lines may end with CR LF or LF; a written file keeps the ending it
// had (CR LF for a new file). A write changes one line in place, appends the key to its
// section or appends the section to the file, and leaves every other line as it was.
#include <cstddef>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

inline constexpr size_t kProfileBufferSize = 128;
// The longest profile file that is read; the shipped transponder tables take some 100 KB.
inline constexpr size_t kMaxProfileFileBytes = size_t{16} << 20;

// The text of a profile file as the Get functions read it: only a regular file of at most
// kMaxProfileFileBytes (a FIFO or a device in its place is not waited for). False when it
// cannot be read; the Get functions then find no section.
bool ReadProfileFile(std::string_view path, std::string& text);

// The value of key in section, or defaultValue when the file, the section or the key is
// missing. The value keeps at most bufferSize - 1 characters.
std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultValue,
                                    std::string_view path, size_t bufferSize = kProfileBufferSize);

// Writes key = value into section, creating the file and the section when missing. A null
// value deletes the key; a null key deletes the whole section. False when the file cannot
// be written.
bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, std::string_view path);

// One key's write into a section: a null value deletes the key.
struct TProfileWrite {
  std::string Key;
  std::optional<std::string> Value;
};

// The writes into section, in order, with one read of the file and one atomic replacement:
// the file ends as WritePrivateProfileString, called for each write in turn, leaves it.
// Nothing is written for no writes. False when the file cannot be written.
bool WritePrivateProfileStrings(std::string_view section, std::span<const TProfileWrite> writes, std::string_view path);

// The keys and values of one section read at once, in file order, each key once (its first
// line, as GetPrivateProfileString finds it) and each value as that call gives it. Empty
// when the file or the section is missing.
std::vector<std::pair<std::string, std::string>> GetPrivateProfileSection(std::string_view section, std::string_view path,
                                                                          size_t bufferSize = kProfileBufferSize);

// The same operations on the text of a file; exposed for tests and fuzzing.
std::string ProfileValueOf(std::string_view text, std::string_view section, std::string_view key,
                           std::string_view defaultValue, size_t bufferSize = kProfileBufferSize);
std::vector<std::pair<std::string, std::string>> ProfileSectionOf(std::string_view text, std::string_view section,
                                                                  size_t bufferSize = kProfileBufferSize);
std::string ProfileTextWith(std::string_view text, std::string_view section, std::optional<std::string_view> key,
                            std::optional<std::string_view> value);
std::string ProfileTextWithAll(std::string_view text, std::string_view section, std::span<const TProfileWrite> writes);

}  // namespace platform
