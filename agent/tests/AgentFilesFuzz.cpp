// Feeds arbitrary bytes to the readers of "TAgent.cfg" and "SPInfo.cfg", and runs the
// scheduler's list operations over whatever items were read.
#include "ScheduleTypeInfo.h"
#include "ScheduledInfo.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  (void)TScheduleTypeInfo::ParseCapabilityLine(std::string_view(reinterpret_cast<const char*>(data), size));

  static TManualAgentClock clock(EncodeDateTime(2025, 3, 5, 12, 0, 0));
  TScheduledInfo engine("/nonexistent-agent-folder/", clock, std::make_unique<platform::TManualTimer>());
  engine.LoadFromBytes(bytes);
  (void)engine.SettingsBytes();
  engine.RefreshItems();
  for (int32_t i = 0; i < engine.GetItemCount() && i < 8; ++i) (void)engine.DescribeItem(i);
  (void)engine.GetNextTimeToPowerOnInterval();
  engine.CheckSchedule();
  return 0;
}
