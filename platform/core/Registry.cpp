/*
 * Keeps the registry as one text hive per root key: bracketed key paths, each followed by quoted
 * value lines. Every read goes through LoadHive, which reads and parses the file afresh. Every
 * write goes through ModifyHive, which works in order. It takes an exclusive flock on a sibling
 * ".lock" file, re-reads the hive and runs a change callback on the parsed keys. It then writes
 * FormatHive's text back with WriteFileAtomically. ReadHiveText sorts each read into whole,
 * missing, unreadable, not a hive, or damaged. Damaged hives and what stands in their place are
 * renamed aside, their readable values are rewritten, and their kept names are queued in KeptHives
 * for TakeKeptDamagedHives. The machine hive gets PlatformSeeds' values when created or recovered.
 */
#include "Registry.h"

#include "Folders.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unordered_map>
#include <unistd.h>
#include <utility>

namespace platform {
namespace {

// Unequal lengths never match; otherwise each byte pair is compared after std::tolower in the
// current locale, cast through unsigned char so bytes above 0x7f are valid arguments.
bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Lowered copy, used where a case-free comparison must be a hash key or a prefix test rather than
// a SameText call.
std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Values that the operating system or its components would have set on Windows.
std::vector<RegistryKey> PlatformSeeds() {
  // These values are added only to the machine hive: whole when it is first created, and only
  // where missing when a damaged hive is recovered.
  RegistryValue version;
  version.name = "Version";
  version.kind = RegistryValue::Kind::String;
  version.text = "4.09.00.0904";
  return {RegistryKey{"Software\\Microsoft\\DirectX", {version}}};
}

// Inverse of ReadQuoted: backslash and quote get a leading backslash, and control and non-ASCII
// bytes become \xNN, so a value never breaks its line; a newline byte becomes "\x0a", byte 0xe9
// "\xe9".
std::string EscapeText(std::string_view s) {
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\' || c == '"') {
      out += '\\';
      out += ch;
    } else if (c < 0x20 || c >= 0x7f) {
      // Five bytes hold the backslash, the x, two hex digits and the terminator.
      char buf[5];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else {
      out += ch;
    }
  }
  return out;
}

// Accepts either case and gives 0 to 15; -1 for anything else, which every caller treats as a
// parse failure.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads a quoted, escaped string starting at text[pos] == '"'. Moves pos past the closing quote.
std::optional<std::string> ReadQuoted(std::string_view text, size_t& pos) {
  if (pos >= text.size() || text[pos] != '"') return std::nullopt;
  std::string out;
  for (++pos; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (c == '"') {
      ++pos;
      return out;
    }
    if (c != '\\') {
      out += c;
      continue;
    }
    // A backslash as the last character leaves the string unterminated.
    if (++pos >= text.size()) return std::nullopt;
    if (text[pos] == 'x') {
      // Needs both hex digits plus one more character, which the closing quote of a well-formed
      // string supplies; "\x4" at the end fails.
      if (pos + 2 >= text.size()) return std::nullopt;
      const int hi = HexDigit(text[pos + 1]);
      const int lo = HexDigit(text[pos + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      // "\x41" gives 4*16+1 = 65.
      out += static_cast<char>(hi * 16 + lo);
      // Leaves pos on the second digit; the loop's ++pos steps past it.
      pos += 2;
    } else {
      out += text[pos];
    }
  }
  // Text ended before a closing quote, as in a line cut short.
  return std::nullopt;
}

// Expects "name"= with no spaces, then a quoted string, dword:, or hex:; any other form gives
// nullopt, which ParseHive counts as a damaged line.
std::optional<RegistryValue> ParseValueLine(std::string_view line) {
  size_t pos = 0;
  auto name = ReadQuoted(line, pos);
  if (!name || pos >= line.size() || line[pos] != '=') return std::nullopt;
  ++pos;
  RegistryValue v;
  v.name = *name;
  const std::string_view rest = line.substr(pos);
  if (!rest.empty() && rest.front() == '"') {
    size_t p = 0;
    auto text = ReadQuoted(rest, p);
    if (!text) return std::nullopt;
    v.kind = RegistryValue::Kind::String;
    v.text = *text;
    return v;
  }
  // rfind(prefix, 0) == 0 is a starts-with test.
  if (rest.rfind("dword:", 0) == 0) {
    const std::string_view digits = rest.substr(6);
    // One to eight hex digits, so the value always fits in 32 bits; "dword:ffffffff" gives
    // 4294967295, stored as -1.
    if (digits.empty() || digits.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (const char c : digits) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<uint32_t>(d);
    }
    v.kind = RegistryValue::Kind::Integer;
    // FormatHive casts back to uint32_t, so negative integers round-trip through their bit
    // pattern.
    v.integer = static_cast<int32_t>(value);
    return v;
  }
  // Pairs of hex digits separated by commas; "hex:0a,ff" gives {0x0a, 0xff} and a bare "hex:" an
  // empty value.
  if (rest.rfind("hex:", 0) == 0) {
    v.kind = RegistryValue::Kind::Binary;
    std::string_view hex = rest.substr(4);
    while (!hex.empty()) {
      if (hex.size() < 2) return std::nullopt;
      const int hi = HexDigit(hex[0]);
      const int lo = HexDigit(hex[1]);
      if (hi < 0 || lo < 0) return std::nullopt;
      v.bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
      hex.remove_prefix(2);
      if (!hex.empty()) {
        if (hex.front() != ',') return std::nullopt;
        hex.remove_prefix(1);
      }
    }
    return v;
  }
  return std::nullopt;
}

// Normalizes the requested path, then scans linearly; the pointer is invalidated by any later
// insertion into keys.
RegistryKey* FindKey(std::vector<RegistryKey>& keys, std::string_view key) {
  const std::string norm = Registry::NormalizeKey(key);
  for (auto& k : keys)
    if (SameText(k.path, norm)) return &k;
  return nullptr;
}

const RegistryKey* FindKey(const std::vector<RegistryKey>& keys, std::string_view key) {
  // The const overload reuses the mutable search; nothing is modified through it.
  return FindKey(const_cast<std::vector<RegistryKey>&>(keys), key);
}

// A new key is stored in normalized form with the caller's spelling; the returned reference lasts
// until the next insertion.
RegistryKey& FindOrAddKey(std::vector<RegistryKey>& keys, std::string_view key) {
  if (RegistryKey* k = FindKey(keys, key)) return *k;
  keys.push_back(RegistryKey{Registry::NormalizeKey(key), {}});
  return keys.back();
}

// First value whose name matches without regard to case.
RegistryValue* FindValue(RegistryKey& key, std::string_view name) {
  for (auto& v : key.values)
    if (SameText(v.name, name)) return &v;
  return nullptr;
}

// The longest hive that is read; a hive of this system's values takes a few KB.
constexpr size_t kMaxHiveBytes = size_t{16} << 20;

// Read: whole; Damaged: cut short, overwritten or empty (a hive is never written empty);
// NoFile: something that is no hive to read stands in its place (a FIFO, a folder, a
// device, a file too large or one this user may not read); Unreadable: a hive that did
// not read this time (no descriptor left, no memory), to be tried again.
enum class THiveText { Read, Missing, Unreadable, NoFile, Damaged };

// A hive that is there but cannot be read is not an empty hive: writing over it would lose
// every value the user has. Neither a FIFO nor a device in its place is waited for or read.
// keys: the hive's keys when it was read whole.
THiveText ReadHiveText(const std::string& file, std::string& text, std::vector<RegistryKey>& keys) {
  // Read only when the parser accepted every line, the text ends in a newline, and it is not
  // empty; FormatHive always emits a header line, so a written hive is never empty.
  if (ReadSmallRegularFile(file, text, kMaxHiveBytes)) {
    bool whole = false;
    keys = Registry::ParseHive(text, &whole);
    return whole && !text.empty() ? THiveText::Read : THiveText::Damaged;
  }
  // The read failed, so stat tells why: ENOENT is Missing; a non-regular file, one over the limit,
  // or one without read access is NoFile; any other stat error or a failed read of a readable file
  // is Unreadable.
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0) {
    if (errno == ENOENT) return THiveText::Missing;
  } else if (!S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) > kMaxHiveBytes ||
             ::access(file.c_str(), R_OK) != 0) {
    return THiveText::NoFile;
  }
  std::fprintf(stderr, "registry: %s exists but cannot be read; its values are not changed\n", file.c_str());
  return THiveText::Unreadable;
}

// Guards KeptHives, appended by KeepDamagedHive and emptied by TakeKeptDamagedHives.
std::mutex KeptHivesLock;
std::vector<std::string> KeptHives;

// The machine hive gets back the platform's values it lost.
std::vector<RegistryKey> WithPlatformSeeds(RootKey root, std::vector<RegistryKey> keys) {
  // Only the machine hive is seeded; the user hive passes through unchanged.
  if (root != RootKey::LocalMachine) return keys;
  for (const RegistryKey& seed : PlatformSeeds()) {
    // A value already present under the seeded key is never overwritten, whatever its kind.
    RegistryKey& key = FindOrAddKey(keys, seed.path);
    for (const RegistryValue& value : seed.values)
      if (!FindValue(key, value.name)) key.values.push_back(value);
  }
  return keys;
}

// Keeps a damaged hive, or what stands in a hive's place, beside itself and gives the
// values that still read, for the caller to write in its place; with the platform's
// values added where the machine hive lost them. Nothing when the hive cannot be renamed:
// it is then left as it is.
std::optional<std::vector<RegistryKey>> KeepDamagedHive(RootKey root, const std::string& file, std::string_view text) {
  // An empty name means the rename failed; the hive is then left untouched and ModifyHive writes
  // nothing.
  const std::string kept = KeepDamagedFile(file);
  if (kept.empty()) {
    std::fprintf(stderr, "registry: %s is damaged and cannot be kept aside; its values are not changed\n", file.c_str());
    return std::nullopt;
  }
  std::fprintf(stderr, "registry: %s was damaged or could not be read; it is kept as %s and its readable values stay\n",
               file.c_str(), kept.c_str());
  {
    const std::lock_guard guard(KeptHivesLock);
    KeptHives.push_back(kept);
  }
  // Parsed without the whole flag, so lines that do not parse are skipped and every valid key and
  // value still counts.
  return WithPlatformSeeds(root, Registry::ParseHive(text));
}

// Runs change() on the hive under the hive's lock and writes the result atomically.
bool ModifyHive(RootKey root, const std::function<bool(std::vector<RegistryKey>&)>& change) {
  const std::string file = Registry::HiveFile(root);
  // Empty when ConfigFolder gives nothing; then no lock or write is attempted.
  if (file.empty()) return false;
  const std::string folder = file.substr(0, file.rfind('/'));
  if (!ForceDirectories(folder)) return false;
  const std::string lockName = file + ".lock";
  // The lock lives in its own file because the hive itself is replaced by rename; a lock on the
  // hive's old inode would not exclude a writer that opened the new one.
  const int lock = ::open(lockName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock < 0) return false;
  bool ok = false;
  // Blocks until other holders in any process release; if flock fails, ok stays false and nothing
  // is written.
  if (::flock(lock, LOCK_EX) == 0) {
    std::vector<RegistryKey> keys;
    std::string text;
    // Only a whole hive, a recovered one or a missing one goes on to change(); an Unreadable hive
    // is never overwritten.
    switch (ReadHiveText(file, text, keys)) {
      case THiveText::Read:
        ok = true;
        break;
      case THiveText::Damaged:
      case THiveText::NoFile:
        if (auto kept = KeepDamagedHive(root, file, text)) {
          keys = std::move(*kept);
          ok = true;
        }
        break;
      case THiveText::Missing:
        // A missing user hive starts empty; a missing machine hive starts with the platform
        // values.
        if (root == RootKey::LocalMachine) keys = PlatformSeeds();
        ok = true;
        break;
      case THiveText::Unreadable:
        break;
    }
    // Short-circuits: a failed read, or a change() returning false, skips the write. Writing while
    // the lock is held means no other writer can read the old text in between.
    ok = ok && change(keys) && WriteFileAtomically(file, Registry::FormatHive(keys));
    ::flock(lock, LOCK_UN);
  }
  ::close(lock);
  return ok;
}

// A whole hive is returned without locking; a missing or damaged one is repaired under the lock
// first.
std::vector<RegistryKey> LoadHive(RootKey root) {
  const std::string file = Registry::HiveFile(root);
  std::string text;
  std::vector<RegistryKey> keys;
  const THiveText read = ReadHiveText(file, text, keys);
  if (read == THiveText::Read) return keys;
  if (read == THiveText::Unreadable) return {};
  // A missing user hive reads as empty and is not created by a read.
  if (read == THiveText::Missing && root != RootKey::LocalMachine) return {};
  // First use of the machine hive seeds the platform's values; a damaged hive, or what
  // stands in its place, is kept aside and its readable values are written afresh. Both
  // under the hive's lock.
  ModifyHive(root, [](std::vector<RegistryKey>&) { return true; });
  std::string written;
  std::vector<RegistryKey> writtenKeys;
  if (ReadHiveText(file, written, writtenKeys) == THiveText::Read) return writtenKeys;
  // Repair failed or was not possible: the keys read so far plus the seeds are returned, and
  // nothing is written.
  return WithPlatformSeeds(root, std::move(keys));
}

}  // namespace

