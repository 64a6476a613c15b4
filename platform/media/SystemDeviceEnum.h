#pragma once
// The system device enumerator (CLSID_SystemDeviceEnum): a category's registered entries,
// in order, as monikers with property bags.

#include <memory>

#include "media/DShow.h"

namespace platform::media {

class TSystemDeviceEnum : public ICreateDevEnum, public std::enable_shared_from_this<TSystemDeviceEnum> {
 public:
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override;
  HRESULT CreateClassEnumerator(const TGUID& category, std::vector<std::shared_ptr<IMoniker>>& monikers,
                                uint32_t flags) override;
};

}  // namespace platform::media
