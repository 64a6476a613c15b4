/*
 * Sets up what Norvale's end-to-end tests need: two channel records of one transponder, a dish and
 * channel list seeded through the registry and a channel file, an Xvfb server that reports its own
 * display number, and an openbox window manager. Once the display is known, helpers reach it in
 * two ways: directly over XCB for root properties, close requests and the keyboard mapping, or
 * through xdotool for visible windows and their sizes. Each XCB helper opens its own connection,
 * and the unique_ptr closes it on return. Helpers that change server state make one round trip
 * before they return, so the server has acted on their requests. TXvfb::Start must succeed before
 * its Display is handed to any of the others.
 */
#include "NorvaleTestSetup.h"

#include <QProcessEnvironment>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <memory>
#include <optional>
#include <sstream>

#include "DishInfo.h"
#include "Registry.h"
#include "SettingsFiles.h"
#include "WaitScale.h"
#include "XvfbArguments.h"

namespace tvuitest {

// The oscillators, switch frequency and satellite id match the LNB that SeedVirtualDish stores, so
// this record and the seeded dish agree.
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

// Copies AlphaOne so frequency, polarisation and symbol rate stay shared. Only the name, PIDs and
// service id change, and Audio[0].Pid is kept equal to AudioPid.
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
  // If either registry write fails, the function returns before it creates the globals, so nothing
  // is left to reset.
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
  // Slot 1 is the same number as the Port value written above.
  TheDishInfo->SetLNB(1, lnb);
  TheChannelInfo = std::make_unique<TChannelInfo>();
  for (const TChannelRecord& r : channels) TheChannelInfo->AddChannel(r, false, false);
  // Because of &&, the channel file is not written when SaveChannelConfig fails. The file name is
  // appended straight to dataFolder, so dataFolder must end with a separator.
  const bool saved =
      SaveChannelConfig() && TheChannelInfo->SaveToFile(dataFolder + "(192)TDVBS.Chl", "", false);
  // Both globals are reset on every path past the registry writes, so a test leaves none behind
  // for the next one.
  TheChannelInfo.reset();
  TheDishInfo.reset();
  return saved;
}

bool TXvfb::Start() {
  // Only stderr is forwarded to the test's own stderr; stdout stays readable for the display
  // number.
  process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  QStringList arguments;
  for (const std::string& argument : testsupport::XvfbArguments("1")) arguments << QString::fromStdString(argument);
  process_.start("/usr/bin/Xvfb", arguments);
  if (!process_.waitForStarted(testsupport::Scaled(5000)) || !process_.waitForReadyRead(testsupport::Scaled(20000))) return false;
  // The first line the server prints is its display number. For example, "99\n" becomes ":99". An
  // empty line leaves just ":", which the size check below rejects.
  display_ = ":" + QString::fromLatin1(process_.readLine()).trimmed().toStdString();
  return display_.size() > 1;
}

void TXvfb::Stop() {
  // Returns at once when nothing runs, so the destructor's call after an explicit Stop does
  // nothing.
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  process_.waitForFinished(testsupport::Scaled(5000));
}

namespace {

using TConnection = std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)>;

TConnection Connect(const std::string& display) {
  // xcb_connect does not return null on failure; callers must check xcb_connection_has_error
  // instead.
  return TConnection(xcb_connect(display.c_str(), nullptr), &xcb_disconnect);
}

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  // only_if_exists is 0, so a missing atom is created. XCB_ATOM_NONE is returned only when no
  // reply comes.
  const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
      xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Waits until the server has carried out every request sent so far. A request still unread
// when its client hangs up can be dropped by the server (seen on a loaded machine).
bool Settled(xcb_connection_t* c) {
  // GetInputFocus needs a reply, and the server handles one client's requests in order. Its reply
  // therefore arrives only after every earlier request has been handled.
  const std::unique_ptr<xcb_get_input_focus_reply_t, decltype(&std::free)> reply(
      xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr), &std::free);
  return reply != nullptr;
}

