#include "DialogKeys.h"

#include <QDialog>
#include <QKeyEvent>

namespace platform {
namespace {

// Takes the Escape that the dialog's controls left unanswered before the dialog rejects on it.
class TEscapeKeeper : public QObject {
 public:
  explicit TEscapeKeeper(QDialog& dialog) : QObject(&dialog), dialog_(dialog) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &dialog_ || event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (!key->matches(QKeySequence::Cancel)) return false;
    key->accept();
    return true;
  }

 private:
  QDialog& dialog_;
};

}  // namespace

void KeepOpenOnEscape(QDialog& dialog) { dialog.installEventFilter(new TEscapeKeeper(dialog)); }

}  // namespace platform
