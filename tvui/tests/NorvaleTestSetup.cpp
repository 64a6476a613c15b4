#include "NorvaleTestSetup.h"

#include <QProcessEnvironment>
#include <xcb/xcb.h>

#include <cstring>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "DishInfo.h"
#include "Registry.h"
#include "SettingsFiles.h"
#include "WaitScale.h"

namespace tvuitest {

TChannelRecord AlphaOne() {
  TChannelRecord r;
  r.Name = "Alpha One";
  r.Provider = "Tavelo Test";
  r.Frequency = 10744;
  r.Polarisation = 1;
  r.SymbolRate = 22000;
  r.LowOscillator = 9750;
  r.HighOscillator = 10600;
  r.SwitchFrequency = 11700;
  r.PmtPid = 256;
  r.VideoPid = 257;
  r.AudioPid = 258;
  r.ServiceId = 101;
  r.ServiceType = 1;
  r.AudioCount = 1;
  r.CurrentAudio = 1;
  r.Audio[0].Pid = 258;
  r.Audio[0].LanguageCode = "eng";
  r.SatelliteId = 192;
  return r;
}

TChannelRecord AlphaTwo() {
  TChannelRecord r = AlphaOne();
  r.Name = "Alpha Two";
  r.PmtPid = 272;
  r.VideoPid = 273;
  r.AudioPid = 274;
  r.ServiceId = 102;
  r.Audio[0].Pid = 274;
  return r;
}

bool SeedVirtualDish(const std::string& dataFolder, const std::vector<TChannelRecord>& channels) {
  using platform::Registry;
  using platform::RootKey;
  constexpr const char* kDishKey = "\\Software\\Tavelo Multimedia\\CV\\Norvale";
  if (!Registry::WriteInteger(RootKey::CurrentUser, kDishKey, "Port", 1) ||
      !Registry::WriteString(RootKey::CurrentUser, kDishKey, "Satellite01", "(0192E)Virtual 19.2E"))
    return false;
  TheDishInfo = std::make_unique<TDishInfo>();
  TLNBSetting lnb;
  lnb.SatelliteId = 192;
  lnb.LNBType = 0;
  lnb.Power = true;
  lnb.LowOscillator = 9750;
  lnb.HighOscillator = 10600;
  lnb.SwitchFrequency = 11700;
  lnb.InUse = true;
  TheDishInfo->SetLNB(1, lnb);
  TheChannelInfo = std::make_unique<TChannelInfo>();
  for (const TChannelRecord& r : channels) TheChannelInfo->AddChannel(r, false, false);
  const bool saved =
      SaveChannelConfig() && TheChannelInfo->SaveToFile(dataFolder + "(192)TDVBS.Chl", "", false);
  TheChannelInfo.reset();
  TheDishInfo.reset();
  return saved;
}

bool TXvfb::Start() {
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process_.start("/usr/bin/Xvfb", {"-displayfd", "1", "-screen", "0", "1280x1024x24", "-nolisten", "tcp"});
  if (!process_.waitForStarted(testsupport::Scaled(5000)) || !process_.waitForReadyRead(testsupport::Scaled(20000))) return false;
  display_ = ":" + QString::fromLatin1(process_.readLine()).trimmed().toStdString();
  return display_.size() > 1;
}

void TXvfb::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  process_.waitForFinished(testsupport::Scaled(5000));
}

bool CloseAsTheSystemMenu(const std::string& display, uint32_t window) {
  const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(display.c_str(), nullptr),
                                                                                  &xcb_disconnect);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c)) return false;
  const auto atom = [c](const char* name) {
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  };
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = atom("WM_PROTOCOLS");
  event.data.data32[0] = atom("WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  return xcb_flush(c) > 0;
}

std::string RunXdotool(const std::string& display, const QStringList& args) {
  QProcess p;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", QString::fromStdString(display));
  p.setProcessEnvironment(environment);
  p.start("/usr/bin/xdotool", args);
  p.waitForFinished(testsupport::Scaled(10000));
  return p.readAllStandardOutput().toStdString();
}

std::vector<std::string> VisibleNorvaleWindows(const std::string& display) {
  std::vector<std::string> windows;
  std::istringstream ids(RunXdotool(display, {"search", "--onlyvisible", "--class", "Norvale"}));
  for (std::string id; std::getline(ids, id);)
    if (!id.empty()) windows.push_back(id);
  return windows;
}

std::string TVWindowOnScreen(const std::string& display) {
  std::string tv;
  int64_t largest = 0;
  for (const std::string& id : VisibleNorvaleWindows(display)) {
    const std::string shape = RunXdotool(display, {"getwindowgeometry", "--shell", QString::fromStdString(id)});
    const auto value = [&](const std::string& key) -> int64_t {
      const size_t at = shape.find(key + "=");
      return at == std::string::npos ? 0 : std::atoll(shape.c_str() + at + key.size() + 1);
    };
    if (value("WIDTH") * value("HEIGHT") > largest) {
      largest = value("WIDTH") * value("HEIGHT");
      tv = id;
    }
  }
  return tv;
}

}  // namespace tvuitest
