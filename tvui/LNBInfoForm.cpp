/*
 * Builds a fixed-size dialog for one LNB position, loads the wizard's stored setting into it, and
 * writes the setting back through the wizard on OK. Choosing an LNB type overwrites the three
 * frequency fields with that type's preset. The satellite and type choices decide which fields
 * stay editable. The global EditLNBInfoForm points at the dialog while ShowLNBSettings runs it.
 */
#include "LNBInfoForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "DialogSupport.h"
#include "SatelliteInfo.h"
#include "TextCodec.h"
#include "WizardForm.h"
#include "WizardSettings.h"

TEditLNBInfoForm* EditLNBInfoForm = nullptr;

TEditLNBInfoForm::TEditLNBInfoForm(TFormTVSetupWizard& wizard, int32_t lnbNumber)
    : QDialog(&wizard), LNBNumber(lnbNumber), wizard_(wizard) {
  setObjectName("EditLNBInfoForm");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* root = new QVBoxLayout(this);
  root->setSizeConstraint(QLayout::SetFixedSize);
  auto* grid = new QGridLayout;
  LabelSatellite = new QLabel("Satellite", this);
  ComboBoxSatellite = new QComboBox(this);
  LabelLNBType = new QLabel("LNB type", this);
  ComboBoxLNBType = new QComboBox(this);
  ComboBoxLNBType->addItems({"Universal", "Normal", "Single Custom", "Dual Custom"});
  CheckBoxPower = new QCheckBox("Enable Power", this);
  LabelLowFrequency = new QLabel("Low frequency", this);
  SpinEditLowOSCFrequency = new QSpinBox(this);
  // The high and switch fields also accept -1, while the low field starts at 1.
  SpinEditLowOSCFrequency->setRange(1, 100000);
  LabelHighFrequency = new QLabel("High frequency", this);
  SpinEditHighOSCFrequency = new QSpinBox(this);
  SpinEditHighOSCFrequency->setRange(-1, 100000);
  LabelSwitchFrequency = new QLabel("Switch frequency", this);
  SpinEditSwitchFrequency = new QSpinBox(this);
  SpinEditSwitchFrequency->setRange(-1, 100000);
  grid->addWidget(LabelSatellite, 0, 0);
  grid->addWidget(ComboBoxSatellite, 0, 1);
  grid->addWidget(LabelLNBType, 1, 0);
  grid->addWidget(ComboBoxLNBType, 1, 1);
  grid->addWidget(CheckBoxPower, 2, 1);
  grid->addWidget(LabelLowFrequency, 3, 0);
  grid->addWidget(SpinEditLowOSCFrequency, 3, 1);
  grid->addWidget(LabelHighFrequency, 4, 0);
  grid->addWidget(SpinEditHighOSCFrequency, 4, 1);
  grid->addWidget(LabelSwitchFrequency, 5, 0);
  grid->addWidget(SpinEditSwitchFrequency, 5, 1);
  root->addLayout(grid);
  AddOkCancelRow(*this, *root, BitBtnOK, BitBtnCancel);
  setMinimumSize(300, 249);

  std::vector<std::string> satellites;
  // With no satellite table, the list holds only the no-satellite entry.
  if (TheSatelliteInfo) TheSatelliteInfo->FillStrings(satellites, true);
  else satellites.push_back(kNoSatelliteText);
  for (const auto& text : satellites) ComboBoxSatellite->addItem(platform::FromSingleByte(text));
  TLNBSetting s;
  wizard_.GetLNBSetting(LNBNumber, s);
  // A stored type outside 0 to 3 leaves the type box with no selection.
  ComboBoxLNBType->setCurrentIndex(s.LNBType >= 0 && s.LNBType <= 3 ? s.LNBType : -1);
  CheckBoxPower->setChecked(s.Power);
  SpinEditLowOSCFrequency->setValue(s.LowOscillator);
  SpinEditHighOSCFrequency->setValue(s.HighOscillator);
  SpinEditSwitchFrequency->setValue(s.SwitchFrequency);
  ComboBoxSatellite->setCurrentIndex(MapToSatelliteIndex(satellites, s.SatelliteId));
  // Enabling is set here once because the change handlers run only on user choices.
  ApplyEnabling();

  ApplyDialogFont(*this);
  setWindowTitle(CaptionOr("LNBForm", "LNB Setting") + " - LNB" + QString::number(LNBNumber));
  ApplyCaption(BitBtnOK, "OK", true);
  ApplyCaption(BitBtnCancel, "Cancel", true);
  ApplyCaption(LabelLowFrequency, "LowFrequency");
  ApplyCaption(LabelHighFrequency, "HighFrequency");
  ApplyCaption(LabelSwitchFrequency, "SwitchFrequency");
  ApplyCaption(LabelLNBType, "LNBtype");
  ApplyCaption(LabelSatellite, "Satellite");
  ApplyCaption(CheckBoxPower, "EnablePower");

  // activated fires only on the user's choice, never on the setCurrentIndex calls above, so
  // loading the stored values applies no preset.
  connect(ComboBoxSatellite, &QComboBox::activated, this, [this] { ComboBoxSatelliteChange(); });
  connect(ComboBoxLNBType, &QComboBox::activated, this, [this] { ComboBoxLNBTypeChange(); });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
}

