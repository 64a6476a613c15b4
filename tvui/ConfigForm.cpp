/*
 * Builds and runs the Qt Setup dialog on top of TConfigDialogLogic. The constructor lays out four
 * tabs. It creates the logic only when TheChannelInfo exists, and FormCreate then fills the
 * controls from the logic's Initial values. The Channel tab's buttons call the logic and rebuild
 * the grid. Colour sliders reach IConfigSide at once, while the other controls are read only by
 * Values when OK is pressed. The global FormConfig points at the open dialog, so CancelSetupDialog
 * and HandleSetupScanControl can reach it. CloseAllowed stops Escape and the window close until OK
 * or Cancel has run.
 */
#include "ConfigForm.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>

#include "ChannelInfo.h"
#include "ConfigSide.h"
#include "DataFolder.h"
#include "DialogSupport.h"
#include "EditChannelForm.h"
#include "EditSatelliteForm.h"
#include "MultiLangInfo.h"
#include "TextCodec.h"
#include "WizardForm.h"

// Set by the constructor. The destructor clears it only if it still points at this dialog, so a
// newer dialog keeps its entry.
TFormConfig* FormConfig = nullptr;

namespace {

constexpr int kGridRowHeight = 20;
// One width for each of the grid's seven columns, applied by FitGridColumns after the language
// captions change the headers.
constexpr int kGridWidths[7] = {42, 81, 85, 90, 90, 90, 86};
constexpr const char* kChannelFilter = "Channel files (*.chl)";

// The colour box's colours, 0x00BBGGRR.
constexpr struct {
  int32_t Color;
  const char* Name;
} kOSDColors[] = {{0x00000000, "Black"},  {0x00000080, "Maroon"}, {0x00008000, "Green"},   {0x00008080, "Olive"},
                  {0x00800000, "Navy"},   {0x00800080, "Purple"}, {0x00808000, "Teal"},    {0x00808080, "Gray"},
                  {0x00C0C0C0, "Silver"}, {0x000000FF, "Red"},    {0x0000FF00, "Lime"},    {0x0000FFFF, "Yellow"},
                  {0x00FF0000, "Blue"},   {0x00FF00FF, "Fuchsia"}, {0x00FFFF00, "Aqua"},   {0x00FFFFFF, "White"}};

// The low byte is red: 0x000000FF gives QColor(255, 0, 0), which matches the "Red" entry.
QColor ToQColor(int32_t bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QIcon Swatch(int32_t bgr) {
  QPixmap p(16, 12);
  p.fill(ToQColor(bgr));
  return QIcon(p);
}

// A spin box changed by its arrows (and keys) only.
void ArrowsOnly(QSpinBox* spin) {
  if (auto* edit = spin->findChild<QLineEdit*>()) edit->setReadOnly(true);
}

QSpinBox* MakeSpin(QWidget* parent, int min, int max, int step = 1) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(min, max);
  spin->setSingleStep(step);
  return spin;
}

// Paths go to std::string in the local 8-bit encoding. The reverse conversion uses fromLocal8Bit
// when a folder is shown.
std::string LocalPath(const QString& file) { return file.toLocal8Bit().toStdString(); }

}  // namespace

// BuildControls must come before FormCreate, which fills the controls it creates. Without
// TheChannelInfo, logic_ stays null and the controls keep their built defaults.
TFormConfig::TFormConfig(QWidget* owner, IConfigSide& side) : QDialog(owner), side_(side) {
  FormConfig = this;
  // CustomizeWindowHint with only the title hint gives a title bar without the system buttons.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setWindowTitle("Setup");
  BuildControls();
  if (TheChannelInfo) logic_ = std::make_unique<TConfigDialogLogic>(*TheChannelInfo, side_);
  FormCreate();
  // The size is fixed only after FormCreate, so hidden tabs and controls are already accounted
  // for.
  setFixedSize(sizeHint());
}

TFormConfig::~TFormConfig() {
  if (FormConfig == this) FormConfig = nullptr;
}

void TFormConfig::BuildControls() {
  auto* layout = new QVBoxLayout(this);
  PageControlConfig = new QTabWidget(this);
  TabSheetChannel = BuildChannelTab();
  TabSheetCapture = BuildCaptureTab();
  TabSheetAnalogVideo = BuildVideoTab();
  TabSheetOther = BuildOtherTab();
  PageControlConfig->addTab(TabSheetChannel, "Channel");
  PageControlConfig->addTab(TabSheetCapture, "Capture");
  PageControlConfig->addTab(TabSheetAnalogVideo, "Video");
  PageControlConfig->addTab(TabSheetOther, "Other");
  layout->addWidget(PageControlConfig);
  auto* toolbar = new QHBoxLayout;
  BitBtnOK = new QPushButton("OK", this);
  BitBtnCancel = new QPushButton("Cancel", this);
  BitBtnOK->setDefault(true);
  toolbar->addStretch();
  toolbar->addWidget(BitBtnOK);
  toolbar->addWidget(BitBtnCancel);
  layout->addLayout(toolbar);
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, [this] { BitBtnCancelClick(); });
}

