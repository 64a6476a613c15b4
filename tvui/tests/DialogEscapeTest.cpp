// Escape and the dialogs: those whose only ways out are their buttons and their system menu
// stay open on it; a dialog with a Cancel button takes Escape as its Cancel.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "../../tvengine/tests/EngineTestApplication.h"
#include "EPGForm.h"
#include "EditChannelForm.h"
#include "FormWarning.h"
#include "SaveTimeShiftForm.h"
#include "ShowSnapShotForm.h"

namespace {

TEST(DialogEscape, OnlyADialogWithCancelClosesOnEscape) {
  EngineTestApplication();
  struct TCase {
    const char* Dialog;
    std::function<std::unique_ptr<QDialog>()> Make;
    bool ClosesOnEscape;
  };
  const TCase cases[] = {
      {"warning", [] { return std::make_unique<TFormWarning>(nullptr); }, false},
      {"save time shift", [] { return std::make_unique<TFormSaveTimeShift>(nullptr); }, false},
      {"guide window", [] { return std::make_unique<TiEPGForm>(nullptr); }, false},
      {"snapshot viewer", [] { return std::make_unique<TFormShowImage>(QImage(72, 58, QImage::Format_RGB32)); }, false},
      {"channel editor (Cancel)", [] { return std::make_unique<TFormEditChannel>(nullptr, 0, false); }, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Dialog);
    const std::unique_ptr<QDialog> dialog = c.Make();
    dialog->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.get(), &escape);
    EXPECT_EQ(dialog->isVisible(), !c.ClosesOnEscape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
  }
}

}  // namespace
