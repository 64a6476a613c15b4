/*
 * Edits one schedule record in a modal dialog whose widgets only mirror a TItemEditorModel, which
 * holds the state and applies the rules. Show copies the model into the widgets with showing_ set,
 * so the signals those writes raise are ignored. Each handled user change runs Take (widgets into
 * model), then one model action, then Show again. OK does a last Take and asks the model to
 * Accept: a refusal shows a warning and leaves the dialog open, acceptance stores the record.
 * ShowScheduleItemDialog runs the dialog, publishes it through FormSetScheduledRecord meanwhile
 * and copies the record back only when it was accepted.
 */
#include "SetScheduledRecordForm.h"

#include "AgentCaptions.h"
#include "AgentDateTime.h"
#include "CalendarForm.h"
#include "MultiLangInfo.h"
#include "RuleForm.h"
#include "ScheduleTypeInfo.h"
#include "WarningInfo.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

// Points at the dialog only while ShowScheduleItemDialog runs it; QPointer turns it null if the
// form is destroyed first.
QPointer<TFormSetScheduledRecord> FormSetScheduledRecord;

namespace {

// The position in this list is the Quality value the model stores; ApplyLanguage uses these texts
// as fallbacks when no caption is found.
const QStringList kQualities = {"Fastest", "Faster", "Fast", "Normal", "High", "Higher", "Highest"};
const QStringList kFrameRates = {"23.97", "24", "25", "29.97", "30"};
const QStringList kAudioOptions = {"Capture Audio and Video", "Capture Audio only", "Disable Audio"};
// Index for index with kRuleKeys: both have twelve entries, and the combo index is the rule
// position handed to the model.
const QStringList kRules = {"Once only",     "Everyday",        "Every Sunday",   "Every Monday",
                            "Every Tuesday", "Every Wednesday", "Every Thursday", "Every Friday",
                            "Every Saturday", "Every Monday to Friday", "Every Saturday and Sunday", "Customized"};
const char* const kRuleKeys[] = {"OnceOnly", "EveryDay", "EverySun", "EveryMon", "EveryTue", "EveryWed",
                                 "EveryThr", "EveryFri", "EverySat", "EveryMonToFri", "EverySatSun", "UserFormat"};

// Builds a spin box with its range and step; Show may later narrow the range to the model's
// limits.
QSpinBox* Spin(QWidget* parent, int min, int max, int step = 1) {
  auto* spin = new QSpinBox(parent);
  spin->setRange(min, max);
  spin->setSingleStep(step);
  return spin;
}

// Leaves the combo untouched when it already holds exactly these texts, so its selection survives;
// otherwise clear resets the index and raises currentIndexChanged, which Show ignores through
// showing_.
void SetItems(QComboBox* box, const QStringList& items) {
  QStringList now;
  for (int i = 0; i < box->count(); ++i) now << box->itemText(i);
  if (now == items) return;
  box->clear();
  box->addItems(items);
}

}  // namespace

