/*
 * A dialog that adds a satellite or renames and moves an existing one. The user enters a name and
 * a four-digit longitude in tenths of a degree east. The constructor builds the layout, applies
 * the language captions and, in edit mode, fills both fields from the record at SatelliteIndex. OK
 * builds a record with "E" appended to the longitude and passes it to TheSatelliteInfo with Add or
 * Replace. While exec runs, FormAddSatelliteName points at the open dialog, and the destructor
 * clears it.
 */
#include "AddSatelliteForm.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "DialogSupport.h"
#include "EditSatelliteForm.h"
#include "MultiLangInfo.h"
#include "SatelliteInfo.h"
#include "TextCodec.h"
#include "WarningInfo.h"

TFormAddSatelliteName* FormAddSatelliteName = nullptr;

TFormAddSatelliteName::TFormAddSatelliteName(QWidget* owner, bool editMode, int32_t satelliteIndex)
    : QDialog(owner), EditMode(editMode), SatelliteIndex(satelliteIndex) {
  setObjectName("FormAddSatelliteName");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* root = new QVBoxLayout(this);
  // A fixed size constraint keeps the dialog at its layout's size, so the user cannot resize it.
  root->setSizeConstraint(QLayout::SetFixedSize);
  auto* grid = new QGridLayout;
  LabelSatelliteName = new QLabel("New Satellite name:", this);
  EditSatelliteName = new QLineEdit(this);
  EditSatelliteName->setStyleSheet("QLineEdit { background: #FFFFE1; }");
  EditSatelliteName->setMinimumWidth(220);
  LabelLongitude = new QLabel("Longitude", this);
  MaskEditLongitude = new QLineEdit(this);
  // The mask allows four optional digits shown with '_' as the blank.
  MaskEditLongitude->setInputMask("0000;_");
  MaskEditLongitude->setMaximumWidth(60);
  LabelEast = new QLabel("E", this);
  LabelLongitudeDesc = new QLabel("(Format:  0235E means 23.5 degree east)", this);
  grid->addWidget(LabelSatelliteName, 0, 0);
  grid->addWidget(EditSatelliteName, 0, 1, 1, 2);
  grid->addWidget(LabelLongitude, 1, 0);
  auto* longitude = new QHBoxLayout;
  longitude->addWidget(MaskEditLongitude);
  longitude->addWidget(LabelEast);
  longitude->addStretch();
  grid->addLayout(longitude, 1, 1);
  grid->addWidget(LabelLongitudeDesc, 2, 0, 1, 3);
  root->addLayout(grid);
  AddOkCancelRow(*this, *root, BitBtnOK, BitBtnCancel);

  ApplyDialogFont(*this);
  setWindowTitle(GetLangCaption(EditMode ? "EditSatellite" : "AddSatellite"));
  ApplyCaption(LabelSatelliteName, EditMode ? "SatelliteName" : "NewSatelliteName");
  ApplyCaption(BitBtnOK, "OK", true);
  ApplyCaption(BitBtnCancel, "Cancel", true);
  ApplyCaption(LabelLongitude, "Longitude");
  ApplyCaption(LabelLongitudeDesc, "LongitudeDesc");

  TSatelliteRecord record;
  // Fields are filled only when the index names an existing record. The first four characters of
  // Position are taken, which leaves out the trailing "E".
  if (EditMode && TheSatelliteInfo && TheSatelliteInfo->Get(SatelliteIndex, record)) {
    MaskEditLongitude->setText(QString::fromStdString(record.Position.substr(0, 4)));
    EditSatelliteName->setText(platform::FromSingleByte(record.SatelliteName));
  }
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
}

TFormAddSatelliteName::~TFormAddSatelliteName() {
  // The global is cleared only if it still refers to this dialog.
  if (FormAddSatelliteName == this) FormAddSatelliteName = nullptr;
}

void TFormAddSatelliteName::BitBtnOKClick() {
  // An empty name shows a warning and leaves the dialog open.
  if (EditSatelliteName->text().isEmpty()) {
    ShowWarning(kEmptySatelliteNameWarning);
    return;
  }
  // The mask keeps four digits; fewer typed digits are the tenths of a degree from the right.
  const QString longitude = MaskEditLongitude->text().left(4).rightJustified(4, '0');
  // The text comes without mask blanks and is padded with zeros on the left. For example, typing
  // 235 gives "0235", which is stored as "0235E".
  const TSatelliteRecord record{longitude.toStdString() + "E", platform::ToSingleByte(EditSatelliteName->text())};
  // Without TheSatelliteInfo nothing is stored, but the dialog still closes as accepted.
  if (TheSatelliteInfo) {
    if (EditMode) TheSatelliteInfo->Replace(record, SatelliteIndex);
    else TheSatelliteInfo->Add(record);
  }
  accept();
}

namespace {
bool ShowNameDialog(TFormSatelliteSetup& editor, bool editMode, int32_t index) {
  // The dialog lives on the stack. Its destructor clears FormAddSatelliteName once exec returns.
  TFormAddSatelliteName form(&editor, editMode, index);
  FormAddSatelliteName = &form;
  return form.exec() == QDialog::Accepted;
}
}  // namespace

// Adding passes index -1, which the dialog does not use outside edit mode.
bool ShowAddSatelliteDialog(TFormSatelliteSetup& editor) { return ShowNameDialog(editor, false, -1); }
bool ShowEditSatelliteDialog(TFormSatelliteSetup& editor, int32_t index) { return ShowNameDialog(editor, true, index); }
