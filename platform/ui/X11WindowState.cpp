#include "X11WindowState.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>
#include <xcb/xcb.h>

namespace {

struct TFree {
  void operator()(void* reply) const { free(reply); }
};
using TPropertyReply = std::unique_ptr<xcb_get_property_reply_t, TFree>;

// The window manager lists no more windows than this.
constexpr uint32_t kMaxClients = 4096;

xcb_atom_t Atom(xcb_connection_t* c, const char* name) {
  const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
  if (!reply) return XCB_ATOM_NONE;
  const xcb_atom_t atom = reply->atom;
  free(reply);
  return atom;
}

// The 32-bit values of a property of the given type; empty when it is missing or of
// another type or format.
std::vector<uint32_t> Values(xcb_connection_t* c, xcb_get_property_cookie_t cookie, xcb_atom_t type) {
  const TPropertyReply reply(xcb_get_property_reply(c, cookie, nullptr));
  if (!reply || reply->type != type || reply->format != 32) return {};
  const auto* values = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
  const auto count = static_cast<size_t>(xcb_get_property_value_length(reply.get())) / sizeof(uint32_t);
  return std::vector<uint32_t>(values, values + count);
}

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

}  // namespace

namespace platform {

bool X11Available() { return Connection() != nullptr; }

bool SetKeepAbove(QWidget& window, bool on, bool raise) {
  xcb_connection_t* c = Connection();
  if (!c) return false;
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
  const xcb_atom_t above = Atom(c, "_NET_WM_STATE_ABOVE");
  if (state == XCB_ATOM_NONE || above == XCB_ATOM_NONE) return false;
  // The native window: a widget counts as visible while its show event is sent, before
  // the window is mapped.
  if (const QWindow* handle = window.windowHandle(); !handle || !handle->isVisible()) {
    // Not mapped yet: the window manager reads the initial state from the property.
    if (on)
      xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 1, &above);
    else
      xcb_delete_property(c, id, state);
  } else {
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = state;
    event.data.data32[0] = on ? 1 : 0;  // _NET_WM_STATE_ADD or _REMOVE
    event.data.data32[1] = above;
    event.data.data32[3] = 1;  // from a normal application
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
    if (raise) window.raise();
  }
  xcb_flush(c);
  return true;
}

std::vector<uint32_t> ManagedMainWindows(uint32_t processId) {
  std::vector<uint32_t> found;
  xcb_connection_t* c = Connection();
  if (!c || processId == 0) return found;
  const xcb_atom_t clients = Atom(c, "_NET_CLIENT_LIST");
  const xcb_atom_t pid = Atom(c, "_NET_WM_PID");
  if (clients == XCB_ATOM_NONE || pid == XCB_ATOM_NONE) return found;
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
  const std::vector<uint32_t> windows =
      Values(c, xcb_get_property(c, 0, root, clients, XCB_ATOM_WINDOW, 0, kMaxClients), XCB_ATOM_WINDOW);
  // Asked for all at once: one wait for the server, not one for each window.
  std::vector<std::pair<xcb_get_property_cookie_t, xcb_get_property_cookie_t>> asked;
  asked.reserve(windows.size());
  for (const uint32_t window : windows)
    asked.emplace_back(xcb_get_property(c, 0, window, pid, XCB_ATOM_CARDINAL, 0, 1),
                       xcb_get_property(c, 0, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 0, 1));
  for (size_t i = 0; i < windows.size(); ++i) {
    const std::vector<uint32_t> owner = Values(c, asked[i].first, XCB_ATOM_CARDINAL);
    const bool transient = !Values(c, asked[i].second, XCB_ATOM_WINDOW).empty();
    if (owner.size() == 1 && owner[0] == processId && !transient) found.push_back(windows[i]);
  }
  return found;
}

}  // namespace platform
