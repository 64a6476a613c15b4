#pragma once
// One Qt application object for the launcher-link and activation tests.
#include <QApplication>

inline QApplication& LauncherTestApp() {
  static int argc = 1;
  static char name[] = "foundation_launcher_tests";
  static char* argv[] = {name, nullptr};
  static QApplication app(argc, argv);
  return app;
}
