// The X server an on-screen test starts for itself keeps what the test and its programs
// rely on while its clients come and go: by default an X server resets when its last client
// leaves, which drops a program whose connection is not yet set up and restores the
// server's own keyboard mapping.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

#include "NorvaleTestSetup.h"
#include "WaitScale.h"

namespace {

using namespace tvuitest;

class TestXServer : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/Xvfb") || !std::filesystem::exists("/usr/bin/xdotool"))
      GTEST_SKIP() << "Xvfb or xdotool is not installed";
    ASSERT_TRUE(xvfb_.Start());
  }
  TXvfb xvfb_;
};

// A connection to the server's abstract socket, as a program's X library opens it.
int ConnectTo(const std::string& display) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string name = "/tmp/.X11-unix/X" + display.substr(1);
  std::memcpy(address.sun_path + 1, name.data(), name.size());
  const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
  if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

TEST_F(TestXServer, AProgramStillConnectingWhenTheLastClientLeavesIsServed) {
  // A busy program has connected and not yet sent its first request.
  const int program = ConnectTo(xvfb_.Display());
  ASSERT_GE(program, 0);
  // A short-lived tool, the only client that is set up, comes and goes.
  RunXdotool(xvfb_.Display(), {"getmouselocation"});
  // A reset would end the waiting connection within this time.
  pollfd ended{program, POLLIN, 0};
  ::poll(&ended, 1, testsupport::Scaled(500));

  // The connection set-up request (little-endian, protocol 11.0, no authorisation) and the
  // first byte of the answer: 1 when the server accepts the program.
  const unsigned char setup[12] = {'l', 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  ASSERT_EQ(::send(program, setup, sizeof setup, MSG_NOSIGNAL), static_cast<ssize_t>(sizeof setup));
  pollfd answer{program, POLLIN, 0};
  ASSERT_EQ(::poll(&answer, 1, testsupport::Scaled(10000)), 1) << "no answer";
  unsigned char status = 0;
  EXPECT_EQ(::recv(program, &status, 1, 0), 1) << "the server dropped the program";
  EXPECT_EQ(status, 1);
  ::close(program);
}

TEST_F(TestXServer, AKeyGivenBeforeTheProgramsStartStays) {
  constexpr uint32_t kEAcute = 0xE9;
  ASSERT_FALSE(KeyboardHasSymbol(xvfb_.Display(), kEAcute));
  ASSERT_TRUE(GiveTheKeyboardSymbol(xvfb_.Display(), kEAcute));
  RunXdotool(xvfb_.Display(), {"getmouselocation"});
  EXPECT_TRUE(KeyboardHasSymbol(xvfb_.Display(), kEAcute));
}

}  // namespace
