#pragma once
// The tuner devices of this machine as the BDA device categories list them: the virtual
// DVB-S tuner first, then every DVB-S frontend under /dev/dvb. Each device has the
// friendly names of its tuner and receiver filters and a device instance path in Windows
// form ("\\?\usb#vid_xxxx&pid_yyyy#serial", "\\?\pci#ven_xxxx&dev_yyyy&subsys_ssssvvvv&
// rev_rr#instance"), from which the BDA filters build their "DevicePath" values, so that
// device identification by bus identifiers works unchanged.
//
// The virtual tuner's instance path is "\\?\root#tavelo_virtual_dvbs#0000" unless the
// environment variable TAVELO_VIRTUAL_TUNER_PATH or the registry value
// HKEY_LOCAL_MACHINE\SOFTWARE\Tavelo\Platform\VirtualTuner "DevicePath" names another
// (tests use this to pose as a tuner of another family).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "TunerBackend.h"

namespace platform::tuners {

inline constexpr char kVirtualTunerName[] = "Tavelo Virtual DVB-S Tuner";
inline constexpr char kVirtualReceiverName[] = "Tavelo Virtual DVB-S Receiver";
inline constexpr char kVirtualTunerDefaultPath[] = "\\\\?\\root#tavelo_virtual_dvbs#0000";
inline constexpr char kVirtualTunerRegistryKey[] = "SOFTWARE\\Tavelo\\Platform\\VirtualTuner";

struct TTunerDevice {
  std::string TunerName;
  std::string ReceiverName;
  std::string InstancePath;
  int32_t Adapter = -1;  // -1: the virtual tuner
  int32_t Frontend = -1;
};

std::string VirtualTunerInstancePath();

// The virtual tuner, then the DVB-S frontends found under devRoot (sysRoot for the bus
// identifiers).
std::vector<TTunerDevice> ListTunerDevices(std::string_view devRoot = "/dev/dvb", std::string_view sysRoot = "/sys");

// The backend of a device, made on first use and shared by its tuner and receiver filters
// for the life of the process (the physical switch and LNB keep their state); nullptr when
// a real device cannot be opened.
std::shared_ptr<ITunerBackend> OpenTunerBackend(const TTunerDevice& device);
// Puts a backend in place for an instance path (tests); nullptr forgets it.
void SetTunerBackend(std::string_view instancePath, std::shared_ptr<ITunerBackend> backend);

// Windows-form instance path of the device behind /sys/class/dvb/dvb<a>.frontend<f>:
// the nearest USB device (idVendor, idProduct, serial) or PCI function (vendor, device,
// subsystem_device, subsystem_vendor, revision) above it; a "root" path when neither is found.
std::string DvbInstancePath(std::string_view sysRoot, int32_t adapter, int32_t frontend);

}  // namespace platform::tuners
