/*
 * Lists the machine's DVB-S tuners and hands out one shared backend per device. ListTunerDevices
 * always puts the virtual tuner first, then each satellite-capable frontend under devRoot in
 * adapter and frontend order. Each frontend gets an instance path that DvbInstancePath builds from
 * the device's USB or PCI ids in sysfs. OpenTunerBackend and SetTunerBackend share a map from
 * lower-cased instance path to backend, guarded by gBackendsMutex, so every caller opening the
 * same path gets the same object.
 */
#include "TunerDevices.h"

#include <fcntl.h>
#include <linux/dvb/frontend.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "Folders.h"
#include "LinuxDvbBackend.h"
#include "Registry.h"
#include "VirtualDvbsTuner.h"

namespace fs = std::filesystem;

namespace platform::tuners {

namespace {

std::mutex gBackendsMutex;
// A function-local static, so the map exists on first use; callers hold gBackendsMutex.
std::map<std::string, std::shared_ptr<ITunerBackend>>& Backends() {
  static std::map<std::string, std::shared_ptr<ITunerBackend>> backends;
  return backends;
}

std::string Lower(std::string text) {
  // Only ASCII letters change; other bytes are kept.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// First line of a sysfs attribute, trimmed; empty when missing.
std::string Attribute(const fs::path& dir, const char* name) {
  std::string text;
  if (!platform::ReadWholeFile((dir / name).string(), text)) return {};
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ' || text.back() == '\r')) text.pop_back();
  return text;
}

// "0x1131" or "1131" -> "1131", padded to width hex digits, lower case; "" when not hex.
std::string Hex(std::string text, size_t width) {
  if (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) text.erase(0, 2);
  // Text longer than width is rejected, not cut; e.g. "0x12345" at width 4 gives "", and "b" at
  // width 2 gives "0b".
  if (text.empty() || text.size() > width) return {};
  for (const char c : text)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
  return Lower(std::string(width - text.size(), '0') + text);
}

// Characters that would break the path's "#" structure are replaced.
std::string PathPart(std::string text) {
  for (char& c : text)
    if (c == '#' || c == '\\' || c == '/' || static_cast<unsigned char>(c) < 0x20) c = '_';
  return Lower(text);
}

bool IsSatelliteFrontend(int fd) {
  dvb_frontend_info info{};
  // A legacy type of FE_QPSK is enough. Otherwise, the delivery systems listed by DTV_ENUM_DELSYS
  // are searched for DVB-S or DVB-S2.
  if (::ioctl(fd, FE_GET_INFO, &info) == 0 && info.type == FE_QPSK) return true;
  dtv_property property{};
  property.cmd = DTV_ENUM_DELSYS;
  dtv_properties list{1, &property};
  if (::ioctl(fd, FE_GET_PROPERTY, &list) != 0) return false;
  // The reported length is bounded by the buffer's size.
  for (uint32_t i = 0; i < property.u.buffer.len && i < sizeof property.u.buffer.data; ++i)
    if (property.u.buffer.data[i] == SYS_DVBS || property.u.buffer.data[i] == SYS_DVBS2) return true;
  return false;
}

}  // namespace

std::string VirtualTunerInstancePath() {
  // The environment variable is tried first, then the registry's DevicePath, then the default; an
  // empty value at either level is passed over.
  if (const char* path = std::getenv("TAVELO_VIRTUAL_TUNER_PATH"); path && *path) return path;
  if (auto path = platform::Registry::ReadString(platform::RootKey::LocalMachine, kVirtualTunerRegistryKey, "DevicePath");
      path && !path->empty())
    return *path;
  return kVirtualTunerDefaultPath;
}

std::string DvbInstancePath(std::string_view sysRoot, int32_t adapter, int32_t frontend) {
  // Used when the device link does not resolve or no directory above it has USB or PCI ids.
  const std::string fallback =
      "\\\\?\\root#dvb#adapter" + std::to_string(adapter) + "_frontend" + std::to_string(frontend);
  std::error_code error;
  // sysRoot in canonical form, so the upward walk can stop when it reaches it.
  const fs::path root = fs::weakly_canonical(fs::path(sysRoot), error);
  const fs::path link =
      fs::path(sysRoot) / "class/dvb" / ("dvb" + std::to_string(adapter) + ".frontend" + std::to_string(frontend)) / "device";
  // Resolves the frontend's device link to its real sysfs directory.
  fs::path dir = fs::canonical(link, error);
  if (error) return fallback;
  // Walks up at most 16 levels, stopping at sysRoot or the filesystem root; the nearest directory
  // with ids decides the path.
  for (int depth = 0; depth < 16 && !dir.empty() && dir != root && dir != dir.root_path(); ++depth, dir = dir.parent_path()) {
    const std::string vid = Hex(Attribute(dir, "idVendor"), 4);
    const std::string pid = Hex(Attribute(dir, "idProduct"), 4);
    if (!vid.empty() && !pid.empty()) {
      std::string serial = Attribute(dir, "serial");
      // Without a serial, the sysfs directory name is used instead.
      if (serial.empty()) serial = dir.filename().string();
      return "\\\\?\\usb#vid_" + vid + "&pid_" + pid + "#" + PathPart(serial);
    }
    const std::string ven = Hex(Attribute(dir, "vendor"), 4);
    const std::string dev = Hex(Attribute(dir, "device"), 4);
    const std::string subVendor = Hex(Attribute(dir, "subsystem_vendor"), 4);
    const std::string subDevice = Hex(Attribute(dir, "subsystem_device"), 4);
    if (!ven.empty() && !dev.empty() && !subVendor.empty() && !subDevice.empty()) {
      // A missing or malformed revision becomes "00". E.g. vendor 1a2b, device 3c4d, subsystem
      // vendor 5e6f and subsystem device 7a8b give ven_1a2b&dev_3c4d&subsys_7a8b5e6f, with the
      // subsystem device first.
      std::string revision = Hex(Attribute(dir, "revision"), 2);
      if (revision.empty()) revision = "00";
      return "\\\\?\\pci#ven_" + ven + "&dev_" + dev + "&subsys_" + subDevice + subVendor + "&rev_" + revision + "#" +
             PathPart(dir.filename().string());
    }
  }
  return fallback;
}

std::vector<TTunerDevice> ListTunerDevices(std::string_view devRoot, std::string_view sysRoot) {
  std::vector<TTunerDevice> devices;
  // The virtual tuner is listed first on every call, with adapter and frontend -1.
  devices.push_back({kVirtualTunerName, kVirtualReceiverName, VirtualTunerInstancePath(), -1, -1});
  std::error_code error;
  std::vector<std::pair<int32_t, int32_t>> frontends;
  // Errors arrive as error codes, so a missing devRoot or an unreadable adapter directory just
  // leaves fewer frontends.
  for (const auto& adapterDir : fs::directory_iterator(fs::path(devRoot), error)) {
    const std::string adapterName = adapterDir.path().filename().string();
    if (adapterName.rfind("adapter", 0) != 0) continue;
    // The number follows the "adapter" prefix; atoi gives 0 when nothing parses.
    const int32_t adapter = std::atoi(adapterName.c_str() + 7);
    std::error_code inner;
    for (const auto& node : fs::directory_iterator(adapterDir.path(), inner)) {
      const std::string name = node.path().filename().string();
      if (name.rfind("frontend", 0) == 0) frontends.emplace_back(adapter, std::atoi(name.c_str() + 8));
    }
  }
  // Sorting makes the order independent of directory iteration.
  std::sort(frontends.begin(), frontends.end());
  for (const auto& [adapter, frontend] : frontends) {
    const std::string node = std::string(devRoot) + "/adapter" + std::to_string(adapter) + "/frontend" + std::to_string(frontend);
    const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    std::string name = "DVB Adapter " + std::to_string(adapter);
    // A frontend that cannot be opened is still listed, under the default name, since its type
    // cannot be checked.
    if (fd >= 0) {
      dvb_frontend_info info{};
      const bool satellite = IsSatelliteFrontend(fd);
      // strnlen bounds the name because the driver's array need not end in a NUL.
      if (::ioctl(fd, FE_GET_INFO, &info) == 0 && info.name[0]) name.assign(info.name, strnlen(info.name, sizeof info.name));
      ::close(fd);
      if (!satellite) continue;
    }
    devices.push_back({name + " DVB-S Tuner", name + " DVB-S Receiver", DvbInstancePath(sysRoot, adapter, frontend),
                       adapter, frontend});
  }
  return devices;
}

std::shared_ptr<ITunerBackend> OpenTunerBackend(const TTunerDevice& device) {
  std::lock_guard lock(gBackendsMutex);
  // operator[] inserts an empty entry for a new path. A failed open leaves that entry empty, so a
  // later call tries again.
  auto& backend = Backends()[Lower(device.InstancePath)];
  if (backend) return backend;
  // Adapter -1 marks the virtual tuner.
  if (device.Adapter < 0) {
    backend = std::make_shared<TVirtualDvbsTuner>();
  } else if (auto io = OpenDvbFrontendIo(device.Adapter, device.Frontend)) {
    backend = std::make_shared<TLinuxDvbBackend>(std::move(io));
  }
  return backend;
}

void SetTunerBackend(std::string_view instancePath, std::shared_ptr<ITunerBackend> backend) {
  std::lock_guard lock(gBackendsMutex);
  // A null backend removes the entry, so the next OpenTunerBackend builds a new one.
  if (backend) Backends()[Lower(std::string(instancePath))] = std::move(backend);
  else Backends().erase(Lower(std::string(instancePath)));
}

}  // namespace platform::tuners
