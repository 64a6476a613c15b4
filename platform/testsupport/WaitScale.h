#pragma once
// The one factor by which every test stretches the time it allows for something to happen.
// Tests wait for what they need; a busy machine or a sanitizer build only makes that take
// longer, so a deadline that holds on a quiet machine is scaled here rather than raised in
// each test.
#include <chrono>

namespace testsupport {

// TAVELO_TEST_WAIT_SCALE when set to a number of at least 1; else 2, times the load average
// per core when that is above 1, times 3 in a sanitizer build.
double WaitScale();

std::chrono::milliseconds Scaled(std::chrono::milliseconds limit);
int Scaled(int ms);

}  // namespace testsupport
