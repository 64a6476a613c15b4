#pragma once
// Shows a guide item handed over without a capture source ("TIEPG.txt") before the
// new-item dialog opens.
#include <QDialog>
#include <QPointer>
#include <string>

class QLabel;
class QPushButton;
class QSpinBox;
class QComboBox;

class TFormSetEPGChannel : public QDialog {
  Q_OBJECT

 public:
  // Reads dataFolder + "TIEPG.txt".
  TFormSetEPGChannel(QWidget* owner, const std::string& dataFolder);
  void ApplyLanguage();
  void BitBtnNextClick();

  QLabel* LabelChannelName = nullptr;
  QLabel* LabelChannelValue = nullptr;
  QLabel* LabelProgramName = nullptr;
  QLabel* LabelProgramValue = nullptr;
  QLabel* LabelDate = nullptr;
  QLabel* LabelDateValue = nullptr;
  QLabel* LabelStartingTime = nullptr;
  QLabel* LabelStartingTimeValue = nullptr;
  QLabel* LabelChannel = nullptr;
  QSpinBox* SpinEditChannel = nullptr;
  QComboBox* RadioGroupSource = nullptr;
  QPushButton* BitBtnNext = nullptr;
  QPushButton* BitBtnCancel = nullptr;
};

extern QPointer<TFormSetEPGChannel> FormSetEPGChannel;

// True unless cancelled; false at once while such a dialog already shows.
bool ShowEPGChannelDialog(QWidget* owner, const std::string& dataFolder);
