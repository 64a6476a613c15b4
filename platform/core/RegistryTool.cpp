// tavreg: inspect and change the registry files, as one would with a registry editor.
//   tavreg list  ROOT [KEY]
//   tavreg read  ROOT KEY NAME
//   tavreg write ROOT KEY NAME dword|string|hex VALUE
//   tavreg delete ROOT KEY [NAME]
// ROOT is HKCU or HKLM (or the long names).
#include "Registry.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

using platform::Registry;
using platform::RegistryValue;

namespace {

// Status 2 marks a bad command line, apart from 1 for a missing key or value or a failed write.
int Usage() {
  std::cerr << "usage: tavreg list ROOT [KEY] | read ROOT KEY NAME | write ROOT KEY NAME dword|string|hex VALUE"
               " | delete ROOT KEY [NAME]\n";
  return 2;
}

// Integers print as signed decimal, so a stored dword:ffffffff shows as "dword -1"; binary values
// print as comma-separated hex pairs.
std::string Show(const RegistryValue& v) {
  std::string out;
  char buf[16];
  switch (v.kind) {
    case RegistryValue::Kind::Integer:
      return "dword " + std::to_string(v.integer);
    case RegistryValue::Kind::String:
      return "string " + v.text;
    case RegistryValue::Kind::Binary:
      out = "hex ";
      for (size_t i = 0; i < v.bytes.size(); ++i) {
        std::snprintf(buf, sizeof buf, i ? ",%02x" : "%02x", v.bytes[i]);
        out += buf;
      }
      return out;
  }
  return out;
}

std::string Lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string verb = argv[1];
  const auto root = Registry::ParseRootName(argv[2]);
  if (!root) return Usage();
  // KEY is optional; for list, an empty key means every key.
  const std::string key = argc > 3 ? argv[3] : "";

  if (verb == "list") {
    // A named key that does not exist exits 1; otherwise that key and every key below it are
    // printed.
    if (!key.empty() && !Registry::KeyExists(*root, key)) return 1;
    const std::string wanted = Lower(Registry::NormalizeKey(key));
    for (const auto& k : Registry::AllKeys(*root)) {
      const std::string path = Lower(k.path);
      if (!wanted.empty() && path != wanted && path.rfind(wanted + "\\", 0) != 0) continue;
      std::cout << "[" << k.path << "]\n";
      for (const auto& v : k.values) std::cout << "  " << v.name << " = " << Show(v) << "\n";
    }
    return 0;
  }
  if (verb == "read" && argc == 5) {
    const auto v = Registry::ReadValue(*root, key, argv[4]);
    if (!v) return 1;
    std::cout << Show(*v) << "\n";
    return 0;
  }
  if (verb == "write" && argc == 7) {
    const std::string type = argv[5];
    const std::string value = argv[6];
    bool ok = false;
    if (type == "dword") {
      // Base 0 takes decimal, 0x hex or leading-0 octal; text that does not parse writes 0.
      ok = Registry::WriteInteger(*root, key, argv[4], static_cast<int32_t>(std::strtol(value.c_str(), nullptr, 0)));
    } else if (type == "string") {
      ok = Registry::WriteString(*root, key, argv[4], value);
    } else if (type == "hex") {
      std::vector<uint8_t> bytes;
      // Reads two characters at every third position, so "0a,ff" gives {0x0a, 0xff}; the character
      // between pairs is not checked.
      for (size_t i = 0; i < value.size(); i += 3)
        bytes.push_back(static_cast<uint8_t>(std::strtoul(value.substr(i, 2).c_str(), nullptr, 16)));
      ok = Registry::WriteBinary(*root, key, argv[4], bytes);
    } else {
      return Usage();
    }
    return ok ? 0 : 1;
  }
  // With four arguments, delete removes the key and all keys below it; with five, only the named
  // value.
  if (verb == "delete" && argc == 4) return Registry::DeleteKey(*root, key) ? 0 : 1;
  if (verb == "delete" && argc == 5) return Registry::DeleteValue(*root, key, argv[4]) ? 0 : 1;
  return Usage();
}
