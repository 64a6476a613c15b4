/*
 * Implements the shared dialog helpers. Captions and fonts come from the language tables, with a
 * fallback when a key is missing. The OK/Cancel row is built at the foot of a layout. Grid columns
 * are widened so bold header captions fit.
 */
#include "DialogSupport.h"

#include <QBoxLayout>
#include <QDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <QWidget>

#include "MultiLangInfo.h"

void ApplyDialogFont(QWidget& dialog) {
  // The font is applied only when the language information has been loaded.
  if (TheMultiLangInfo) ApplyLangFont(dialog);
}

QString CaptionOr(std::string_view key, const QString& fallback) {
  // An empty caption is treated as a missing key.
  const QString caption = GetLangCaption(key);
  return caption.isEmpty() ? fallback : caption;
}

void ApplyCaption(QWidget* control, std::string_view key, bool withHint) { ApplyLangToControl(control, key, withHint); }

void AddOkCancelRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel) {
  auto* buttons = new QHBoxLayout;
  ok = new QPushButton("OK", &dialog);
  cancel = new QPushButton("Cancel", &dialog);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout.addLayout(buttons);
  // Only Cancel is wired here. The caller connects OK to whatever accepting the dialog requires.
  QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

void FitGridColumns(QTableWidget& grid, std::span<const int> widths) {
  // The frame is counted on both sides, plus 24 pixels for a vertical scroll bar.
  int gridWidth = 2 * grid.frameWidth() + 24;  // room for a scroll bar
  QFont headerFont = grid.horizontalHeader()->font();
  headerFont.setBold(true);
  const QFontMetrics metrics(headerFont);
  // Stops at the shorter of widths and the grid's columns. For example, a design width of 60 with
  // a bold header measuring 70 gives 86, after the 16 pixels of padding.
  for (int c = 0; c < static_cast<int>(widths.size()) && c < grid.columnCount(); ++c) {
    const QTableWidgetItem* header = grid.horizontalHeaderItem(c);
    const int needed = header ? metrics.horizontalAdvance(header->text()) + 16 : 0;
    grid.setColumnWidth(c, std::max(widths[c], needed));
    gridWidth += grid.columnWidth(c);
  }
  grid.setMinimumWidth(gridWidth);
}
