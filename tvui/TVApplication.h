#pragma once
// The TV program's application object: an exception that reaches the event loop from any
// handler is caught there and given to the application's exception handler, which by
// default drops it.
#include <QApplication>
#include <functional>

class TTVApplication : public QApplication {
 public:
  TTVApplication(int& argc, char** argv) : QApplication(argc, argv) {}
  bool notify(QObject* receiver, QEvent* event) override;

  std::function<void()> OnException;
};
