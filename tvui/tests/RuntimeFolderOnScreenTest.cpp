// A runtime folder of another user's, as anyone may make "/tmp/tavelo-<uid>" first when
// XDG_RUNTIME_DIR is unset: the programs refuse it, and each one that meets it says on the
// screen why and which folder, instead of ending or running on without a word.
#include "NorvaleTestSupport.h"

#include "AccessibleText.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace norvaletest;

namespace {

class RuntimeFolderOnScreenTest : public NorvaleOnScreenTest {
 protected:
  void SetUp() override {
    NorvaleOnScreenTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!fs::exists("/usr/bin/xdotool") || !fs::exists("/usr/bin/dbus-daemon"))
      GTEST_SKIP() << "xdotool or dbus-daemon is not installed";
    if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make (chown)";
    ASSERT_TRUE(accessible_.Start());
    for (const auto& [name, value] : accessible_.EnvironmentOfPrograms()) env_.Set(name, value);
    env_.Set("TAVELO_DIALOG_LOG", "");  // the boxes a user sees
    // The programs alone look here; the test's own messages keep the isolated folder.
    runtime_ = env_.Root() + "/foreign";
    fs::create_directories(folder_ = runtime_ + "/tavelo");
    ASSERT_EQ(::chmod(runtime_.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(folder_.c_str(), 0777), 0);
    ASSERT_EQ(::chown(folder_.c_str(), 65534, 65534), 0);
  }

  TAccessibleText accessible_;
  std::string runtime_;
  std::string folder_;
};

TEST_F(RuntimeFolderOnScreenTest, EachProgramShowsWhyItRefusesAnotherUsersFolderAndEnds) {
  for (const char* program : {"Deckhouse", "Norvale", "Scheduled"}) {
    SCOPED_TRACE(program);
    QProcess& p = runner_.Start(program, {}, {{"XDG_RUNTIME_DIR", QString::fromStdString(runtime_)}});
    std::string box;
    EXPECT_TRUE(WaitFor([&] { return !(box = WindowTitled(program)).empty(); }, kLiveMs)) << "nothing on the screen";
    const QString folder = QString::fromStdString(folder_);
    QStringList labels;
    EXPECT_TRUE(WaitFor([&] {
      labels = accessible_.Names(QStringLiteral("label"));
      return std::any_of(labels.begin(), labels.end(), [&](const QString& text) {
        return text.contains(folder + " belongs to another user") && text.contains("XDG_RUNTIME_DIR");
      });
    }, kLiveMs)) << labels.join('\n').toStdString();
    if (!box.empty()) {
      Xdo({"windowfocus", "--sync", QString::fromStdString(box)});
      Xdo({"key", "Return"});
    }
    EXPECT_EQ(Finish(p), 1) << "the program did not end after the box";
    runner_.EndAll();
  }
}

}  // namespace
