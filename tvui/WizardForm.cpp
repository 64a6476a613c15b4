/*
 * The TV setup wizard dialog. Page 1 edits up to four LNB positions under the DiSEqC option, page
 * 2 picks the positions and the scan method, and page 3 runs a channel scan through TChannelScan,
 * which reports back through the IScanPage methods the form implements. LNBSettings holds the
 * positions while the dialog is open; TheDishInfo and TheChannelInfo are only written on Finish. A
 * Start pressed while a scan still unwinds is held in startPending_ and run by BitBtnStartClick's
 * loop. The free functions open the wizard or the LNB-only form, close it and forward the
 * launcher's scan control messages.
 */
#include "WizardForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedLayout>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "AppControl.h"
#include "AppModeInfo.h"
#include "ChannelInfo.h"
#include "ChannelPanel.h"
#include "DVBSInfo.h"
#include "Folders.h"
#include "LNBInfoForm.h"
#include "DialogSupport.h"
#include "EditSatelliteForm.h"
#include "Messaging.h"
#include "MultiLangInfo.h"
#include "SatelliteInfo.h"
#include "TextCodec.h"
#include "WarningInfo.h"

// Set by ExecuteTVSetupWizard and ShowLNBSetupForm, and cleared by the destructor only while it
// still points at that form. CloseSetupWizard and HandleScanControl reach the open wizard through
// it, and a null pointer makes them do nothing.
TFormTVSetupWizard* FormTVSetupWizard = nullptr;

namespace {

// Outside a scan the signal meter reads the tuner every 5 seconds while page 3 is shown.
constexpr int kSignalTimerMs = 5000;
constexpr int kGridRowHeight = 20;
// One width per column of the seven-column LNB grid, applied in ApplyLanguage after the header
// texts are set.
constexpr int kGridWidths[7] = {40, 134, 86, 129, 126, 139, 64};

// In mode 5 the wizard never shows itself. ExecuteTVSetupWizard calls BitBtnEditLNBClick instead
// of exec, and that fills the grid from the host's LNB count and starts the scan.
bool HostMode() { return CurrentAppMode() == 5; }

QString Q(const std::string& s) { return platform::FromSingleByte(s); }


// Pumps messages until the time is up or the condition holds.
template <class Condition>
bool PumpUntil(uint32_t ms, Condition done) {
  // Returns true once done() holds, or false at the timeout; a condition that already holds
  // returns at once without pumping. With a condition that never holds, this is a wait of ms
  // during which events keep running, checked in 5 ms steps, so it can overrun by about one pump
  // plus 5 ms.
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() >= static_cast<qint64>(ms)) return false;
    platform::ProcessMessages();
    QThread::msleep(5);
  }
  return true;
}

// While the scan runs the engine's waits let messages run too, so the Abort button, the
// signal meter and the launcher's messages stay alive.
class TPumpingEngineWaits {
 public:
  // Swaps the engine's two wait hooks for pumping ones for this object's lifetime, and the
  // destructor puts the saved hooks back. RunScan therefore holds it as a local. Without
  // TheDVBSInfo nothing is saved, swapped or restored.
  TPumpingEngineWaits() {
    if (!TheDVBSInfo) return;
    sleep_ = TheDVBSInfo->Sleep;
    wait_ = TheDVBSInfo->WaitEvent;
    TheDVBSInfo->Sleep = [](uint32_t ms) { PumpUntil(ms, [] { return false; }); };
    TheDVBSInfo->WaitEvent = [](platform::TNamedEvent& event, uint32_t ms) {
      // The event is polled with a zero wait between pumps, so it counts as set as soon as it is
      // seen set; a timeout gives false as the hook's result.
      return PumpUntil(ms, [&event] { return event.Wait(0); });
    };
  }
  ~TPumpingEngineWaits() {
    if (!TheDVBSInfo) return;
    TheDVBSInfo->Sleep = sleep_;
    TheDVBSInfo->WaitEvent = wait_;
  }

 private:
  std::function<void(uint32_t)> sleep_;
  std::function<bool(platform::TNamedEvent&, uint32_t)> wait_;
};

}  // namespace

// ---------------------------------------------------------------------------------------

bool TEngineScanAdapter::SendDiSEqC(int32_t portCount, int32_t port, bool power) {
  // Without an engine each adapter call fails quietly: false here and from ScanServices, 0 from
  // Tune.
  return TheDVBSInfo && TheDVBSInfo->SendDiSEqC(portCount, port, power);
}

int32_t TEngineScanAdapter::Tune(int32_t mode, const TChannelRecord& record) {
  return TheDVBSInfo ? TheDVBSInfo->Tune(mode, record) : 0;
}

bool TEngineScanAdapter::ScanServices(const TChannelRecord& record) {
  return TheDVBSInfo && TheDVBSInfo->ScanServices(record);
}

// A function-local static, so the list outlives any one wizard. FormCreate clears and refills it
// on every construction, and GetSatelliteName, UpdateLNBInfo and MakePlan look positions up in it.
std::vector<std::string>& WizardSatelliteNames() {
  static std::vector<std::string> names;
  return names;
}

// ---------------------------------------------------------------------------------------

TFormTVSetupWizard::TFormTVSetupWizard(QWidget* owner, bool firstRun, bool lnbOnly)
    : QDialog(owner), FirstRun(firstRun), lnbOnly_(lnbOnly), hostMode_(HostMode()) {
  setObjectName("FormTVSetupWizard");
  setWindowTitle("TV Setup Wizard");
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  // scan_ is built around the current engine_ before any control exists, and FormCreate later
  // resets its counters.
  SetScanEngine(engine_);
  BuildControls();
  // FormCreate must follow BuildControls because it reads and sets every control.
  FormCreate();
}

void TFormTVSetupWizard::SetScanEngine(IScanEngine* engine) {
  engine_ = engine;
  // scan_ is only built when TheChannelInfo exists; otherwise it is null, and BitBtnStartClick,
  // TuneForSignal and FormCreate skip it. The found and processed counts carry over from the
  // previous scan object, so swapping the engine keeps the totals.
  auto scan = TheChannelInfo ? std::make_unique<TChannelScan>(*TheChannelInfo, *engine_, static_cast<IScanPage&>(*this))
                             : nullptr;
  if (scan && scan_) {
    scan->FoundTotal = scan_->FoundTotal;
    scan->ProcessedCount = scan_->ProcessedCount;
  }
  scan_ = std::move(scan);
}

