#pragma once
// The launcher panel's window: the TV program's state, the notices as they come, and a
// row from which any launcher message can be sent to the TV program.
#include <QWidget>

class QComboBox;
class QLabel;
class QListWidget;
class QSpinBox;
class TPanelLogic;

class TFormDeckhouse : public QWidget {
  Q_OBJECT

 public:
  explicit TFormDeckhouse(TPanelLogic& logic, QWidget* parent = nullptr);
  // Shows the logic's state and recent notices again.
  void Refresh();

 private:
  void SendClick();

  TPanelLogic& logic_;
  QLabel* state_ = nullptr;
  QListWidget* notices_ = nullptr;
  QComboBox* message_ = nullptr;
  QSpinBox* wParam_ = nullptr;
  QSpinBox* lParam_ = nullptr;
  QLabel* result_ = nullptr;
};
