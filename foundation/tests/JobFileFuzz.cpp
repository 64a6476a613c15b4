/*
 * Writes each input to a temporary file named after the process, and traps when ReadScheduleRecord
 * accepts a file shorter than 336 bytes.
 */
#include "ScheduleRecord.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/fuzz-job-" + std::to_string(::getpid()) + ".rec";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  TScheduleRecord record;
  if (ReadScheduleRecord(path, record) && size < 336) __builtin_trap();
  return 0;
}
