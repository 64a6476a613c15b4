// Profile text: reading and rewriting any text stays within its bounds, a written value
// reads back, and a section read at once agrees with the key-by-key read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "ProfileStrings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  (void)platform::ProfileValueOf(text, "S", "K", "d");
  // A section read at once gives each key what the key-by-key read gives it.
  for (const auto& [key, value] : platform::ProfileSectionOf(text, "S"))
    if (platform::ProfileValueOf(text, "S", key, "d") != value) __builtin_trap();
  const std::string written = platform::ProfileTextWith(text, "S", "K", "v");
  if (platform::ProfileValueOf(written, "S", "K", "d") != "v") __builtin_trap();
  (void)platform::ProfileTextWith(text, "S", std::nullopt, std::nullopt);
  (void)platform::ProfileTextWith(text, "S", "K", std::nullopt);
  return 0;
}
