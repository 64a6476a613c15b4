// What a program finds of the desktop session before it starts Qt.
#include "DesktopSession.h"
#include "IsolatedEnvironment.h"
#include "ScreenSaverInhibitor.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <string>

using namespace platform;

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

// A listening unix socket at the path, as a session bus has one.
int ListenAt(const std::string& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  path.copy(address.sun_path, sizeof address.sun_path - 1);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 1) != 0) {
    if (fd >= 0) ::close(fd);
    return -1;
  }
  return fd;
}

TEST(DesktopSessionTest, ASessionBusIsFoundOrNoneIsEverStarted) {
  testsupport::TIsolatedEnvironment env;
  const std::string socket = Env("XDG_RUNTIME_DIR") + "/bus";

  // A bus named by the environment is used as it stands.
  env.Set("DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1/bus");
  EXPECT_TRUE(PrepareSessionBus());
  EXPECT_EQ(Env("DBUS_SESSION_BUS_ADDRESS"), "unix:path=/run/user/1/bus");

  // None named, none in the runtime folder: an address that reaches nothing, so neither we
  // nor Qt start a bus daemon; the screen saver is then left alone.
  env.Set("DBUS_SESSION_BUS_ADDRESS", "");
  EXPECT_FALSE(PrepareSessionBus());
  EXPECT_EQ(Env("DBUS_SESSION_BUS_ADDRESS"), "disabled:");
  EXPECT_FALSE(PrepareSessionBus()) << "a second look gives the same answer";
  const auto inhibitor = CreateScreenSaverInhibitor();
  EXPECT_FALSE(inhibitor->Inhibit("Norvale", "live TV"));
  EXPECT_FALSE(inhibitor->Inhibited());

  // The user's bus socket in the runtime folder.
  const int fd = ListenAt(socket);
  ASSERT_GE(fd, 0);
  env.Set("DBUS_SESSION_BUS_ADDRESS", "");
  EXPECT_TRUE(PrepareSessionBus());
  EXPECT_EQ(Env("DBUS_SESSION_BUS_ADDRESS"), "unix:path=" + socket);
  ::close(fd);
  std::filesystem::remove(socket);
}

TEST(DesktopSessionTest, AGraphicalSessionNeedsADisplayUnlessThePlatformNeedsNone) {
  struct TCase {
    const char* Display;
    const char* Wayland;
    const char* Platform;  // QT_QPA_PLATFORM
    bool Graphical;
  };
  for (const TCase& c : {TCase{"", "", "", false}, TCase{":5", "", "", true}, TCase{"", "wayland-0", "", true},
                         TCase{"", "", "offscreen", true}, TCase{"", "", "xcb", false},
                         TCase{"", "", "xcb;offscreen", true}, TCase{"", "", "vnc:size=800x600", true}}) {
    testsupport::TIsolatedEnvironment env;
    env.Set("DISPLAY", c.Display);
    env.Set("WAYLAND_DISPLAY", c.Wayland);
    env.Set("QT_QPA_PLATFORM", c.Platform);
    char program[] = "Norvale";
    char* argv[] = {program, nullptr};
    EXPECT_EQ(HasGraphicalSession(1, argv), c.Graphical) << c.Display << "|" << c.Wayland << "|" << c.Platform;
  }
  // "-platform offscreen" on the command line.
  testsupport::TIsolatedEnvironment env;
  env.Set("DISPLAY", "");
  env.Set("QT_QPA_PLATFORM", "");
  char program[] = "Norvale", option[] = "-platform", name[] = "offscreen";
  char* argv[] = {program, option, name, nullptr};
  EXPECT_TRUE(HasGraphicalSession(3, argv));
}

}  // namespace
