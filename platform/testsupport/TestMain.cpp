// The main of every test program: a headless, isolated test environment, then GoogleTest.
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::setenv("TAVELO_PROGRAM_DIR", TAVELO_TEST_PROGRAM_DIR, 0);
  ::setenv("TAVELO_SOURCE_DIR", TAVELO_TEST_SOURCE_DIR, 0);
  ::setenv("TAVELO_FAKE_AUDIO", "1", 0);
  ::setenv("GST_REGISTRY_FORK", "no", 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
