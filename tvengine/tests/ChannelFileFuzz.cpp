#include "ChannelRecord.h"
#include "StreamIO.h"

#include <cstdint>
#include <vector>

// Whatever the bytes, the reader stays inside them; what it accepts writes back and reads
// again as the same records.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<TChannelRecord> records;
  std::optional<int32_t> count;
  const TChannelFileResult result = ReadChannelFile(std::span(data, size), records, count);
  if (result != TChannelFileResult::Ok) return 0;
  if (12 + records.size() * kMinChannelRecordSize > size) __builtin_trap();

  std::vector<const TChannelRecord*> pointers;
  for (const auto& r : records) pointers.push_back(&r);
  TStreamWriter w;
  WriteChannelFile(w, pointers);
  std::vector<TChannelRecord> again;
  if (ReadChannelFile(w.Bytes(), again, count) != TChannelFileResult::Ok || again != records) __builtin_trap();
  return 0;
}
