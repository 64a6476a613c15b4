#pragma once
// One Qt application object for the launcher-link and activation tests.
#include <QApplication>

#include "WidgetTestApplication.h"

inline QApplication& LauncherTestApp() {
  return testsupport::WidgetTestApplication();
}
