/*
 * Lists the satellite catalogue's strings in a list that allows several rows to be selected. Its
 * buttons edit, add, delete, import and export entries, and a double-click opens the chosen
 * satellite's transponder table. After each change to the catalogue, RefreshSatelliteList rebuilds
 * the list from TheSatelliteInfo and keeps the current row when it still exists.
 * ShowSatelliteSetup backs the catalogue up before the dialog opens and restores it unless the
 * dialog is accepted. OK also refills the wizard's satellite names, and FormSatelliteSetup names
 * the open dialog so SatelliteListChangedEvent can refresh it.
 */
#include "EditSatelliteForm.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "AddSatelliteForm.h"
#include "DialogSupport.h"
#include "SatelliteInfo.h"
#include "TextCodec.h"
#include "TransponderForm.h"
#include "WizardForm.h"

// Set by ShowSatelliteSetup for the life of the modal dialog; SatelliteListChangedEvent refreshes
// the list through it, and the destructor clears it.
TFormSatelliteSetup* FormSatelliteSetup = nullptr;

namespace {
constexpr char kSatelliteFilter[] = "Satellite files (*.sat)";
}

TFormSatelliteSetup::TFormSatelliteSetup(QWidget* owner) : QDialog(owner), owner_(owner) {
  setObjectName("FormSatelliteSetup");
  setWindowTitle("Satellite Setup");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* root = new QHBoxLayout(this);
  ListBoxSatellite = new QListWidget(this);
  // Several rows can be selected at once, and Delete removes all of them.
  ListBoxSatellite->setSelectionMode(QAbstractItemView::ExtendedSelection);
  ListBoxSatellite->setStyleSheet("QListWidget { background: #FFFBF0; }");
  ListBoxSatellite->setMinimumSize(260, 280);
  root->addWidget(ListBoxSatellite);
  auto* buttons = new QVBoxLayout;
  BitBtnEdit = new QPushButton("Edit", this);
  BitBtnAdd = new QPushButton("Add", this);
  BitBtnDelete = new QPushButton("Delete", this);
  BitBtnImport = new QPushButton("Import", this);
  BitBtnExport = new QPushButton("Export", this);
  BitBtnOK = new QPushButton("OK", this);
  BitBtnCancel = new QPushButton("Cancel", this);
  for (auto* b : {BitBtnEdit, BitBtnAdd, BitBtnDelete, BitBtnImport, BitBtnExport}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  root->addLayout(buttons);

  ApplyDialogFont(*this);
  setWindowTitle(CaptionOr("SatelliteSetup", windowTitle()));
  const std::pair<QPushButton*, const char*> keys[] = {{BitBtnOK, "OK"},         {BitBtnCancel, "Cancel"},
                                                       {BitBtnEdit, "Edit"},     {BitBtnAdd, "Add"},
                                                       {BitBtnDelete, "Delete"}, {BitBtnImport, "Import"},
                                                       {BitBtnExport, "ExportFile"}};
  for (const auto& [button, key] : keys) ApplyCaption(button, key, true);
  RefreshSatelliteList();
  // The first entry starts as the current row, so Edit and the double-click have a target.
  if (ListBoxSatellite->count() > 0) ListBoxSatellite->setCurrentRow(0);

  connect(BitBtnEdit, &QPushButton::clicked, this, [this] { BitBtnEditClick(); });
  connect(BitBtnAdd, &QPushButton::clicked, this, [this] { BitBtnAddClick(); });
  connect(BitBtnDelete, &QPushButton::clicked, this, [this] { BitBtnDeleteClick(); });
  connect(BitBtnImport, &QPushButton::clicked, this, [this] { BitBtnImportClick(); });
  connect(BitBtnExport, &QPushButton::clicked, this, [this] { BitBtnExportClick(); });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
  connect(BitBtnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ListBoxSatellite, &QListWidget::itemDoubleClicked, this, [this] { ListBoxSatelliteDblClick(); });
}

TFormSatelliteSetup::~TFormSatelliteSetup() {
  if (FormSatelliteSetup == this) FormSatelliteSetup = nullptr;
}

void TFormSatelliteSetup::RefreshSatelliteList() {
  // The current row is remembered by its position and restored only if the rebuilt list still has
  // that many rows. For example, after a delete leaves 3 rows, a current row of 5 leaves no row
  // current.
  const int current = ListBoxSatellite->currentRow();
  ListBoxSatellite->clear();
  std::vector<std::string> texts;
  if (TheSatelliteInfo) TheSatelliteInfo->FillStrings(texts, false);
  for (const auto& text : texts) ListBoxSatellite->addItem(platform::FromSingleByte(text));
  if (current >= 0 && current < ListBoxSatellite->count()) ListBoxSatellite->setCurrentRow(current);
}

int32_t TFormSatelliteSetup::SelectedIndex() const {
  const auto* item = ListBoxSatellite->currentItem();
  // In extended selection the current item can also be unselected (by Ctrl-click), so it must be
  // both current and selected; otherwise the result is -1.
  return item && item->isSelected() ? ListBoxSatellite->row(item) : -1;
}

std::string TFormSatelliteSetup::SelectedText() const {
  const auto* item = ListBoxSatellite->currentItem();
  return item && item->isSelected() ? platform::ToSingleByte(item->text()) : std::string();
}

void TFormSatelliteSetup::BitBtnEditClick() { ShowEditSatelliteDialog(*this, SelectedIndex()); }

void TFormSatelliteSetup::BitBtnAddClick() { ShowAddSatelliteDialog(*this); }

void TFormSatelliteSetup::BitBtnDeleteClick() {
  if (!TheSatelliteInfo) return;
  // Deletes from the last row to the first, so the indexes of the rows still to be deleted stay
  // valid. With rows 1 and 3 selected, row 3 goes first; deleting row 1 first would move the old
  // row 3 to index 2.
  for (int i = ListBoxSatellite->count() - 1; i >= 0; --i)
    if (ListBoxSatellite->item(i)->isSelected()) TheSatelliteInfo->Delete(i, false);
  RefreshSatelliteList();
}

void TFormSatelliteSetup::keyReleaseEvent(QKeyEvent* event) {
  // The Delete key acts like the Delete button only while the list has the focus; the event is
  // passed on in both cases.
  if (event->key() == Qt::Key_Delete && ListBoxSatellite->hasFocus()) BitBtnDeleteClick();
  QDialog::keyReleaseEvent(event);
}

void TFormSatelliteSetup::BitBtnImportClick() {
  const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), kSatelliteFilter);
  // The list is refreshed even when the file dialog was cancelled.
  if (!file.isEmpty() && TheSatelliteInfo) TheSatelliteInfo->LoadFromFile(file.toStdString());
  RefreshSatelliteList();
}