// Both slash kinds separate segments; runs collapse to one backslash, and leading and trailing
// separators are dropped. "\\Software//Test\\" becomes "Software\\Test", and "/" becomes "".
// lastSep starts true so that leading separators are skipped.
std::string Registry::NormalizeKey(std::string_view key) {
  std::string out;
  bool lastSep = true;
  for (const char c : key) {
    const bool sep = c == '\\' || c == '/';
    if (sep) {
      if (!lastSep) out += '\\';
    } else {
      out += c;
    }
    lastSep = sep;
  }
  if (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::string Registry::HiveFile(RootKey root) {
  const std::string config = ConfigFolder();
  if (config.empty()) return {};
  return config + "/tavelo/registry/" + (root == RootKey::CurrentUser ? "user.reg" : "machine.reg");
}

std::string_view Registry::RootName(RootKey root) {
  // Any root other than CurrentUser is named as the machine root.
  return root == RootKey::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::optional<RootKey> Registry::ParseRootName(std::string_view text) {
  if (SameText(text, "HKCU") || SameText(text, "HKEY_CURRENT_USER")) return RootKey::CurrentUser;
  if (SameText(text, "HKLM") || SameText(text, "HKEY_LOCAL_MACHINE")) return RootKey::LocalMachine;
  return std::nullopt;
}

std::vector<RegistryKey> Registry::ParseHive(std::string_view text, bool* whole) {
  // A last line without a newline means the text was cut short; empty text counts as whole here,
  // and ReadHiveText rejects it separately.
  if (whole) *whole = text.empty() || text.back() == '\n';
  // Keys and values are found through hashed lower-case names, so a large hive parses in
  // linear time.
  std::vector<RegistryKey> keys;
  std::unordered_map<std::string, size_t> keyIndex;
  std::vector<std::unordered_map<std::string, size_t>> valueIndex;
  // SIZE_MAX means no key header yet; a value line before the first header is skipped and marks
  // the text not whole.
  size_t current = SIZE_MAX;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // With no newline left, the line is the rest of the text and the loop ends after it.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // CRLF line endings parse the same as LF.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Blank lines and ';' comments are skipped without affecting whole.
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[' && line.back() == ']' && line.size() >= 2) {
      std::string path = NormalizeKey(line.substr(1, line.size() - 2));
      // A repeated header in any case continues the earlier key and keeps its first spelling.
      const auto [it, added] = keyIndex.try_emplace(Lower(path), keys.size());
      if (added) {
        keys.push_back(RegistryKey{std::move(path), {}});
        valueIndex.emplace_back();
      }
      current = it->second;
      continue;
    }
    auto v = current == SIZE_MAX ? std::nullopt : ParseValueLine(line);
    if (!v) {
      if (whole) *whole = false;
      continue;
    }
    auto& values = keys[current].values;
    // A repeated name replaces the earlier value in place, name included; "A"=dword:1 followed by
    // "a"=dword:2 leaves one value "a" with 2 at the first one's position.
    const auto [it, added] = valueIndex[current].try_emplace(Lower(v->name), values.size());
    if (added) values.push_back(std::move(*v));
    else values[it->second] = std::move(*v);
  }
  return keys;
}

std::string Registry::FormatHive(const std::vector<RegistryKey>& keys) {
  // The header line and the newline ending every line keep the output non-empty and whole for
  // ParseHive, even with no keys.
  std::string out = "; Tavelo registry. Values: \"name\"=\"text\", \"name\"=dword:hex, \"name\"=hex:bytes\n";
  for (const auto& key : keys) {
    out += "\n[" + key.path + "]\n";
    for (const auto& v : key.values) {
      out += "\"" + EscapeText(v.name) + "\"=";
      char buf[16];
      switch (v.kind) {
        case RegistryValue::Kind::String:
          out += "\"" + EscapeText(v.text) + "\"";
          break;
        case RegistryValue::Kind::Integer:
          // Eight lowercase hex digits of the unsigned bits; -1 is written as dword:ffffffff.
          std::snprintf(buf, sizeof buf, "dword:%08x", static_cast<uint32_t>(v.integer));
          out += buf;
          break;
        case RegistryValue::Kind::Binary:
          out += "hex:";
          for (size_t i = 0; i < v.bytes.size(); ++i) {
            // {1, 255} is written as hex:01,ff.
            std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.bytes[i]);
            out += buf;
          }
          break;
      }
      out += '\n';
    }
  }
  return out;
}

