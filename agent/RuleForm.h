#pragma once
// The weekday dialog of a customized recording rule.
#include <QDialog>
#include <QPointer>
#include <array>
#include <cstdint>

class QCheckBox;
class QPushButton;

class TFormRule : public QDialog {
  Q_OBJECT

 public:
  TFormRule(QWidget* owner, int32_t mask);
  void ApplyLanguage();
  int32_t Mask() const { return mask_; }
  int32_t BoxesMask() const;

  std::array<QCheckBox*, 7> CheckBoxes{};  // Sunday to Saturday
  QPushButton* BitBtnRuleOK = nullptr;
  QPushButton* BitBtnSelectAll = nullptr;
  QPushButton* BitBtnunSelectAll = nullptr;

 private:
  void BitBtnRuleOKClick();
  void BitBtnSelectAllClick(bool select);
  int32_t mask_;
};

// The open weekday dialog, if any.
extern QPointer<TFormRule> FormRule;

// The mask of the ticked boxes after OK; the given mask otherwise.
int32_t ShowRuleDialog(QWidget* owner, int32_t mask);
