/*
 * Tests how tuner devices are found and named. DvbInstancePath builds a Windows-style instance
 * path for each DVB frontend from a sysfs tree. ListTunerDevices puts the virtual tuner first.
 * OpenTunerBackend keeps one shared backend per instance path, which SetTunerBackend can replace
 * or drop. Each test runs inside a TIsolatedEnvironment, so its sysfs tree, registry and
 * environment values stay local to it.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "IsolatedEnvironment.h"
#include "Registry.h"
#include "TunerDevices.h"
#include "VirtualDvbsTuner.h"

using namespace platform::tuners;
namespace fs = std::filesystem;

namespace {

// A sysfs tree with one frontend whose "device" link points at dir.
void LinkFrontend(const std::string& sys, int adapter, const std::string& deviceDir) {
  // The frontend node is named dvb<adapter>.frontend0 under class/dvb, and its device link leads
  // to the parent device's directory.
  const fs::path node = fs::path(sys) / "class/dvb" / ("dvb" + std::to_string(adapter) + ".frontend0");
  fs::create_directories(node);
  fs::create_directories(deviceDir);
  fs::create_directory_symlink(deviceDir, node / "device");
}

}  // namespace

TEST(TunerDevices, InstancePathsInWindowsFormFromSysfs) {
  testsupport::TIsolatedEnvironment env;
  const std::string sys = env.Root() + "/sys";
  // USB: the frontend hangs below an interface of the USB device.
  const std::string usb = sys + "/devices/pci0000:00/0000:00:14.0/usb1/1-2";
  testsupport::WriteFile(usb + "/idVendor", "1234\n");
  testsupport::WriteFile(usb + "/idProduct", "ABCD\n");
  testsupport::WriteFile(usb + "/serial", "XY#1\n");
  LinkFrontend(sys, 0, usb + "/1-2:1.0");
  // PCI function with subsystem ids.
  const std::string pci = sys + "/devices/pci0000:00/0000:03:00.0";
  testsupport::WriteFile(pci + "/vendor", "0x1131\n");
  testsupport::WriteFile(pci + "/device", "0x7146\n");
  testsupport::WriteFile(pci + "/subsystem_vendor", "0x13c2\n");
  testsupport::WriteFile(pci + "/subsystem_device", "0x1019\n");
  testsupport::WriteFile(pci + "/revision", "0x01\n");
  LinkFrontend(sys, 1, pci);
  // Neither.
  LinkFrontend(sys, 2, sys + "/devices/virtual/thing");

  // USB ids come out in lower case, so ABCD becomes abcd. The serial is lower-cased with '#'
  // turned into '_', so XY#1 becomes xy_1.
  EXPECT_EQ(DvbInstancePath(sys, 0, 0), "\\\\?\\usb#vid_1234&pid_abcd#xy_1");
  // For PCI the subsystem part is subsystem_device followed by subsystem_vendor: 0x1019 and 0x13c2
  // give 101913c2. The last part is the function's own directory name.
  EXPECT_EQ(DvbInstancePath(sys, 1, 0), "\\\\?\\pci#ven_1131&dev_7146&subsys_101913c2&rev_01#0000:03:00.0");
  // A device that is neither USB nor PCI, and an adapter with no frontend node at all (7), both
  // fall back to a root path built from the adapter and frontend numbers.
  EXPECT_EQ(DvbInstancePath(sys, 2, 0), "\\\\?\\root#dvb#adapter2_frontend0");
  EXPECT_EQ(DvbInstancePath(sys, 7, 0), "\\\\?\\root#dvb#adapter7_frontend0");
}

TEST(TunerDevices, VirtualTunerComesFirstWithItsNamesAndAConfigurablePath) {
  testsupport::TIsolatedEnvironment env;
  // An empty variable does not count as a setting: the default path is expected here, and later
  // the registry value wins while the variable is still empty.
  env.Set("TAVELO_VIRTUAL_TUNER_PATH", "");
  // Neither directory exists, so the virtual tuner is the only device listed.
  auto devices = ListTunerDevices(env.Root() + "/no-dvb", env.Root() + "/no-sys");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0].TunerName, "Tavelo Virtual DVB-S Tuner");
  EXPECT_EQ(devices[0].ReceiverName, "Tavelo Virtual DVB-S Receiver");
  EXPECT_EQ(devices[0].InstancePath, "\\\\?\\root#tavelo_virtual_dvbs#0000");

  platform::Registry::WriteString(platform::RootKey::LocalMachine, kVirtualTunerRegistryKey, "DevicePath",
                                  "\\\\?\\pci#ven_1131&dev_7146&subsys_101913c2#1");
  EXPECT_EQ(VirtualTunerInstancePath(), "\\\\?\\pci#ven_1131&dev_7146&subsys_101913c2#1");
  // A non-empty variable takes precedence over the registry value.
  env.Set("TAVELO_VIRTUAL_TUNER_PATH", "\\\\?\\usb#vid_1234&pid_abcd#1");
  EXPECT_EQ(VirtualTunerInstancePath(), "\\\\?\\usb#vid_1234&pid_abcd#1");
}

TEST(TunerDevices, OneBackendPerDeviceSharedByItsFilters) {
  testsupport::TIsolatedEnvironment env;
  env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/bin/");
  const TTunerDevice device{kVirtualTunerName, kVirtualReceiverName, "\\\\?\\root#test_shared#0", -1, -1};
  const auto first = OpenTunerBackend(device);
  ASSERT_NE(first, nullptr);
  // Opening the same device again returns the very same backend object.
  EXPECT_EQ(OpenTunerBackend(device), first);
  auto replacement = std::make_shared<TVirtualDvbsTuner>(TVirtualSky{}, env.Root());
  SetTunerBackend("\\\\?\\ROOT#TEST_SHARED#0", replacement);
  EXPECT_EQ(OpenTunerBackend(device), replacement) << "instance paths compare without case";
  // Setting nullptr drops the entry, so the next open builds a new backend instead of returning
  // the replacement.
  SetTunerBackend(device.InstancePath, nullptr);
  EXPECT_NE(OpenTunerBackend(device), replacement);
  // Drops the backend that the previous open created, so no backend for this path outlives the
  // test.
  SetTunerBackend(device.InstancePath, nullptr);
}
