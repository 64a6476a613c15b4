// The local-time conversion, built alone with every undefined-behaviour check fatal: a
// date-time from a damaged or hand-written file, however far off, converts without
// leaving the arithmetic of the instant type, and so does what callers do with the result.
#include "LocalTime.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <optional>
#include <string>
#include <gtest/gtest.h>

namespace {

constexpr double kJanuary2025 = 45658;  // 1 January 2025 as a local date-time

class LocalTimeTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (const char* zone = std::getenv("TZ")) saved_ = zone;
    ::setenv("TZ", GetParam(), 1);
    ::tzset();
  }
  void TearDown() override {
    if (saved_)
      ::setenv("TZ", saved_->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  std::optional<std::string> saved_;
};

TEST_P(LocalTimeTest, FarOffDateTimesConvertToTheNearerEndOfTheSpan) {
  using std::chrono::seconds;
  const TInstant now = std::chrono::system_clock::now();
  const TInstant first = LocalDateTimeToInstant(-1.0e300);
  const TInstant last = LocalDateTimeToInstant(1.0e300);
  ASSERT_LT(first, LocalDateTimeToInstant(0));  // 30 December 1899 is inside
  struct Case {
    double value;
    TInstant expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {3.0e6, last},
      {1.0e300, last},
      {inf, TInstant{}},
      {-3.0e6, first},
      {-1.0e300, first},
      {-inf, TInstant{}},
      {std::nan(""), TInstant{}},
      {std::numeric_limits<double>::max(), last},
      {std::numeric_limits<double>::lowest(), first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_FALSE(IsConvertibleDateTime(c.value));
    const TInstant instant = LocalDateTimeToInstant(c.value);
    EXPECT_EQ(instant, c.expected);
    // What callers do with an instant of a job: its distance from now and its end.
    (void)(now - instant);
    (void)(instant + seconds(std::numeric_limits<int32_t>::max()));
    (void)(instant - seconds(std::numeric_limits<int32_t>::max()));
    EXPECT_TRUE(std::isfinite(InstantToLocalDateTime(instant)));
  }
  // The ends themselves read back as what they are.
  for (const TInstant end : {first, last}) {
    const double reading = InstantToLocalDateTime(end);
    EXPECT_TRUE(IsConvertibleDateTime(reading)) << reading;
    EXPECT_EQ(LocalDateTimeToInstant(reading), end);
  }
}

TEST_P(LocalTimeTest, EveryInstantReadsAsALocalDateTime) {
  for (const TInstant instant : {TInstant::min(), TInstant::max(), TInstant{}}) {
    EXPECT_TRUE(std::isfinite(InstantToLocalDateTime(instant)));
  }
}

TEST_P(LocalTimeTest, DateTimesOfTheSpanRoundTrip) {
  // From the zero of an empty record to some 90 years ahead.
  for (const double value : {0.0, 1.0, kJanuary2025 + 0.75, kJanuary2025 + 182.5, kJanuary2025 + 33000.25}) {
    SCOPED_TRACE(value);
    EXPECT_TRUE(IsConvertibleDateTime(value));
    EXPECT_NEAR(InstantToLocalDateTime(LocalDateTimeToInstant(value)), value, 1e-8);
  }
}

INSTANTIATE_TEST_SUITE_P(Zones, LocalTimeTest, ::testing::Values("UTC", "Europe/Berlin", "America/Los_Angeles",
                                                                   "Pacific/Kiritimati"));

}  // namespace