// The model is created from the record with the current clock reading and EncoderDeviceFound, so
// its defaults and limits are set before any widget exists.
TFormSetScheduledRecord::TFormSetScheduledRecord(QWidget* owner, TItemEditorModel::TMode mode,
                                                 const TScheduleRecord& record, const TScheduleTypeInfo& sources,
                                                 std::string outputFolder)
    : QDialog(owner),
      model_(std::make_unique<TItemEditorModel>(mode, record, sources, SystemAgentClock().Now(), EncoderDeviceFound)),
      outputFolder_(std::move(outputFolder)) {
  setObjectName(QStringLiteral("FormSetScheduledRecord"));
  // A label that the language captions by key.
  const auto Label = [this](const char* key, const char* text) {
    auto* label = new QLabel(QString::fromLatin1(text), this);
    // Collected pairs let ApplyLanguage recaption these widgets by key later.
    captions_.push_back({label, key});
    return label;
  };
  auto* layout = new QVBoxLayout(this);

  auto* capture = new QGroupBox(QStringLiteral("Capture"), this);
  captions_.push_back({capture, "Capture"});
  auto* cf = new QFormLayout(capture);
  ComboBoxCaptureSource = new QComboBox(capture);
  // Source entries are added in table order, so a combo index is the source position the model
  // expects.
  for (int32_t i = 0; i < sources.Count; ++i) ComboBoxCaptureSource->addItem(sources.Entries[i].Name);
  cf->addRow(Label("CaptureSource", "Capture Source"), ComboBoxCaptureSource);
  // 160 is only the starting maximum; Show replaces it with the model's ChannelMax.
  SpinEditChannel = Spin(capture, 1, 160);
  LabelChannel = new QLabel(QStringLiteral("Channel"), capture);
  cf->addRow(LabelChannel, SpinEditChannel);
  ComboBoxCaptureFormat = new QComboBox(capture);
  ComboBoxCaptureAudioFormat = new QComboBox(capture);
  // The audio format list shares a row with the video format list, and Show keeps only one of the
  // two visible, chosen by FormatListShown.
  ComboBoxCaptureAudioFormat->addItems(TItemEditorModel::kAudioFormats);
  auto* formats = new QHBoxLayout;
  formats->addWidget(ComboBoxCaptureFormat);
  formats->addWidget(ComboBoxCaptureAudioFormat);
  cf->addRow(Label("CaptureFormat", "Capture Format"), formats);
  ComboBoxCaptureSize = new QComboBox(capture);
  cf->addRow(Label("CaptureSize", "Capture Size"), ComboBoxCaptureSize);
  ComboBoxCaptureQuality = new QComboBox(capture);
  ComboBoxCaptureQuality->addItems(kQualities);
  cf->addRow(Label("CaptureQuality", "Capture Quality"), ComboBoxCaptureQuality);
  SpinEditBitRate = Spin(capture, 300, 8000, 50);
  cf->addRow(Label("BitRate", "Bit Rate"), SpinEditBitRate);
  ComboBoxFrameRate = new QComboBox(capture);
  ComboBoxFrameRate->addItems(kFrameRates);
  cf->addRow(Label("FrameRate", "Frame Rate"), ComboBoxFrameRate);
  ComboBoxCaptureAudioOption = new QComboBox(capture);
  ComboBoxCaptureAudioOption->addItems(kAudioOptions);
  cf->addRow(Label("AudioOption", "Audio Option"), ComboBoxCaptureAudioOption);
  layout->addWidget(capture);

  auto* naming = new QGroupBox(QStringLiteral("Filename option"), this);
  captions_.push_back({naming, "FileOption"});
  auto* nl = new QVBoxLayout(naming);
  RadioButtonDateTimeFormat = new QRadioButton(QStringLiteral("Date time format"), naming);
  RadioButtonUserDefine = new QRadioButton(QStringLiteral("User define (file extension is auto appended)"), naming);
  EditCaptureFile = new QLineEdit(naming);
  EditCaptureFile->setObjectName(QStringLiteral("EditCaptureFile"));
  nl->addWidget(RadioButtonDateTimeFormat);
  nl->addWidget(RadioButtonUserDefine);
  nl->addWidget(EditCaptureFile);
  layout->addWidget(naming);

  auto* times = new QGroupBox(QStringLiteral("Time options"), this);
  captions_.push_back({times, "TimeOption"});
  auto* tf = new QFormLayout(times);
  PanelCurrentTime = new QLabel(times);
  tf->addRow(Label("CurrentTime", "Current Time"), PanelCurrentTime);
  SpinEditYear = Spin(times, model_->YearMin, model_->YearMax);
  SpinEditMonth = Spin(times, 1, 12);
  // Day starts at 1 to 31; Show narrows it to the model's DayMax for the chosen month.
  SpinEditDay = Spin(times, 1, 31);
  SbtnCalander = new QPushButton(QStringLiteral("..."), times);
  auto* date = new QHBoxLayout;
  for (QWidget* w : {static_cast<QWidget*>(SpinEditYear), static_cast<QWidget*>(SpinEditMonth),
                     static_cast<QWidget*>(SpinEditDay), static_cast<QWidget*>(SbtnCalander)})
    date->addWidget(w);
  tf->addRow(Label("StartingTime", "Starting Time"), date);
  SpinEditHour = Spin(times, 0, 23);
  SpinEditMinute = Spin(times, 0, 59);
  // Seconds move in steps of 10 from the arrows, but any value can still be typed.
  SpinEditSecond = Spin(times, 0, 59, 10);
  auto* time = new QHBoxLayout;
  for (QSpinBox* s : {SpinEditHour, SpinEditMinute, SpinEditSecond}) time->addWidget(s);
  tf->addRow(QString(), time);
  SpinEditDurationHour = Spin(times, 0, 23);
  SpinEditDurationMinute = Spin(times, 0, 59);
  SpinEditDurationSecond = Spin(times, 0, 59, 10);
  auto* duration = new QHBoxLayout;
  for (QSpinBox* s : {SpinEditDurationHour, SpinEditDurationMinute, SpinEditDurationSecond}) duration->addWidget(s);
  LabelDuration = new QLabel(times);
  tf->addRow(LabelDuration, duration);
  ComboBoxRecordingRule = new QComboBox(times);
  ComboBoxRecordingRule->addItems(kRules);
  tf->addRow(Label("RecordingRule", "Recording Rule"), ComboBoxRecordingRule);
  layout->addWidget(times);

  auto* buttons = new QHBoxLayout;
  BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
  BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  BitBtnOK->setObjectName(QStringLiteral("BitBtnOK"));
  BitBtnOK->setDefault(true);
  buttons->addStretch();
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  layout->addLayout(buttons);

  // Updates the clock label once a second; calling showTime right away keeps it from sitting empty
  // for the first second.
  timerShowTime_ = new QTimer(this);
  timerShowTime_->setInterval(1000);
  const auto showTime = [this] {
    PanelCurrentTime->setText(QLocale::system().toString(QDateTime::currentDateTime().time(), QLocale::LongFormat));
  };
  connect(timerShowTime_, &QTimer::timeout, this, showTime);
  showTime();
  timerShowTime_->start();

  // Captions and the first Show come before any signal is connected, so filling the widgets starts
  // no model action.
  ApplyLanguage();
  Show();

  // Wraps a model action for a signal: ignored while Show is writing, otherwise Take, action,
  // Show. Changing the month from 1 to 2, for example, takes the widgets, calls SetYearMonth with
  // month 2, and Show then narrows the day range to DayMax.
  const auto changed = [this](auto&& action) {
    return [this, action](auto&&...) {
      if (showing_) return;
      Take();
      action();
      Show();
    };
  };
  connect(ComboBoxCaptureSource, &QComboBox::currentIndexChanged, this,
          changed([this] { model_->SetSourcePosition(ComboBoxCaptureSource->currentIndex()); }));
  connect(ComboBoxCaptureFormat, &QComboBox::currentIndexChanged, this,
          changed([this] { model_->SetFormatPosition(ComboBoxCaptureFormat->currentIndex()); }));
  connect(ComboBoxCaptureAudioOption, &QComboBox::currentIndexChanged, this,
          changed([this] { model_->SetAudioOption(ComboBoxCaptureAudioOption->currentIndex()); }));
  // The model gets a callback that opens the rule dialog on the current mask; when it calls it is
  // up to SetRulePosition.
  connect(ComboBoxRecordingRule, &QComboBox::currentIndexChanged, this, changed([this] {
            model_->SetRulePosition(ComboBoxRecordingRule->currentIndex(),
                                    [this](int32_t mask) { return ShowRuleDialog(this, mask); });
          }));
  connect(SpinEditYear, &QSpinBox::valueChanged, this,
          changed([this] { model_->SetYearMonth(SpinEditYear->value(), SpinEditMonth->value()); }));
  connect(SpinEditMonth, &QSpinBox::valueChanged, this,
          changed([this] { model_->SetYearMonth(SpinEditYear->value(), SpinEditMonth->value()); }));
  // The duration spins and the naming radio have no model action, but Take and Show still run, so
  // the duration label and the file name edit's enabled state follow at once. Channel, size, bit
  // rate, quality, frame rate, day and start time spins have no handler; their values reach the
  // model at the next Take.
  for (QSpinBox* s : {SpinEditDurationHour, SpinEditDurationMinute, SpinEditDurationSecond})
    connect(s, &QSpinBox::valueChanged, this, changed([] {}));
  connect(RadioButtonDateTimeFormat, &QRadioButton::toggled, this, changed([] {}));
  // The date changes only when the calendar dialog reports success; the picked date is read from
  // CalendarYear, CalendarMonth and CalendarDay.
  connect(SbtnCalander, &QPushButton::clicked, this, changed([this] {
            if (ShowCalendarDialog(this)) model_->SetDate(CalendarYear, CalendarMonth, CalendarDay);
          }));
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormSetScheduledRecord::ApplyLanguage() {
  const QString agent = GetLangCaption("AgentAP");
  // The action word depends on the mode; the fixed English title is used only when neither caption
  // is found.
  const QString action = GetLangCaption(model_->Mode == TItemEditorModel::mInsert ? "Insert" : "Edit");
  if (agent.isEmpty() && action.isEmpty())
    setWindowTitle(QStringLiteral("Scheduled Agent - Insert"));
  else
    setWindowTitle(agent + QStringLiteral(" - ") + action);
  SetCaption(BitBtnOK, "OK", true);
  SetCaption(BitBtnCancel, "Cancel", true);
  SetCaption(LabelChannel, "Channel");
  for (const auto& [widget, key] : captions_) SetCaption(widget, key);
  SetCaption(RadioButtonDateTimeFormat, "DateTimeFormat");
  SetCaption(RadioButtonUserDefine, "UserFormat2");
  // Keys equal the English quality texts; CaptionOr falls back to kQualities when a key has no
  // caption.
  const char* const qualityKeys[] = {"Fastest", "Faster", "Fast", "Normal", "High", "Higher", "Highest"};
  for (int i = 0; i < 7; ++i) ComboBoxCaptureQuality->setItemText(i, CaptionOr(qualityKeys[i], kQualities[i]));
  for (int i = 0; i < 3; ++i)
    ComboBoxCaptureAudioOption->setItemText(i, CaptionOr("AudioOption" + std::to_string(i + 1), kAudioOptions[i]));
  for (int i = 0; i < 12; ++i) ComboBoxRecordingRule->setItemText(i, CaptionOr(kRuleKeys[i], kRules[i]));
  ApplyLangFont(*this);
}

// showing_ is true for the whole method, so every signal raised by these writes is dropped by the
// change handlers.
void TFormSetScheduledRecord::Show() {
  showing_ = true;
  const TItemEditorModel& m = *model_;
  ComboBoxCaptureSource->setCurrentIndex(m.SourcePosition);
  SpinEditChannel->setRange(1, m.ChannelMax);
  SpinEditChannel->setValue(m.Channel);
  SpinEditChannel->setEnabled(m.ChannelEnabled);
  LabelChannel->setEnabled(m.ChannelEnabled);
  SpinEditChannel->setVisible(m.ChannelVisible);
  LabelChannel->setVisible(m.ChannelVisible);
  // The list is replaced before its index is set, so the index refers to the new texts.
  SetItems(ComboBoxCaptureFormat, m.Formats);
  ComboBoxCaptureFormat->setCurrentIndex(m.FormatPosition);
  ComboBoxCaptureFormat->setVisible(m.FormatListShown);
  ComboBoxCaptureAudioFormat->setVisible(!m.FormatListShown);
  ComboBoxCaptureAudioFormat->setCurrentIndex(m.AudioFormatPosition);
  ComboBoxCaptureFormat->setEnabled(m.VideoControlsEnabled);
  // Size, bit rate, quality and frame rate need the video controls enabled and an audio option
  // that allows video, besides their own flags.
  const bool video = m.VideoControlsEnabled && m.AudioOptionAllowsVideo;
  SetItems(ComboBoxCaptureSize, m.Sizes);
  ComboBoxCaptureSize->setCurrentIndex(m.SizePosition);
  ComboBoxCaptureSize->setEnabled(video && m.SizeEnabled);
  // The range is set before the value so the value is clamped to the model's limits, not the old
  // ones.
  SpinEditBitRate->setRange(m.BitRateMin, m.BitRateMax);
  SpinEditBitRate->setValue(m.BitRate);
  SpinEditBitRate->setEnabled(video && m.BitRateEnabled);
  ComboBoxCaptureQuality->setCurrentIndex(m.Quality);
  ComboBoxCaptureQuality->setEnabled(video && m.QualityEnabled);
  ComboBoxFrameRate->setCurrentIndex(m.FrameRatePosition);
  ComboBoxFrameRate->setEnabled(video && m.FrameRateEnabled);
  ComboBoxCaptureAudioOption->setCurrentIndex(m.AudioOption);
  ComboBoxCaptureAudioOption->setEnabled(m.AudioOptionEnabled);
  RadioButtonDateTimeFormat->setChecked(m.DateTimeNaming);
  RadioButtonUserDefine->setChecked(!m.DateTimeNaming);
  EditCaptureFile->setText(m.FileName);
  EditCaptureFile->setEnabled(!m.DateTimeNaming);
  SpinEditYear->setValue(m.Year);
  SpinEditMonth->setValue(m.Month);
  // The day range is narrowed before the value is set, so the new month's length applies; a DayMax
  // below 1 still leaves a range of 1 to 1.
  SpinEditDay->setRange(1, std::max(1, m.DayMax));
  SpinEditDay->setValue(m.Day);
  SpinEditHour->setValue(m.Hour);
  SpinEditMinute->setValue(m.Minute);
  SpinEditSecond->setValue(m.Second);
  for (QWidget* w : {static_cast<QWidget*>(SpinEditYear), static_cast<QWidget*>(SpinEditMonth),
                     static_cast<QWidget*>(SpinEditDay), static_cast<QWidget*>(SbtnCalander)})
    w->setEnabled(m.DateEnabled);
  SpinEditDurationHour->setValue(m.DurationHour);
  SpinEditDurationMinute->setValue(m.DurationMinute);
  SpinEditDurationSecond->setValue(m.DurationSecond);
  LabelDuration->setText(m.DurationText());
  ComboBoxRecordingRule->setCurrentIndex(m.RulePosition);
  showing_ = false;
}

// Source, format, audio option and rule are not read here: their handlers pass them to the model
// through its setters. max(0, ...) turns the -1 of a combo with no selection into 0; the size
// position is copied as it stands.
void TFormSetScheduledRecord::Take() {
  TItemEditorModel& m = *model_;
  m.Channel = SpinEditChannel->value();
  m.AudioFormatPosition = std::max(0, ComboBoxCaptureAudioFormat->currentIndex());
  m.SizePosition = ComboBoxCaptureSize->currentIndex();
  m.BitRate = SpinEditBitRate->value();
  m.Quality = std::max(0, ComboBoxCaptureQuality->currentIndex());
  m.FrameRatePosition = std::max(0, ComboBoxFrameRate->currentIndex());
  m.DateTimeNaming = RadioButtonDateTimeFormat->isChecked();
  m.FileName = EditCaptureFile->text();
  m.Year = SpinEditYear->value();
  m.Month = SpinEditMonth->value();
  m.Day = SpinEditDay->value();
  m.Hour = SpinEditHour->value();
  m.Minute = SpinEditMinute->value();
  m.Second = SpinEditSecond->value();
  m.DurationHour = SpinEditDurationHour->value();
  m.DurationMinute = SpinEditDurationMinute->value();
  m.DurationSecond = SpinEditDurationSecond->value();
}

// Take comes first so values from widgets without a handler reach the model before Accept checks
// them.
void TFormSetScheduledRecord::BitBtnOKClick() {
  Take();
  TScheduleRecord result;
  switch (model_->Accept(SystemAgentClock().Now(), outputFolder_, result)) {
    // Each refusal shows its warning and returns, leaving the dialog open for correction.
    case TItemEditorModel::TCheck::StartTooEarly:
      ShowWarning(2004);
      return;
    case TItemEditorModel::TCheck::NoDuration:
      ShowWarning(2005);
      return;
    case TItemEditorModel::TCheck::TooShort:
      ShowWarningText("Capture duration is too short to do scheduled recording...");
      return;
    case TItemEditorModel::TCheck::Accepted:
      break;
  }
  // The accepted record is kept for Result, which ShowScheduleItemDialog reads after exec returns.
  result_ = result;
  TItemEditorModel::Confirmed(result);
  accept();
}

// Runs the dialog modally on the stack; the caller's record is overwritten only when OK was
// accepted, and the global pointer is cleared before returning.
bool ShowScheduleItemDialog(QWidget* owner, TItemEditorModel::TMode mode, TScheduleRecord& record,
                            const TScheduleTypeInfo& sources, const std::string& outputFolder) {
  TFormSetScheduledRecord form(owner, mode, record, sources, outputFolder);
  FormSetScheduledRecord = &form;
  const bool ok = form.exec() == QDialog::Accepted;
  FormSetScheduledRecord = nullptr;
  if (ok) record = form.Result();
  return ok;
}