TFormTVSetupWizard::~TFormTVSetupWizard() {
  if (FormTVSetupWizard == this) FormTVSetupWizard = nullptr;
}

void TFormTVSetupWizard::BuildControls() {
  auto* root = new QVBoxLayout(this);
  // The dialog takes the size its layout needs and cannot be resized.
  root->setSizeConstraint(QLayout::SetFixedSize);
  auto* pages = new QStackedLayout;
  root->addLayout(pages);

  // Page 1.
  Page1 = new QWidget(this);
  auto* p1 = new QVBoxLayout(Page1);
  GroupBoxSatellite = new QGroupBox("Satellite", Page1);
  auto* g1 = new QVBoxLayout(GroupBoxSatellite);
  auto* optionRow = new QHBoxLayout;
  LabelDiSeqC = new QLabel("DiSEqC option:", GroupBoxSatellite);
  ComboBoxDiSEqCOption = new QComboBox(GroupBoxSatellite);
  ComboBoxDiSEqCOption->addItems({"1 port ", "2 port", "4 port"});
  optionRow->addWidget(LabelDiSeqC);
  optionRow->addWidget(ComboBoxDiSEqCOption);
  optionRow->addStretch();
  g1->addLayout(optionRow);
  StringGridLNBInfo = new QTableWidget(4, 7, GroupBoxSatellite);
  StringGridLNBInfo->verticalHeader()->hide();
  StringGridLNBInfo->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  StringGridLNBInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGridLNBInfo->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGridLNBInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGridLNBInfo->setTabKeyNavigation(false);  // Tab leaves the grid
  StringGridLNBInfo->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  // Header texts bold and blue; the chosen row in the highlight colour, the others plain.
  StringGridLNBInfo->horizontalHeader()->setStyleSheet("QHeaderView::section { color: #0000FF; font-weight: bold; }");
  // Room for the header and four rows: 5 * 20 + 30 = 130 pixels.
  StringGridLNBInfo->setMinimumHeight(kGridRowHeight * 5 + 30);
  g1->addWidget(StringGridLNBInfo);
  auto* lnbButtons = new QHBoxLayout;
  BitBtnLNBSetup = new QPushButton("LNB Setup", GroupBoxSatellite);
  BitBtnSatelliteSetup = new QPushButton("Satellite Setup", GroupBoxSatellite);
  lnbButtons->addStretch();
  lnbButtons->addWidget(BitBtnLNBSetup);
  lnbButtons->addWidget(BitBtnSatelliteSetup);
  g1->addLayout(lnbButtons);
  p1->addWidget(GroupBoxSatellite);
  pages->addWidget(Page1);

  // Page 2.
  Page2 = new QWidget(this);
  auto* p2 = new QVBoxLayout(Page2);
  GroupBoxScanningSatellite = new QGroupBox("Scanning satellite", Page2);
  auto* g2 = new QVBoxLayout(GroupBoxScanningSatellite);
  for (int n = 0; n < 4; ++n) {
    // Placeholder texts; FillTable replaces them with column 1, the satellite name, of the grid's
    // first four rows.
    CheckBoxLNB[static_cast<size_t>(n)] = new QCheckBox(QString("Satellite%1").arg(n + 1), GroupBoxScanningSatellite);
    g2->addWidget(CheckBoxLNB[static_cast<size_t>(n)]);
  }
  p2->addWidget(GroupBoxScanningSatellite);
  GroupBoxScanningMethod = new QGroupBox("Scanning method", Page2);
  auto* g3 = new QGridLayout(GroupBoxScanningMethod);
  RadioButtonScanByDefault = new QRadioButton("Scan by default table", GroupBoxScanningMethod);
  RadioButtonFreeScan = new QRadioButton("Free scan by specific range", GroupBoxScanningMethod);
  RadioButtonScanByDefault->setChecked(true);
  LabelFrequency = new QLabel("Frequency", GroupBoxScanningMethod);
  SpinEditFreq = new QSpinBox(GroupBoxScanningMethod);
  SpinEditFreq->setRange(1, 100000);
  SpinEditFreq->setValue(10970);
  LabelMHz = new QLabel("MHz", GroupBoxScanningMethod);
  LabelSymbolRate = new QLabel("Symbol rate", GroupBoxScanningMethod);
  SpinEditSymbolRate = new QSpinBox(GroupBoxScanningMethod);
  SpinEditSymbolRate->setRange(1, 45000);
  SpinEditSymbolRate->setValue(28850);
  LabelKSps = new QLabel("KSps", GroupBoxScanningMethod);
  g3->addWidget(RadioButtonScanByDefault, 0, 0, 1, 3);
  g3->addWidget(RadioButtonFreeScan, 1, 0, 1, 3);
  g3->addWidget(LabelFrequency, 2, 0);
  g3->addWidget(SpinEditFreq, 2, 1);
  g3->addWidget(LabelMHz, 2, 2);
  g3->addWidget(LabelSymbolRate, 3, 0);
  g3->addWidget(SpinEditSymbolRate, 3, 1);
  g3->addWidget(LabelKSps, 3, 2);
  p2->addWidget(GroupBoxScanningMethod);
  CheckBoxAllowOverWrittingSameFrequency = new QCheckBox("Allow duplicate frequancy channel", Page2);
  p2->addWidget(CheckBoxAllowOverWrittingSameFrequency);
  p2->addStretch();
  pages->addWidget(Page2);

  // Page 3.
  Page3 = new QWidget(this);
  auto* p3 = new QVBoxLayout(Page3);
  CurrentSatName = new QLabel(Page3);
  ProgressBarScan = new QProgressBar(Page3);
  CurrentFreq = new QLabel(Page3);
  p3->addWidget(CurrentSatName);
  p3->addWidget(ProgressBarScan);
  p3->addWidget(CurrentFreq);
  auto* boxes = new QHBoxLayout;
  GroupBoxParse = new QGroupBox("Parse", Page3);
  auto* gp = new QVBoxLayout(GroupBoxParse);
  PanelPAT = new QCheckBox("PAT", GroupBoxParse);
  PanelPMT = new QCheckBox("PMTs", GroupBoxParse);
  PanelSDT = new QCheckBox("SDT", GroupBoxParse);
  for (auto* box : {PanelPAT, PanelPMT, PanelSDT}) {
    box->setEnabled(false);
    gp->addWidget(box);
  }
  boxes->addWidget(GroupBoxParse);
  GroupBoxSignal = new QGroupBox("Signal", Page3);
  auto* gs = new QGridLayout(GroupBoxSignal);
  LabelStrength = new QLabel("Strength", GroupBoxSignal);
  lbSignalStrength = new QLabel("0 db", GroupBoxSignal);
  LabelQuality = new QLabel("Quality", GroupBoxSignal);
  ProgressBarQuality = new QProgressBar(GroupBoxSignal);
  ProgressBarQuality->setRange(0, 100);
  ProgressBarQuality->setTextVisible(false);
  lbSignalQuality = new QLabel("0%", GroupBoxSignal);
  gs->addWidget(LabelStrength, 0, 0);
  gs->addWidget(lbSignalStrength, 0, 1);
  gs->addWidget(LabelQuality, 1, 0);
  gs->addWidget(ProgressBarQuality, 1, 1);
  gs->addWidget(lbSignalQuality, 1, 2);
  boxes->addWidget(GroupBoxSignal);
  StatusGroupBox = new QGroupBox("Status", Page3);
  auto* gt = new QGridLayout(StatusGroupBox);
  lbSymbolRate = new QLabel("Symbol rate", StatusGroupBox);
  CurrentSymbolRate = new QLabel(StatusGroupBox);
  CurrentPolarisationH = new QLabel("Horizontal", StatusGroupBox);
  CurrentPolarisationV = new QLabel("Vertical", StatusGroupBox);
  // Both polarisation labels share one grid cell, and the code shows exactly one of them at a
  // time.
  CurrentPolarisationV->hide();
  gt->addWidget(lbSymbolRate, 0, 0);
  gt->addWidget(CurrentSymbolRate, 0, 1);
  gt->addWidget(CurrentPolarisationH, 1, 0);
  gt->addWidget(CurrentPolarisationV, 1, 0);
  boxes->addWidget(StatusGroupBox);
  auto* startPlace = new QVBoxLayout;
  BitBtnStart = new QPushButton("Start", Page3);
  BitBtnAbort = new QPushButton("Abort", Page3);
  // Start and Abort share one place: only one of them is visible, and the scan state decides
  // which.
  BitBtnAbort->hide();
  startPlace->addWidget(BitBtnStart);
  startPlace->addWidget(BitBtnAbort);
  startPlace->addStretch();
  boxes->addLayout(startPlace);
  p3->addLayout(boxes);
  ScanListView = new QTreeWidget(Page3);
  ScanListView->setRootIsDecorated(false);
  ScanListView->setSelectionBehavior(QAbstractItemView::SelectRows);
  ScanListView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ScanListView->setHeaderLabels({"Channels", "Channel Name", "Provider", "Frequency", "VideoPID", "AudioPID"});
  const int listWidths[] = {55, 100, 75, 75, 70, 70};
  for (int c = 0; c < 6; ++c) ScanListView->setColumnWidth(c, listWidths[c]);
  p3->addWidget(ScanListView);
  pages->addWidget(Page3);

  // The buttons below the pages: Next and Finish share one place.
  auto* buttons = new QHBoxLayout;
  BitBtnBack = new QPushButton("Back", this);
  BitBtnNext = new QPushButton("Next", this);
  BitBtnFinish = new QPushButton("Finish", this);
  BitBtnCancel = new QPushButton("Cancel", this);
  buttons->addStretch();
  buttons->addWidget(BitBtnBack);
  buttons->addWidget(BitBtnNext);
  buttons->addWidget(BitBtnFinish);
  buttons->addWidget(BitBtnCancel);
  root->addLayout(buttons);

  // Started only on page 3 outside a scan. ShowPage stops it on the other pages, RunScan stops it
  // while scanning, and Abort restarts it.
  SignalTimer = new QTimer(this);
  SignalTimer->setInterval(kSignalTimerMs);

  connect(BitBtnBack, &QPushButton::clicked, this, [this] { BitBtnBackClick(); });
  connect(BitBtnNext, &QPushButton::clicked, this, [this] { BitBtnNextClick(); });
  connect(BitBtnFinish, &QPushButton::clicked, this, [this] { BitBtnFinishClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
  connect(BitBtnStart, &QPushButton::clicked, this, [this] { BitBtnStartClick(); });
  connect(BitBtnAbort, &QPushButton::clicked, this, [this] { BitBtnAbortClick(); });
  connect(BitBtnLNBSetup, &QPushButton::clicked, this, [this] { BitBtnEditLNBClick(); });
  connect(StringGridLNBInfo, &QTableWidget::cellDoubleClicked, this, [this] { BitBtnEditLNBClick(); });
  // SelectedRow is 1-based so that BitBtnEditLNBClick can accept it as a position number from 1 to
  // 4.
  connect(StringGridLNBInfo, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    SelectedRow = row + 1;  // row 0 of the design is the header
    SelectedColumn = column;
  });
  connect(BitBtnSatelliteSetup, &QPushButton::clicked, this, [this] { BitBtnSatelliteSetupClick(); });
  // activated is only emitted for a choice made by the user, so setCurrentIndex in FormCreate and
  // UpdateLNBInfo does not re-enter the handler; FormCreate calls it itself.
  connect(ComboBoxDiSEqCOption, &QComboBox::activated, this, [this] { ComboBoxDiSEqCOptionChange(); });
  connect(RadioButtonScanByDefault, &QRadioButton::clicked, this, [this] { ScanningMethodChange(RadioButtonScanByDefault); });
  connect(RadioButtonFreeScan, &QRadioButton::clicked, this, [this] { ScanningMethodChange(RadioButtonFreeScan); });
  // Any tick change sets the scanning satellite's name to that of the first ticked box.
  for (auto* box : CheckBoxLNB) connect(box, &QCheckBox::toggled, this, [this] { CheckBoxChange(); });
  connect(SignalTimer, &QTimer::timeout, this, [this] { UpdateSignalQualityInfo(); });

  // Kept so that ShowPage can switch pages; page n is stack index n - 1.
  pages_ = pages;
}

void TFormTVSetupWizard::ApplyLanguage() {
  ApplyDialogFont(*this);
  const QString title = GetLangCaption("WizardForm");
  // An empty language caption keeps the built-in title.
  if (!title.isEmpty()) setWindowTitle(title);
  ApplyCaption(BitBtnFinish, "Finish", true);
  ApplyCaption(BitBtnCancel, "Cancel", true);
  ApplyCaption(BitBtnBack, "Back", true);
  ApplyCaption(BitBtnNext, "Next", true);
  const QString setup = GetLangCaption("Setup");
  // The setup caption is prefixed with "LNB " for this button.
  if (!setup.isEmpty()) BitBtnLNBSetup->setText("LNB " + setup);
  ApplyCaption(BitBtnSatelliteSetup, "SatelliteSetup");
  const std::pair<QWidget*, const char*> captions[] = {
      {GroupBoxSatellite, "Satellite"},
      {LabelDiSeqC, "DiSeqCOption"},
      {GroupBoxScanningSatellite, "ScanningSatellite"},
      {GroupBoxScanningMethod, "ScanningMethod"},
      {RadioButtonScanByDefault, "ScanMethod1"},
      {RadioButtonFreeScan, "ScanMethod2"},
      {LabelFrequency, "Frequency"},
      {LabelSymbolRate, "SymbolRate"},
      {lbSymbolRate, "SymbolRate"},
      {CheckBoxAllowOverWrittingSameFrequency, "Duplicate"},
      {GroupBoxParse, "Parse"},
      {GroupBoxSignal, "Signal"},
      {LabelStrength, "Strength"},
      {LabelQuality, "Quality"},
      {StatusGroupBox, "Status"},
      {BitBtnStart, "Start"},
      {BitBtnAbort, "Abort"},
      {CurrentPolarisationH, "Horizontal"},
      {CurrentPolarisationV, "Vertical"},
  };
  for (const auto& [control, key] : captions) ApplyCaption(control, key);
  StringGridLNBInfo->setHorizontalHeaderLabels(
      {"LNB", CaptionOr("Satellite", "Satellite"), CaptionOr("LNBType", "LNB type"),
       CaptionOr("LOFrequency", "Low frequency"), CaptionOr("HOFrequency", "High frequency"),
       CaptionOr("SwitchFrequency", "Switch frequency"), CaptionOr("EnablePower", "Enable power")});
  FitGridColumns(*StringGridLNBInfo, kGridWidths);
  const char* listKeys[] = {"Channels", "ChannelName", "Provider", "Frequency", "VideoPID", "AudioPID"};
  for (int c = 0; c < 6; ++c) {
    const QString caption = GetLangCaption(listKeys[c]);
    if (!caption.isEmpty()) ScanListView->headerItem()->setText(c, caption);
  }
  // In the LNB-only form Finish is the only navigation button shown, and it reads OK.
  if (lnbOnly_) BitBtnFinish->setText(CaptionOr("OK", "OK"));
}

void TFormTVSetupWizard::FormCreate() {
  ApplyLanguage();
  auto& names = WizardSatelliteNames();
  names.clear();
  // Without TheSatelliteInfo the list holds only kNoSatelliteText.
  if (TheSatelliteInfo) TheSatelliteInfo->FillStrings(names, true);
  else names.push_back(kNoSatelliteText);

  // The stored port count becomes the option index, and the dish's DiSEqC mode is set to match
  // before the combo shows it.
  const int32_t option = OptionOfPortCount(ReadSatellitePortCount());
  if (TheDishInfo) TheDishInfo->SetDiseqcMode(static_cast<uint8_t>(option));
  ComboBoxDiSEqCOption->setCurrentIndex(option);
  for (int32_t n = 1; n <= 4; ++n) {
    const TLNBSetting s = TheDishInfo ? TheDishInfo->GetLNB(n) : TLNBSetting{};
    CheckBoxLNB[static_cast<size_t>(n - 1)]->setChecked(s.InUse);
    // LNBSettings is a working copy of the dish's positions; BitBtnFinishClick is where it is
    // written back.
    LNBSettings[static_cast<size_t>(n - 1)] = s;
  }
  if (TheChannelInfo) {
    RadioButtonScanByDefault->setChecked(TheChannelInfo->ScanByDefaultTable);
    RadioButtonFreeScan->setChecked(!TheChannelInfo->ScanByDefaultTable);
    CheckBoxAllowOverWrittingSameFrequency->setChecked(TheChannelInfo->AllowSameFrequency);
  }
  // Both counters start from zero for this wizard, even when SetScanEngine carried them over.
  if (scan_) scan_->FoundTotal = scan_->ProcessedCount = 0;
  if (!hostMode_) UpdateLNBInfo();
  // Runs after the positions are loaded: it overrides InUse of positions 2 to 4 by the option and
  // writes the port count back.
  ComboBoxDiSEqCOptionChange();
  ScanningMethodChange(nullptr);
  // On a first run Cancel stays disabled the whole time, and since BitBtnCancelClick and reject
  // ignore a disabled Cancel, Escape and the close button do nothing either.
  BitBtnCancel->setEnabled(!FirstRun);
  ShowPage(1);
}

// A currentIndex of -1 (no item chosen) counts as option 0.
int32_t TFormTVSetupWizard::OptionIndex() const { return std::max(0, ComboBoxDiSEqCOption->currentIndex()); }

// Positions are 1-based; any other n leaves setting unchanged.
void TFormTVSetupWizard::GetLNBSetting(int32_t n, TLNBSetting& setting) const {
  if (n >= 1 && n <= 4) setting = LNBSettings[static_cast<size_t>(n - 1)];
}

void TFormTVSetupWizard::SetLNBSetting(int32_t n, const TLNBSetting& setting) {
  if (n >= 1 && n <= 4) LNBSettings[static_cast<size_t>(n - 1)] = setting;
}

std::string TFormTVSetupWizard::GetSatelliteName(int32_t n) const {
  const auto& names = WizardSatelliteNames();
  if (n < 1 || n > 4 || names.empty()) return kNoSatelliteText;
  const int32_t index = MapToSatelliteIndex(names, LNBSettings[static_cast<size_t>(n - 1)].SatelliteId);
  return names[static_cast<size_t>(index)];
}

void TFormTVSetupWizard::FillTable(const std::vector<TLNBRow>& rows) {
  // Each cell gets a new item, which setItem takes over in place of the old one.
  StringGridLNBInfo->setRowCount(static_cast<int>(rows.size()));
  for (size_t r = 0; r < rows.size(); ++r)
    for (size_t c = 0; c < 7; ++c)
      StringGridLNBInfo->setItem(static_cast<int>(r), static_cast<int>(c), new QTableWidgetItem(Q(rows[r][c])));
  // Only the first four rows rename the boxes; boxes beyond the row count keep their text.
  for (size_t n = 0; n < 4; ++n) {
    if (n < rows.size()) CheckBoxLNB[n]->setText(Q(rows[n][1]));
  }
}

// Missing cells read as empty strings, so every row has all seven entries.
std::vector<TLNBRow> TFormTVSetupWizard::TableRows() const {
  std::vector<TLNBRow> rows;
  for (int r = 0; r < StringGridLNBInfo->rowCount(); ++r) {
    TLNBRow row;
    for (int c = 0; c < 7; ++c) {
      const auto* item = StringGridLNBInfo->item(r, c);
      row[static_cast<size_t>(c)] = item ? platform::ToSingleByte(item->text()) : std::string();
    }
    rows.push_back(row);
  }
  return rows;
}

void TFormTVSetupWizard::UpdateLNBInfo() {
  if (hostMode_) {
    const int32_t count = ReadHostLNBCount();
    // A count of 1 or less picks option 0, 2 picks option 1, and 3 or more picks option 2: count 2
    // gives max(0, 1) = 1.
    ComboBoxDiSEqCOption->setCurrentIndex(count < 3 ? std::max(0, count - 1) : 2);
    const auto rows = BuildHostLNBRows(count);
    FillTable(rows);
    for (size_t n = 0; n < 4; ++n) {
      const bool shown = n < rows.size();
      CheckBoxLNB[n]->setVisible(shown);
      // A host position is ticked when column 6 reads exactly "On".
      CheckBoxLNB[n]->setChecked(shown && rows[n][6] == "On");
    }
    // In host mode refreshing the grid starts the scan at once; this is how a host-mode wizard
    // scans without showing itself.
    BitBtnStartClick();
    return;
  }
  // Options 0, 1 and 2 give 1, 2 and 4 rows.
  const int32_t rows = 1 << OptionIndex();
  FillTable(BuildLNBRows(LNBSettings, rows, WizardSatelliteNames()));
  for (int32_t n = 1; n <= 4; ++n) {
    // A box is shown only when its satellite is known (index above 0) and its position lies within
    // the option's rows; with option 1, boxes 3 and 4 stay hidden.
    const bool known = MapToSatelliteIndex(WizardSatelliteNames(), LNBSettings[static_cast<size_t>(n - 1)].SatelliteId) > 0;
    CheckBoxLNB[static_cast<size_t>(n - 1)]->setVisible(known && n <= rows);
  }
}

void TFormTVSetupWizard::ShowPage(int32_t page) {
  currentPage_ = page;
  // The LNB-only form shows only Finish on every page.
  BitBtnBack->setVisible(page > 1 && !lnbOnly_);
  BitBtnNext->setVisible(page < 3 && !lnbOnly_);
  BitBtnFinish->setVisible(page == 3 || lnbOnly_);
  pages_->setCurrentIndex(page - 1);
  if (page == 2) {
    // Entering page 2 rebuilds the grid and the scanning satellite name, so edits made on page 1
    // are reflected.
    UpdateLNBInfo();
    CheckBoxChange();
  }
  if (page != 3) {
    SignalTimer->stop();
    return;
  }
  ProgressBarScan->setMinimum(0);
  ProgressBarScan->setValue(0);
  if (RadioButtonScanByDefault->isChecked()) {
    // At least 1, so that an empty plan still gives a usable range.
    ProgressBarScan->setMaximum(std::max(1, TChannelScan::ReadSattelliteCount(MakePlan())));
    // Previews the first transponder of the satellite named on page 2; polarisation 1 shows as
    // horizontal and anything else as vertical.
    const TScanTransponder first = ReadSatData(platform::ProgramFolder() + kTransponderTableName,
                                               platform::ToSingleByte(CurrentSatName->text()), 1);
    CurrentFreq->setText(QString::number(first.Frequency) + "MHz");
    CurrentSymbolRate->setText(QString::number(first.SymbolRate));
    CurrentPolarisationH->setVisible(first.Polarisation == 1);
    CurrentPolarisationV->setVisible(first.Polarisation != 1);
  } else {
    CurrentFreq->setText(SpinEditFreq->text() + "MHz");
    CurrentPolarisationH->show();
    CurrentPolarisationV->hide();
    CurrentSymbolRate->setText(QString::number(SpinEditSymbolRate->value()));
    int ticked = 0;
    for (auto* box : CheckBoxLNB) ticked += box->isChecked() ? 1 : 0;
    // A free scan counts two steps per ticked position: 3 ticked boxes give a maximum of 6, and
    // none give 1.
    ProgressBarScan->setMaximum(std::max(1, 2 * ticked));
  }
  // Tuning before the timer starts gives the meter's first reading a transponder to measure.
  TuneForSignal();
  BitBtnAbort->hide();
  BitBtnStart->show();
  SignalTimer->start();
  UpdateSignalQualityInfo();
}

// Tunes the first ticked position's first transponder so that the meter shows something
// before Start.
void TFormTVSetupWizard::TuneForSignal() {
  const TScanPlan plan = MakePlan();
  // Nothing is tuned when no position is planned or there is no scan object.
  if (plan.Positions.empty() || !scan_) return;
  const TScanPosition& position = plan.Positions.front();
  scan_->UpdateDiSEqCCommand(plan, position);
  TChannelRecord record;
  if (RadioButtonScanByDefault->isChecked()) {
    const TScanTransponder t = ReadSatData(plan.TableFile, position.Section, 1);
    record.Frequency = t.Frequency;
    record.Polarisation = t.Polarisation;
    record.SymbolRate = t.SymbolRate;
  } else {
    record.Frequency = SpinEditFreq->value();
    record.SymbolRate = SpinEditSymbolRate->value();
    // The free-scan preview tunes with polarisation 0, whatever the spin boxes hold.
    record.Polarisation = 0;
  }
  record.LowOscillator = position.LNB.LowOscillator;
  record.HighOscillator = position.LNB.HighOscillator;
  record.SwitchFrequency = position.LNB.SwitchFrequency;
  engine_->Tune(0, record);
}

std::array<bool, 4> TFormTVSetupWizard::TickedPositions() const {
  std::array<bool, 4> ticked{};
  for (size_t n = 0; n < 4; ++n) ticked[n] = CheckBoxLNB[n]->isChecked();
  return ticked;
}

TScanPlan TFormTVSetupWizard::MakePlan() const {
  const std::string table = platform::ProgramFolder() + kTransponderTableName;
  if (hostMode_) return HostScanPlan(table);
  // The non-host plan comes from the working LNB settings, the ticked boxes, the option, the
  // satellite names and the texts in the grid; the host plan comes only from the transponder table
  // file.
  return WizardScanPlan(LNBSettings, TickedPositions(), OptionIndex(), WizardSatelliteNames(), TableRows(), table);
}

void TFormTVSetupWizard::BitBtnBackClick() {
  if (currentPage_ > 1) ShowPage(currentPage_ - 1);
}

void TFormTVSetupWizard::BitBtnNextClick() {
  if (currentPage_ == 1 &&
      std::all_of(LNBSettings.begin(), LNBSettings.end(), [](const TLNBSetting& s) { return s.SatelliteId == 0; })) {
    ShowWarning(kNoSatelliteWarning);
    return;
  }
  if (currentPage_ >= PageCount) return;
  if (currentPage_ == 2) {
    if (CurrentSatName->text().isEmpty()) {
      ShowWarning(kNoScanSatelliteWarning);
      return;
    }
    // The table shows the settings the scan uses; they become the stored table texts.
    const auto rows = TableRows();
    for (int32_t n = 1; n <= 4; ++n) {
      // Hidden positions and positions beyond the grid's rows are skipped; columns 1 to 5 of row n
      // are stored under position n.
      if (CheckBoxLNB[static_cast<size_t>(n - 1)]->isHidden() || static_cast<size_t>(n) > rows.size()) continue;
      const TLNBRow& row = rows[static_cast<size_t>(n - 1)];
      WriteSatelliteName(row[1], n);
      WriteLNBValue("LNBtype", n, row[2]);
      WriteLNBValue("LoF", n, row[3]);
      WriteLNBValue("HoF", n, row[4]);
      WriteLNBValue("SoF", n, row[5]);
    }
  }
  ShowPage(currentPage_ + 1);
}

void TFormTVSetupWizard::BitBtnFinishClick() {
  if (!BitBtnFinish->isEnabled()) return;  // a scan runs or waits to run
  if (TheDVBSInfo && !TheDVBSInfo->AudioOn) TheDVBSInfo->SetAudioOn(true);
  int32_t mode = OptionIndex();
  if (hostMode_) {
    const int32_t count = ReadHostLNBCount();
    // A host count of 2 gives mode 1, 3 or 4 give mode 2, and any other count gives 0.
    mode = count == 2 ? 1 : (count == 3 || count == 4) ? 2 : 0;
  }
  if (TheDishInfo) {
    TheDishInfo->SetDiseqcMode(static_cast<uint8_t>(mode));
    for (int32_t n = 1; n <= 4; ++n) {
      TLNBSetting s = LNBSettings[static_cast<size_t>(n - 1)];
      // InUse follows the tick box at Finish, overriding what ComboBoxDiSEqCOptionChange set.
      s.InUse = CheckBoxLNB[static_cast<size_t>(n - 1)]->isChecked();
      TheDishInfo->SetLNB(n, s);
    }
  }
  if (TheChannelInfo) {
    TheChannelInfo->AllowSameFrequency = CheckBoxAllowOverWrittingSameFrequency->isChecked();
    TheChannelInfo->ScanByDefaultTable = RadioButtonScanByDefault->isChecked();
    // Duplicates are removed under the option just stored.
    TheChannelInfo->SortAndRemoveDuplicates(TheChannelInfo->AllowSameFrequency);
  }
  // The panel was made before a first-run wizard stored the LNB positions.
  if (FormChannelPanel) {
    FormChannelPanel->RefreshChannelLists();
    FormChannelPanel->RebuildSatelliteBox();
  }
  // Closes as Accepted, so ExecuteTVSetupWizard reselects the remembered channel.
  accept();
}

void TFormTVSetupWizard::BitBtnCancelClick() {
  // Cancel is disabled during a scan and on a first run, and then this does nothing.
  if (BitBtnCancel->isEnabled()) QDialog::reject();
}

// Escape and the title bar's close both route here, so they obey Cancel's enabled state.
void TFormTVSetupWizard::reject() { BitBtnCancelClick(); }

void TFormTVSetupWizard::ComboBoxDiSEqCOptionChange() {
  const int32_t i = OptionIndex();
  // Position 1's InUse is never touched here. Position 2 is in use from 2 ports on, and positions
  // 3 and 4 at 4 ports.
  LNBSettings[1].InUse = i > 0;
  LNBSettings[2].InUse = LNBSettings[3].InUse = i > 1;
  StringGridLNBInfo->setRowCount(1 << i);
  if (!hostMode_) UpdateLNBInfo();
  // The port count is stored on every change, not only on Finish.
  WritePortCount(PortCountOfOption(i));
}

void TFormTVSetupWizard::ScanningMethodChange(QRadioButton* sender) {
  if (sender) {
    // Sets the two buttons' states explicitly from the clicked one; with nullptr only the enabled
    // states are refreshed.
    RadioButtonScanByDefault->setChecked(sender == RadioButtonScanByDefault);
    RadioButtonFreeScan->setChecked(sender == RadioButtonFreeScan);
  }
  const bool free = RadioButtonFreeScan->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{LabelFrequency, LabelMHz, LabelSymbolRate, LabelKSps, SpinEditFreq,
                                                    SpinEditSymbolRate})
    w->setEnabled(free);
}

