/*
 * Keys arrive at KeyPress, which builds the digit text, reports it through OnDigits and restarts
 * the commit wait. Enter, or the timer's tick, calls Commit. Commit turns the text into a number
 * with DigitsToNumber, reports it, clears the entry and selects the channel through GoToChannel.
 * Besides the text, the only state is the hundreds flag, which lasts from the "." key until the
 * next conversion or clear.
 */
#include "HotkeyControlInfo.h"

#include <charconv>

#include "AppModeInfo.h"
#include "ChannelInfo.h"
#include "OSDText.h"

std::unique_ptr<THotkeyControlInfo> TheHotkeyControlInfo;

THotkeyControlInfo::THotkeyControlInfo(std::unique_ptr<platform::ITimer> commitTimer)
    : timer_(std::move(commitTimer)) {
  timer_->Stop();
  // The commit timer is stopped at construction, so nothing commits before the first key.
  timer_->OnTimer = [this] { CommitTimer(); };
}

void THotkeyControlInfo::KeyPress(char ch) {
  const int32_t appMode = CurrentAppMode();
  // While teletext is shown in modes 2 or 3, the digit goes to the page entry, and the pending
  // entry and its timer are left as they are.
  if ((appMode == 2 || appMode == 3) && Teletext.Shown && Teletext.Shown()) {
    if (Teletext.Digit) Teletext.Digit(ch);
    return;
  }
  timer_->Stop();
  if (ch == kDigitEnterKey) {
    if (!digits_.empty()) Commit();
    return;
  }
  if (digits_.size() >= kMaxTypedDigits) {
    // A fifth key abandons the entry without selecting anything.
    ClearEntry();
    return;
  }
  if (ch >= '1' && ch <= '9') {
    digits_.push_back(ch);
  } else if (ch == '0') {
    // A zero is dropped while the entry is empty, so no entry starts with 0.
    if (!digits_.empty()) digits_.push_back(ch);
  } else if (ch == kDigitHundredsKey && digits_.empty()) {
    hundredsPrefix_ = true;
    // The prefix shows as "1": "." then "5" shows "15", which DigitsToNumber turns into 105.
    digits_ = "1";
  }
  if (OnDigits) OnDigits(*this, digits_);
  timer_->Start(kDigitCommitMilliseconds);
}

void THotkeyControlInfo::CommitTimer() {
  timer_->Stop();
  if (digits_.empty()) return;
  Commit();
}

void THotkeyControlInfo::Commit() {
  const std::string typed = digits_;
  const int32_t number = DigitsToNumber(typed);
  if (OnCommit) OnCommit(*this, typed, number);
  ClearEntry();
  GoToChannel(number);
}

void THotkeyControlInfo::ClearEntry() {
  digits_.clear();
  // A prefix left over from an abandoned entry would turn the next entry into a hundred.
  hundredsPrefix_ = false;
}

int32_t THotkeyControlInfo::DigitsToNumber(std::string_view digits) {
  if (digits.empty() || digits.front() == kDigitHundredsKey) return 0;
  if (hundredsPrefix_) {
    hundredsPrefix_ = false;
    if (digits.size() == 1) return 100;
    // With the prefix, "1" is 100 and "1x" is 100 + x; longer text such as "105" from ".05" falls
    // through and is read as plain digits.
    if (digits.size() == 2 && digits[0] == '1' && digits[1] >= '0' && digits[1] <= '9') {
      return 100 + (digits[1] - '0');
    }
  }
  int32_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (error != std::errc{} || end != digits.data() + digits.size()) return 0;
  return value;
}

void THotkeyControlInfo::GoToChannel(int32_t number) {
  if (!TheChannelInfo) return;
  TChannelInfo& channels = *TheChannelInfo;
  if (number <= channels.Count()) {
    channels.Select(number);
    return;
  }
  const int32_t current = channels.CurrentAll();
  if (OnCommit) OnCommit(*this, std::to_string(current), current);
}

void ShowHotkeyDigitsOnOSD(THotkeyControlInfo& info) {
  info.OnDigits = [](THotkeyControlInfo&, const std::string& digits) { ShowOSDText(digits, 1); };
  info.OnCommit = [](THotkeyControlInfo&, const std::string& digits, int32_t) { ShowOSDText(digits, 1); };
}
