/*
 * Tests the named mutex and named event objects. A mutex name is owned only by its first live
 * holder, which leaves a lock file in the runtime folder, and the name becomes free again once
 * every handle to it is released. Event names resolve to one shared object, matched
 * case-sensitively, for as long as a reference to it lives. An event resets after a single
 * successful wait and can be signalled from another thread.
 */
#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "Messaging.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;

namespace {

TEST(NamedMutex, OneHolderAtATimeUntilItGoes) {
  testsupport::TIsolatedEnvironment env;
  // Starts true so that the EXPECT_FALSE below proves Create actually wrote the flag.
  bool exists = true;
  auto first = TNamedMutex::Create("TaveloDVBS_ClassMutex", exists);
  ASSERT_TRUE(first);
  EXPECT_FALSE(exists);
  EXPECT_TRUE(first->Owned());
  EXPECT_TRUE(FileExists(RuntimeFolder() + "TaveloDVBS_ClassMutex.lock"));

  auto second = TNamedMutex::Create("TaveloDVBS_ClassMutex", exists);
  ASSERT_TRUE(second);
  EXPECT_TRUE(exists);
  EXPECT_FALSE(second->Owned());

  auto other = TNamedMutex::Create("TaveloOther_ClassMutex", exists);
  EXPECT_FALSE(exists);

  // Both handles of the name are released, so the third Create finds the name new again.
  first.reset();
  second.reset();
  auto third = TNamedMutex::Create("TaveloDVBS_ClassMutex", exists);
  EXPECT_FALSE(exists);
}

TEST(NamedMutex, NamesCannotLeaveTheRuntimeFolder) {
  testsupport::TIsolatedEnvironment env;
  bool exists = false;
  auto mutex = TNamedMutex::Create("../escape/x", exists);
  ASSERT_TRUE(mutex);
  // The slashes are percent-encoded into a single file name, so the lock file stays directly
  // inside the runtime folder.
  EXPECT_TRUE(FileExists(RuntimeFolder() + "..%2Fescape%2Fx.lock"));
  EXPECT_FALSE(TNamedMutex::Create("", exists));
}

TEST(NamedEvent, FoundByNameWhileAlive) {
  auto event = TNamedEvent::Create("DVBS_PARSE_PAT_EVENT");
  EXPECT_EQ(TNamedEvent::Open("DVBS_PARSE_PAT_EVENT"), event);
  // Creating a name that is still alive hands back the existing object, not a new one.
  EXPECT_EQ(TNamedEvent::Create("DVBS_PARSE_PAT_EVENT"), event);
  EXPECT_EQ(TNamedEvent::Open("dvbs_parse_pat_event"), nullptr);
  event.reset();
  EXPECT_EQ(TNamedEvent::Open("DVBS_PARSE_PAT_EVENT"), nullptr);
}

TEST(NamedEvent, ResetsItselfAfterOneWait) {
  auto event = TNamedEvent::Create("AutoReset");
  EXPECT_FALSE(event->Wait(0));
  event->Set();
  // Signals do not accumulate: two Sets are consumed by one wait, and the following wait times
  // out.
  event->Set();
  EXPECT_TRUE(event->Wait(0));
  EXPECT_FALSE(event->Wait(10));
  event->Set();
  event->Reset();
  EXPECT_FALSE(event->Wait(0));
}

TEST(NamedEvent, ASetFromAnotherThreadWakesTheWaiter) {
  auto event = TNamedEvent::Create("CrossThread");
  std::atomic<bool> woke = false;
  // The waiter blocks with no timeout; the other thread sleeps 20 ms so the wait is usually under
  // way, then finds the event by name and signals it.
  std::thread waiter([&] { woke = event->Wait(TNamedEvent::kInfinite); });
  std::thread([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    TNamedEvent::Open("CrossThread")->Set();
  }).join();
  waiter.join();
  EXPECT_TRUE(woke);
}

}  // namespace