void TFormTVSetupWizard::CheckBoxChange() {
  // With no box ticked the name becomes empty, which BitBtnNextClick rejects on page 2.
  QString name;
  for (auto* box : CheckBoxLNB)
    if (box->isChecked()) {
      name = box->text();
      break;
    }
  CurrentSatName->setText(name);
}

void TFormTVSetupWizard::BitBtnStartClick() {
  if (!scan_) return;
  if (scan_->Running()) {
    // An aborted scan may still wait inside a transponder (up to its service scan's 18 s):
    // the new scan starts once it has ended, never inside it. Meanwhile the wizard is as
    // during a scan, so that it cannot close and leave the new scan running without it.
    startPending_ = true;
    if (!hostMode_) ShowScanRunning();
    return;
  }
  // RunScan returns once the scan has ended, and a Start pressed meanwhile has set startPending_
  // through the Running branch, so the loop then runs that scan. StopScan and Abort clear the
  // flag, and a null scan_ ends the loop.
  do {
    startPending_ = false;
    RunScan();
  } while (startPending_ && scan_);
}

void TFormTVSetupWizard::StopScan() {
  startPending_ = false;
  // Only raises the flag; the scan ends at its next check of AbortScan.
  if (TheChannelInfo && TheChannelInfo->Scanning) TheChannelInfo->AbortScan = true;
}

