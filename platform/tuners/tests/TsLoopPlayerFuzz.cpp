/*
 * Drives TTsLoopPlayer over arbitrary bytes for 2 × PacketCount + 2 chunks, so even an empty
 * player is asked twice; only crashes count.
 */
#include <cstddef>
#include <cstdint>
#include <vector>

#include "TsLoopPlayer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::tuners::TTsLoopPlayer player(std::span<const uint8_t>(data, size));
  std::vector<uint8_t> out;
  for (size_t i = 0; i < 2 * player.PacketCount() + 2; ++i) player.NextChunk(out);
  return 0;
}
