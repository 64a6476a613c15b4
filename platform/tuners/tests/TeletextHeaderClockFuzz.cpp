#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include "TeletextHeaderClock.h"
#include "TsLoopPlayer.h"

// Any bytes as whole packets: the headers found are stamped, twice with the same time; the
// second stamp changes nothing, and only the bytes of fields change at all.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using platform::tuners::kTsPacketSize;
  std::vector<uint8_t> packets(data, data + size / kTsPacketSize * kTsPacketSize);
  const platform::tuners::TTeletextHeaderClock clock(packets);
  std::tm local{};
  local.tm_mday = 15;
  local.tm_mon = 11;
  local.tm_hour = 10;
  local.tm_min = 40;
  local.tm_sec = 51;
  const size_t count = packets.size() / kTsPacketSize;
  clock.Stamp(packets, 0, count, local);
  const std::vector<uint8_t> once = packets;
  clock.Stamp(packets, 0, count, local);
  if (packets != once) __builtin_trap();
  size_t changed = 0;
  for (size_t i = 0; i < packets.size(); ++i) changed += packets[i] != data[i];
  if (changed > clock.FieldCount() * 14) __builtin_trap();
  return 0;
}