void TFormTVSetupWizard::RunScan() {
  // Audio is muted during the scan; Finish and Abort turn it back on.
  if (TheDVBSInfo && TheDVBSInfo->AudioOn) TheDVBSInfo->SetAudioOn(false);
  // The engine's waits pump messages for as long as RunScan runs, which keeps Abort and the meter
  // responsive.
  const TPumpingEngineWaits waits;
  if (hostMode_) {
    // In host mode the scan runs without touching any control.
    scan_->StartTableScan(MakePlan());
    return;
  }
  ShowScanRunning();
  SignalTimer->stop();
  ScanListView->clear();
  ProgressBarScan->setMinimum(0);
  ProgressBarScan->setValue(0);
  const TScanPlan plan = MakePlan();
  if (RadioButtonScanByDefault->isChecked()) {
    // The same range rules as ShowPage: the plan's count for a table scan, two per ticked box for
    // a free scan, at least 1.
    ProgressBarScan->setMaximum(std::max(1, TChannelScan::ReadSattelliteCount(plan)));
    scan_->StartTableScan(plan);
  } else {
    int ticked = 0;
    for (auto* box : CheckBoxLNB) ticked += box->isChecked() ? 1 : 0;
    ProgressBarScan->setMaximum(std::max(1, 2 * ticked));
    scan_->StartFreeScan(plan, SpinEditFreq->value(), SpinEditSymbolRate->value());
  }
}

