/*
 * Checks that InstallMainWindowProc hooks a window so that the message registered under the mutex
 * name restores the main form, counts the activation and logs it. Every other message goes on to
 * the window's original procedure, and its result comes back unchanged. A main-form getter that
 * returns null is not treated as an error.
 */
#include "InstanceActivation.h"

#include "IsolatedEnvironment.h"
#include "LauncherTestApp.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

using namespace platform;

namespace {

QApplication& App() { return LauncherTestApp(); }

TEST(InstanceActivation, TheActivationMessageRestoresTheMainFormAndOthersPassThrough) {
  App();
  testsupport::TIsolatedEnvironment env;
  const std::string log = env.Root() + "/activations.log";
  // Activations are logged to the file named by this variable, and the log starts with the
  // executable name.
  env.Set("TAVELO_ACTIVATION_LOG", log);
  QWidget form;
  form.showMinimized();
  std::vector<UINT> passed;
  // The original procedure records every message it gets and returns 5, so pass-through can be
  // seen.
  TWindowHandle window("TaveloDVBS_Class", [&](UINT m, WPARAM, LPARAM) -> LRESULT {
    passed.push_back(m);
    return 5;
  });
  const UINT activate = InstallMainWindowProc(window, "TaveloDVBS_ClassMutex", [&] { return &form; });
  EXPECT_EQ(activate, RegisterWindowMessage("TaveloDVBS_ClassMutex"));
  const int32_t before = ActivationCount();

  // The activation message returns 0 and never reaches the original procedure.
  EXPECT_EQ(SendMessage(window.Handle(), activate, 0, 0), 0);
  EXPECT_EQ(ActivationCount(), before + 1);
  EXPECT_FALSE(form.isMinimized());
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(testsupport::ReadFile(log).substr(0, testsupport::ReadFile(log).find(' ')),
            "foundation_launcher_tests.exe");

  // A message registered under a different name is a different message, so it passes through.
  const UINT other = RegisterWindowMessage("TaveloOther_ClassMutex");
  EXPECT_EQ(SendMessage(window.Handle(), other, 0, 0), 5);
  EXPECT_EQ(SendMessage(window.Handle(), WM_USER, 0, 0), 5);
  EXPECT_EQ(passed, (std::vector<UINT>{other, WM_USER}));
  EXPECT_EQ(ActivationCount(), before + 1);
}

TEST(InstanceActivation, NoMainFormYetIsNotAnError) {
  App();
  TWindowHandle window("", [](UINT, WPARAM, LPARAM) -> LRESULT { return 1; });
  // With no form to restore, the activation message still returns 0.
  const UINT activate = InstallMainWindowProc(window, "NoFormMutex", [] { return nullptr; });
  EXPECT_EQ(SendMessage(window.Handle(), activate, 0, 0), 0);
  EXPECT_FALSE(ForceForegroundWindow(nullptr));
  QWidget hidden;
  // A widget that is not shown cannot be brought to the foreground.
  EXPECT_FALSE(ForceForegroundWindow(&hidden));
}

}  // namespace
