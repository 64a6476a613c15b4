/*
 * Every event delivery passes through notify, which raises the shared depth counter while it runs
 * and turns any escaping exception into an OnException call.
 */
#include "TVApplication.h"

namespace {
int Depth = 0;
}  // namespace

int TTVApplication::HandlerDepth() { return Depth; }

bool TTVApplication::notify(QObject* receiver, QEvent* event) {
  struct TDepth {
    TDepth() { ++Depth; }
    // The destructor also runs when an exception unwinds, so the counter never stays raised.
    ~TDepth() { --Depth; }
  } depth;
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    if (OnException) {
      try {
        OnException();
      } catch (...) {
      }
    }
    return false;
  }
}