void TFormTVSetupWizard::ShowScanRunning() {
  BitBtnStart->hide();
  BitBtnAbort->setEnabled(true);
  BitBtnAbort->show();
  BitBtnBack->setEnabled(false);
  BitBtnFinish->setEnabled(false);
  BitBtnCancel->setEnabled(false);
}

void TFormTVSetupWizard::BitBtnAbortClick() {
  if (TheDVBSInfo && !TheDVBSInfo->AudioOn) TheDVBSInfo->SetAudioOn(true);
  const bool scanning = TheChannelInfo && TheChannelInfo->Scanning;
  startPending_ = false;
  if (hostMode_) {
    // In host mode Abort only raises the flag; no control changes.
    if (scanning) TheChannelInfo->AbortScan = true;
    return;
  }
  BitBtnStart->show();
  BitBtnAbort->hide();
  SignalTimer->start();
  if (scanning) TheChannelInfo->AbortScan = true;
  // The bar is filled at once, and the buttons come back here before EndScan runs; Cancel returns
  // only when this is not a first run.
  ProgressBarScan->setValue(ProgressBarScan->maximum());
  BitBtnBack->setEnabled(true);
  BitBtnFinish->setEnabled(true);
  BitBtnCancel->setEnabled(!FirstRun);
}

void TFormTVSetupWizard::BitBtnEditLNBClick() {
  if (hostMode_) {
    UpdateLNBInfo();
    return;
  }
  // Before any row is chosen the first position is edited.
  const int32_t n = SelectedRow >= 1 && SelectedRow <= 4 ? SelectedRow : 1;
  // The grid is rebuilt only when the settings form reports a change.
  if (ShowLNBSettings(*this, n)) UpdateLNBInfo();
}