std::optional<RegistryValue> Registry::ReadValue(RootKey root, std::string_view key, std::string_view name) {
  // Each call reads the whole hive afresh, so values changed by other processes are seen.
  auto keys = LoadHive(root);
  RegistryKey* k = FindKey(keys, key);
  if (!k) return std::nullopt;
  if (RegistryValue* v = FindValue(*k, name)) return *v;
  return std::nullopt;
}

std::optional<int32_t> Registry::ReadInteger(RootKey root, std::string_view key, std::string_view name) {
  auto v = ReadValue(root, key, name);
  // A value of another kind reads as missing, as with ReadString and ReadBinary.
  if (!v || v->kind != RegistryValue::Kind::Integer) return std::nullopt;
  return v->integer;
}

std::optional<std::string> Registry::ReadString(RootKey root, std::string_view key, std::string_view name) {
  auto v = ReadValue(root, key, name);
  if (!v || v->kind != RegistryValue::Kind::String) return std::nullopt;
  return v->text;
}

std::optional<std::vector<uint8_t>> Registry::ReadBinary(RootKey root, std::string_view key, std::string_view name) {
  auto v = ReadValue(root, key, name);
  if (!v || v->kind != RegistryValue::Kind::Binary) return std::nullopt;
  return v->bytes;
}

