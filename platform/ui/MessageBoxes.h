#pragma once
// Message boxes and questions go through one interface, so engine and agent logic runs
// headless with scripted answers. The flags and results keep the Windows numbers that the
// callers test (MB_OK, MB_YESNO, IDYES...).
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;

inline constexpr int32_t IDOK = 1;
inline constexpr int32_t IDCANCEL = 2;
inline constexpr int32_t IDYES = 6;
inline constexpr int32_t IDNO = 7;

class IMessageBoxes {
 public:
  virtual ~IMessageBoxes() = default;
  // Shows text (single-byte, Windows-1252) modally and returns the button pressed.
  virtual int32_t Show(std::string_view text, std::string_view caption, uint32_t flags) = 0;
};

// Answers without a display: records every box and gives scripted answers in turn (the
// first button of the box when the script runs out). When TAVELO_DIALOG_LOG names a file,
// each box is also appended to it as one line "caption|text", so end-to-end tests can read
// what a program showed.
class TScriptedMessageBoxes : public IMessageBoxes {
 public:
  int32_t Show(std::string_view text, std::string_view caption, uint32_t flags) override;
  std::vector<std::string> Shown;  // the texts, in order
  std::vector<int32_t> Answers;    // consumed from the front
};

// The boxes in force. By default: real Qt message boxes, or the scripted ones when
// TAVELO_DIALOG_LOG is set in the environment.
IMessageBoxes& MessageBoxes();
// Replaces the boxes in force (tests); returns the previous ones.
std::unique_ptr<IMessageBoxes> SetMessageBoxes(std::unique_ptr<IMessageBoxes> boxes);

inline int32_t ShowMessageBox(std::string_view text, std::string_view caption = {}, uint32_t flags = MB_OK) {
  return MessageBoxes().Show(text, caption, flags);
}

}  // namespace platform
