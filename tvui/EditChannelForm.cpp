/*
 * Builds the channel editor dialog, fills its controls from a TChannelEditor and hands the edited
 * values back to that editor. The constructor lays out the label and control rows, swaps in the
 * language's captions and loads the initial values, but only when TheChannelInfo exists to build
 * an editor over. Values() reads every control into a TChannelEditValues. OK passes those values
 * to the editor's Apply, and Tuning passes them to its TestTune with a tuner that goes through
 * TheDVBSInfo. ShowChannelEditor runs the dialog modally and names it in FormEditChannel for that
 * time. Without a channel database no editor exists, and OK and Tuning do nothing.
 */
#include "EditChannelForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "ChannelInfo.h"
#include "DVBSInfo.h"
#include "DialogSupport.h"
#include "MultiLangInfo.h"
#include "SatelliteInfo.h"
#include "TextCodec.h"
#include "WarningInfo.h"

// Names the editor while ShowChannelEditor runs it; the main window's command side tests it to see
// whether the editor is open and cancels the editor through it. The destructor clears it only when
// it still names the dialog being destroyed.
TFormEditChannel* FormEditChannel = nullptr;

namespace {

// A spin box limited to low..high; QSpinBox clamps any value set outside that range.
QSpinBox* Spin(QWidget* parent, int low, int high) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(low, high);
  return spin;
}

}  // namespace

TFormEditChannel::TFormEditChannel(QWidget* owner, int32_t channelNumber, bool favouriteList) : QDialog(owner) {
  setObjectName("FormEditChannel");
  setWindowTitle("Channel Editing");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  std::vector<std::string> satellites;
  // The satellite box and the editor get the same list, so an index in the box means the same
  // satellite to the editor. Without a satellite catalogue the list stays empty; without a channel
  // database no editor is made and the controls keep their defaults.
  if (TheSatelliteInfo) TheSatelliteInfo->FillStrings(satellites, false);
  if (TheChannelInfo) editor_ = std::make_unique<TChannelEditor>(*TheChannelInfo, channelNumber, favouriteList, satellites);

  auto* root = new QVBoxLayout(this);
  root->setSizeConstraint(QLayout::SetFixedSize);
  auto* grid = new QGridLayout;
  LabelSatellite = new QLabel("Satellite", this);
  ComboBoxSatellite = new QComboBox(this);
  for (const auto& text : satellites) ComboBoxSatellite->addItem(platform::FromSingleByte(text));
  LabelFrequency = new QLabel("Frequency", this);
  SpinEditFrequency = Spin(this, 1, 100000);
  LabelSymbolRate = new QLabel("Symbol rate", this);
  SpinEditHighSymbolRate = Spin(this, 1, 100000);
  LabelVideoPID = new QLabel("Video PID", this);
  SpinEditVideoPID = Spin(this, 0, 100000);
  LabelAudioPID = new QLabel("Audio PID", this);
  SpinEditAudioPID = Spin(this, 0, 100000);
  LabelPolarization = new QLabel("Polarization", this);
  ComboBoxPolarization = new QComboBox(this);
  ComboBoxPolarization->addItems({"Horizontal", "Vertical"});
  LabelLNBSetup = new QLabel("LNB", this);
  ComboBoxLNBSetup = new QComboBox(this);
  ComboBoxLNBSetup->addItems({"NO", "LNB1", "LNB2", "LNB3", "LNB4"});
  LabelChannelName = new QLabel("Channel name", this);
  EditChannelName = new QLineEdit(this);
  LabelChannelClassification = new QLabel("Classification", this);
  ComboBoxClassification = new QComboBox(this);
  ComboBoxClassification->addItems({"FTA TV Channels", "Scrambled TV Channels"});
  LabelSignalStrength = new QLabel("Signal strength", this);
  LMDSignalProgressBar = new QProgressBar(this);
  LMDSignalProgressBar->setRange(0, 100);
  LMDSignalProgressBar->setValue(0);
  LMDSignalProgressBar->setFormat("%p%");
  BitBtnTuning = new QPushButton("Tuning in", this);
  CheckBoxAddToFavChannel = new QCheckBox("Add to favoriate channels", this);
  const std::pair<QLabel*, QWidget*> rows[] = {
      {LabelSatellite, ComboBoxSatellite},         {LabelFrequency, SpinEditFrequency},
      {LabelSymbolRate, SpinEditHighSymbolRate},   {LabelVideoPID, SpinEditVideoPID},
      {LabelAudioPID, SpinEditAudioPID},           {LabelPolarization, ComboBoxPolarization},
      {LabelLNBSetup, ComboBoxLNBSetup},           {LabelChannelName, EditChannelName},
      {LabelChannelClassification, ComboBoxClassification}};
  // Each label sits in column 0 and its control spans columns 1 and 2. The nine pairs fill rows 0
  // to 8, the signal bar and the Tuning button share row 9, and the check box spans row 10.
  int r = 0;
  for (const auto& [label, control] : rows) {
    grid->addWidget(label, r, 0);
    grid->addWidget(control, r++, 1, 1, 2);
  }
  grid->addWidget(LabelSignalStrength, r, 0);
  grid->addWidget(LMDSignalProgressBar, r, 1);
  grid->addWidget(BitBtnTuning, r++, 2);
  grid->addWidget(CheckBoxAddToFavChannel, r, 0, 1, 3);
  root->addLayout(grid);
  AddOkCancelRow(*this, *root, BitBtnOK, BitBtnCancel);
  setMinimumSize(396, 321);

  ApplyDialogFont(*this);
  // Replaces the English title with the language's caption, the adding one for number 0 and the
  // editing one otherwise.
  setWindowTitle(GetLangCaption(channelNumber == 0 ? "AddChannel" : "EditChannel"));
  const std::pair<QWidget*, const char*> keys[] = {
      {LabelSatellite, "Satellite"},       {LabelFrequency, "Frequency"},
      {LabelVideoPID, "VideoPID"},         {LabelAudioPID, "AudioPID"},
      {LabelPolarization, "Polarization"}, {LabelSymbolRate, "SymbolRate"},
      {LabelSignalStrength, "SignalStrength"}, {LabelChannelName, "ChannelName"},
      {LabelLNBSetup, "LNBSetup"},         {LabelChannelClassification, "ChannelClassification"},
      {CheckBoxAddToFavChannel, "AddToFavChannel"}};
  for (const auto& [control, key] : keys) ApplyCaption(control, key);
  ApplyCaption(BitBtnOK, "OK", true);
  ApplyCaption(BitBtnCancel, "Cancel", true);
  ApplyCaption(BitBtnTuning, "TuningIn", true);
  // The current English item text is kept when the language has no caption for the key.
  ComboBoxClassification->setItemText(0, CaptionOr("FreeTVChannels", ComboBoxClassification->itemText(0)));
  ComboBoxClassification->setItemText(1, CaptionOr("ScrambledTVChannels", ComboBoxClassification->itemText(1)));

  if (editor_) {
    const TChannelEditValues v = editor_->Initial();
    // With no satellites the box gets index -1, which selects nothing instead of pointing into an
    // empty box.
    ComboBoxSatellite->setCurrentIndex(satellites.empty() ? -1 : v.SatelliteIndex);
    SpinEditFrequency->setValue(v.Frequency);
    SpinEditHighSymbolRate->setValue(v.SymbolRate);
    SpinEditVideoPID->setValue(v.VideoPid);
    SpinEditAudioPID->setValue(v.AudioPid);
    ComboBoxPolarization->setCurrentIndex(v.PolarisationIndex);
    ComboBoxLNBSetup->setCurrentIndex(v.LNBIndex);
    // The LNB can be chosen only when a channel is added; for an existing channel the box is shown
    // but disabled.
    ComboBoxLNBSetup->setEnabled(channelNumber == 0);
    EditChannelName->setText(platform::FromSingleByte(v.Name));
    ComboBoxClassification->setCurrentIndex(v.Classification);
  }
  // Hidden when the favourites list is edited, so Values then reports AddToFavourites as false
  // whatever the box's checked state.
  CheckBoxAddToFavChannel->setVisible(!favouriteList);

  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnTuning, &QPushButton::clicked, this, [this] { BitBtnTuningClick(); });
}