QWidget* TFormConfig::BuildChannelTab() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  auto* top = new QHBoxLayout;
  RadioGroupChannelType = new QGroupBox("Channel Type", page);
  auto* rl = new QHBoxLayout(RadioGroupChannelType);
  RadioCurrentSatellite = new QRadioButton("Current satellite", RadioGroupChannelType);
  RadioMyFavorite = new QRadioButton("My favorite", RadioGroupChannelType);
  RadioCurrentSatellite->setChecked(true);
  rl->addWidget(RadioCurrentSatellite);
  rl->addWidget(RadioMyFavorite);
  BitBtnEditSatellite = new QPushButton("Satellite Setup", page);
  top->addWidget(RadioGroupChannelType, 1);
  top->addWidget(BitBtnEditSatellite);
  v->addLayout(top);

  // The grid starts with one row, so it has a row even before UpdateChannelGrid runs or when the
  // list is empty.
  StringGridChannelInfo = new QTableWidget(1, 7, page);
  StringGridChannelInfo->verticalHeader()->hide();
  StringGridChannelInfo->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
  StringGridChannelInfo->setSelectionBehavior(QAbstractItemView::SelectRows);
  StringGridChannelInfo->setSelectionMode(QAbstractItemView::SingleSelection);
  StringGridChannelInfo->setEditTriggers(QAbstractItemView::NoEditTriggers);
  StringGridChannelInfo->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  StringGridChannelInfo->horizontalHeader()->setStyleSheet(
      "QHeaderView::section { color: #0000FF; font-weight: bold; }");
  StringGridChannelInfo->setHorizontalHeaderLabels(
      {"Channels", "ChannelName", "Frequency", "SymbolRate", "VideoPID", "AudioPID", ""});
  StringGridChannelInfo->setMinimumHeight(kGridRowHeight * 12);
  v->addWidget(StringGridChannelInfo);

  auto* buttons = new QGridLayout;
  BitBtnLNB = new QPushButton("LNB", page);
  BitBtnInsertFavChannel = new QPushButton("Insert", page);
  BitBtnEditChannel = new QPushButton("Edit", page);
  BitBtnDeleteChannel = new QPushButton("Delete", page);
  BitBtnAutoScan = new QPushButton("Auto scan", page);
  BitBtnImport = new QPushButton("Import", page);
  BitBtnExport = new QPushButton("Export", page);
  BitBtnUpdateChannel = new QPushButton("Update Channel", page);
  int i = 0;
  // The grid holds four buttons per row: row 0 is LNB, Insert, Auto scan and Edit; row 1 is
  // Delete, Import, Export and Update Channel.
  for (QPushButton* b : {BitBtnLNB, BitBtnInsertFavChannel, BitBtnAutoScan, BitBtnEditChannel, BitBtnDeleteChannel,
                         BitBtnImport, BitBtnExport, BitBtnUpdateChannel}) {
    buttons->addWidget(b, i / 4, i % 4);
    ++i;
  }
  v->addLayout(buttons);

  connect(RadioCurrentSatellite, &QRadioButton::clicked, this, [this] { RadioGroupChannelTypeClick(); });
  connect(RadioMyFavorite, &QRadioButton::clicked, this, [this] { RadioGroupChannelTypeClick(); });
  connect(BitBtnEditSatellite, &QPushButton::clicked, this, [this] { BitBtnEditSatelliteClick(); });
  connect(BitBtnLNB, &QPushButton::clicked, this, [this] { BitBtnLNBClick(); });
  connect(BitBtnInsertFavChannel, &QPushButton::clicked, this, [this] { BitBtnInsertFavChannelClick(); });
  connect(BitBtnEditChannel, &QPushButton::clicked, this, [this] { BitBtnEditChannelClick(); });
  connect(BitBtnDeleteChannel, &QPushButton::clicked, this, [this] { BitBtnDeleteChannelClick(); });
  connect(BitBtnAutoScan, &QPushButton::clicked, this, [this] { BitBtnAutoScanClick(); });
  connect(BitBtnImport, &QPushButton::clicked, this, [this] { BitBtnImportClick(); });
  connect(BitBtnExport, &QPushButton::clicked, this, [this] { BitBtnExportClick(); });
  connect(BitBtnUpdateChannel, &QPushButton::clicked, this, [this] { BitBtnUpdateChannelClick(); });
  connect(StringGridChannelInfo, &QTableWidget::cellDoubleClicked, this, [this] { BitBtnEditChannelClick(); });
  // Qt reports row -1 when no cell is current, and that is ignored. SelectedRow is stored 1-based
  // to match the logic's row numbers.
  connect(StringGridChannelInfo, &QTableWidget::currentCellChanged, this, [this](int row, int column) {
    if (row < 0) return;
    SelectedColumn = column;
    SelectedRow = row + 1;
  });
  return page;
}