// The 32-bit values of a property of the root window; none when it is missing.
std::vector<uint32_t> RootProperty(const std::string& display, const char* name) {
  const TConnection connection = Connect(display);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c)) return {};
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  // long_length 4096 counts 4-byte units, so at most 4096 values are read. The value length is
  // given in bytes, so /4 turns a 12-byte list into 3 ids.
  const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
      xcb_get_property_reply(c, xcb_get_property(c, 0, root, Atom(c, name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
                             nullptr),
      &std::free);
  if (!reply || reply->format != 32) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  return {values, values + xcb_get_property_value_length(reply.get()) / 4};
}

// This process's environment for a program that shows on the display.
QProcessEnvironment OnDisplay(const std::string& display) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("DISPLAY", QString::fromStdString(display));
  return environment;
}

}  // namespace

std::string TWindowManager::Start(const std::string& display) {
  process_.setProcessEnvironment(OnDisplay(display));
  process_.setProcessChannelMode(QProcess::MergedChannels);
  std::string said;
  // A loaded machine has seen it find the new server not yet open to clients: it is tried
  // again then.
  for (int attempt = 0; attempt < 5; ++attempt) {
    process_.start("/usr/bin/openbox", {"--sm-disable"});
    // A failed start is returned at once and not retried.
    if (!process_.waitForStarted(5000)) return "openbox did not start: " + process_.errorString().toStdString();
    // It manages the screen once it names its check window on the root.
    for (int waited = 0; waited < 20000; waited += 50) {
      if (!RootProperty(display, "_NET_SUPPORTING_WM_CHECK").empty()) return {};
      // openbox exited: keep its merged output and try again.
      if (process_.waitForFinished(50)) break;
    }
    // Still running yet never set the property: gives up without another attempt.
    if (process_.state() != QProcess::NotRunning) return "openbox did not manage the screen";
    said = process_.readAll().toStdString();
  }
  return "openbox ended: " + said;
}

void TWindowManager::Stop() {
  if (process_.state() == QProcess::NotRunning) return;
  process_.terminate();
  process_.waitForFinished(5000);
}

std::vector<uint32_t> StackingOrder(const std::string& display) {
  return RootProperty(display, "_NET_CLIENT_LIST_STACKING");
}

bool CloseAsTheSystemMenu(const std::string& display, uint32_t window) {
  const TConnection connection = Connect(display);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c)) return false;
  // The event mask is none, so the event goes only to the window's owner. It carries the
  // WM_DELETE_WINDOW protocol with CurrentTime.
  xcb_client_message_event_t event{};
  event.response_type = XCB_CLIENT_MESSAGE;
  event.format = 32;
  event.window = window;
  event.type = Atom(c, "WM_PROTOCOLS");
  event.data.data32[0] = Atom(c, "WM_DELETE_WINDOW");
  event.data.data32[1] = XCB_CURRENT_TIME;
  xcb_send_event(c, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
  // True means the server handled the send, not that the window closed.
  return Settled(c);
}