TFormEditChannel::~TFormEditChannel() {
  if (FormEditChannel == this) FormEditChannel = nullptr;
}

TChannelEditValues TFormEditChannel::Values() const {
  TChannelEditValues v;
  v.SatelliteIndex = ComboBoxSatellite->currentIndex();
  v.Frequency = SpinEditFrequency->value();
  v.SymbolRate = SpinEditHighSymbolRate->value();
  v.VideoPid = SpinEditVideoPID->value();
  v.AudioPid = SpinEditAudioPID->value();
  v.PolarisationIndex = ComboBoxPolarization->currentIndex();
  v.LNBIndex = ComboBoxLNBSetup->currentIndex();
  // Converted back to single-byte text, the same form the name was shown from.
  v.Name = platform::ToSingleByte(EditChannelName->text());
  v.Classification = ComboBoxClassification->currentIndex();
  v.AddToFavourites = CheckBoxAddToFavChannel->isVisible() && CheckBoxAddToFavChannel->isChecked();
  return v;
}

void TFormEditChannel::BitBtnOKClick() {
  if (!editor_) return;
  // EmptyName warns and keeps the dialog open for correction. NoSatellite keeps it open without a
  // message. Only Stored closes it with Accepted, and that is what makes ShowChannelEditor return
  // true.
  switch (editor_->Apply(Values())) {
    case TChannelEditor::TResult::EmptyName: ShowWarning(kEmptyChannelNameWarning); return;
    case TChannelEditor::TResult::NoSatellite: return;
    case TChannelEditor::TResult::Stored: accept(); return;
  }
}

void TFormEditChannel::BitBtnCancelClick() { reject(); }

void TFormEditChannel::BitBtnTuningClick() {
  if (!editor_) return;
  // TestTune gets the shown values and a tuner that tunes the resulting record through TheDVBSInfo
  // with 1 as its first argument, or gives 0 when there is no DVBS object. A negative result
  // leaves the bar as it was.
  const int32_t signal = editor_->TestTune(
      Values(), [](const TChannelRecord& r) { return TheDVBSInfo ? TheDVBSInfo->Tune(1, r) : 0; });
  if (signal < 0) return;
  LMDSignalProgressBar->setValue(signal);
  // Paints the bar at once rather than on the event loop's next pass.
  LMDSignalProgressBar->repaint();
}

bool ShowChannelEditor(QWidget* owner, int32_t channelNumber, bool favouriteList) {
  // The dialog lives in this stack frame: FormEditChannel names it only during exec, and the
  // destructor clears the pointer when the function returns.
  TFormEditChannel form(owner, channelNumber, favouriteList);
  FormEditChannel = &form;
  return form.exec() == QDialog::Accepted;
}
