// The leak checker's suppressions in a sanitizer build: what GLib keeps from its own start
// is not reported, and a block or GStreamer object this project's code forgets is. Each case
// runs leak_probe, a program of the same build, and reads the checker's report.
#include <QProcess>
#include <QProcessEnvironment>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <gtest/gtest.h>

#include "WaitScale.h"

namespace {

struct TLeakCase {
  const char* Leak;   // what leak_probe forgets
  bool SliceMalloc;   // GLib's slices taken from malloc, so that the checker sees its objects
  bool Reported;
};

const TLeakCase kCases[] = {
    {"start-up", false, false},
    {"start-up", true, false},
    {"g_malloc", false, true},
    {"g_strdup", false, true},
    {"caps", true, true},
    {"element", true, true},
    {"buffer", true, true},
    {"muxed", true, false},
};

void PrintTo(const TLeakCase& c, std::ostream* out) { *out << c.Leak << (c.SliceMalloc ? " (slices from malloc)" : ""); }

class LeakSuppressionTest : public ::testing::TestWithParam<TLeakCase> {};

TEST_P(LeakSuppressionTest, OnlyWhatTheProgramForgetsIsReported) {
  const TLeakCase& c = GetParam();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ASAN_OPTIONS", "detect_leaks=1");
  environment.insert("G_SLICE", c.SliceMalloc ? "always-malloc" : "");
  QProcess probe;
  probe.setProcessEnvironment(environment);
  probe.start(QString::fromStdString(
                  (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "leak_probe").string()),
              {c.Leak});
  ASSERT_TRUE(probe.waitForFinished(testsupport::Scaled(60000))) << "leak_probe did not end";
  const std::string report = probe.readAllStandardError().toStdString();
  const bool reported = report.find("LeakSanitizer: detected memory leaks") != std::string::npos;
  EXPECT_EQ(reported, c.Reported) << report;
  EXPECT_EQ(probe.exitCode() != 0, c.Reported) << report;
}

INSTANTIATE_TEST_SUITE_P(EachLeak, LeakSuppressionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TLeakCase>& info) {
                           std::string name = std::string(info.param.Leak) + (info.param.SliceMalloc ? "_SlicesFromMalloc" : "");
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
