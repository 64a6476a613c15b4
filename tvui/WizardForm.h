#pragma once
// The setup wizard: page 1 sets the DiSEqC option and shows the dish's four LNB positions,
// page 2 chooses the positions to scan, the scan method and the duplicate rule, page 3
// runs the channel scan with a signal meter and the list of services found. Finish hands
// the option, the positions and the scan flags to the dish and the channel database.
//
// ExecuteTVSetupWizard runs it: at a first start without channel settings, from the Setup
// dialog's Auto scan button and on the launcher's scan-control message. In application
// mode 5 the wizard is never shown: the launcher's LNB values fill page 1 and the table
// scan runs at once. ShowLNBSetupForm gives the same form reduced to page 1 as the LNB
// settings dialog, its Finish captioned "OK".
#include <QDialog>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChannelScan.h"
#include "DishInfo.h"
#include "WizardSettings.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedLayout;
class QTableWidget;
class QTimer;
class QTreeWidget;
class QWidget;

inline constexpr int32_t kNoSatelliteWarning = 1030;
inline constexpr int32_t kNoScanSatelliteWarning = 2012;

// The engine calls of the scan and the signal meter on TheDVBSInfo; nothing without an engine.
class TEngineScanAdapter : public IScanEngine {
 public:
  bool SendDiSEqC(int32_t portCount, int32_t port, bool power) override;
  int32_t Tune(int32_t mode, const TChannelRecord& record) override;
  bool ScanServices(const TChannelRecord& record) override;
};

class TFormTVSetupWizard : public QDialog, private IScanPage {
 public:
  // lnbOnly: the Setup dialog's LNB settings form (page 1 only, Finish reads "OK").
  TFormTVSetupWizard(QWidget* owner, bool firstRun, bool lnbOnly = false);
  ~TFormTVSetupWizard() override;

  // Tests put in their own engine; TheDVBSInfo otherwise.
  void SetScanEngine(IScanEngine* engine);

  void GetLNBSetting(int32_t n, TLNBSetting& setting) const;
  void SetLNBSetting(int32_t n, const TLNBSetting& setting);
  std::string GetSatelliteName(int32_t n) const;
  void UpdateLNBInfo();
  void ShowPage(int32_t page);
  int32_t CurrentPage() const { return currentPage_; }

  // Handlers, also driven by tests and the main window.
  void BitBtnBackClick();
  void BitBtnNextClick();
  void BitBtnFinishClick();
  void BitBtnCancelClick();
  // Start while an aborted scan still winds down starts the new scan once that has ended.
  void BitBtnStartClick();
  void BitBtnAbortClick();
  // Stops a running scan and a start that waits for it (the program closes the wizard).
  void StopScan();
  void BitBtnEditLNBClick();
  void BitBtnSatelliteSetupClick();
  void ComboBoxDiSEqCOptionChange();
  void ScanningMethodChange(QRadioButton* sender);
  void CheckBoxChange();
  void UpdateSignalQualityInfo();

  bool FirstRun = false;
  const int32_t PageCount = 3;
  int32_t SelectedColumn = 0;
  int32_t SelectedRow = 0;
  std::array<TLNBSetting, 4> LNBSettings{};
  TChannelScan* Scan() { return scan_.get(); }