QWidget* TFormConfig::BuildCaptureTab() {
  auto* page = new QWidget;
  auto* g = new QGridLayout(page);
  LabelCaptureFormat = new QLabel("Capture format (Profile)", page);
  ComboBoxMPEG2CaptureFormat = new QComboBox(page);
  ComboBoxMPEG2CaptureFormat->addItems({"MPEG2 PS", "MPEG2 TS"});
  LabelCaptureLocation = new QLabel("Capture location:", page);
  EditStoreCaptureFilePath = new QLineEdit(page);
  SbtnCaptureLocation = new QToolButton(page);
  SbtnCaptureLocation->setText("...");
  LabelCaptureFilename = new QLabel("Capture filename:", page);
  RadioButtonUseDateTimeFormat = new QRadioButton("Use date/time as filename (yyyymmdd_hhmmss.xxx)", page);
  RadioButtonUserDefineFormat = new QRadioButton("User define", page);
  EditCaptureBaseName = new QLineEdit("capture", page);
  CheckBoxEnableTimeLimit = new QCheckBox("Enable time limit", page);
  // The time limit runs from 10 to 5000000 seconds.
  SpinEditTimeValue = MakeSpin(page, 10, 5000000);
  LabelSec = new QLabel("sec.", page);
  CheckBoxCaptureOneChannelForTS = new QCheckBox("Capture current program only", page);
  CheckBoxCaptureOneChannelForTS->hide();
  g->addWidget(LabelCaptureFormat, 0, 0);
  g->addWidget(ComboBoxMPEG2CaptureFormat, 0, 1, 1, 2);
  g->addWidget(LabelCaptureLocation, 1, 0);
  g->addWidget(EditStoreCaptureFilePath, 1, 1);
  g->addWidget(SbtnCaptureLocation, 1, 2);
  g->addWidget(LabelCaptureFilename, 2, 0);
  g->addWidget(RadioButtonUseDateTimeFormat, 3, 0, 1, 3);
  g->addWidget(RadioButtonUserDefineFormat, 4, 0);
  g->addWidget(EditCaptureBaseName, 4, 1, 1, 2);
  g->addWidget(CheckBoxEnableTimeLimit, 5, 0);
  g->addWidget(SpinEditTimeValue, 5, 1);
  g->addWidget(LabelSec, 5, 2);
  g->setRowStretch(6, 1);
  connect(SbtnCaptureLocation, &QToolButton::clicked, this, [this] { SbtnCaptureLocationClick(); });
  connect(RadioButtonUseDateTimeFormat, &QRadioButton::clicked, this, [this] { FileNameFormatClick(); });
  connect(RadioButtonUserDefineFormat, &QRadioButton::clicked, this, [this] { FileNameFormatClick(); });
  connect(CheckBoxEnableTimeLimit, &QCheckBox::clicked, this, [this] { CheckBoxEnableTimeLimitClick(); });
  return page;
}

QWidget* TFormConfig::BuildVideoTab() {
  auto* page = new QWidget;
  auto* v = new QVBoxLayout(page);
  GroupBoxColor = new QGroupBox(page);
  auto* g = new QGridLayout(GroupBoxColor);
  const char* names[5] = {"Brightness", "Contrast", "Saturation", "Hue (Cb)", "Hue (Cr)"};
  for (int i = 0; i < 5; ++i) {
    ColorLabels[i] = new QLabel(names[i], GroupBoxColor);
    TrackBars[i] = new QSlider(Qt::Horizontal, GroupBoxColor);
    ValueLabels[i] = new QLabel("0", GroupBoxColor);
    ValueLabels[i]->setMinimumWidth(40);
    g->addWidget(ColorLabels[i], i, 0);
    g->addWidget(TrackBars[i], i, 1);
    g->addWidget(ValueLabels[i], i, 2);
    // valueChanged also fires on programmatic setValue. FormCreate therefore blocks it, and the
    // Default button relies on it to pass values to the side.
    connect(TrackBars[i], &QSlider::valueChanged, this, [this, i] { TrackBarChange(i); });
  }
  TrackBars[0]->setObjectName("TrackBarBrightness");
  BitBtnDefaultColor = new QPushButton("Default", page);
  v->addWidget(GroupBoxColor);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(BitBtnDefaultColor);
  v->addLayout(row);
  v->addStretch();
  connect(BitBtnDefaultColor, &QPushButton::clicked, this, [this] { BitBtnDefaultColorClick(); });
  return page;
}

