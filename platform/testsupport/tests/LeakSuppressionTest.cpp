// The leak checks of a sanitizer build: what GLib keeps from its own start and what
// gst-libav's muxer keeps of itself once let go are not reported, and a block or GStreamer
// object this project's code forgets is (by the leak checker or the check of GStreamer
// objects left alive), a forgotten pipeline around the muxer, a forgotten reference to the
// muxer, a pipeline with a connected signal handler and one with a libav decoder too. Each case runs leak_probe, a program of the same build, without G_SLICE in its
// environment (the program takes GLib's slices from malloc itself, or the checker would not
// see GStreamer's objects), and reads the checker's report.
#include <QProcess>
#include <QProcessEnvironment>
#include <cctype>
#include <filesystem>
#include <ostream>
#include <gtest/gtest.h>

#include "WaitScale.h"

namespace {

struct TLeakCase {
  const char* Leak;  // what leak_probe forgets
  bool Reported;
};

const TLeakCase kCases[] = {
    {"start-up", false}, {"g_malloc", true},        {"g_strdup", true},        {"caps", true},
    {"element", true},   {"buffer", true},          {"muxed", false},          {"muxed-forgotten", true},
    {"pipeline", true},  {"decoder", true},         {"muxer-reference", true},
};

void PrintTo(const TLeakCase& c, std::ostream* out) { *out << c.Leak; }

class LeakSuppressionTest : public ::testing::TestWithParam<TLeakCase> {};

TEST_P(LeakSuppressionTest, OnlyWhatTheProgramForgetsIsReported) {
  const TLeakCase& c = GetParam();
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert("ASAN_OPTIONS", "detect_leaks=1");
  environment.remove("G_SLICE");
  QProcess probe;
  probe.setProcessEnvironment(environment);
  probe.start(QString::fromStdString(
                  (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "leak_probe").string()),
              {c.Leak});
  ASSERT_TRUE(probe.waitForFinished(testsupport::Scaled(60000))) << "leak_probe did not end";
  const std::string report = probe.readAllStandardError().toStdString();
  const bool reported = report.find("LeakSanitizer: detected memory leaks") != std::string::npos ||
                        report.find("GStreamer objects left alive at the end") != std::string::npos;
  EXPECT_EQ(reported, c.Reported) << report;
  EXPECT_EQ(probe.exitCode() != 0, c.Reported) << report;
}

INSTANTIATE_TEST_SUITE_P(EachLeak, LeakSuppressionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TLeakCase>& info) {
                           std::string name = info.param.Leak;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
