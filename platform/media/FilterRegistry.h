#pragma once
// The process's class and filter registry: CLSID -> factory (what CoCreateInstance makes),
// and the device categories that the system device enumerator walks, each an ordered list
// of entries with a property bag (FriendlyName, DevicePath, CLSID) and a moniker that binds
// to a new filter. The standard filters of the media layer are registered on first use.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/DShow.h"

namespace platform::media {

// Merit of a registered filter: intelligent connect only considers filters of at least
// MERIT_UNLIKELY, highest merit first.
enum : uint32_t {
  MERIT_PREFERRED = 0x800000,
  MERIT_NORMAL = 0x600000,
  MERIT_UNLIKELY = 0x400000,
  MERIT_DO_NOT_USE = 0x200000,
};

using TClassFactory = std::function<std::shared_ptr<IUnknown>()>;

// One entry of a device category.
struct TFilterRegistration {
  TGUID Category;
  std::string FriendlyName;
  std::string DevicePath;  // empty: the property bag has no "DevicePath"
  TGUID Clsid;             // the property bag's "CLSID"
  uint32_t Merit = MERIT_DO_NOT_USE;
  // Makes the filter when the moniker is bound; empty: the class factory of Clsid.
  TClassFactory Factory;
};

class TFilterRegistry {
 public:
  // The registry of the process, with the standard filters registered.
  static TFilterRegistry& Instance();

  void RegisterClass(const TGUID& clsid, TClassFactory factory);
  void UnregisterClass(const TGUID& clsid);
  bool IsClassRegistered(const TGUID& clsid) const;
  // Appends an entry to its category (a category's order is the order of registration).
  void RegisterFilter(TFilterRegistration entry);
  // Removes the entries of the category with that friendly name (exact).
  void UnregisterFilter(const TGUID& category, std::string_view friendlyName);
  // Devices that come and go (tuners): the provider lists its entries at each enumeration;
  // they follow the category's registered entries.
  void SetCategoryProvider(const TGUID& category, std::function<std::vector<TFilterRegistration>()> provider);
  // The category's entries in order.
  std::vector<TFilterRegistration> Category(const TGUID& category) const;
  // Every entry of every category, for intelligent connect.
  std::vector<TFilterRegistration> AllFilters() const;

  // S_OK with a new object; REGDB_E_CLASSNOTREG for an unknown class, E_FAIL when the
  // factory fails.
  HRESULT CreateInstance(const TGUID& clsid, std::shared_ptr<IUnknown>& object) const;

  // Tests change the registry and put it back.
  struct TSnapshot;
  std::shared_ptr<const TSnapshot> Save() const;
  void Restore(const std::shared_ptr<const TSnapshot>& snapshot);

 private:
  TFilterRegistry() = default;
  mutable std::mutex mutex_;
  std::map<TGUID, TClassFactory> classes_;
  std::vector<TFilterRegistration> filters_;
  std::map<TGUID, std::function<std::vector<TFilterRegistration>()>> providers_;
};

// Registers the standard and product filters of the media layer (done by Instance()).
void RegisterStandardFilters(TFilterRegistry& registry);

// Lets a library register its classes from a static object: fn runs when the registry is
// first used, or at once when it already is. (Link such a library as an OBJECT library, or
// reference the object, so that it is not dropped by the linker.)
struct TFilterRegistrar {
  explicit TFilterRegistrar(void (*fn)(TFilterRegistry&));
};

// CoCreateInstance(clsid, no outer object, in process, iid).
HRESULT CoCreateInstance(const TGUID& clsid, const TGUID& iid, std::shared_ptr<IUnknown>& object);
template <class I>
HRESULT CoCreateInstance(const TGUID& clsid, std::shared_ptr<I>& out, const TGUID& iid = I::IID) {
  out = nullptr;
  std::shared_ptr<IUnknown> object;
  const HRESULT hr = CoCreateInstance(clsid, iid, object);
  if (FAILED(hr)) return hr;
  out = std::dynamic_pointer_cast<I>(object);
  return out ? S_OK : E_NOINTERFACE;
}

}  // namespace platform::media
