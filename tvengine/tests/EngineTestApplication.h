#pragma once
// One QApplication for the engine's tests (the video window and its overlays are widgets),
// made on first use and kept until the process ends (destroying it during static
// destruction would outlive the platform plugin).
#include <QApplication>

inline QApplication& EngineTestApplication() {
  static int argc = 1;
  static char name[] = "tvengine_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return existing;
    return new QApplication(argc, argv);
  }();
  return *app;
}