void TFormTVSetupWizard::BitBtnSatelliteSetupClick() { ShowSatelliteSetup(this); }

void TFormTVSetupWizard::UpdateSignalQualityInfo() {
  int32_t quality = 0, strength = 0;
  // A failed or missing reading shows as 0.
  if (!TheDVBSInfo || !TheDVBSInfo->GetSignalQuality(quality)) quality = 0;
  if (!TheDVBSInfo || !TheDVBSInfo->GetSignalStrength(strength)) strength = 0;
  // The bar is clamped to 0..100, while the text shows the raw value.
  ProgressBarQuality->setValue(std::clamp(quality, 0, 100));
  lbSignalQuality->setText(QString::number(quality) + "%");
  lbSignalStrength->setText(QString::number(strength) + " db");
}

// --- IScanPage ---------------------------------------------------------------------------

void TFormTVSetupWizard::ProcessMessages() { platform::ProcessMessages(); }

// Keeps events running for the whole wait.
void TFormTVSetupWizard::Wait(uint32_t ms) { PumpUntil(ms, [] { return false; }); }

void TFormTVSetupWizard::ShowScanProgress(const TScanStatus& status, int32_t first, int32_t last) {
  PanelPAT->setChecked(status.PATSeen);
  PanelPMT->setChecked(status.PMTSeen);
  PanelSDT->setChecked(status.SDTSeen);
  CurrentFreq->setText(QString::number(status.Frequency) + "MHz");
  CurrentSymbolRate->setText(QString::number(status.SymbolRate));
  CurrentPolarisationV->setVisible(status.Polarisation != 1);
  CurrentPolarisationH->setVisible(status.Polarisation == 1);
  if (TheChannelInfo && first <= last) {
    QTreeWidgetItem* item = nullptr;
    // Only result slots 0 to kScanResultCapacity - 1 are read, whatever first and last say.
    for (int32_t i = std::max(0, first); i <= std::min(last, kScanResultCapacity - 1); ++i) {
      const TChannelRecord& r = TheChannelInfo->ScanResults[static_cast<size_t>(i)];
      // Numbered as the entries will stand in the channel list (1-based).
      item = new QTreeWidgetItem(ScanListView, QStringList{QString::number(TheChannelInfo->Count() + i + 1),
                                                           Q(r.Name), Q(r.Provider), QString::number(r.Frequency),
                                                           QString::number(r.VideoPid), QString::number(r.AudioPid)});
    }
    // Scrolls to the last row added.
    if (item) ScanListView->scrollToItem(item);
  }
  // While scanning, the meter shows the quality that the tune of this transponder measured:
  // every further read of the tuner costs the driver's 200 ms wait, several times per
  // transponder.
  if (TheChannelInfo && TheChannelInfo->Scanning) {
    ProgressBarQuality->setValue(std::clamp(status.Quality, 0, 100));
    lbSignalQuality->setText(QString::number(status.Quality) + "%");
  } else {
    UpdateSignalQualityInfo();
  }
}

