/*
 * Builds a modal weekday dialog whose seven check boxes map to mask bits 0 to 6, Sunday first. The
 * constructor ticks the boxes from the given mask. Select All and Unselect All set every box, and
 * only OK copies the ticked boxes into mask_ through BoxesMask and accepts. ShowRuleDialog runs
 * the dialog on the stack, publishes it in FormRule only while exec runs, and returns the new mask
 * only on acceptance.
 */
#include "RuleForm.h"

#include "AgentCaptions.h"
#include "DialogKeys.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

// A QPointer, so it reads null once the dialog it points to is destroyed.
QPointer<TFormRule> FormRule;

namespace {
constexpr std::array<const char*, 7> kDayKeys = {"EverySun", "EveryMon", "EveryTue", "EveryWed",
                                                  "EveryThr", "EveryFri", "EverySat"};
constexpr std::array<const char*, 7> kDayNames = {"Every Sunday",   "Every Monday", "Every Tuesday", "Every Wednesday",
                                                   "Every Thursday", "Every Friday", "Every Saturday"};
}  // namespace

TFormRule::TFormRule(QWidget* owner, int32_t mask) : QDialog(owner), mask_(mask) {
  setObjectName(QStringLiteral("FormRule"));
  setWindowTitle(QStringLiteral("Recording Rule"));
  // Only minimising: no close box.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
  platform::KeepOpenOnEscape(*this);  // only OK closes it
  auto* layout = new QVBoxLayout(this);
  for (size_t i = 0; i < CheckBoxes.size(); ++i) {
    CheckBoxes[i] = new QCheckBox(QString::fromLatin1(kDayNames[i]), this);
    CheckBoxes[i]->setObjectName(QStringLiteral("CheckBox%1").arg(i + 1));
    layout->addWidget(CheckBoxes[i]);
  }
  auto* buttons = new QHBoxLayout;
  BitBtnRuleOK = new QPushButton(QStringLiteral("OK"), this);
  BitBtnSelectAll = new QPushButton(QStringLiteral("Select All"), this);
  BitBtnunSelectAll = new QPushButton(QStringLiteral("Unselect All"), this);
  for (QPushButton* b : {BitBtnSelectAll, BitBtnunSelectAll, BitBtnRuleOK}) buttons->addWidget(b);
  layout->addLayout(buttons);
  connect(BitBtnRuleOK, &QPushButton::clicked, this, [this] { BitBtnRuleOKClick(); });
  connect(BitBtnSelectAll, &QPushButton::clicked, this, [this] { BitBtnSelectAllClick(true); });
  connect(BitBtnunSelectAll, &QPushButton::clicked, this, [this] { BitBtnSelectAllClick(false); });

  ApplyLanguage();
  // Bits above 6 are not shown; for example mask 65 (bits 0 and 6) ticks Sunday and Saturday.
  // mask_ keeps the given value until OK replaces it.
  for (size_t i = 0; i < CheckBoxes.size(); ++i) CheckBoxes[i]->setChecked((mask & (1 << i)) != 0);
}

void TFormRule::ApplyLanguage() {
  SetCaption(this, "RecordingRule");
  SetCaption(BitBtnRuleOK, "OK", true);
  SetCaption(BitBtnSelectAll, "SelectAll", true);
  SetCaption(BitBtnunSelectAll, "UnSelectAll", true);
  for (size_t i = 0; i < CheckBoxes.size(); ++i) SetCaption(CheckBoxes[i], kDayKeys[i]);
}

int32_t TFormRule::BoxesMask() const {
  int32_t mask = 0;
  for (size_t i = 0; i < CheckBoxes.size(); ++i)
    if (CheckBoxes[i]->isChecked()) mask |= 1 << i;
  return mask;
}

void TFormRule::BitBtnRuleOKClick() {
  mask_ = BoxesMask();
  accept();
}

void TFormRule::BitBtnSelectAllClick(bool select) {
  for (QCheckBox* box : CheckBoxes) box->setChecked(select);
}

int32_t ShowRuleDialog(QWidget* owner, int32_t mask) {
  TFormRule form(owner, mask);
  FormRule = &form;
  const int result = form.exec();
  FormRule = nullptr;
  // Any result other than Accepted, such as a reject from elsewhere, gives back the caller's mask
  // unchanged.
  return result == QDialog::Accepted ? form.Mask() : mask;
}
