#pragma once
// The satellite name dialog: a new catalogue entry, or a new name and position for one.
#include <QDialog>
#include <cstdint>

class QLabel;
class QLineEdit;
class QPushButton;
class TFormSatelliteSetup;

inline constexpr int32_t kEmptySatelliteNameWarning = 1029;

class TFormAddSatelliteName : public QDialog {
 public:
  // satelliteIndex: the catalogue entry to change when renaming, -1 when adding.
  TFormAddSatelliteName(QWidget* owner, bool editMode, int32_t satelliteIndex);
  ~TFormAddSatelliteName() override;

  void BitBtnOKClick();

  bool EditMode = false;
  int32_t SatelliteIndex = -1;
  QLabel* LabelSatelliteName = nullptr;
  QLineEdit* EditSatelliteName = nullptr;
  QLabel* LabelLongitude = nullptr;
  QLineEdit* MaskEditLongitude = nullptr;
  QLabel* LabelEast = nullptr;
  QLabel* LabelLongitudeDesc = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;
};

extern TFormAddSatelliteName* FormAddSatelliteName;

bool ShowAddSatelliteDialog(TFormSatelliteSetup& editor);
bool ShowEditSatelliteDialog(TFormSatelliteSetup& editor, int32_t index);
