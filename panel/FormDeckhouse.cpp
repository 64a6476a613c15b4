/*
 * Builds the Deckhouse panel window around a TPanelLogic held by reference. The window has buttons
 * to start and close the TV program, a label for the logic's state, a row that sends a chosen
 * panel command with two integer parameters, a result label and a list of recent notices. Every
 * control calls into the logic; starting and sending report their outcome in the result label.
 * Refresh redraws the state and the notices from the logic. It runs once at construction and later
 * from whoever observes the logic's changes, such as the OnChanged hook set in main.
 */
#include "FormDeckhouse.h"

#include "PanelCommands.h"
#include "PanelLogic.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <limits>

TFormDeckhouse::TFormDeckhouse(TPanelLogic& logic, QWidget* parent) : QWidget(parent), logic_(logic) {
  setWindowTitle(QStringLiteral("Deckhouse"));
  auto* layout = new QVBoxLayout(this);

  auto* programs = new QHBoxLayout;
  auto* start = new QPushButton(QStringLiteral("Start Norvale"), this);
  auto* stop = new QPushButton(QStringLiteral("Close Norvale"), this);
  programs->addWidget(start);
  programs->addWidget(stop);
  programs->addStretch();
  layout->addLayout(programs);
  // The result of StartTV picks the text; closing gives no feedback in the label.
  connect(start, &QPushButton::clicked, this, [this] {
    result_->setText(logic_.StartTV() ? QStringLiteral("Norvale started") : QStringLiteral("Norvale could not start"));
  });
  connect(stop, &QPushButton::clicked, this, [this] { logic_.CloseCapturePrograms(); });

  state_ = new QLabel(this);
  state_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(state_);

  auto* send = new QHBoxLayout;
  message_ = new QComboBox(this);
  // Each item shows the message number and name, and keeps the number as item data, which
  // SendClick sends.
  for (const TPanelCommand& c : PanelCommands())
    message_->addItem(QStringLiteral("%1 %2").arg(c.Message).arg(QString::fromLatin1(c.Name)), c.Message);
  wParam_ = new QSpinBox(this);
  lParam_ = new QSpinBox(this);
  // QSpinBox defaults to 0..99; widening it to the full int range lets any parameter be entered,
  // negatives included.
  for (QSpinBox* box : {wParam_, lParam_}) box->setRange(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  auto* sendButton = new QPushButton(QStringLiteral("Send"), this);
  send->addWidget(message_, 1);
  send->addWidget(new QLabel(QStringLiteral("wParam"), this));
  send->addWidget(wParam_);
  send->addWidget(new QLabel(QStringLiteral("lParam"), this));
  send->addWidget(lParam_);
  send->addWidget(sendButton);
  layout->addLayout(send);
  connect(message_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // The index can be -1 when the box is empty, so it is checked before the command table is
    // indexed.
    if (index >= 0 && index < static_cast<int>(PanelCommands().size()))
      message_->setToolTip(QString::fromLatin1(PanelCommands()[static_cast<size_t>(index)].Parameters));
  });
  connect(sendButton, &QPushButton::clicked, this, &TFormDeckhouse::SendClick);

  result_ = new QLabel(this);
  layout->addWidget(result_);
  notices_ = new QListWidget(this);
  layout->addWidget(notices_, 1);
  resize(560, 420);
  Refresh();
}

void TFormDeckhouse::SendClick() {
  // The message number comes from the item data, not from the visible text.
  const auto message = message_->currentData().toUInt();
  const bool sent = logic_.SendToTV(message, wParam_->value(), lParam_->value());
  // Any false return from SendToTV is reported as the program not running.
  result_->setText(sent ? QStringLiteral("Sent %1").arg(message) : QStringLiteral("Norvale is not running"));
}

void TFormDeckhouse::Refresh() {
  QStringList lines;
  // Describe gives one string per line; they are shown joined with newlines.
  for (const auto& line : logic_.State().Describe()) lines << QString::fromStdString(line);
  state_->setText(lines.join(QLatin1Char('\n')));
  notices_->clear();
  // RecentLines is listed in reverse, so its last line appears at the top.
  for (auto it = logic_.RecentLines.rbegin(); it != logic_.RecentLines.rend(); ++it)
    notices_->addItem(QString::fromStdString(*it));
}