QWidget* TFormConfig::BuildOtherTab() {
  auto* page = new QWidget;
  auto* g = new QGridLayout(page);
  LabelDisplayScale = new QLabel("Display aspect ratio:", page);
  ComboBoxScale = new QComboBox(page);
  ComboBoxScale->addItems({"No Scale", "4:3", "16:9", "16:10"});
  CheckBoxEnableDxVA = new QCheckBox("Enable DxVA", page);
  CheckBoxEnableVMR = new QCheckBox("Enable VMR", page);
  auto* scale = new QHBoxLayout;
  scale->addWidget(LabelDisplayScale);
  scale->addWidget(ComboBoxScale);
  scale->addWidget(CheckBoxEnableDxVA);
  scale->addWidget(CheckBoxEnableVMR);
  g->addLayout(scale, 0, 0, 1, 2);

  GroupBoxOSD = new QGroupBox("OSD", page);
  auto* o = new QGridLayout(GroupBoxOSD);
  CheckBoxOSDEnable = new QCheckBox("OSD Enable", GroupBoxOSD);
  LabelOSDColor = new QLabel("OSD Display color", GroupBoxOSD);
  ColorComboBox = new QComboBox(GroupBoxOSD);
  for (const auto& c : kOSDColors) ColorComboBox->addItem(Swatch(c.Color), c.Name, c.Color);
  o->addWidget(CheckBoxOSDEnable, 0, 0, 1, 2);
  o->addWidget(LabelOSDColor, 1, 0);
  o->addWidget(ColorComboBox, 1, 1);
  g->addWidget(GroupBoxOSD, 1, 0);

  GroupBoxPreview = new QGroupBox("Preview", page);
  auto* p = new QGridLayout(GroupBoxPreview);
  CheckBoxPreviewSkipScrambledChannel = new QCheckBox("Skip scrambled channels", GroupBoxPreview);
  CheckBoxPreviewSkipScrambledChannel->setChecked(true);
  LabelPreviewInterval = new QLabel("Preview time interval", GroupBoxPreview);
  SpinEditPreviewInterval = MakeSpin(GroupBoxPreview, 8, 20);
  ArrowsOnly(SpinEditPreviewInterval);
  LabelSec1 = new QLabel("sec.", GroupBoxPreview);
  LabelPreviewDimension = new QLabel("Preview dimension:", GroupBoxPreview);
  ComboBoxPreviewDimension = new QComboBox(GroupBoxPreview);
  ComboBoxPreviewDimension->addItems({"2 x 2", "3 x 3", "4 x 4", "5 x 5"});
  p->addWidget(CheckBoxPreviewSkipScrambledChannel, 0, 0, 1, 3);
  p->addWidget(LabelPreviewInterval, 1, 0);
  p->addWidget(SpinEditPreviewInterval, 1, 1);
  p->addWidget(LabelSec1, 1, 2);
  p->addWidget(LabelPreviewDimension, 2, 0);
  p->addWidget(ComboBoxPreviewDimension, 2, 1, 1, 2);
  g->addWidget(GroupBoxPreview, 1, 1);

  GroupBoxComboShoot = new QGroupBox("Continuous Shooting", page);
  auto* s = new QGridLayout(GroupBoxComboShoot);
  LabelComboShootTimes = new QLabel("Total Pictures", GroupBoxComboShoot);
  SpinEditComboShootTime = MakeSpin(GroupBoxComboShoot, 1, 100);
  ArrowsOnly(SpinEditComboShootTime);
  LabelComboShootInterval = new QLabel("Time Interval", GroupBoxComboShoot);
  // The interval is set to 500 before its signal is connected further down, so this initial value
  // does not run the stepper.
  SpinEditComboShootInterval = MakeSpin(GroupBoxComboShoot, 200, 10000, 100);
  SpinEditComboShootInterval->setValue(500);
  ArrowsOnly(SpinEditComboShootInterval);
  LabelSec2 = new QLabel("msec.", GroupBoxComboShoot);
  s->addWidget(LabelComboShootTimes, 0, 0);
  s->addWidget(SpinEditComboShootTime, 0, 1);
  s->addWidget(LabelComboShootInterval, 1, 0);
  s->addWidget(SpinEditComboShootInterval, 1, 1);
  s->addWidget(LabelSec2, 1, 2);
  g->addWidget(GroupBoxComboShoot, 2, 0);

  GroupBoxTeletext = new QGroupBox("Teletext", page);
  auto* t = new QHBoxLayout(GroupBoxTeletext);
  LabelTeletextCountry = new QLabel("Country", GroupBoxTeletext);
  ComboBoxTeletextCountry = new QComboBox(GroupBoxTeletext);
  ComboBoxTeletextCountry->addItems({"Default", "Bulgaria", "Russian"});
  t->addWidget(LabelTeletextCountry);
  t->addWidget(ComboBoxTeletextCountry);
  g->addWidget(GroupBoxTeletext, 2, 1);
  g->setRowStretch(3, 1);

  connect(CheckBoxEnableVMR, &QCheckBox::clicked, this, [this] { CheckBoxEnableVMRClick(); });
  connect(CheckBoxEnableDxVA, &QCheckBox::clicked, this, [this] { CheckBoxEnableVMRClick(); });
  connect(CheckBoxOSDEnable, &QCheckBox::clicked, this, [this] { CheckBoxOSDEnableClick(); });
  connect(SpinEditComboShootInterval, &QSpinBox::valueChanged, this, [this] { SpinEditComboShootIntervalChange(); });
  return page;
}

