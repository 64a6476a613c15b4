#pragma once
// The file-backed registry: one text file per root key under
// $XDG_CONFIG_HOME/tavelo/registry/. Key paths and value names compare without regard
// to case; a leading "\" is optional. Every access reads the file afresh (three
// programs share it); every write re-reads, changes and renames a new file into place
// while holding an flock, so concurrent writers lose nothing.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class RootKey { CurrentUser, LocalMachine };

struct RegistryValue {
  enum class Kind { Integer, String, Binary };
  std::string name;
  Kind kind = Kind::Integer;
  int32_t integer = 0;
  std::string text;            // single-byte characters as stored
  std::vector<uint8_t> bytes;  // binary values
};

struct RegistryKey {
  std::string path;  // as first written, without a leading "\"
  std::vector<RegistryValue> values;
};

class Registry {
 public:
  // A value of another type than asked reads as missing.
  static std::optional<int32_t> ReadInteger(RootKey root, std::string_view key, std::string_view name);
  static std::optional<std::string> ReadString(RootKey root, std::string_view key, std::string_view name);
  static std::optional<std::vector<uint8_t>> ReadBinary(RootKey root, std::string_view key, std::string_view name);
  static std::optional<RegistryValue> ReadValue(RootKey root, std::string_view key, std::string_view name);

  // Writers create the key when missing. False when the file cannot be written.
  static bool WriteInteger(RootKey root, std::string_view key, std::string_view name, int32_t value);
  static bool WriteString(RootKey root, std::string_view key, std::string_view name, std::string_view value);
  static bool WriteBinary(RootKey root, std::string_view key, std::string_view name, const std::vector<uint8_t>& value);

  // A key exists when it was created or when any key below it exists.
  static bool KeyExists(RootKey root, std::string_view key);
  static bool ValueExists(RootKey root, std::string_view key, std::string_view name);
  static bool CreateKey(RootKey root, std::string_view key);
  static bool DeleteValue(RootKey root, std::string_view key, std::string_view name);
  // Deletes the key with every key below it.
  static bool DeleteKey(RootKey root, std::string_view key);

  static std::vector<RegistryValue> Values(RootKey root, std::string_view key);
  static std::vector<std::string> SubKeyNames(RootKey root, std::string_view key);
  static std::vector<RegistryKey> AllKeys(RootKey root);

  // A hive file that is cut short, overwritten or empty, or what stands in its place and
  // cannot be read (a FIFO, a folder, a device, a file this user may not read), is found
  // at its first access: it is renamed beside itself (platform::KeepDamagedFile) and its
  // values that still read take its place; the machine hive gets the platform's values
  // back. The new names of the hives this process kept aside since the last call.
  static std::vector<std::string> TakeKeptDamagedHives();

  static std::string HiveFile(RootKey root);
  static std::string_view RootName(RootKey root);  // "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE"
  static std::optional<RootKey> ParseRootName(std::string_view text);  // also "HKCU", "HKLM"

  // Text form of one hive; exposed for the parser's tests and fuzzing. With whole, tells
  // whether the text is a hive as FormatHive writes it: whole lines, each a comment, a key
  // or a value below a key (a hive cut short or overwritten is not).
  static std::vector<RegistryKey> ParseHive(std::string_view text, bool* whole = nullptr);
  static std::string FormatHive(const std::vector<RegistryKey>& keys);
  static std::string NormalizeKey(std::string_view key);
};

}  // namespace platform
