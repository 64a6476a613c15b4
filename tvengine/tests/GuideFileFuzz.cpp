// Guide files and guide events as the gatherer reads them: any bytes as a file's text, and
// the first 544 bytes as one event record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "EPGDataGatherer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  TGuideLines lines = TEPGDataGatherer::ParseGuideFile(text);
  // Written and read again, the lines come back unchanged.
  if (TEPGDataGatherer::ParseGuideFile(TEPGDataGatherer::GuideFileText(lines)) != lines) std::abort();
  for (const std::string& line : lines) {
    (void)TEPGDataGatherer::LineDate(line);
    (void)TEPGDataGatherer::LineEndTime(line);
    (void)TEPGDataGatherer::LineTitle(line);
    (void)TEPGDataGatherer::LineDescription(line);
  }
  TEPGDataGatherer::PurgeExpired(lines, QDateTime(QDate(2026, 12, 13), QTime(21, 0)));

  if (size >= sizeof(TEPGEventRecord)) {
    static TEPGDataGatherer gatherer;
    TEPGEventRecord event;
    std::memcpy(&event, data, sizeof event);
    gatherer.ZoneIndex = data[2] % 27 - 1;
    const std::string line = gatherer.FormatEvent(event);
    if (!line.empty() && TEPGDataGatherer::LineDate(line) == 0.0) {
      // Every line the gatherer makes has a readable date.
      std::abort();
    }
  }
  return 0;
}
