#include "StartTrace.h"
#include "IsolatedEnvironment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

// The start benchmark reads the lines back: "<microseconds> <program> <pid> <stage>", in the
// order of the marks, a once-mark only once.
TEST(StartTrace, MarksAreLinesWithTimeProgramPidAndStage) {
  testsupport::TIsolatedEnvironment env;
  const std::string path = env.Root() + "/trace.txt";
  env.Set("TAVELO_START_TRACE", path);  // read at the first mark of the process
  platform::MarkStartStage("graph built");
  platform::MarkStartStageOnce("first frame painted");
  platform::MarkStartStageOnce("first frame painted");
  platform::MarkStartStage("design wait 300 ms");
  platform::MarkStartStage("design wait 300 ms");

  std::istringstream lines(testsupport::ReadFile(path));
  std::vector<std::string> stages;
  long long previous = 0;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    long long us = 0;
    std::string program, stage;
    int pid = 0;
    ASSERT_TRUE(fields >> us >> program >> pid) << line;
    std::getline(fields >> std::ws, stage);
    EXPECT_GE(us, previous);
    previous = us;
    EXPECT_EQ(program, program_invocation_short_name);
    EXPECT_EQ(pid, getpid());
    stages.push_back(stage);
  }
  EXPECT_EQ(stages, (std::vector<std::string>{"graph built", "first frame painted", "design wait 300 ms",
                                              "design wait 300 ms"}));
}
