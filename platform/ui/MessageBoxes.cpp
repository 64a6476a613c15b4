/*
 * Routes message boxes through one process-wide IMessageBoxes built on first use. It is a scripted
 * one when TAVELO_DIALOG_LOG is non-empty, otherwise one backed by QMessageBox. Show takes flags
 * built from the MB_ constants and returns the ID code of the chosen button. SetMessageBoxes swaps
 * the implementation and hands back the old one.
 */
#include "MessageBoxes.h"

#include "Folders.h"

#include "TextCodec.h"

#include <QApplication>
#include <QMessageBox>
#include <cstdlib>

namespace platform {
namespace {

class TQtMessageBoxes : public IMessageBoxes {
 public:
  int32_t Show(std::string_view text, std::string_view caption, uint32_t flags) override {
    QMessageBox box;
    box.setText(FromSingleByte(text));
    // Text and caption are single-byte strings converted by FromSingleByte; an empty caption shows
    // the application name.
    box.setWindowTitle(caption.empty() ? QApplication::applicationName() : FromSingleByte(caption));
    // The icon is taken from bits 4 to 7 and the button set from bits 0 to 3. An unknown icon
    // shows none, and an unknown set shows OK alone.
    switch (flags & 0xF0) {
      case MB_ICONERROR: box.setIcon(QMessageBox::Critical); break;
      case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
      case MB_ICONWARNING: box.setIcon(QMessageBox::Warning); break;
      case MB_ICONINFORMATION: box.setIcon(QMessageBox::Information); break;
      default: break;
    }
    switch (flags & 0xF) {
      case MB_OKCANCEL: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
      case MB_YESNOCANCEL: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel); break;
      case MB_YESNO: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
      default: box.setStandardButtons(QMessageBox::Ok); break;
    }
    // Any result other than Cancel, Yes or No, OK included, reads as IDOK.
    switch (box.exec()) {
      case QMessageBox::Cancel: return IDCANCEL;
      case QMessageBox::Yes: return IDYES;
      case QMessageBox::No: return IDNO;
      default: return IDOK;
    }
  }
};

// The answer a scripted box gives once its queue is empty: Yes for the yes/no sets, OK otherwise.
int32_t FirstButton(uint32_t flags) {
  switch (flags & 0xF) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
  }
}

std::unique_ptr<IMessageBoxes>& Current() {
  static std::unique_ptr<IMessageBoxes> boxes;
  return boxes;
}

}  // namespace

int32_t TScriptedMessageBoxes::Show(std::string_view text, std::string_view caption, uint32_t flags) {
  // Every text shown is kept, whether or not the log is written.
  Shown.emplace_back(text);
  if (const char* log = std::getenv("TAVELO_DIALOG_LOG"); log && *log) {
    AppendToLog(log, std::string(caption) + '|' + std::string(text) + '\n');
  }
  if (Answers.empty()) return FirstButton(flags);
  const int32_t answer = Answers.front();
  // Answers are consumed from the front, one per box shown.
  Answers.erase(Answers.begin());
  return answer;
}

IMessageBoxes& MessageBoxes() {
  auto& boxes = Current();
  if (!boxes) {
    const char* log = std::getenv("TAVELO_DIALOG_LOG");
    if (log && *log) boxes = std::make_unique<TScriptedMessageBoxes>();
    else boxes = std::make_unique<TQtMessageBoxes>();
  }
  return *boxes;
}

std::unique_ptr<IMessageBoxes> SetMessageBoxes(std::unique_ptr<IMessageBoxes> boxes) {
  auto previous = std::move(Current());
  // Passing nullptr makes the next MessageBoxes call build one again from the environment.
  Current() = std::move(boxes);
  return previous;
}

}  // namespace platform
