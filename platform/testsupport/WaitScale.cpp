/*
 * Computes the factor by which tests stretch their time limits, from an override variable or from
 * the machine's load and the build's sanitizers. WaitScale is worked out afresh on each call, so
 * every Scaled limit follows the load at the moment it is asked for.
 */
#include "WaitScale.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <thread>

namespace testsupport {
namespace {

constexpr bool kSanitized =
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

double LoadPerCore() {
  double load = 0;
  if (::getloadavg(&load, 1) != 1) return 0;
  // Example: a load of 8 on 4 cores gives 2, so a scale of 4, or 12 in a sanitizer build.
  return load / std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

double WaitScale() {
  if (const char* set = std::getenv("TAVELO_TEST_WAIT_SCALE")) {
    char* end = nullptr;
    const double scale = std::strtod(set, &end);
    if (end != set && scale >= 1 && scale <= 1000) return scale;
  }
  // The load average lags behind a sudden load by a minute: a quiet machine keeps a margin.
  return 2 * std::max(1.0, LoadPerCore()) * (kSanitized ? 3 : 1);
}

std::chrono::milliseconds Scaled(std::chrono::milliseconds limit) {
  return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(limit.count() * WaitScale()));
}

int Scaled(int ms) {
  const double scaled = ms * WaitScale();
  // The clamp keeps an out-of-range double from being converted to int.
  return scaled >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(scaled);
}

}  // namespace testsupport
