/*
 * Registers the DVB-S tuning classes and the network provider, and installs category providers
 * that list tuner devices whenever a category is read. Each device yields a tuner entry and a
 * receiver entry whose factory opens its own backend. A static mutex serializes calls, and the
 * work is skipped once the provider class is registered and the tuner category is not empty.
 */
#include <mutex>

#include "TunerDevices.h"
#include "media/FilterRegistry.h"
#include "media/bda/Bda.h"
#include "media/bda/BdaFilters.h"
#include "media/bda/TuningSpaces.h"

namespace platform::media {

namespace {

namespace tuners = platform::tuners;

// Enumerates devices on every call. The factory captures a copy of the device and returns null
// when no backend opens; the tuner and receiver of one device each open a separate backend.
std::vector<TFilterRegistration> DeviceEntries(const TGUID& category, bool tuner) {
  std::vector<TFilterRegistration> entries;
  for (const auto& device : tuners::ListTunerDevices()) {
    TFilterRegistration entry;
    entry.Category = category;
    entry.FriendlyName = tuner ? device.TunerName : device.ReceiverName;
    entry.DevicePath = BdaDevicePath(device.InstancePath, category, tuner ? "tuner" : "receiver");
    entry.Clsid = tuner ? CLSID_TaveloBdaTuner : CLSID_TaveloBdaReceiver;
    entry.Merit = MERIT_DO_NOT_USE;
    entry.Factory = [device, tuner]() -> std::shared_ptr<IUnknown> {
      auto backend = tuners::OpenTunerBackend(device);
      if (!backend) return nullptr;
      if (tuner) return std::static_pointer_cast<IBaseFilter>(std::make_shared<TBdaTunerFilter>(device, backend));
      return std::static_pointer_cast<IBaseFilter>(std::make_shared<TBdaReceiverFilter>(device, backend));
    };
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace

void RegisterBdaFilters() {
  auto& registry = TFilterRegistry::Instance();
  // A test may restore a registry saved before the first call: register whatever is missing.
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  if (registry.IsClassRegistered(CLSID_DVBSNetworkProvider) && !registry.Category(KSCATEGORY_BDA_NETWORK_TUNER).empty())
    return;
  registry.RegisterClass(CLSID_SystemTuningSpaces, [] {
    return std::static_pointer_cast<IUnknown>(std::make_shared<TSystemTuningSpaces>());
  });
  registry.RegisterClass(CLSID_DVBSTuningSpace, [] {
    return std::static_pointer_cast<IUnknown>(std::make_shared<TDVBSTuningSpace>());
  });
  registry.RegisterClass(CLSID_DVBSLocator, [] {
    return std::static_pointer_cast<IUnknown>(std::make_shared<TDVBSLocator>());
  });
  registry.RegisterClass(CLSID_DVBSNetworkProvider, [] {
    return std::static_pointer_cast<IUnknown>(std::static_pointer_cast<IBaseFilter>(std::make_shared<TNetworkProviderFilter>()));
  });
  // Removing the entry first keeps a repeat registration from leaving two provider entries under
  // the same name.
  registry.UnregisterFilter(KSCATEGORY_BDA_NETWORK_PROVIDER, "DVB-S Network Provider");
  registry.RegisterFilter({KSCATEGORY_BDA_NETWORK_PROVIDER, "DVB-S Network Provider", {}, CLSID_DVBSNetworkProvider,
                           MERIT_DO_NOT_USE, {}});
  // The providers are called lazily, so devices present at enumeration time are listed rather than
  // those present at registration.
  registry.SetCategoryProvider(KSCATEGORY_BDA_NETWORK_TUNER, [] { return DeviceEntries(KSCATEGORY_BDA_NETWORK_TUNER, true); });
  registry.SetCategoryProvider(KSCATEGORY_BDA_RECEIVER_COMPONENT,
                               [] { return DeviceEntries(KSCATEGORY_BDA_RECEIVER_COMPONENT, false); });
}

}  // namespace platform::media
