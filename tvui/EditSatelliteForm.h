#pragma once
// The satellite list editor: add, rename, delete, import and export catalogue entries; a
// double-click opens the satellite's transponder table. Cancel puts the catalogue back as
// it was when the editor opened.
#include <QDialog>
#include <cstdint>

class QListWidget;
class QPushButton;

class TFormSatelliteSetup : public QDialog {
 public:
  explicit TFormSatelliteSetup(QWidget* owner);
  ~TFormSatelliteSetup() override;

  void RefreshSatelliteList();
  void BitBtnEditClick();
  void BitBtnAddClick();
  void BitBtnDeleteClick();
  void BitBtnImportClick();
  void BitBtnExportClick();
  void ListBoxSatelliteDblClick();
  void BitBtnOKClick();
  // The list's selected catalogue index, -1 when none.
  int32_t SelectedIndex() const;
  // The satellite's list text, empty when none is selected.
  std::string SelectedText() const;

  QListWidget* ListBoxSatellite = nullptr;
  QPushButton* BitBtnEdit = nullptr;
  QPushButton* BitBtnAdd = nullptr;
  QPushButton* BitBtnDelete = nullptr;
  QPushButton* BitBtnImport = nullptr;
  QPushButton* BitBtnExport = nullptr;
  QPushButton* BitBtnOK = nullptr;
  QPushButton* BitBtnCancel = nullptr;

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  QWidget* owner_ = nullptr;
};

extern TFormSatelliteSetup* FormSatelliteSetup;

// True when the editor closed with OK; otherwise the catalogue is restored.
bool ShowSatelliteSetup(QWidget* owner);