// One step per call; QProgressBar ignores a value past its maximum.
void TFormTVSetupWizard::AdvanceProgress() { ProgressBarScan->setValue(ProgressBarScan->value() + 1); }

void TFormTVSetupWizard::ShowSatellite(const std::string& section) { CurrentSatName->setText(Q(section)); }

void TFormTVSetupWizard::EndScan() {
  BitBtnAbort->setEnabled(false);
  BitBtnBack->setEnabled(true);
  BitBtnFinish->setEnabled(true);
  for (auto* box : {PanelPAT, PanelPMT, PanelSDT}) box->setChecked(false);
  // Clears the abort flag so that the next scan does not stop at once.
  if (TheChannelInfo) TheChannelInfo->AbortScan = false;
  BitBtnCancel->setEnabled(!FirstRun);
  // A start pressed meanwhile runs as soon as the scan has unwound: until then the wizard
  // stays as during a scan, so that Finish or Cancel cannot close it under the new scan.
  if (startPending_) ShowScanRunning();
  UpdateSignalQualityInfo();
}

// ---------------------------------------------------------------------------------------

void DeleteParsedTableFiles() {
  std::error_code error;
  // A folder that cannot be read gives no entries instead of throwing, and failed removals are
  // ignored.
  for (const auto& entry : std::filesystem::directory_iterator(platform::ProgramFolder(), error)) {
    if (!entry.is_regular_file(error)) continue;
    const std::string ext = entry.path().extension().string();
    // The shell's patterns match file names without regard to case.
    const QString suffix = QString::fromStdString(ext).toUpper();
    // Because the suffix is compared upper-cased, ".pat" and ".Pmt" are also removed.
    if (suffix == ".PAT" || suffix == ".PMT") std::filesystem::remove(entry.path(), error);
  }
}