namespace {

// Where the display's keyboard has a symbol: a key code that holds it and the last key code
// that holds no symbol at all (-1 for none; counted from First), and how many symbols each
// key code holds.
struct TKeyboardSearch {
  xcb_keycode_t First = 0;
  int Holding = -1;
  int Free = -1;
  int PerCode = 0;
};

std::optional<TKeyboardSearch> SearchKeyboard(xcb_connection_t* c, uint32_t keysym) {
  const xcb_setup_t* setup = xcb_get_setup(c);
  TKeyboardSearch found;
  found.First = setup->min_keycode;
  // X keycodes lie in 8..255, so count fits a uint8_t. For example, 8..255 gives 248.
  const uint8_t count = static_cast<uint8_t>(setup->max_keycode - found.First + 1);
  const std::unique_ptr<xcb_get_keyboard_mapping_reply_t, decltype(&std::free)> map(
      xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, found.First, count), nullptr), &std::free);
  if (!map || map->keysyms_per_keycode == 0) return std::nullopt;
  const xcb_keysym_t* symbols = xcb_get_keyboard_mapping_keysyms(map.get());
  found.PerCode = map->keysyms_per_keycode;
  const int codes = xcb_get_keyboard_mapping_keysyms_length(map.get()) / found.PerCode;
  // Scanning downward leaves Holding at the lowest code that holds the symbol, while Free keeps
  // the first one found, which is the highest empty code. Example: symbol on codes 30 and 40,
  // empty rows 200 and 247: Holding is 30, Free is 247.
  for (int code = codes - 1; code >= 0; --code) {
    const xcb_keysym_t* row = symbols + code * found.PerCode;
    if (std::find(row, row + found.PerCode, keysym) != row + found.PerCode) found.Holding = code;
    if (found.Free < 0 && std::all_of(row, row + found.PerCode, [](xcb_keysym_t s) { return s == 0; }))
      found.Free = code;
  }
  return found;
}

}  // namespace

bool GiveTheKeyboardSymbol(const std::string& display, uint32_t keysym) {
  const TConnection connection = Connect(display);
  xcb_connection_t* c = connection.get();
  if (xcb_connection_has_error(c)) return false;
  const std::optional<TKeyboardSearch> found = SearchKeyboard(c, keysym);
  // A symbol already present counts as success without any change. An unreadable mapping gives
  // false.
  if (!found || found->Holding >= 0) return found.has_value();
  if (found->Free < 0) return false;
  // Every column of the row gets the symbol, so the key gives it in each column the mapping has.
  const std::vector<xcb_keysym_t> row(static_cast<size_t>(found->PerCode), keysym);
  // The offset is turned back into a keycode. With First 8 and Free 247, keycode 255 is remapped.
  xcb_change_keyboard_mapping(c, 1, static_cast<xcb_keycode_t>(found->First + found->Free),
                              static_cast<uint8_t>(found->PerCode), row.data());
  return Settled(c);
}

bool KeyboardHasSymbol(const std::string& display, uint32_t keysym) {
  const TConnection connection = Connect(display);
  if (xcb_connection_has_error(connection.get())) return false;
  const std::optional<TKeyboardSearch> found = SearchKeyboard(connection.get(), keysym);
  // False both when the display cannot be reached and when the symbol is absent.
  return found && found->Holding >= 0;
}

std::string RunXdotool(const std::string& display, const QStringList& args) {
  QProcess p;
  p.setProcessEnvironment(OnDisplay(display));
  p.start("/usr/bin/xdotool", args);
  // Neither a failed start nor a timeout is reported. Both just give an empty or partial output.
  p.waitForFinished(testsupport::Scaled(10000));
  return p.readAllStandardOutput().toStdString();
}

std::vector<std::string> VisibleNorvaleWindows(const std::string& display) {
  std::vector<std::string> windows;
  std::istringstream ids(RunXdotool(display, {"search", "--onlyvisible", "--class", "Norvale"}));
  // xdotool prints one id per line; blank lines are skipped.
  for (std::string id; std::getline(ids, id);)
    if (!id.empty()) windows.push_back(id);
  return windows;
}

std::string TVWindowOnScreen(const std::string& display) {
  std::string tv;
  // Starts at 0 and compares with a strict >, so a window with zero area or unreadable geometry is
  // never chosen, and on a tie the first window wins. Example: 320x240 (76800) and 720x576
  // (414720) picks the second.
  int64_t largest = 0;
  for (const std::string& id : VisibleNorvaleWindows(display)) {
    const std::string shape = RunXdotool(display, {"getwindowgeometry", "--shell", QString::fromStdString(id)});
    const auto value = [&](const std::string& key) -> int64_t {
      const size_t at = shape.find(key + "=");
      // A missing key reads as 0. atoll stops at the end of the number.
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