  // Controls, named as the form's design names them.
  QWidget* Page1 = nullptr;
  QWidget* Page2 = nullptr;
  QWidget* Page3 = nullptr;
  QGroupBox* GroupBoxSatellite = nullptr;
  QLabel* LabelDiSeqC = nullptr;
  QComboBox* ComboBoxDiSEqCOption = nullptr;
  QTableWidget* StringGridLNBInfo = nullptr;
  QPushButton* BitBtnLNBSetup = nullptr;
  QPushButton* BitBtnSatelliteSetup = nullptr;
  QGroupBox* GroupBoxScanningSatellite = nullptr;
  std::array<QCheckBox*, 4> CheckBoxLNB{};
  QGroupBox* GroupBoxScanningMethod = nullptr;
  QRadioButton* RadioButtonScanByDefault = nullptr;
  QRadioButton* RadioButtonFreeScan = nullptr;
  QLabel* LabelFrequency = nullptr;
  QSpinBox* SpinEditFreq = nullptr;
  QLabel* LabelMHz = nullptr;
  QLabel* LabelSymbolRate = nullptr;
  QSpinBox* SpinEditSymbolRate = nullptr;
  QLabel* LabelKSps = nullptr;
  QCheckBox* CheckBoxAllowOverWrittingSameFrequency = nullptr;
  QLabel* CurrentSatName = nullptr;
  QProgressBar* ProgressBarScan = nullptr;
  QLabel* CurrentFreq = nullptr;
  QGroupBox* GroupBoxParse = nullptr;
  QCheckBox* PanelPAT = nullptr;
  QCheckBox* PanelPMT = nullptr;
  QCheckBox* PanelSDT = nullptr;
  QGroupBox* GroupBoxSignal = nullptr;
  QLabel* LabelStrength = nullptr;
  QLabel* lbSignalStrength = nullptr;
  QLabel* LabelQuality = nullptr;
  QProgressBar* ProgressBarQuality = nullptr;
  QLabel* lbSignalQuality = nullptr;
  QGroupBox* StatusGroupBox = nullptr;
  QLabel* lbSymbolRate = nullptr;
  QLabel* CurrentSymbolRate = nullptr;
  QLabel* CurrentPolarisationH = nullptr;
  QLabel* CurrentPolarisationV = nullptr;
  QPushButton* BitBtnStart = nullptr;
  QPushButton* BitBtnAbort = nullptr;
  QTreeWidget* ScanListView = nullptr;
  QPushButton* BitBtnBack = nullptr;
  QPushButton* BitBtnNext = nullptr;
  QPushButton* BitBtnFinish = nullptr;
  QPushButton* BitBtnCancel = nullptr;
  QTimer* SignalTimer = nullptr;

 protected:
  // Escape and the window's close follow Cancel: nothing while Cancel is disabled.
  void reject() override;

 private:
  void BuildControls();
  void ApplyLanguage();
  void FormCreate();
  int32_t OptionIndex() const;
  TScanPlan MakePlan() const;
  std::array<bool, 4> TickedPositions() const;
  void FillTable(const std::vector<TLNBRow>& rows);
  std::vector<TLNBRow> TableRows() const;
  void TuneForSignal();
  void RunScan();
  // Abort in Start's place; Back, Finish and Cancel disabled: a scan runs or waits to run.
  void ShowScanRunning();

  // IScanPage
  void ProcessMessages() override;
  void Wait(uint32_t ms) override;
  void ShowScanProgress(const TScanStatus& status, int32_t first, int32_t last) override;
  void AdvanceProgress() override;
  void ShowSatellite(const std::string& section) override;
  void EndScan() override;

  QStackedLayout* pages_ = nullptr;
  bool lnbOnly_ = false;
  bool hostMode_ = false;
  bool startPending_ = false;  // Start pressed while an aborted scan was still running
  int32_t currentPage_ = 1;
  TEngineScanAdapter engineAdapter_;
  IScanEngine* engine_ = &engineAdapter_;
  std::unique_ptr<TChannelScan> scan_;
};

// The open wizard, nullptr when none.
extern TFormTVSetupWizard* FormTVSetupWizard;
// "** No Satellite **" and then the catalogue's satellites, refilled by each wizard.
std::vector<std::string>& WizardSatelliteNames();

// Runs the wizard; true when the user finished it (always in application mode 5).
bool ExecuteTVSetupWizard(QWidget* owner, bool firstRun);
// The LNB settings form of the Setup dialog; true on OK.
bool ShowLNBSetupForm(QWidget* owner);
// The launcher's scan-control message: 0 runs the wizard as the Setup dialog's Auto scan
// does, 1 aborts the running scan of the open wizard.
void HandleScanControl(QWidget* owner, int32_t wParam);
// Closes the open wizard as Cancel does, also while it scans or while Cancel is disabled
// (the program is ending): a running scan stops at its next check.
void CloseSetupWizard();
// Deletes the parser's table dumps "*.PAT" and "*.PMT" in the program folder.
void DeleteParsedTableFiles();
