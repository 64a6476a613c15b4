#pragma once
// Small helpers the dialogs share: captions from the current language and the OK and
// Cancel buttons at the foot of a dialog.
#include <QString>
#include <string_view>

#include <span>

class QBoxLayout;
class QTableWidget;
class QDialog;
class QPushButton;
class QWidget;

// The whole dialog takes the language's font size.
void ApplyDialogFont(QWidget& dialog);
// The caption of key, or fallback when the key is missing.
QString CaptionOr(std::string_view key, const QString& fallback);
// A control's caption (and hint) by key; kept when the key is missing.
void ApplyCaption(QWidget* control, std::string_view key, bool withHint = false);

// Adds a row with OK and Cancel at the right to layout; Cancel rejects the dialog.
void AddOkCancelRow(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel);

// Sets a grid's columns to the design's widths, widened where a bold header caption would not
// fit, and makes the grid wide enough for them and a scroll bar.
void FitGridColumns(QTableWidget& grid, std::span<const int> widths);