void TFormConfig::ApplyLanguage() {
  // Captions are replaced only where the language file gives one. An empty caption leaves the
  // English text set in the Build functions.
  ApplyDialogFont(*this);
  setWindowTitle(GetLangCaption("Setup"));
  for (auto [control, key] : std::initializer_list<std::pair<QWidget*, const char*>>{
           {BitBtnOK, "OK"}, {BitBtnCancel, "Cancel"}, {BitBtnAutoScan, "AutoScan"},
           {BitBtnUpdateChannel, "UpdateChannel"}, {BitBtnInsertFavChannel, "Insert"},
           {BitBtnDeleteChannel, "Delete"}, {BitBtnEditChannel, "Edit"}, {BitBtnImport, "Import"},
           {BitBtnExport, "ExportFile"}, {BitBtnDefaultColor, "Default"}})
    ApplyCaption(control, key, true);
  ApplyCaption(BitBtnEditSatellite, "SatelliteSetup");
  RadioGroupChannelType->setTitle(GetLangCaption("ChannelGroup"));
  ApplyCaption(RadioCurrentSatellite, "CurrentSatellite");
  ApplyCaption(RadioMyFavorite, "MyFavorite");
  for (auto [control, key] : std::initializer_list<std::pair<QWidget*, const char*>>{
           {TabSheetChannel, "Channels"}, {TabSheetCapture, "Capture"}, {LabelCaptureFormat, "CaptureFormat"},
           {LabelCaptureFilename, "CaptureFilename"}, {RadioButtonUseDateTimeFormat, "DateTimeFormat"},
           {RadioButtonUserDefineFormat, "UserFormat"}, {LabelCaptureLocation, "CaptureLocation"},
           {CheckBoxEnableTimeLimit, "EnableTimeLimit"}, {CheckBoxCaptureOneChannelForTS, "OneChannelCaptureForTS"},
           {TabSheetAnalogVideo, "Video"}, {ColorLabels[0], "Brightness"}, {ColorLabels[1], "Contrast"},
           {ColorLabels[2], "Saturation"}, {TabSheetOther, "Other"}, {LabelDisplayScale, "AspectRatio"},
           {CheckBoxOSDEnable, "OSDEnable"}, {CheckBoxEnableDxVA, "EnableDxVA"}, {CheckBoxEnableVMR, "EnableVMR"},
           {LabelOSDColor, "OSDColor"}, {GroupBoxPreview, "Preview"}, {LabelPreviewDimension, "PreviewDim"},
           {LabelPreviewInterval, "PreviewTime"}, {LabelSec, "Second"}, {LabelSec1, "Second"},
           {GroupBoxTeletext, "Teletext"}, {LabelTeletextCountry, "Country"},
           {CheckBoxPreviewSkipScrambledChannel, "SkipScrambled"}})
    ApplyCaption(control, key);
  // The translated word replaces only "Hue", and the (Cb)/(Cr) suffixes are kept.
  const QString hue = GetLangCaption("Hue");
  if (!hue.isEmpty()) {
    ColorLabels[3]->setText(hue + " (Cb)");
    ColorLabels[4]->setText(hue + " (Cr)");
  }
  // Only six headers are translated; the seventh column has no caption.
  const char* headers[6] = {"Channels", "ChannelName", "Frequency", "SymbolRate", "VideoPID", "AudioPID"};
  for (int c = 0; c < 6; ++c) {
    const QString caption = GetLangCaption(headers[c]);
    if (!caption.isEmpty()) StringGridChannelInfo->horizontalHeaderItem(c)->setText(caption);
  }
  FitGridColumns(*StringGridChannelInfo, kGridWidths);
  if (const QString free = GetLangCaption("Free"); !free.isEmpty()) ComboBoxScale->setItemText(0, free);
  // CaptionOr supplies its second text when the language has no caption for the key.
  GroupBoxComboShoot->setTitle(CaptionOr("Continuoussnapshot", "Continuous SnapShot"));
  LabelComboShootTimes->setText(CaptionOr("Totalpictures", "Total pictures"));
  LabelComboShootInterval->setText(CaptionOr("Timeinterval", "Time interval"));
  LabelSec2->setText(CaptionOr("Msec", "Msec"));
  if (const QString d = GetLangCaption("Default"); !d.isEmpty()) ComboBoxTeletextCountry->setItemText(0, d);
}

