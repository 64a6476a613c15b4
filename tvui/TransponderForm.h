#pragma once
// The transponder table of one satellite and the single-transponder dialog.
#include <QDialog>
#include <cstdint>
#include <string>

#include "TransponderTable.h"

class QComboBox;
class QLineEdit;
class QLabel;
class QPushButton;
class QTableWidget;

class TFormTransponder : public QDialog {
 public:
  // satelliteText: the list editor's selected satellite, empty when none.
  TFormTransponder(QWidget* owner, std::string satelliteText);
  ~TFormTransponder() override;

  void BitBtnAddClick();
  void BitBtnEditClick();
  void BitBtnDeleteClick();
  void BitBtnOKClick();
  const TTransponderTable& Table() const { return table_; }
  // The selected row, -1 when none.
  int32_t SelectedRow() const;

  // What the transponder dialog receives and returns: MHz, kS/s and the polarisation's
  // index in its list (0 H, 1 V, 2 L, 3 R).
  int32_t EditedFrequency = 0;
  int32_t EditedSymbolRate = 0;
  int32_t EditedPolarization = 0;

  QTableWidget* Grid = nullptr;
  QPushButton* BitBtnEdit = nullptr;
  QPushButton* BitBtnAdd = nullptr;
  QPushButton* BitBtnDelete = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;

 private:
  void FillGrid(int32_t select);
  bool HasFile() const;
  std::string satellite_;
  TTransponderTable table_;
};

class TFormEditTransponder : public QDialog {
 public:
  explicit TFormEditTransponder(TFormTransponder& table);
  ~TFormEditTransponder() override;
  void BitBtnOKClick();

  QLabel* LabelFrequency = nullptr;
  QLineEdit* EditFrequency = nullptr;
  QLabel* LabelPolarization = nullptr;
  QComboBox* ComboBoxPolarization = nullptr;
  QLabel* LabelSymbolRate = nullptr;
  QLineEdit* EditSymbolRate = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;

 private:
  TFormTransponder& table_;
};

extern TFormTransponder* FormTransponder;
extern TFormEditTransponder* FormEditTransponder;

// The table of the satellite, modal; true when it closed with OK.
bool ShowTransponderTable(QWidget* owner, const std::string& satelliteText);
bool ShowEditTransponder(TFormTransponder& table);