namespace {
bool WriteValue(RootKey root, std::string_view key, RegistryValue value) {
  // An empty path (for example "" or "\\") is refused, so no value lands in a key without a path.
  if (Registry::NormalizeKey(key).empty()) return false;
  return ModifyHive(root, [&](std::vector<RegistryKey>& keys) {
    RegistryKey& k = FindOrAddKey(keys, key);
    if (RegistryValue* old = FindValue(k, value.name)) {
      // An existing value keeps its stored name spelling and position; only its kind and data
      // change.
      value.name = old->name;
      *old = value;
    } else {
      k.values.push_back(value);
    }
    return true;
  });
}
}  // namespace

bool Registry::WriteInteger(RootKey root, std::string_view key, std::string_view name, int32_t value) {
  RegistryValue v;
  v.name = name;
  v.kind = RegistryValue::Kind::Integer;
  v.integer = value;
  return WriteValue(root, key, std::move(v));
}

bool Registry::WriteString(RootKey root, std::string_view key, std::string_view name, std::string_view value) {
  RegistryValue v;
  v.name = name;
  v.kind = RegistryValue::Kind::String;
  v.text = value;
  return WriteValue(root, key, std::move(v));
}

bool Registry::WriteBinary(RootKey root, std::string_view key, std::string_view name, const std::vector<uint8_t>& value) {
  RegistryValue v;
  v.name = name;
  v.kind = RegistryValue::Kind::Binary;
  v.bytes = value;
  return WriteValue(root, key, std::move(v));
}