TEditLNBInfoForm::~TEditLNBInfoForm() {
  // The global is cleared only when it still points here, so a newer dialog's pointer survives.
  if (EditLNBInfoForm == this) EditLNBInfoForm = nullptr;
}

void TEditLNBInfoForm::ApplyEnabling() {
  // Index 0 of the satellite list disables the type and all three frequency fields. Type index 2,
  // Single Custom, also disables the high and switch frequencies.
  const bool satellite = ComboBoxSatellite->currentIndex() > 0;
  const bool singleCustom = ComboBoxLNBType->currentIndex() == 2;
  ComboBoxLNBType->setEnabled(satellite);
  SpinEditLowOSCFrequency->setEnabled(satellite);
  SpinEditHighOSCFrequency->setEnabled(satellite && !singleCustom);
  SpinEditSwitchFrequency->setEnabled(satellite && !singleCustom);
}

void TEditLNBInfoForm::ComboBoxSatelliteChange() { ApplyEnabling(); }

void TEditLNBInfoForm::ComboBoxLNBTypeChange() {
  TLNBSetting s;
  // The preset starts from the values on screen, so WithLNBPreset receives them along with the
  // type index.
  s.LowOscillator = SpinEditLowOSCFrequency->value();
  s.HighOscillator = SpinEditHighOSCFrequency->value();
  s.SwitchFrequency = SpinEditSwitchFrequency->value();
  s = WithLNBPreset(s, ComboBoxLNBType->currentIndex());
  SpinEditLowOSCFrequency->setValue(s.LowOscillator);
  SpinEditHighOSCFrequency->setValue(s.HighOscillator);
  SpinEditSwitchFrequency->setValue(s.SwitchFrequency);
  ApplyEnabling();
}

void TEditLNBInfoForm::BitBtnOKClick() {
  // The stored setting is read again and passed along with the dialog's values.
  TLNBSetting previous;
  wizard_.GetLNBSetting(LNBNumber, previous);
  // The satellite is passed by its text, converted back to single-byte, and a type box with no
  // selection (-1) is saved as 0, Universal.
  wizard_.SetLNBSetting(
      LNBNumber, LNBSettingOfDialog(previous, platform::ToSingleByte(ComboBoxSatellite->currentText()),
                                    std::max(0, ComboBoxLNBType->currentIndex()), CheckBoxPower->isChecked(),
                                    SpinEditLowOSCFrequency->value(), SpinEditHighOSCFrequency->value(),
                                    SpinEditSwitchFrequency->value()));
  accept();
}

bool ShowLNBSettings(TFormTVSetupWizard& wizard, int32_t lnbNumber) {
  // The form lives on the stack for the modal run, and its destructor clears EditLNBInfoForm on
  // return.
  TEditLNBInfoForm form(wizard, lnbNumber);
  EditLNBInfoForm = &form;
  return form.exec() == QDialog::Accepted;
}
