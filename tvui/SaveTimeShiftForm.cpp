/*
 * Builds a fixed-size modal dialog with a keep check box, a file-name box and an OK button. The
 * name box starts from the capture unit's output path. OK resolves the typed name against the
 * record folder and refuses a taken name while keeping is ticked. Otherwise it writes the keep
 * flag and the name back to the capture unit and accepts. ShowSaveTimeShiftDialog owns the form
 * for the length of exec and publishes it through FormSaveTimeShift only during that time.
 */
#include "SaveTimeShiftForm.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <memory>

#include "CaptureInfo.h"
#include "DialogKeys.h"
#include "MainInfo.h"
#include "MultiLangInfo.h"
#include "TimeShiftInfo.h"
#include "WarningInfo.h"

// Set by ShowSaveTimeShiftDialog just before exec and reset to nullptr right after it, before the
// form is destroyed.
TFormSaveTimeShift* FormSaveTimeShift = nullptr;

TFormSaveTimeShift::TFormSaveTimeShift(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("FormSaveTimeShift"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowSystemMenuHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("Time shift"));
  setFixedSize(316, 154);
  // OK and the system menu close it; there is no Cancel, so Escape does not either.
  platform::KeepOpenOnEscape(*this);

  CheckBoxSaveOrNot = new QCheckBox(QStringLiteral("CheckBoxSaveOrNot"), this);
  CheckBoxSaveOrNot->setObjectName(QStringLiteral("CheckBoxSaveOrNot"));
  CheckBoxSaveOrNot->setGeometry(16, 16, 284, 20);
  // Starts ticked to match the label and name box, which start enabled. CheckBoxSaveOrNotClick
  // runs only on clicks, so this initial state must agree with it.
  CheckBoxSaveOrNot->setChecked(true);
  LabelFileName = new QLabel(QStringLiteral("File name:"), this);
  LabelFileName->setObjectName(QStringLiteral("LabelFileName"));
  LabelFileName->setGeometry(16, 50, 284, 16);
  EditFilename = new QLineEdit(this);
  EditFilename->setObjectName(QStringLiteral("EditFilename"));
  EditFilename->setGeometry(16, 70, 284, 22);
  // The name box is given the palette's tooltip background as its base colour.
  QPalette tip = EditFilename->palette();
  tip.setColor(QPalette::Base, QPalette().color(QPalette::ToolTipBase));
  EditFilename->setPalette(tip);
  BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
  BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
  BitBtnOK->setGeometry(118, 112, 80, 28);
  QFont bold = BitBtnOK->font();
  bold.setBold(true);
  BitBtnOK->setFont(bold);
  QPalette navy = BitBtnOK->palette();
  navy.setColor(QPalette::ButtonText, QColor(0, 0, 128));
  BitBtnOK->setPalette(navy);

  // Language: the title (empty without its key), then the captions that have a key.
  setWindowTitle(TheMultiLangInfo ? GetLangCaption("TimeShifting") : QString());
  ApplyLangToControl(BitBtnOK, "OK", true);
  ApplyLangToControl(CheckBoxSaveOrNot, "SaveTimeShift", false);
  ApplyLangToControl(LabelFileName, "Filename", false);

  // Without a capture unit the box stays empty, and OK then only closes the dialog.
  if (TheCaptureInfo) EditFilename->setText(QString::fromLocal8Bit(TheCaptureInfo->OutputPath.c_str()));
  // QCheckBox::clicked fires on user clicks but not on setChecked, so only the user's toggling
  // changes what is enabled.
  connect(CheckBoxSaveOrNot, &QCheckBox::clicked, this, [this] { CheckBoxSaveOrNotClick(); });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->geometry().center() - QPoint(width() / 2, height() / 2));
}

void TFormSaveTimeShift::CheckBoxSaveOrNotClick() {
  const bool keep = CheckBoxSaveOrNot->isChecked();
  LabelFileName->setEnabled(keep);
  EditFilename->setEnabled(keep);
}

void TFormSaveTimeShift::BitBtnOKClick() {
  if (TheCaptureInfo) {
    // The main unit's record folder is passed in, or an empty folder when that unit does not
    // exist. The resolved name is stored even when the box is unticked.
    const std::string name = TimeShiftTypedPath(EditFilename->text().toLocal8Bit().toStdString(),
                                                TheMainInfo ? TheMainInfo->RecordFolder : std::string());
    // The taken-name test runs only when keeping. With the box unticked, any name passes.
    if (CheckBoxSaveOrNot->isChecked() && TimeShiftNameTaken(TheCaptureInfo->OutputPath, name)) {
      // Refused, and the dialog stays open for another name.
      ShowWarningText(kTimeShiftNameTakenText);
      return;
    }
    // Both settings are written only after the check passes, so a refused name leaves the capture
    // unit unchanged.
    TheCaptureInfo->SetTimeShiftNamedFile(CheckBoxSaveOrNot->isChecked());
    TheCaptureInfo->OutputPath = name;
  }
  accept();
}

bool ShowSaveTimeShiftDialog(QWidget* mainWindow) {
  auto form = std::make_unique<TFormSaveTimeShift>(mainWindow);
  FormSaveTimeShift = form.get();
  const bool ok = form->exec() == QDialog::Accepted;
  // Cleared while the form still exists, because the unique_ptr destroys it on return.
  FormSaveTimeShift = nullptr;
  return ok;
}