bool Registry::KeyExists(RootKey root, std::string_view key) {
  // The root (empty path) always exists. Otherwise an exact match or any key below it counts;
  // appending a backslash keeps "Soft" from matching "Software".
  const std::string norm = Lower(NormalizeKey(key));
  if (norm.empty()) return true;
  for (const auto& k : LoadHive(root)) {
    const std::string path = Lower(k.path);
    if (path == norm || path.rfind(norm + "\\", 0) == 0) return true;
  }
  return false;
}

bool Registry::ValueExists(RootKey root, std::string_view key, std::string_view name) {
  return ReadValue(root, key, name).has_value();
}

bool Registry::CreateKey(RootKey root, std::string_view key) {
  if (NormalizeKey(key).empty()) return false;
  // A key that exists only through keys below it is not written as a key of its own.
  if (KeyExists(root, key)) return true;
  return ModifyHive(root, [&](std::vector<RegistryKey>& keys) {
    FindOrAddKey(keys, key);
    return true;
  });
}

bool Registry::DeleteValue(RootKey root, std::string_view key, std::string_view name) {
  bool found = false;
  const bool written = ModifyHive(root, [&](std::vector<RegistryKey>& keys) {
    RegistryKey* k = FindKey(keys, key);
    // A missing key removes nothing, but the hive is still written; found stays false.
    if (!k) return true;
    const auto it = std::remove_if(k->values.begin(), k->values.end(),
                                   [&](const RegistryValue& v) { return SameText(v.name, name); });
    // Every value with the name, in any case, is removed.
    found = it != k->values.end();
    k->values.erase(it, k->values.end());
    return true;
  });
  // True only when the hive was written and something was removed.
  return written && found;
}