// Programmatic setChecked and setValue do not emit clicked, so each dependent click handler is
// called here to bring the enabled and visible states in line with the loaded values.
void TFormConfig::FormCreate() {
  SelectedColumn = SelectedRow = 0;
  CloseAllowed = false;
  ApplyLanguage();
  PageControlConfig->setCurrentWidget(TabSheetChannel);
  if (!logic_) return;
  initial_ = logic_->Initial();
  const TConfigValues& v = initial_;
  PageControlConfig->setTabVisible(PageControlConfig->indexOf(TabSheetAnalogVideo), v.VideoTabShown);
  for (size_t i = 0; i < 5; ++i) {
    // Blocking the slider signals keeps loading the values from sending them back to the side as
    // colour changes.
    const QSignalBlocker block(TrackBars[i]);
    TrackBars[i]->setRange(v.ColorRanges[i].first, v.ColorRanges[i].second);
    TrackBars[i]->setValue(v.Colors[i]);
    ValueLabels[i]->setText(QString::number(v.Colors[i]));
  }
  LabelDisplayScale->setVisible(v.ScaleShown);
  ComboBoxScale->setVisible(v.ScaleShown);
  (v.Favourites ? RadioMyFavorite : RadioCurrentSatellite)->setChecked(true);
  RadioGroupChannelTypeClick();
  ComboBoxMPEG2CaptureFormat->setCurrentIndex(v.CaptureFormatIndex);
  EditStoreCaptureFilePath->setText(QString::fromLocal8Bit(v.RecordFolder.c_str()));
  (v.DateTimeFileName ? RadioButtonUseDateTimeFormat : RadioButtonUserDefineFormat)->setChecked(true);
  FileNameFormatClick();
  EditCaptureBaseName->setText(QString::fromStdString(v.FileBaseName));
  CheckBoxEnableTimeLimit->setChecked(v.TimeLimitOn);
  SpinEditTimeValue->setValue(v.TimeLimit);
  CheckBoxEnableTimeLimitClick();
  CheckBoxEnableVMR->setChecked(v.EnableVMR);
  CheckBoxEnableVMR->setEnabled(v.VMREnabled);
  CheckBoxEnableDxVA->setChecked(v.EnableDxVA);
  CheckBoxCaptureOneChannelForTS->setChecked(v.CaptureOneChannelForTS);
  CheckBoxEnableVMRClick();
  // The index is clamped to 0..3, the four items the scale box holds.
  ComboBoxScale->setCurrentIndex(std::clamp(v.ScaleIndex, 0, 3));
  CheckBoxOSDEnable->setChecked(v.OSDEnabled);
  SetOSDColor(v.OSDColor);
  CheckBoxOSDEnableClick();
  CheckBoxPreviewSkipScrambledChannel->setChecked(v.PreviewSkipScrambled);
  // The index is clamped to the four grid sizes, from 2 x 2 to 5 x 5.
  ComboBoxPreviewDimension->setCurrentIndex(std::clamp(v.PreviewDimensionIndex, 0, 3));
  SpinEditPreviewInterval->setValue(v.PreviewInterval);
  SpinEditComboShootTime->setValue(v.ShootCount);
  SpinEditComboShootInterval->setValue(v.ShootInterval);
  ComboBoxTeletextCountry->setCurrentIndex(v.TeletextCountryIndex);
  if (v.CentreMode) {
    PageControlConfig->setTabVisible(PageControlConfig->indexOf(TabSheetCapture), false);
    PageControlConfig->setTabVisible(PageControlConfig->indexOf(TabSheetAnalogVideo), false);
    for (QWidget* w : std::initializer_list<QWidget*>{BitBtnUpdateChannel, BitBtnAutoScan, LabelDisplayScale,
                                                      ComboBoxScale, ComboBoxPreviewDimension, LabelPreviewDimension,
                                                      CheckBoxPreviewSkipScrambledChannel, GroupBoxComboShoot})
      w->hide();
    CheckBoxEnableVMR->setEnabled(false);
  } else {
    BitBtnAutoScan->show();  // also with the favourites in use, until the channel type is clicked
  }
  // The row is selected last, after RadioGroupChannelTypeClick has filled the grid, because
  // SelectRow rejects rows past the grid's row count.
  SelectRow(v.SelectedRow);
}

bool TFormConfig::FavouritesChosen() const { return RadioMyFavorite->isChecked(); }

// A colour not in the list gets its own entry labelled "#" plus six hex digits of the BGR value,
// so any stored colour can be shown and saved again.
void TFormConfig::SetOSDColor(int32_t color) {
  int index = ColorComboBox->findData(color);
  if (index < 0) {
    ColorComboBox->addItem(Swatch(color), QString("#%1").arg(color, 6, 16, QChar('0')), color);
    index = ColorComboBox->count() - 1;
  }
  ColorComboBox->setCurrentIndex(index);
}

void TFormConfig::SelectRow(int32_t row) {
  // Rows are valid from 1 to rowCount; anything else leaves the selection unchanged.
  if (row < 1 || row >= StringGridChannelInfo->rowCount() + 1) return;
  StringGridChannelInfo->setCurrentCell(row - 1, 0);
  SelectedRow = row;
}

// When GridRows gives nullopt (application mode 5), the grid and the button states are left
// untouched.
void TFormConfig::UpdateChannelGrid() {
  if (!logic_) return;
  const auto rows = logic_->GridRows(FavouritesChosen());
  if (!rows) return;
  const int n = static_cast<int>(rows->size());
  BitBtnDeleteChannel->setEnabled(n > 0);
  BitBtnEditChannel->setEnabled(n > 0);
  // With the signal blocked, rebuilding the rows does not run the currentCellChanged handler, so
  // SelectedRow keeps its value until SelectRow sets it.
  const QSignalBlocker block(StringGridChannelInfo);
  // An empty list still shows one blank row, and Delete and Edit are disabled.
  if (n == 0) {
    StringGridChannelInfo->setRowCount(1);
    for (int c = 0; c < 7; ++c) StringGridChannelInfo->setItem(0, c, new QTableWidgetItem(QString()));
    return;
  }
  StringGridChannelInfo->setRowCount(n);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < 7; ++c)
      StringGridChannelInfo->setItem(r, c, new QTableWidgetItem(platform::FromSingleByte((*rows)[r][c])));
}

