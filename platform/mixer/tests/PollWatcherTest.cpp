// The event-loop watch that carries the sound card's change events: a pipe stands in for
// the card's control device, another program's change for a byte written to it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <chrono>
#include <functional>
#include <poll.h>
#include <thread>
#include <unistd.h>

#include "PollWatcher.h"
#include "WaitScale.h"

using namespace platform;

namespace {

QCoreApplication& App() {
  static int argc = 1;
  static char name[] = "platform_mixer_tests";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);
  return app;
}

bool PumpUntil(const std::function<bool()>& condition) {
  const auto end = std::chrono::steady_clock::now() + testsupport::Scaled(std::chrono::seconds(5));
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

TEST(PollWatcher, EveryEventOnADescriptorReachesTheHandlerFromTheLoop) {
  App();
  int card[2], other[2];
  ASSERT_EQ(::pipe(card), 0);
  ASSERT_EQ(::pipe(other), 0);
  int handled = 0;
  {
    // As the mixer does: the handler reads what is pending on every descriptor.
    TPollWatcher watcher({{card[0], true}, {other[0], true}}, [&] {
      char byte;
      for (const int fd : {card[0], other[0]}) {
        pollfd p{fd, POLLIN, 0};
        while (::poll(&p, 1, 0) == 1 && ::read(fd, &byte, 1) == 1) ++handled;
      }
    });
    ASSERT_TRUE(watcher.Active());
    EXPECT_EQ(handled, 0);
    ASSERT_EQ(::write(card[1], "a", 1), 1);
    EXPECT_TRUE(PumpUntil([&] { return handled == 1; }));
    ASSERT_EQ(::write(other[1], "bc", 2), 2);
    EXPECT_TRUE(PumpUntil([&] { return handled == 3; }));
  }
  // Gone with the watcher: nothing is called any more.
  ASSERT_EQ(::write(card[1], "d", 1), 1);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(handled, 3);
  for (const int fd : {card[0], card[1], other[0], other[1]}) ::close(fd);
}

TEST(PollWatcher, WatchesNothingOffTheLoopsThreadOrWithoutDescriptors) {
  App();
  EXPECT_FALSE(TPollWatcher({}, [] {}).Active());
  EXPECT_FALSE(TPollWatcher({{-1, true}}, [] {}).Active());
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  bool active = true;
  std::thread([&] { active = TPollWatcher({{fds[0], true}}, [] {}).Active(); }).join();
  EXPECT_FALSE(active);
  ::close(fds[0]);
  ::close(fds[1]);
}

}  // namespace
