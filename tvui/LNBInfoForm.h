#pragma once
// The LNB dialog: satellite, LNB type, power and oscillator frequencies of one LNB
// position held by the setup wizard, with a preset per LNB type.
#include <QDialog>
#include <cstdint>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;
class TFormTVSetupWizard;

class TEditLNBInfoForm : public QDialog {
 public:
  TEditLNBInfoForm(TFormTVSetupWizard& wizard, int32_t lnbNumber);
  ~TEditLNBInfoForm() override;

  void ComboBoxSatelliteChange();
  void ComboBoxLNBTypeChange();
  void BitBtnOKClick();

  int32_t LNBNumber = 1;
  QLabel* LabelSatellite = nullptr;
  QComboBox* ComboBoxSatellite = nullptr;
  QLabel* LabelLNBType = nullptr;
  QComboBox* ComboBoxLNBType = nullptr;
  QCheckBox* CheckBoxPower = nullptr;
  QLabel* LabelLowFrequency = nullptr;
  QSpinBox* SpinEditLowOSCFrequency = nullptr;
  QLabel* LabelHighFrequency = nullptr;
  QSpinBox* SpinEditHighOSCFrequency = nullptr;
  QLabel* LabelSwitchFrequency = nullptr;
  QSpinBox* SpinEditSwitchFrequency = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;

 private:
  void ApplyEnabling();
  TFormTVSetupWizard& wizard_;
};

extern TEditLNBInfoForm* EditLNBInfoForm;

// True on OK: the wizard's LNB position has then been replaced.
bool ShowLNBSettings(TFormTVSetupWizard& wizard, int32_t lnbNumber);