TConfigValues TFormConfig::Values() const {
  // The copy starts from initial_, so fields with no control, such as ColorRanges, VMREnabled and
  // CentreMode, reach Ok as Initial produced them.
  TConfigValues v = initial_;
  v.Favourites = FavouritesChosen();
  v.SelectedRow = SelectedRow;
  v.CaptureFormatIndex = ComboBoxMPEG2CaptureFormat->currentIndex();
  v.RecordFolder = LocalPath(EditStoreCaptureFilePath->text());
  v.DateTimeFileName = RadioButtonUseDateTimeFormat->isChecked();
  v.FileBaseName = EditCaptureBaseName->text().toStdString();
  v.TimeLimitOn = CheckBoxEnableTimeLimit->isChecked();
  v.TimeLimit = SpinEditTimeValue->value();
  for (size_t i = 0; i < 5; ++i) v.Colors[i] = TrackBars[i]->value();
  // This reads the explicit hidden state, so in centre mode or with ScaleShown false Ok skips
  // SetAspectMode.
  v.ScaleShown = !ComboBoxScale->isHidden();
  v.ScaleIndex = ComboBoxScale->currentIndex();
  v.EnableDxVA = CheckBoxEnableDxVA->isChecked();
  v.EnableVMR = CheckBoxEnableVMR->isChecked();
  v.CaptureOneChannelForTS = CheckBoxCaptureOneChannelForTS->isChecked();
  v.OSDEnabled = CheckBoxOSDEnable->isChecked();
  v.OSDColor = ColorComboBox->currentData().toInt();
  v.PreviewSkipScrambled = CheckBoxPreviewSkipScrambledChannel->isChecked();
  v.PreviewDimensionIndex = ComboBoxPreviewDimension->currentIndex();
  v.PreviewInterval = SpinEditPreviewInterval->value();
  v.ShootCount = SpinEditComboShootTime->value();
  v.ShootInterval = SpinEditComboShootInterval->value();
  v.TeletextCountryIndex = ComboBoxTeletextCountry->currentIndex();
  return v;
}

// --- Channel tab ------------------------------------------------------------------------

void TFormConfig::RadioGroupChannelTypeClick() {
  // The Insert button and the Auto scan button are shown for opposite list choices. Auto scan
  // stays hidden in centre mode, and in mode 5 FavouritesInUse is false whatever radio is checked.
  const bool fav = logic_ && logic_->FavouritesInUse(FavouritesChosen());
  BitBtnInsertFavChannel->setVisible(fav);
  BitBtnAutoScan->setVisible(!fav && !initial_.CentreMode);
  // The grid shrinks to one row first, and when GridRows gives nullopt it stays at that single
  // row.
  StringGridChannelInfo->setRowCount(1);
  UpdateChannelGrid();
}

void TFormConfig::BitBtnInsertFavChannelClick() {
  if (!logic_ || !ShowChannelEditor(this, 0, logic_->FavouritesInUse(FavouritesChosen()))) return;
  UpdateChannelGrid();
  // After a successful insert the last grid row is selected.
  SelectRow(StringGridChannelInfo->rowCount());
}

void TFormConfig::BitBtnEditChannelClick() {
  // The editor opens only for a row inside the list in use.
  if (!logic_ || SelectedRow < 1 || SelectedRow > logic_->ListCount(FavouritesChosen())) return;
  if (ShowChannelEditor(this, SelectedRow, logic_->FavouritesInUse(FavouritesChosen()))) UpdateChannelGrid();
}

void TFormConfig::BitBtnDeleteChannelClick() {
  if (!logic_) return;
  // The logic returns the row to select next, either the same row or the new last one, and
  // SelectRow ignores 0 for an emptied list.
  const int32_t row = logic_->DeleteChannel(SelectedRow, FavouritesChosen());
  UpdateChannelGrid();
  SelectRow(row);
}

void TFormConfig::BitBtnUpdateChannelClick() {
  // This uses the grid's current row, converted from 0-based to 1-based, rather than SelectedRow.
  if (logic_) logic_->UpdateChannel(StringGridChannelInfo->currentRow() + 1, FavouritesChosen());
}

// A wParam of 0 runs the setup wizard and refreshes the grid if the wizard reports success.
void TFormConfig::BitBtnAutoScanClick() { HandleSetupScanControl(parentWidget(), 0); }

void TFormConfig::BitBtnEditSatelliteClick() { ShowSatelliteSetup(this); }

void TFormConfig::BitBtnLNBClick() { ShowLNBSetupForm(parentWidget()); }

