#include "media/CaptureGraphBuilder.h"
#include "media/FilterGraphManager.h"
#include "media/FilterRegistry.h"
#include "media/SystemDeviceEnum.h"

namespace platform::media {

void RegisterStandardFilters(TFilterRegistry& registry) {
  registry.RegisterClass(CLSID_FilterGraph, [] { return std::static_pointer_cast<IGraphBuilder>(TFilterGraphManager::Create()); });
  registry.RegisterClass(CLSID_CaptureGraphBuilder2, [] { return std::make_shared<TCaptureGraphBuilder>(); });
  registry.RegisterClass(CLSID_SystemDeviceEnum, [] { return std::make_shared<TSystemDeviceEnum>(); });
}

}  // namespace platform::media
