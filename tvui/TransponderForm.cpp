/*
 * Two modal dialogs edit one satellite's transponder list. The table dialog loads the satellite's
 * rows from the program folder's table file, shows them in a read-only grid and changes them only
 * in memory; OK writes them back. Add and Edit pass values to the transponder dialog through the
 * Edited fields, which that dialog reads when built and writes on OK. Each dialog is held in a
 * global pointer while exec runs, and its destructor clears that pointer. After each change the
 * grid is filled again, with the changed row selected.
 */
#include "TransponderForm.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ChannelScan.h"
#include "DialogSupport.h"
#include "Folders.h"
#include "MultiLangInfo.h"
#include "TextCodec.h"

TFormTransponder* FormTransponder = nullptr;
TFormEditTransponder* FormEditTransponder = nullptr;

namespace {

std::string TableFile() { return platform::ProgramFolder() + kTransponderTableName; }

QString Q(const std::string& s) { return platform::FromSingleByte(s); }

}  // namespace

TFormTransponder::TFormTransponder(QWidget* owner, std::string satelliteText)
    : QDialog(owner), satellite_(std::move(satelliteText)) {
  setObjectName("FormTransponder");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* root = new QHBoxLayout(this);
  // Columns: row number, frequency, polarisation, symbol rate.
  Grid = new QTableWidget(0, 4, this);
  Grid->verticalHeader()->hide();
  Grid->setSelectionBehavior(QAbstractItemView::SelectRows);
  Grid->setSelectionMode(QAbstractItemView::SingleSelection);
  Grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Grid->setMinimumSize(360, 300);
  root->addWidget(Grid);
  auto* buttons = new QVBoxLayout;
  BitBtnEdit = new QPushButton("Edit", this);
  BitBtnAdd = new QPushButton("Add", this);
  BitBtnDelete = new QPushButton("Delete", this);
  BitBtnOK = new QPushButton("OK", this);
  BitBtnCancel = new QPushButton("Cancel", this);
  for (auto* b : {BitBtnEdit, BitBtnAdd, BitBtnDelete}) buttons->addWidget(b);
  buttons->addStretch();
  buttons->addWidget(BitBtnOK);
  buttons->addWidget(BitBtnCancel);
  root->addLayout(buttons);

  ApplyDialogFont(*this);
  setWindowTitle(GetLangCaption("SettingFrequencyTable"));
  const std::pair<QPushButton*, const char*> keys[] = {
      {BitBtnEdit, "Edit"}, {BitBtnAdd, "Add"}, {BitBtnDelete, "Delete"}, {BitBtnOK, "OK"}, {BitBtnCancel, "Cancel"}};
  for (const auto& [button, key] : keys) ApplyCaption(button, key, true);
  Grid->setHorizontalHeaderLabels(
      {"", GetLangCaption("Frequency"), GetLangCaption("Polarization"), GetLangCaption("SymbolRate")});
  Grid->setColumnWidth(0, 40);

  // With no satellite or no file the table stays empty, the title has no suffix, and OK saves
  // nothing.
  if (!satellite_.empty() && HasFile()) {
    setWindowTitle(windowTitle() + "-" + Q(satellite_));
    table_.Load(TableFile(), satellite_);
  }
  // Selects the first row when there is one; -1 selects none.
  FillGrid(table_.Rows().empty() ? -1 : 0);

  connect(BitBtnEdit, &QPushButton::clicked, this, [this] { BitBtnEditClick(); });
  connect(Grid, &QTableWidget::cellDoubleClicked, this, [this] { BitBtnEditClick(); });
  connect(BitBtnAdd, &QPushButton::clicked, this, [this] { BitBtnAddClick(); });
  connect(BitBtnDelete, &QPushButton::clicked, this, [this] { BitBtnDeleteClick(); });
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
}

TFormTransponder::~TFormTransponder() {
  if (FormTransponder == this) FormTransponder = nullptr;
}

bool TFormTransponder::HasFile() const { return platform::FileExists(TableFile()); }

// Rebuilds every row. The first column shows the 1-based position in the grid, not the P number in
// the file. A select value outside the rows leaves nothing selected.
void TFormTransponder::FillGrid(int32_t select) {
  const auto& rows = table_.Rows();
  Grid->setRowCount(static_cast<int>(rows.size()));
  for (size_t i = 0; i < rows.size(); ++i) {
    const int r = static_cast<int>(i);
    Grid->setItem(r, 0, new QTableWidgetItem(QString::number(r + 1)));
    Grid->setItem(r, 1, new QTableWidgetItem(Q(rows[i].Frequency)));
    Grid->setItem(r, 2, new QTableWidgetItem(Q(PolarisationName(rows[i].Polarisation))));
    Grid->setItem(r, 3, new QTableWidgetItem(Q(rows[i].SymbolRate)));
  }
  if (select >= 0 && select < Grid->rowCount()) Grid->selectRow(select);
}

int32_t TFormTransponder::SelectedRow() const {
  const auto selected = Grid->selectionModel()->selectedRows();
  return selected.isEmpty() ? -1 : selected.front().row();
}

void TFormTransponder::BitBtnAddClick() {
  // The dialog opens with zeros; a frequency left at 0, or text that did not parse as a number,
  // adds nothing.
  EditedFrequency = EditedSymbolRate = EditedPolarization = 0;
  if (!ShowEditTransponder(*this) || EditedFrequency == 0) return;
  // The polarisation index is clamped to 0..3 before it picks a letter. The returned position is
  // where the sorted insert placed the row.
  const size_t at = table_.InsertSorted({std::to_string(EditedFrequency),
                                         kPolarisationLetters[std::clamp(EditedPolarization, 0, 3)],
                                         std::to_string(EditedSymbolRate)});
  FillGrid(static_cast<int32_t>(at));
}