void TFormSatelliteSetup::BitBtnExportClick() {
  QFileDialog dialog(this, QString(), QString(), kSatelliteFilter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // An empty default suffix adds no extension to the chosen name. Nothing is written when the
  // dialog is cancelled or there is no catalogue.
  dialog.setDefaultSuffix(QString());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty() || !TheSatelliteInfo) return;
  TheSatelliteInfo->SaveToFile(dialog.selectedFiles().front().toStdString());
}

// The transponder table opens over the owner window when there is one. Its text is empty when no
// satellite is selected.
void TFormSatelliteSetup::ListBoxSatelliteDblClick() { ShowTransponderTable(owner_ ? owner_ : this, SelectedText()); }

void TFormSatelliteSetup::BitBtnOKClick() {
  // Before accepting, OK replaces the wizard's satellite names with the catalogue's current
  // strings (FillStrings with true).
  auto& names = WizardSatelliteNames();
  names.clear();
  if (TheSatelliteInfo) TheSatelliteInfo->FillStrings(names, true);
  accept();
}

bool ShowSatelliteSetup(QWidget* owner) {
  // The backup is taken before the dialog opens, so Cancel or closing the window can undo every
  // change made through it.
  if (TheSatelliteInfo) TheSatelliteInfo->Backup();
  bool ok = false;
  {
    TFormSatelliteSetup form(owner);
    FormSatelliteSetup = &form;
    ok = form.exec() == QDialog::Accepted;
  }
  // The inner scope has already destroyed the dialog and cleared FormSatelliteSetup, so a
  // list-changed event raised by the restore finds no dialog to refresh.
  if (!ok && TheSatelliteInfo) TheSatelliteInfo->Restore();
  return ok;
}
