#pragma once
// The QApplication of a test program that shows widgets. It is made on first use and ends
// with the tests, before the program's static objects are destroyed: a QApplication that
// ends among them frees Qt's input devices after Qt's own list of them is gone, and the
// program crashes on its way out.
#include <QApplication>

namespace testsupport {

QApplication& WidgetTestApplication();

}  // namespace testsupport
