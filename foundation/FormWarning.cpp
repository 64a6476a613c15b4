/*
 * Builds the warning dialog with fixed geometry, retranslates it from TheMultiLangInfo and shows
 * it through an IWarningPresenter. The presenter makes a new form for each ShowModal call, copies
 * the memo lines into it and runs it modally. While the form runs, the presenter remembers it so
 * that Close can end it from elsewhere. Without a QApplication, the lines go to standard error
 * instead.
 */
#include "FormWarning.h"

#include "MultiLangInfo.h"
#include "DialogKeys.h"
#include "WarningInfo.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <cstdio>

namespace {

void SetFontSize(QWidget& widget, int32_t pointSize) {
  QFont font = widget.font();
  font.setPointSize(pointSize);
  widget.setFont(font);
}

void SetBold(QWidget& widget) {
  QFont font = widget.font();
  font.setBold(true);
  widget.setFont(font);
}

}  // namespace

TFormWarning::TFormWarning(QWidget* owner) : QDialog(owner) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
  setWindowTitle(QStringLiteral("Warning"));
  setFixedSize(314, 218);
  platform::KeepOpenOnEscape(*this);  // only OK closes it

  Bevel = new QFrame(this);
  Bevel->setFrameShape(QFrame::StyledPanel);
  Bevel->setFrameShadow(QFrame::Sunken);
  Bevel->setGeometry(8, 8, 298, 166);

  ImageWarning = new QLabel(this);
  ImageWarning->setGeometry(20, 18, 32, 32);
  ImageWarning->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));

  LabelWarning = new QLabel(QStringLiteral("Warning"), this);
  LabelWarning->setGeometry(64, 22, 160, 24);
  QFont labelFont = LabelWarning->font();
  labelFont.setBold(true);
  labelFont.setPixelSize(16);
  LabelWarning->setFont(labelFont);

  MemoErrorDesc = new QPlainTextEdit(this);
  MemoErrorDesc->setGeometry(20, 58, 274, 106);
  MemoErrorDesc->setReadOnly(true);
  MemoErrorDesc->setFrameShape(QFrame::NoFrame);
  QPalette palette = MemoErrorDesc->palette();
  palette.setColor(QPalette::Base, Qt::red);
  palette.setColor(QPalette::Text, Qt::white);
  MemoErrorDesc->setPalette(palette);
  SetBold(*MemoErrorDesc);

  BitBtnOK = new QPushButton(QStringLiteral("OK"), this);
  BitBtnOK->setGeometry(120, 182, 75, 27);
  BitBtnOK->setDefault(true);
  SetBold(*BitBtnOK);
  connect(BitBtnOK, &QPushButton::clicked, this, &QDialog::accept);

  ApplyLanguage();
}

void TFormWarning::ApplyLanguage() {
  // Without language data, the English texts set in the constructor stay. Only the keys that are
  // found change the caption, label or button, and the label gets two points more than the base
  // size.
  if (!TheMultiLangInfo) return;
  const int32_t fontSize = TheMultiLangInfo->FontSize;
  SetFontSize(*this, fontSize);
  SetFontSize(*MemoErrorDesc, fontSize);
  QString caption;
  QString hint;
  if (GetLangCaptionHint("Warning", caption, hint)) {
    setWindowTitle(caption);
    LabelWarning->setText(caption);
    SetFontSize(*LabelWarning, fontSize + 2);
  }
  if (GetLangCaptionHint("OK", caption, hint)) {
    SetFontSize(*BitBtnOK, fontSize);
    BitBtnOK->setText(caption);
    BitBtnOK->setToolTip(hint);
  }
}

// The memo begins with one empty line; each added line goes below the last.
void TFormWarning::AddLine(const QString& line) {
  // The whole text is rebuilt for each line, with the '\n' placed before the line, so an empty
  // memo followed by "a" becomes "\na".
  MemoErrorDesc->setPlainText(MemoErrorDesc->toPlainText() + '\n' + line);
}

std::vector<QString> TFormWarning::MemoLines() const {
  std::vector<QString> lines;
  // Splitting keeps empty parts, so an untouched memo gives one empty line, and "\na" gives "" and
  // "a".
  for (const QString& line : MemoErrorDesc->toPlainText().split('\n')) lines.push_back(line);
  return lines;
}

namespace {

class TFormWarningPresenter : public IWarningPresenter {
 public:
  void ShowModal(const std::vector<QString>& memoLines) override {
    // The cast fails in a QCoreApplication-only process, so no widget is created there.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
      // No windows in this process: the text still reaches the user's terminal.
      for (const QString& line : memoLines) std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
      return;
    }
    const auto form = std::make_unique<TFormWarning>();
    // The memo starts with its one empty line; the rest are added below it.
    for (size_t i = 1; i < memoLines.size(); ++i) form->AddLine(memoLines[i]);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
      form->move(screen->availableGeometry().center() - form->rect().center());
    showing_ = form.get();
    // reset is declared after form, so it is destroyed first. showing_ is therefore cleared before
    // the form is deleted, whether exec returns or throws, and a later Close does nothing.
    struct TReset {
      TFormWarning*& form;
      ~TReset() { form = nullptr; }
    } reset{showing_};
    form->exec();
  }

  void Close() override {
    // done ends the running form's modal loop; with no form showing, Close does nothing.
    if (showing_) showing_->done(QDialog::Accepted);
  }

 private:
  TFormWarning* showing_ = nullptr;
};

}  // namespace

std::unique_ptr<IWarningPresenter> CreateFormWarningPresenter() { return std::make_unique<TFormWarningPresenter>(); }
