/*
 * Turns a category's registry entries into monikers. Each moniker holds its own copy of the entry.
 * BindToObject makes the filter, BindToStorage gives a property bag over the entry, and
 * GetDisplayName names the entry by its category and its device path or class id. The property bag
 * answers only the three names the entry carries.
 */
#include "media/SystemDeviceEnum.h"

#include <cctype>

#include "media/FilterRegistry.h"

namespace platform::media {

namespace {

class TPropertyBag : public IPropertyBag, public std::enable_shared_from_this<TPropertyBag> {
 public:
  explicit TPropertyBag(TFilterRegistration entry) : entry_(std::move(entry)) {}
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override {
    if (iid == IID_IUnknown || iid == IID_IPropertyBag) return shared_from_this();
    return nullptr;
  }
  // Names match without regard to case. An empty name or path, or a null class id, reads as
  // absent: the call returns E_FAIL and leaves value untouched.
  HRESULT Read(std::string_view name, std::string& value) override {
    if (EqualsNoCase(name, "FriendlyName") && !entry_.FriendlyName.empty()) value = entry_.FriendlyName;
    else if (EqualsNoCase(name, "DevicePath") && !entry_.DevicePath.empty()) value = entry_.DevicePath;
    else if (EqualsNoCase(name, "CLSID") && !entry_.Clsid.IsNull()) value = entry_.Clsid.ToString();
    else return E_FAIL;
    return S_OK;
  }

 private:
  static bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  }
  TFilterRegistration entry_;
};

class TDeviceMoniker : public IMoniker, public std::enable_shared_from_this<TDeviceMoniker> {
 public:
  explicit TDeviceMoniker(TFilterRegistration entry) : entry_(std::move(entry)) {}
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override {
    if (iid == IID_IUnknown || iid == IID_IMoniker) return shared_from_this();
    return nullptr;
  }
  // The entry's own factory is used when it has one; otherwise the registry creates the class by
  // id. The result is then asked for the requested interface, and object stays null on every
  // failure path.
  HRESULT BindToObject(const TGUID& iid, std::shared_ptr<IUnknown>& object) override {
    object = nullptr;
    std::shared_ptr<IUnknown> created;
    if (entry_.Factory) {
      created = entry_.Factory();
      if (!created) return E_FAIL;
    } else {
      const HRESULT hr = TFilterRegistry::Instance().CreateInstance(entry_.Clsid, created);
      if (FAILED(hr)) return hr;
    }
    object = created->QueryInterface(iid);
    return object ? S_OK : E_NOINTERFACE;
  }
  HRESULT BindToStorage(std::shared_ptr<IPropertyBag>& bag) override {
    bag = std::make_shared<TPropertyBag>(entry_);
    return S_OK;
  }
  HRESULT GetDisplayName(std::string& name) override {
    // The display name is "@device:", then the category's string, a backslash, and then the device
    // path, or the class id string when the entry has no path.
    name = "@device:" + entry_.Category.ToString() + "\\" +
           (entry_.DevicePath.empty() ? entry_.Clsid.ToString() : entry_.DevicePath);
    return S_OK;
  }

 private:
  TFilterRegistration entry_;
};

}  // namespace

std::shared_ptr<IUnknown> TSystemDeviceEnum::QueryInterface(const TGUID& iid) {
  if (iid == IID_IUnknown || iid == IID_ICreateDevEnum) return shared_from_this();
  return nullptr;
}

HRESULT TSystemDeviceEnum::CreateClassEnumerator(const TGUID& category,
                                                 std::vector<std::shared_ptr<IMoniker>>& monikers,
                                                 uint32_t flags) {
  monikers.clear();
  for (TFilterRegistration& entry : TFilterRegistry::Instance().Category(category)) {
    // Plug-and-play devices are the entries with a device path.
    if ((flags & CDEF_DEVMON_PNP_DEVICE) && entry.DevicePath.empty()) continue;
    monikers.push_back(std::make_shared<TDeviceMoniker>(std::move(entry)));
  }
  // S_FALSE with an empty list means the category had no entries, or the flag filtered them all
  // out.
  return monikers.empty() ? S_FALSE : S_OK;
}

}  // namespace platform::media
