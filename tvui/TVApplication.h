#pragma once
// The TV program's application object: an exception that reaches the event loop from any
// handler is caught there and given to the application's exception handler, which by
// default drops it. It also counts how deep event handlers run inside one another, so the
// program can tell a handler of the outer loop from one nested in a long operation.
#include <QApplication>
#include <functional>

class TTVApplication : public QApplication {
 public:
  TTVApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;

  // Events being delivered at this moment, one inside the other (0 outside any handler).
  static int HandlerDepth();

  std::function<void()> OnException;
};
