#pragma once
// The dialog in which the user creates or changes a recording item. Its rules live in
// TItemEditorModel; the dialog shows the model and passes the user's changes to it.
#include "ItemEditorModel.h"

#include <QDialog>
#include <QPointer>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimer;
class TScheduleTypeInfo;

class TFormSetScheduledRecord : public QDialog {
  Q_OBJECT

 public:
  TFormSetScheduledRecord(QWidget* owner, TItemEditorModel::TMode mode, const TScheduleRecord& record,
                          const TScheduleTypeInfo& sources, std::string outputFolder);
  void ApplyLanguage();
  // OK: the checks, the warning that keeps the dialog open, or the result and accept.
  void BitBtnOKClick();
  const TScheduleRecord& Result() const { return result_; }
  TItemEditorModel& Model() { return *model_; }
  // Shows the model's state in the controls.
  void Show();

  QComboBox* ComboBoxCaptureSource = nullptr;
  QSpinBox* SpinEditChannel = nullptr;
  QLabel* LabelChannel = nullptr;
  QComboBox* ComboBoxCaptureFormat = nullptr;
  QComboBox* ComboBoxCaptureAudioFormat = nullptr;
  QComboBox* ComboBoxCaptureSize = nullptr;
  QComboBox* ComboBoxCaptureQuality = nullptr;
  QSpinBox* SpinEditBitRate = nullptr;
  QComboBox* ComboBoxFrameRate = nullptr;
  QComboBox* ComboBoxCaptureAudioOption = nullptr;
  QRadioButton* RadioButtonDateTimeFormat = nullptr;
  QRadioButton* RadioButtonUserDefine = nullptr;
  QLineEdit* EditCaptureFile = nullptr;
  QLabel* PanelCurrentTime = nullptr;
  QSpinBox* SpinEditYear = nullptr;
  QSpinBox* SpinEditMonth = nullptr;
  QSpinBox* SpinEditDay = nullptr;
  QSpinBox* SpinEditHour = nullptr;
  QSpinBox* SpinEditMinute = nullptr;
  QSpinBox* SpinEditSecond = nullptr;
  QPushButton* SbtnCalander = nullptr;
  QSpinBox* SpinEditDurationHour = nullptr;
  QSpinBox* SpinEditDurationMinute = nullptr;
  QSpinBox* SpinEditDurationSecond = nullptr;
  QLabel* LabelDuration = nullptr;
  QComboBox* ComboBoxRecordingRule = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;

 private:
  void Take();  // the controls' values into the model
  std::vector<std::pair<QWidget*, const char*>> captions_;  // widgets captioned by key
  std::unique_ptr<TItemEditorModel> model_;
  std::string outputFolder_;
  TScheduleRecord result_;
  QTimer* timerShowTime_ = nullptr;
  bool showing_ = false;
};

extern QPointer<TFormSetScheduledRecord> FormSetScheduledRecord;

// Runs the dialog on record (edit mode 0, insert mode 1); true for OK with the result in
// record.
bool ShowScheduleItemDialog(QWidget* owner, TItemEditorModel::TMode mode, TScheduleRecord& record,
                            const TScheduleTypeInfo& sources, const std::string& outputFolder);