void TFormTransponder::BitBtnEditClick() {
  const int32_t row = SelectedRow();
  if (row < 0 || static_cast<size_t>(row) >= table_.Rows().size()) return;
  const TTransponderRow old = table_.Rows()[static_cast<size_t>(row)];
  // Text that is not a number becomes 0.
  EditedFrequency = QString::fromStdString(old.Frequency).toInt();
  EditedSymbolRate = QString::fromStdString(old.SymbolRate).toInt();
  EditedPolarization = PolarisationIndex(old.Polarisation);
  // OK with a frequency that does not parse keeps the values loaded above, so the row is put back
  // unchanged.
  if (!ShowEditTransponder(*this)) return;
  // Replace deletes and then inserts sorted, so the row can move: in 10700, 11000, 11500, changing
  // 10700 to 11200 puts it at index 1.
  const size_t at = table_.Replace(static_cast<size_t>(row), {std::to_string(EditedFrequency),
                                                              kPolarisationLetters[std::clamp(EditedPolarization, 0, 3)],
                                                              std::to_string(EditedSymbolRate)});
  FillGrid(static_cast<int32_t>(at));
}

void TFormTransponder::BitBtnDeleteClick() {
  const int32_t row = SelectedRow();
  if (row < 0) return;
  table_.Delete(static_cast<size_t>(row));
  // Deleting row 2 of 3 selects min(2, 1) = 1; deleting the only row gives min(0, -1) = -1, and
  // nothing is selected.
  FillGrid(std::min<int32_t>(row, static_cast<int32_t>(table_.Rows().size()) - 1));
}

void TFormTransponder::BitBtnOKClick() {
  // Saves under the same condition as the load in the constructor.
  if (!satellite_.empty() && HasFile()) table_.Save(TableFile(), satellite_);
  accept();
}

// ---------------------------------------------------------------------------------------

TFormEditTransponder::TFormEditTransponder(TFormTransponder& table) : QDialog(&table), table_(table) {
  setObjectName("FormEditTransponder");
  setWindowTitle("Transponder");
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  auto* root = new QVBoxLayout(this);
  root->setSizeConstraint(QLayout::SetFixedSize);
  auto* grid = new QGridLayout;
  LabelFrequency = new QLabel("Frequency", this);
  EditFrequency = new QLineEdit(this);
  LabelPolarization = new QLabel("Polarization", this);
  ComboBoxPolarization = new QComboBox(this);
  for (const char letter : kPolarisationLetters) ComboBoxPolarization->addItem(Q(PolarisationName(letter)));
  LabelSymbolRate = new QLabel("Symbol rate", this);
  EditSymbolRate = new QLineEdit(this);
  grid->addWidget(LabelFrequency, 0, 0);
  grid->addWidget(EditFrequency, 0, 1);
  grid->addWidget(LabelPolarization, 1, 0);
  grid->addWidget(ComboBoxPolarization, 1, 1);
  grid->addWidget(LabelSymbolRate, 2, 0);
  grid->addWidget(EditSymbolRate, 2, 1);
  root->addLayout(grid);
  AddOkCancelRow(*this, *root, BitBtnOK, BitBtnCancel);

  ApplyDialogFont(*this);
  setWindowTitle(GetLangCaption("EditTransponder"));
  ApplyCaption(BitBtnOK, "OK", true);
  ApplyCaption(BitBtnCancel, "Cancel", true);
  ApplyCaption(LabelFrequency, "Frequency");
  ApplyCaption(LabelPolarization, "Polarization");
  ApplyCaption(LabelSymbolRate, "SymbolRate");

  EditFrequency->setText(QString::number(table_.EditedFrequency));
  EditSymbolRate->setText(QString::number(table_.EditedSymbolRate));
  // The polarisation index is clamped to the combo box's four entries.
  ComboBoxPolarization->setCurrentIndex(std::clamp(table_.EditedPolarization, 0, 3));
  connect(BitBtnOK, &QPushButton::clicked, this, [this] { BitBtnOKClick(); });
}

TFormEditTransponder::~TFormEditTransponder() {
  if (FormEditTransponder == this) FormEditTransponder = nullptr;
}

void TFormEditTransponder::BitBtnOKClick() {
  // A text that is not a number ends the transfer at that field; the dialog still closes with OK.
  bool ok = false;
  const int frequency = EditFrequency->text().toInt(&ok);
  if (ok) {
    table_.EditedFrequency = frequency;
    // With "11000" and "abc", frequency 11000 is stored and the old symbol rate and polarisation
    // are kept.
    const int symbolRate = EditSymbolRate->text().toInt(&ok);
    if (ok) {
      table_.EditedSymbolRate = symbolRate;
      table_.EditedPolarization = ComboBoxPolarization->currentIndex();
    }
  }
  accept();
}

// The form lives on this stack frame; its destructor clears FormTransponder when the function
// returns.
bool ShowTransponderTable(QWidget* owner, const std::string& satelliteText) {
  TFormTransponder form(owner, satelliteText);
  FormTransponder = &form;
  return form.exec() == QDialog::Accepted;
}

bool ShowEditTransponder(TFormTransponder& table) {
  TFormEditTransponder form(table);
  FormEditTransponder = &form;
  return form.exec() == QDialog::Accepted;
}
