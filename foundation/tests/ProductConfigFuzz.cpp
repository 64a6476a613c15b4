/*
 * Fuzzes the configuration parser over raw bytes, trapping if a successful load leaves the delay
 * outside 3 to 10.
 */
#include "OEMInfo.h"

#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TOEMInfo info;
  if (info.LoadFromBytes(std::span<const uint8_t>(data, size))) {
    if (info.TimeShiftDelay < 3 || info.TimeShiftDelay > 10) __builtin_trap();
  }
  (void)info.IsInvalid();
  return 0;
}
