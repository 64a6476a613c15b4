// Feeds arbitrary bytes as a guide item ("IEPG.rec", read loosely as message 3039 does) and
// opens the item editor's model on whatever record was read, then runs its OK checks.
#include "AgentController.h"
#include "ItemEditorModel.h"
#include "ScheduleTypeInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string file = "/tmp/fuzz-guide-item-" + std::to_string(::getpid()) + ".rec";
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  TScheduleRecord record;
  if (ReadScheduleRecordLoose(file, record)) {
    static TScheduleTypeInfo sources("/nonexistent-agent-folder/");
    static bool built = false;
    if (!built) {
      sources.BuildSourceList();
      built = true;
    }
    const double now = EncodeDateTime(2025, 3, 5, 12, 0, 0);
    for (const auto mode : {TItemEditorModel::mEdit, TItemEditorModel::mInsert}) {
      GuideImportActive = mode == TItemEditorModel::mInsert;
      ItemTemplate = record;
      TItemEditorModel model(mode, record, sources, now, (size & 1) != 0);
      model.SetFormatPosition(model.FormatPosition);
      TScheduleRecord result;
      (void)model.Accept(now, "/out/", result);
    }
  }
  return 0;
}
