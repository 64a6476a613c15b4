#pragma once
// One QApplication for every widget test of the binary, made on first use and kept until
// the process ends (destroying it during static destruction would outlive the platform
// plugin).
#include <QApplication>

inline QApplication& TestApplication() {
  static int argc = 1;
  static char name[] = "foundation_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return new QApplication(argc, argv);
  }();
  return *app;
}