void TFormConfig::BitBtnImportClick() {
  const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), kChannelFilter);
  // An empty name means the file dialog was cancelled. The grid is refreshed even when the import
  // fails and the logic has shown its warning.
  if (file.isEmpty() || !logic_) return;
  logic_->Import(LocalPath(file), FavouritesChosen());
  UpdateChannelGrid();
}

void TFormConfig::BitBtnExportClick() {
  const QString file = QFileDialog::getSaveFileName(this, QString(), QString(), kChannelFilter);
  if (file.isEmpty() || !logic_) return;
  // The logic appends ".chl" when the typed name lacks it.
  logic_->Export(LocalPath(file), FavouritesChosen());
}

// --- Capture, Video and Other tabs ------------------------------------------------------

void TFormConfig::SbtnCaptureLocationClick() {
  const std::string folder = BrowseForFolder(this);
  if (!folder.empty()) EditStoreCaptureFilePath->setText(QString::fromLocal8Bit(folder.c_str()));
}

void TFormConfig::FileNameFormatClick() {
  EditCaptureBaseName->setEnabled(RadioButtonUserDefineFormat->isChecked());
}

void TFormConfig::CheckBoxEnableTimeLimitClick() {
  SpinEditTimeValue->setEnabled(CheckBoxEnableTimeLimit->isChecked());
  LabelSec->setEnabled(CheckBoxEnableTimeLimit->isChecked());
}

// Every slider move reaches the side at once, so the picture changes live. Cancel reverts it
// through ReloadColors.
void TFormConfig::TrackBarChange(int32_t index) {
  const int value = TrackBars[index]->value();
  side_.SetColor(index, value);
  ValueLabels[index]->setText(QString::number(value));
}

void TFormConfig::BitBtnDefaultColorClick() {
  const auto defaults = side_.ColorDefaults();
  // Each setValue that changes a slider emits valueChanged, so TrackBarChange passes the default
  // on to the side.
  for (size_t i = 0; i < 5; ++i) TrackBars[i]->setValue(defaults[i]);
}

// Both the VMR and the DxVA check boxes are connected here, but only the VMR box decides whether
// the OSD group is enabled.
void TFormConfig::CheckBoxEnableVMRClick() {
  const bool on = CheckBoxEnableVMR->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{GroupBoxOSD, CheckBoxOSDEnable, LabelOSDColor, ColorComboBox})
    w->setEnabled(on);
}

void TFormConfig::CheckBoxOSDEnableClick() {
  const bool on = CheckBoxOSDEnable->isChecked();
  LabelOSDColor->setEnabled(on);
  ColorComboBox->setEnabled(on);
}

void TFormConfig::SpinEditComboShootIntervalChange() {
  int32_t value = SpinEditComboShootInterval->value();
  int32_t step = SpinEditComboShootInterval->singleStep();
  // The stepper may snap the value and change the step. The signal is blocked while both are
  // written back, so the snapped value does not run this handler again.
  stepper_.Changed(value, step);
  const QSignalBlocker block(SpinEditComboShootInterval);
  SpinEditComboShootInterval->setSingleStep(step);
  SpinEditComboShootInterval->setValue(value);
}

// --- OK, Cancel and closing -------------------------------------------------------------

void TFormConfig::BitBtnOKClick() {
  // CloseAllowed is set before done, marking that the dialog is being closed through a button.
  if (logic_) logic_->Ok(Values());
  CloseAllowed = true;
  done(QDialog::Accepted);
}

void TFormConfig::BitBtnCancelClick() {
  if (logic_) logic_->Cancel();
  CloseAllowed = true;
  done(QDialog::Rejected);
}

// Escape calls reject. It does nothing until OK or Cancel has set CloseAllowed, so Escape never
// skips the logic's Cancel.
void TFormConfig::reject() {
  if (CloseAllowed) QDialog::reject();
}

// The window close is refused for the same reason as reject.
void TFormConfig::closeEvent(QCloseEvent* event) {
  if (CloseAllowed)
    QDialog::closeEvent(event);
  else
    event->ignore();
}

// The side and the form live on the stack for one modal run, and the result is true only when OK
// closed the dialog.
bool ShowSetupDialog(QWidget* owner, bool stayOnTop) {
  TEngineConfigSide side;
  TFormConfig form(owner, side);
  if (stayOnTop) form.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  return form.exec() == QDialog::Accepted;
}

// Acts as the Cancel button of the open dialog, restoring its lists and colours. It does nothing
// when no dialog is open.
void CancelSetupDialog() {
  if (FormConfig) FormConfig->BitBtnCancelClick();
}

// A non-zero wParam goes to HandleScanControl. Zero runs the wizard and refreshes the open
// dialog's grid only when the wizard returns true.
void HandleSetupScanControl(QWidget* owner, int32_t wParam) {
  if (wParam != 0) {
    HandleScanControl(owner, wParam);
    return;
  }
  if (ExecuteTVSetupWizard(owner, false) && FormConfig) FormConfig->UpdateChannelGrid();
}
