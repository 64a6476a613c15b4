// The readers of "TDVBS.cfg" and "TDVBS2.cfg" on arbitrary bytes: the first byte picks the
// file. A bad file may only end in EStreamError.
#include "ChannelInfo.h"
#include "DishInfo.h"
#include "MainInfo.h"
#include "SettingsFiles.h"
#include "StreamIO.h"

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    TheMainInfo = std::make_unique<TMainInfo>();
    TheChannelInfo = std::make_unique<TChannelInfo>();
    TheDishInfo = std::make_unique<TDishInfo>();
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  const std::span<const uint8_t> bytes(data + 1, size - 1);
  try {
    if (data[0] & 1) {
      TheMainInfo->DeviceKind = (data[0] & 2) ? 1 : 2;
      ReadMainConfig(bytes, [](std::string_view) { return false; });
    } else {
      ReadChannelConfig(bytes);
    }
  } catch (const EStreamError&) {
  }
  return 0;
}
