/*
 * Tests how program names are resolved and started. ResolveProgramPath maps a name into the folder
 * given by the environment, dropping a trailing ".exe" in any letter case unless a file with the
 * full name exists; a folder in the name is kept, and an empty name stays empty. StartProgram
 * hands its arguments to the peer program one by one, and the peer writes them back to a file. It
 * refuses names that are missing, empty or not runnable.
 */
#include "Processes.h"

#include "IsolatedEnvironment.h"
#include "TestApp.h"
#include "WaitScale.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

using namespace platform;

namespace {

TEST(Processes, DesignedNamesMapToTheProgramFolder) {
  testsupport::TIsolatedEnvironment env;
  env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/bin");
  // An empty file named with the suffix exists, so for "Real.exe" the full name is kept.
  testsupport::WriteFile(env.Root() + "/bin/Real.exe", "");
  const std::string bin = env.Root() + "/bin/";
  struct TCase {
    std::string name;
    std::string path;
  };
  const TCase cases[] = {
      {"Norvale.exe", bin + "Norvale"},
      {"Deckhouse.EXE", bin + "Deckhouse"},
      {"Norvale", bin + "Norvale"},
      {"Real.exe", bin + "Real.exe"},  // a file of the full name wins
      {"/opt/tavelo/Deckhouse.exe", "/opt/tavelo/Deckhouse"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ResolveProgramPath(c.name), c.path) << c.name;
}

TEST(Processes, ArgumentsReachTheProgramUntouchedByAShell) {
  testsupport::TIsolatedEnvironment env;
  const std::filesystem::path peer = messagingtest::PeerProgram();
  env.Set("TAVELO_PROGRAM_DIR", peer.parent_path().string());
  const std::string out = env.Root() + "/args.txt";
  const std::vector<std::string> args = {"srec_tv", "a b;touch " + env.Root() + "/pwned", "$(id)", "*"};
  std::vector<std::string> all = {"args", out};
  all.insert(all.end(), args.begin(), args.end());
  ASSERT_TRUE(StartProgram("messaging_peer.exe", all));
  // The peer runs independently, so the test polls for its output file until a scaled deadline.
  const auto end = std::chrono::steady_clock::now() + testsupport::Scaled(std::chrono::seconds(10));
  while (!std::filesystem::exists(out) && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(testsupport::ReadFile(out), "srec_tv\na b;touch " + env.Root() + "/pwned\n$(id)\n*\n");
  // Had a shell parsed the second argument, the semicolon would have ended a command and touch
  // would have created this file.
  EXPECT_FALSE(std::filesystem::exists(env.Root() + "/pwned"));
}

TEST(Processes, AMissingOrNonExecutableProgramIsNotStarted) {
  testsupport::TIsolatedEnvironment env;
  env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/bin");
  // Plain exists, so its failure below comes from what the file is, not from a missing file.
  testsupport::WriteFile(env.Root() + "/bin/Plain", "not a program");
  EXPECT_FALSE(StartProgram("Missing.exe", {}));
  EXPECT_FALSE(StartProgram("Plain.exe", {}));
  EXPECT_FALSE(StartProgram("", {}));
}

}  // namespace
