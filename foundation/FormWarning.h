#pragma once
// The warning dialog: a caption "Warning", a picture, the bold label "Warning", a memo in
// white bold text on red and an OK button. WarningInfo shows it, one at a time.
#include <memory>
#include <vector>

#include <QDialog>
#include <QString>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class IWarningPresenter;

class TFormWarning : public QDialog {
 public:
  explicit TFormWarning(QWidget* owner = nullptr);

  // Fonts, caption, label and button from the current language (keys "Warning" and "OK").
  void ApplyLanguage();
  void AddLine(const QString& line);
  // The memo's lines; one empty line when nothing was added.
  std::vector<QString> MemoLines() const;

  // Children, owned by the form.
  QFrame* Bevel = nullptr;
  QLabel* ImageWarning = nullptr;
  QLabel* LabelWarning = nullptr;
  QPlainTextEdit* MemoErrorDesc = nullptr;
  QPushButton* BitBtnOK = nullptr;
};

// Shows the memo lines in a TFormWarning, centred on the screen, modally.
std::unique_ptr<IWarningPresenter> CreateFormWarningPresenter();