bool ExecuteTVSetupWizard(QWidget* owner, bool firstRun) {
  const std::string folder = platform::ProgramFolder();
  // Never a second wizard over one whose scan runs.
  if (TheChannelInfo && TheChannelInfo->Scanning) return false;
  // All three info objects and both files are required; otherwise false is returned without
  // building the wizard.
  if (!TheSatelliteInfo || !TheDishInfo || !TheChannelInfo || !platform::FileExists(folder + kTransponderTableName) ||
      !platform::FileExists(folder + kSatelliteCatalogueName))
    return false;
  // The current channel is remembered and reselected only when the wizard is accepted.
  const int32_t remembered = TheChannelInfo->CurrentAll();
  bool result = true;
  {
    // The scope destroys the wizard, which clears FormTVSetupWizard, before the parsed files are
    // deleted.
    TFormTVSetupWizard wizard(owner, firstRun);
    FormTVSetupWizard = &wizard;
    // In host mode the result stays true, with no dialog shown.
    if (HostMode()) wizard.BitBtnEditLNBClick();
    else result = wizard.exec() == QDialog::Accepted;
  }
  // Runs after every wizard, cancelled or not.
  DeleteParsedTableFiles();
  if (result && TheChannelInfo) TheChannelInfo->Select(remembered);
  return result;
}

bool ShowLNBSetupForm(QWidget* owner) {
  // The LNB-only form shows page 1 with Finish reading OK, and it neither checks for a running
  // scan nor deletes the parsed files.
  TFormTVSetupWizard form(owner, false, true);
  FormTVSetupWizard = &form;
  return form.exec() == QDialog::Accepted;
}

void CloseSetupWizard() {
  if (!FormTVSetupWizard) return;
  // StopScan drops a pending Start and flags the abort. done(Rejected) bypasses reject, so it
  // closes the wizard even while Cancel is disabled.
  FormTVSetupWizard->StopScan();
  FormTVSetupWizard->done(QDialog::Rejected);
}

void HandleScanControl(QWidget* owner, int32_t wParam) {
  // wParam 0 opens the wizard as a non-first run, 1 aborts the open wizard's scan, and other
  // values are ignored.
  if (wParam == 0) ExecuteTVSetupWizard(owner, false);
  else if (wParam == 1 && FormTVSetupWizard) FormTVSetupWizard->BitBtnAbortClick();
}