bool Registry::DeleteKey(RootKey root, std::string_view key) {
  const std::string norm = Lower(NormalizeKey(key));
  // An empty path would match every key, so it is refused.
  if (norm.empty()) return false;
  bool found = false;
  const bool written = ModifyHive(root, [&](std::vector<RegistryKey>& keys) {
    const auto it = std::remove_if(keys.begin(), keys.end(), [&](const RegistryKey& k) {
      const std::string path = Lower(k.path);
      // The key itself and every key below it are removed; a sibling whose name only begins with
      // the same text, such as "Software2" next to "Software", stays.
      return path == norm || path.rfind(norm + "\\", 0) == 0;
    });
    found = it != keys.end();
    keys.erase(it, keys.end());
    return true;
  });
  return written && found;
}

std::vector<RegistryValue> Registry::Values(RootKey root, std::string_view key) {
  auto keys = LoadHive(root);
  // A copy of the key's values in file order; empty for a missing key.
  const RegistryKey* k = FindKey(keys, key);
  return k ? k->values : std::vector<RegistryValue>{};
}

std::vector<std::string> Registry::SubKeyNames(RootKey root, std::string_view key) {
  const std::string norm = NormalizeKey(key);
  // An empty key lists the first segments of all keys.
  const std::string prefix = norm.empty() ? std::string() : Lower(norm) + "\\";
  std::vector<std::string> names;
  for (const auto& k : LoadHive(root)) {
    // Skips keys outside the prefix and any key no longer than it.
    if (Lower(k.path).rfind(prefix, 0) != 0 || k.path.size() <= prefix.size()) continue;
    std::string rest = k.path.substr(prefix.size());
    rest = rest.substr(0, rest.find('\\'));
    // Names are unique without regard to case and keep their first-seen spelling; under "A", keys
    // "A\\B\\C" and "A\\b" give just "B".
    const bool known = std::any_of(names.begin(), names.end(), [&](const std::string& n) { return SameText(n, rest); });
    if (!known) names.push_back(rest);
  }
  return names;
}

std::vector<RegistryKey> Registry::AllKeys(RootKey root) { return LoadHive(root); }

std::vector<std::string> Registry::TakeKeptDamagedHives() {
  const std::lock_guard guard(KeptHivesLock);
  // Each kept name is returned once; the list starts empty again.
  return std::exchange(KeptHives, {});
}

}  // namespace platform
