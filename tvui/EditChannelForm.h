#pragma once
// The channel editor: adds a channel to, or edits one of, the all-channel list or the
// favourites, and test-tunes the values it shows with a signal bar.
#include <QDialog>
#include <cstdint>
#include <memory>

#include "ChannelEditor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

class TFormEditChannel : public QDialog {
 public:
  TFormEditChannel(QWidget* owner, int32_t channelNumber, bool favouriteList);
  ~TFormEditChannel() override;

  void BitBtnOKClick();
  void BitBtnCancelClick();
  void BitBtnTuningClick();
  TChannelEditValues Values() const;
  TChannelEditor* Editor() { return editor_.get(); }

  QLabel* LabelSatellite = nullptr;
  QComboBox* ComboBoxSatellite = nullptr;
  QLabel* LabelFrequency = nullptr;
  QSpinBox* SpinEditFrequency = nullptr;
  QLabel* LabelSymbolRate = nullptr;
  QSpinBox* SpinEditHighSymbolRate = nullptr;
  QLabel* LabelVideoPID = nullptr;
  QSpinBox* SpinEditVideoPID = nullptr;
  QLabel* LabelAudioPID = nullptr;
  QSpinBox* SpinEditAudioPID = nullptr;
  QLabel* LabelPolarization = nullptr;
  QComboBox* ComboBoxPolarization = nullptr;
  QLabel* LabelLNBSetup = nullptr;
  QComboBox* ComboBoxLNBSetup = nullptr;
  QLabel* LabelChannelName = nullptr;
  QLineEdit* EditChannelName = nullptr;
  QLabel* LabelChannelClassification = nullptr;
  QComboBox* ComboBoxClassification = nullptr;
  QLabel* LabelSignalStrength = nullptr;
  QProgressBar* LMDSignalProgressBar = nullptr;
  QPushButton* BitBtnTuning = nullptr;
  QCheckBox* CheckBoxAddToFavChannel = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;

 private:
  std::unique_ptr<TChannelEditor> editor_;
};

extern TFormEditChannel* FormEditChannel;

// True when the editor closed with OK (the channel database has then changed). Number 0
// adds a channel.
bool ShowChannelEditor(QWidget* owner, int32_t channelNumber, bool favouriteList);
