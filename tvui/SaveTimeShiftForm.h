#pragma once
// The dialog that asks, when time shift ends with the named-file option on, whether to keep
// the buffer file and under which name. It only edits the two settings; the time-shift unit
// renames or deletes the file.
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TFormSaveTimeShift : public QDialog {
 public:
  explicit TFormSaveTimeShift(QWidget* owner);

  // OK: the keep flag from the check box, the file name from the box (also when unticked).
  void BitBtnOKClick();
  // The label and the name box follow the check box.
  void CheckBoxSaveOrNotClick();

  QCheckBox* CheckBoxSaveOrNot;
  QLabel* LabelFileName;
  QLineEdit* EditFilename;
  QPushButton* BitBtnOK;
};

// The form while it is open, else nullptr.
extern TFormSaveTimeShift* FormSaveTimeShift;

// Shows the dialog modally with the main window as its owner; true when it closed with OK.
bool ShowSaveTimeShiftDialog(QWidget* mainWindow);
