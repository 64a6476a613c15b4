#include "WidgetTestApplication.h"

#include <gtest/gtest.h>
#include <memory>

namespace testsupport {
namespace {

// Owns the application; GoogleTest tears its environments down after the last test.
class TApplicationEnvironment : public ::testing::Environment {
 public:
  QApplication& Application() {
    if (!application_) application_ = std::make_unique<QApplication>(argc_, argv_);
    return *application_;
  }
  void TearDown() override { application_.reset(); }

 private:
  int argc_ = 1;
  char name_[16] = "tavelo_tests";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
};

}  // namespace

QApplication& WidgetTestApplication() {
  static TApplicationEnvironment* environment = [] {
    // GoogleTest takes ownership of the environment.
    auto owned = std::make_unique<TApplicationEnvironment>();
    TApplicationEnvironment* kept = owned.get();
    ::testing::AddGlobalTestEnvironment(owned.release());
    return kept;
  }();
  return environment->Application();
}

}  // namespace testsupport
