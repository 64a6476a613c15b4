#pragma once
// Digit entry: digit keys become a position in the all-channel list. Up to four digits are
// typed and shown on the OSD; Enter, or one second without a further key, selects the
// channel. A leading "." stands for the hundreds ("." alone is 100, ".5" is 105).
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Timer.h"

inline constexpr uint32_t kDigitCommitMilliseconds = 1000;
inline constexpr std::size_t kMaxTypedDigits = 4;
inline constexpr char kDigitEnterKey = 13;
inline constexpr char kDigitHundredsKey = '.';

// The main window's teletext page entry, which takes the keys instead while teletext is
// shown in application modes 2 and 3.
struct TDigitTeletextLink {
  std::function<bool()> Shown;
  std::function<void(char ch)> Digit;
};

class THotkeyControlInfo {
 public:
  explicit THotkeyControlInfo(std::unique_ptr<platform::ITimer> commitTimer = platform::CreateTimer());
  THotkeyControlInfo(const THotkeyControlInfo&) = delete;
  THotkeyControlInfo& operator=(const THotkeyControlInfo&) = delete;

  // The only entry point for keys: "0" to "9", ".", Enter (13); others restart the wait.
  void KeyPress(char ch);
  // The commit timer's tick.
  void CommitTimer();
  // The number an entry stands for; 0 for an empty or unconvertible one. Consumes the
  // hundreds prefix.
  int32_t DigitsToNumber(std::string_view digits);
  // Selects entry `number` of the all-channel list; a number beyond the list shows the
  // current position again through OnCommit.
  void GoToChannel(int32_t number);

  const std::string& Digits() const { return digits_; }
  bool HundredsPrefix() const { return hundredsPrefix_; }
  platform::ITimer& Timer() { return *timer_; }

  // After every key that is taken, with the entry so far (possibly empty).
  std::function<void(THotkeyControlInfo& sender, const std::string& digits)> OnDigits;
  // On commit with the typed text and its number; on a rejected number with the current
  // position's text and number.
  std::function<void(THotkeyControlInfo& sender, const std::string& digits, int32_t number)> OnCommit;
  TDigitTeletextLink Teletext;

 private:
  void Commit();
  void ClearEntry();

  std::unique_ptr<platform::ITimer> timer_;
  std::string digits_;
  bool hundredsPrefix_ = false;
};

// The process's digit entry, made with the other long-lived objects at start-up.
extern std::unique_ptr<THotkeyControlInfo> TheHotkeyControlInfo;

// Typed and committed digits go to the OSD as plain text (kind 1).
void ShowHotkeyDigitsOnOSD(THotkeyControlInfo& info);
