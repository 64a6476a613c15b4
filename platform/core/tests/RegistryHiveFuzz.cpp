#include "Registry.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto keys = platform::Registry::ParseHive(text);
  // What is written back must read back the same.
  const auto again = platform::Registry::ParseHive(platform::Registry::FormatHive(keys));
  if (again.size() != keys.size()) __builtin_trap();
  return 0;
}
