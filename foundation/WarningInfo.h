#pragma once
// The numbered warnings and the one warning dialog.
//
// A warning is shown by number from the catalogue, with the number appended, or as a
// literal text. A language may replace a catalogue text by giving the number as key. One
// dialog shows at a time; a warning raised while it shows is dropped.
//
// In application mode 5 the TV program shows no dialog: the text goes to the registry value
// "LastErrMessage" for the launcher panel, which is told by notice MsgErrorReported. The
// recording agent (ProgramVariant() == Agent) always shows the dialog and has no 2012.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

// Where "LastErrMessage" lives (shared with the centre modes' scheduler).
inline constexpr const char* kScheduleAgentKey = "\\Software\\Tavelo Multimedia\\CVC\\ScheduleAgent";
inline constexpr const char* kLastErrMessageValue = "LastErrMessage";

// The built-in English text of a catalogue number; empty for any other number.
std::string_view BuiltInWarningText(int32_t number);
// The current language's caption of key "<number>" when not empty, else the built-in text.
QString GetWarningText(int32_t number);

// Shows the dialog with the texts of number and, when above 0, of second, then "(number)".
void ShowWarning(int32_t number, int32_t second = 0);
// Shows the dialog with the literal text (no number).
void ShowWarningText(const QString& text);
void ShowWarningText(std::string_view text);  // single-byte, Windows-1252
inline void ShowWarningText(const char* text) { ShowWarningText(std::string_view(text)); }
// Warning 1103 once for each registry file that this process found damaged and kept aside
// (platform::Registry::TakeKeptDamagedHives): the settings stored there are lost.
void WarnOfDamagedRegistry();
// Closes a showing warning dialog as its OK button would (TV program).
void CloseWarning();
// True while a warning dialog shows.
bool WarningShowing();
// Keeps the warnings raised while it lasts, in order, instead of showing them: a program
// raises them while it starts, before it serves what must not wait for the user. Show()
// ends the hold and shows them one after the other, each once the one before is closed;
// ending without Show() drops them. One hold at a time.
class TWarningHold {
 public:
  TWarningHold();
  ~TWarningHold();
  TWarningHold(const TWarningHold&) = delete;
  TWarningHold& operator=(const TWarningHold&) = delete;
  void Show();
};

// Shows the warning dialog. The default presenter is the Qt dialog TFormWarning; with the
// environment variable TAVELO_DIALOG_LOG naming a file, each warning is appended to that
// file as one line "<caption>|<memo lines after the first, joined by a blank>" (UTF-8)
// instead, and nothing waits.
class IWarningPresenter {
 public:
  virtual ~IWarningPresenter() = default;
  // Shows the memo lines modally and returns when the dialog is closed.
  virtual void ShowModal(const std::vector<QString>& memoLines) = 0;
  // Closes the dialog that ShowModal shows (OK).
  virtual void Close() = 0;
};

IWarningPresenter& WarningPresenter();
// Replaces the presenter in force (tests); returns the previous one.
std::unique_ptr<IWarningPresenter> SetWarningPresenter(std::unique_ptr<IWarningPresenter> presenter);

// The TV program's application mode as the warnings see it; ReadCurrentAppMode by default.
// The TV program's start-up sets it to the mode held by TAppModeInfo.
void SetWarningAppModeSource(std::function<int32_t()> source);

// Writes the text to "LastErrMessage" (the key is created when missing).
void StoreLastErrMessage(std::string_view text);
