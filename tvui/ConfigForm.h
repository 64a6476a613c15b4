#pragma once
// The Setup dialog: the channel list with its editors, the recording settings, the picture's
// colours (applied while the slider moves), the renderer, the OSD, the preview, the snapshot
// burst and the teletext country. Only OK and Cancel close it; Cancel puts the channel
// lists and the colours back. What it does lives in TConfigDialogLogic.
#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>

#include "ConfigDialogLogic.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QTableWidget;
class QToolButton;
class QButtonGroup;

class TFormConfig : public QDialog {
 public:
  // side: the running program's subsystems, or a test's.
  TFormConfig(QWidget* owner, IConfigSide& side);
  ~TFormConfig() override;

  void UpdateChannelGrid();
  TConfigValues Values() const;
  TConfigDialogLogic& Logic() { return *logic_; }

  // Handlers, also driven by tests, the main window and the launcher's scan control.
  void BitBtnOKClick();
  void BitBtnCancelClick();
  void BitBtnAutoScanClick();
  void BitBtnEditSatelliteClick();
  void BitBtnLNBClick();
  void BitBtnInsertFavChannelClick();
  void BitBtnEditChannelClick();
  void BitBtnDeleteChannelClick();
  void BitBtnUpdateChannelClick();
  void BitBtnImportClick();
  void BitBtnExportClick();
  void RadioGroupChannelTypeClick();
  void SelectRow(int32_t row);
  void SbtnCaptureLocationClick();
  void FileNameFormatClick();
  void CheckBoxEnableTimeLimitClick();
  void TrackBarChange(int32_t index);
  void BitBtnDefaultColorClick();
  void CheckBoxEnableVMRClick();
  void CheckBoxOSDEnableClick();
  void SpinEditComboShootIntervalChange();

  int32_t SelectedColumn = 0;
  int32_t SelectedRow = 0;
  bool CloseAllowed = false;

  QTabWidget* PageControlConfig = nullptr;
  QWidget* TabSheetChannel = nullptr;
  QWidget* TabSheetCapture = nullptr;
  QWidget* TabSheetAnalogVideo = nullptr;
  QWidget* TabSheetOther = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;
  // Channel
  QGroupBox* RadioGroupChannelType = nullptr;
  QRadioButton* RadioCurrentSatellite = nullptr;
  QRadioButton* RadioMyFavorite = nullptr;
  QPushButton* BitBtnEditSatellite = nullptr;
  QTableWidget* StringGridChannelInfo = nullptr;
  QPushButton* BitBtnLNB = nullptr;
  QPushButton* BitBtnInsertFavChannel = nullptr;
  QPushButton* BitBtnEditChannel = nullptr;
  QPushButton* BitBtnDeleteChannel = nullptr;
  QPushButton* BitBtnAutoScan = nullptr;
  QPushButton* BitBtnImport = nullptr;
  QPushButton* BitBtnExport = nullptr;
  QPushButton* BitBtnUpdateChannel = nullptr;
  // Capture
  QLabel* LabelCaptureFormat = nullptr;
  QComboBox* ComboBoxMPEG2CaptureFormat = nullptr;
  QLabel* LabelCaptureLocation = nullptr;
  QLineEdit* EditStoreCaptureFilePath = nullptr;
  QToolButton* SbtnCaptureLocation = nullptr;
  QLabel* LabelCaptureFilename = nullptr;
  QRadioButton* RadioButtonUseDateTimeFormat = nullptr;
  QRadioButton* RadioButtonUserDefineFormat = nullptr;
  QLineEdit* EditCaptureBaseName = nullptr;
  QCheckBox* CheckBoxEnableTimeLimit = nullptr;
  QSpinBox* SpinEditTimeValue = nullptr;
  QLabel* LabelSec = nullptr;
  QCheckBox* CheckBoxCaptureOneChannelForTS = nullptr;
  // Video: brightness, contrast, saturation, hue (Cb), hue (Cr)
  QGroupBox* GroupBoxColor = nullptr;
  std::array<QLabel*, 5> ColorLabels{};
  std::array<QSlider*, 5> TrackBars{};
  std::array<QLabel*, 5> ValueLabels{};
  QPushButton* BitBtnDefaultColor = nullptr;
  // Other
  QLabel* LabelDisplayScale = nullptr;
  QComboBox* ComboBoxScale = nullptr;
  QCheckBox* CheckBoxEnableDxVA = nullptr;
  QCheckBox* CheckBoxEnableVMR = nullptr;
  QGroupBox* GroupBoxOSD = nullptr;
  QCheckBox* CheckBoxOSDEnable = nullptr;
  QLabel* LabelOSDColor = nullptr;
  QComboBox* ColorComboBox = nullptr;
  QGroupBox* GroupBoxPreview = nullptr;
  QCheckBox* CheckBoxPreviewSkipScrambledChannel = nullptr;
  QLabel* LabelPreviewInterval = nullptr;
  QSpinBox* SpinEditPreviewInterval = nullptr;
  QLabel* LabelSec1 = nullptr;
  QLabel* LabelPreviewDimension = nullptr;
  QComboBox* ComboBoxPreviewDimension = nullptr;
  QGroupBox* GroupBoxComboShoot = nullptr;
  QLabel* LabelComboShootTimes = nullptr;
  QSpinBox* SpinEditComboShootTime = nullptr;
  QLabel* LabelComboShootInterval = nullptr;
  QSpinBox* SpinEditComboShootInterval = nullptr;
  QLabel* LabelSec2 = nullptr;
  QGroupBox* GroupBoxTeletext = nullptr;
  QLabel* LabelTeletextCountry = nullptr;
  QComboBox* ComboBoxTeletextCountry = nullptr;

 protected:
  // Escape and the window's close do nothing until OK or Cancel allowed it.
  void reject() override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  QWidget* BuildChannelTab();
  QWidget* BuildCaptureTab();
  QWidget* BuildVideoTab();
  QWidget* BuildOtherTab();
  void ApplyLanguage();
  void FormCreate();
  void SetOSDColor(int32_t color);
  bool FavouritesChosen() const;

  IConfigSide& side_;
  std::unique_ptr<TConfigDialogLogic> logic_;
  TShootIntervalStepper stepper_;
  TConfigValues initial_;
};

// The open Setup dialog, nullptr when none.
extern TFormConfig* FormConfig;

// The Setup command: the dialog modal over owner, on top of other windows when stayOnTop;
// true for OK.
bool ShowSetupDialog(QWidget* owner, bool stayOnTop);
// Cancels the open Setup dialog (the application mode became 5).
void CancelSetupDialog();
// The launcher's scan-control message: 0 runs the wizard as Auto scan does (an open Setup
// dialog shows the new list), 1 aborts the running scan.
void HandleSetupScanControl(QWidget* owner, int32_t wParam);
