#include "TVApplication.h"

bool TTVApplication::notify(QObject* receiver, QEvent* event) {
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
