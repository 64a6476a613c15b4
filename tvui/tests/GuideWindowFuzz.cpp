// Broadcast guide events through the guide window's conversion, sorted insertion, list rows
// and job record: any 544 bytes as an event, followed by the offset item to use.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "EPGFormLogic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TEPGFormLogic logic([] {
    TEPGFormLogic::THooks hooks;
    hooks.CurrentServiceId = [] { return 0; };
    hooks.CurrentAllPosition = [] { return 1; };
    hooks.Today = [] { return QDate(2024, 3, 15); };
    hooks.DataFolder = [] { return std::string("/nonexistent/"); };
    hooks.PostToAgent = [](int32_t, int32_t) { return false; };
    hooks.ShowError = [](std::string_view) {};
    return hooks;
  }());
  if (logic.Lines.size() > 500) logic.Lines.clear();
  while (size >= sizeof(TEPGEventRecord)) {
    TEPGEventRecord event;
    std::memcpy(&event, data, sizeof event);
    data += sizeof event;
    size -= sizeof event;
    const int32_t offset = size > 0 ? static_cast<int32_t>(*data % 27) - 1 : 12;
    const std::string line = ConvertEPGEvent(event, offset, QDate(2024, 3, 15));
    if (!line.empty()) logic.InsertEPGLine(line);
    TScheduleRecord record;
    BuildIEPGRecord(line, 1, record);
  }
  for (int32_t tab = 0; tab < 7; ++tab) {
    logic.SelectTab(tab);
    int32_t selection = 0;
    logic.RefreshEventList(-1, selection);
  }
  return 0;
}
