/*
 * Shows a guide item read from TIEPG.txt in the data folder: channel, program name, date and start
 * time, one value per line. The dialog also holds hidden channel and source controls, seeded from
 * the shared ItemTemplate. Next writes those controls back into ItemTemplate for the new-item
 * dialog that opens afterwards. ShowEPGChannelDialog refuses a second dialog while
 * FormSetEPGChannel is set.
 */
#include "EPGSetChannelForm.h"

#include "AgentCaptions.h"
#include "ItemEditorModel.h"
#include "MultiLangInfo.h"
#include "TextCodec.h"

#include <QComboBox>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

QPointer<TFormSetEPGChannel> FormSetEPGChannel;

TFormSetEPGChannel::TFormSetEPGChannel(QWidget* owner, const std::string& dataFolder) : QDialog(owner) {
  setObjectName(QStringLiteral("FormSetEPGChannel"));
  setWindowTitle(QStringLiteral("Set Channel"));
  // Stays above the other windows while open.
  setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
  auto* layout = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  // Adds a caption label and a value label to one grid row. The value starts as "N/A" and keeps
  // that text when the file has no line for it.
  const auto row = [&](int r, QLabel*& name, const char* text, QLabel*& value) {
    name = new QLabel(QString::fromLatin1(text), this);
    value = new QLabel(QStringLiteral("N/A"), this);
    grid->addWidget(name, r, 0);
    grid->addWidget(value, r, 1);
  };
  row(0, LabelChannelName, "Channel:", LabelChannelValue);
  row(1, LabelProgramName, "Program name:", LabelProgramValue);
  row(2, LabelDate, "Date:", LabelDateValue);
  row(3, LabelStartingTime, "Starting Time", LabelStartingTimeValue);
  layout->addLayout(grid);
  LabelChannel = new QLabel(QStringLiteral("Channel"), this);
  SpinEditChannel = new QSpinBox(this);
  // QSpinBox clamps to this range, so a template channel above 160 would show as 160.
  // BitBtnNextClick therefore keeps such channels unchanged.
  SpinEditChannel->setRange(1, 160);
  RadioGroupSource = new QComboBox(this);
  RadioGroupSource->addItems({QStringLiteral("Antenna"), QStringLiteral("Cable")});
  // These controls are laid out but hidden; they only carry the template's channel and source
  // through to Next.
  for (QWidget* hidden : {static_cast<QWidget*>(LabelChannel), static_cast<QWidget*>(SpinEditChannel),
                          static_cast<QWidget*>(RadioGroupSource)}) {
    layout->addWidget(hidden);
    hidden->hide();
  }
  auto* buttons = new QHBoxLayout;
  BitBtnNext = new QPushButton(QStringLiteral("Next"), this);
  BitBtnCancel = new QPushButton(QStringLiteral("Cancel"), this);
  buttons->addWidget(BitBtnNext);
  buttons->addWidget(BitBtnCancel);
  layout->addLayout(buttons);
  connect(BitBtnNext, &QPushButton::clicked, this, [this] { BitBtnNextClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);

  ApplyLanguage();
  SpinEditChannel->setValue(ItemTemplate.Channel);
  // Source 1 shows as Cable; every other source shows as Antenna.
  RadioGroupSource->setCurrentIndex(ItemTemplate.CaptureSource == 1 ? 1 : 0);

  // The folder is joined without a separator, so dataFolder must already end with one.
  QFile file(QString::fromLocal8Bit(dataFolder + "TIEPG.txt"));
  // If the file cannot be opened, all four values stay "N/A".
  if (file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    QLabel* values[] = {LabelChannelValue, LabelProgramValue, LabelDateValue, LabelStartingTimeValue};
    for (QLabel* value : values) {
      // A file with fewer than four lines leaves the remaining values at "N/A".
      if (file.atEnd()) break;
      // Written by the guide program as single-byte (Windows-1252) text.
      const QByteArray line = file.readLine(4096);
      // Line ends are stripped from each value, both \n and any \r that is left.
      value->setText(platform::FromSingleByte(std::string_view(line.constData(), static_cast<size_t>(line.size())))
                         .remove(QLatin1Char('\n'))
                         .remove(QLatin1Char('\r')));
    }
  }
}

void TFormSetEPGChannel::ApplyLanguage() {
  const QString channel = GetLangCaption("Channel");
  // An empty caption keeps the English texts set in the constructor.
  if (!channel.isEmpty()) {
    setWindowTitle(QStringLiteral("EPG ") + channel);
    LabelChannel->setText(QStringLiteral("EPG ") + channel);
    LabelChannelName->setText(channel);
  }
  SetCaption(LabelProgramName, "Name");
  SetCaption(LabelDate, "SetDate");
  SetCaption(LabelStartingTime, "StartingTime");
  const QString antenna = GetLangCaption("Antenna");
  if (!antenna.isEmpty()) RadioGroupSource->setItemText(0, antenna);
  const QString cable = GetLangCaption("Cable");
  if (!cable.isEmpty()) RadioGroupSource->setItemText(1, cable);
  SetCaption(BitBtnNext, "Next", true);
  SetCaption(BitBtnCancel, "Cancel", true);
}

void TFormSetEPGChannel::BitBtnNextClick() {
  // The hidden controls hold only antenna or cable channels up to 160; a template they
  // cannot show (a DVB-S channel above 160, another source) is kept as it is.
  if (ItemTemplate.Channel >= 1 && ItemTemplate.Channel <= 160) ItemTemplate.Channel = SpinEditChannel->value();
  if (ItemTemplate.CaptureSource == 0 || ItemTemplate.CaptureSource == 1)
    ItemTemplate.CaptureSource = RadioGroupSource->currentIndex();
  accept();
}

bool ShowEPGChannelDialog(QWidget* owner, const std::string& dataFolder) {
  // Returns without showing anything while a dialog is already open, for example when it is
  // reached again from inside the running exec.
  if (FormSetEPGChannel) return false;
  TFormSetEPGChannel form(owner, dataFolder);
  // Set only during exec and cleared before the stack form is destroyed.
  FormSetEPGChannel = &form;
  const bool ok = form.exec() == QDialog::Accepted;
  FormSetEPGChannel = nullptr;
  return ok;
}
