#pragma once
// The teletext view beside the live picture, without the widgets: the page renderer and its
// two timers (1500 ms reload, 750 ms flash), the split layout, the five page operations,
// the three-digit page entry, the click on a page number and the stored country code that
// selects the character set. The widget (TTeletextView) shows what this state says and
// passes its clicks and keys here; OnChanged tells it to look again.
//
// TeletextShown is kept here only; the command dispatcher and digit entry read it.
#include <QImage>
#include <QRect>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "TeletextInfo.h"
#include "Timer.h"

inline constexpr uint32_t kTeletextRefreshMilliseconds = 1500;
inline constexpr uint32_t kTeletextFlashMilliseconds = 750;
inline constexpr const char* kTeletextSettingKey = "\\Software\\Tavelo Multimedia\\CVC";
inline constexpr const char* kTeletextCountryCodeValue = "TeletextCountryCode";
inline constexpr int32_t kTeletextEditLength = 3;
inline constexpr char kTeletextEditBlank = '_';
inline constexpr const char* kTeletextGotoHint = "Enter teletext page number which you want to jump to.";

// The stored code; 0 when the key or an integer value is missing.
int32_t ReadTeletextCountryCode();
// Stores codes of 1 and above and returns true; false for anything below 1, writing nothing.
bool WriteTeletextCountryCode(int32_t code);

// Width of the page in the split layout: half the client width, less the left border
// when the skin frame is shown.
int32_t TeletextSplitWidth(int32_t clientWidth, bool skinFrame, int32_t leftBorderWidth);

// The page drawn at another size without losing strokes: each cell pixel is first repeated
// a whole number of times, to the smallest multiple that covers the size, and the result is
// then averaged down to it. Dropping pixels instead loses the one-pixel strokes of the
// glyphs whenever the page is drawn narrower or lower than its 400 x 288.
QImage ScaleTeletextPage(const QImage& page, QSize size);

class TTeletextViewLogic {
 public:
  // What the logic needs outside itself; each member has a working default.
  struct THooks {
    std::function<std::unique_ptr<platform::ITimer>()> CreateTimer;
    // The renderer, made on the first show (tests give their data folder).
    std::function<std::unique_ptr<TTeletextInfo>(TTeletextInfo::TShowHandler onShow)> CreatePages;
    // The engine's teletext output.
    std::function<bool()> StartOutput;
    std::function<bool()> StopOutput;
    // The guide gatherer: whether it gathers, stop (true when stopped), start.
    std::function<bool()> GuideGathering;
    std::function<bool()> StopGuide;
    std::function<bool()> StartGuide;
    std::function<int32_t()> AppMode;
    std::function<int32_t()> OSDColor;
  };

  explicit TTeletextViewLogic(THooks hooks = {});
  TTeletextViewLogic(const TTeletextViewLogic&) = delete;
  TTeletextViewLogic& operator=(const TTeletextViewLogic&) = delete;

  // The engine's teletext-started and -stopped events.
  void ShowTeletext(int32_t frequency, int32_t pid);
  void HideTeletext();
  // Switches the engine's teletext output on entering and leaving the Teletext activity,
  // pausing the guide gatherer meanwhile; returns TeletextShown.
  bool SetTeletextVisible(bool show);
  void SetTeletextLayout(int32_t layout);
  // From the video window's full-screen layout: the page takes this rectangle.
  void SetTeletextBounds(int32_t left, int32_t top, int32_t width, int32_t height);

  void TeletextHomePage();
  void TeletextNextPage();
  void TeletextPreviousPage();
  void TeletextNextSubPage();
  void TeletextPreviousSubPage();
  void RefreshTick();
  void FlashTick();

  // Page entry.
  void ClickGotoImage();
  void EnterEdit();
  void LeaveEdit();
  // A key in the edit: a digit is typed at the caret; Esc, Backspace and Delete clear;
  // Enter goes to the page. Other keys are ignored.
  void EditKey(int32_t virtualKey, char ch);
  void TeletextGotoPage();
  // A digit or Enter from digit entry.
  void TeletextDigit(char ch);
  void ClickPage(int32_t x, int32_t y, int32_t width, int32_t height);

  void SetTeletextCountryCode(int32_t code);

  bool TeletextShown() const { return Shown; }
  TTeletextInfo* Pages() const { return pages_.get(); }
  platform::ITimer* RefreshTimer() const { return refresh_.get(); }
  platform::ITimer* FlashTimer() const { return flash_.get(); }

  THooks Hooks;
  std::function<void()> OnChanged;

  bool Shown = false;
  int32_t Layout = 0;  // 0 not shown, 1 split
  bool ImageCreated = false;
  bool ImageVisible = false;
  QImage Picture;                // the last page drawn
  std::optional<QRect> Bounds;   // set by SetTeletextBounds; none while right-aligned
  bool GuideGatheringPaused = false;
  // The page edit: text with blanks, caret, colour; the form's key preview.
  bool EditVisible = false;
  std::string EditText = std::string(kTeletextEditLength, kTeletextEditBlank);
  int32_t Caret = 0;
  int32_t EditColor = 0x00FFFFFF;
  bool KeyPreview = true;

 private:
  void Changed();
  void StopTimers();
  void StartTimers();
  template <typename Operation>
  void PageOperation(Operation operation);
  void ClearEdit();

  std::unique_ptr<TTeletextInfo> pages_;
  std::unique_ptr<platform::ITimer> refresh_;
  std::unique_ptr<platform::ITimer> flash_;
};

// The main window's teletext view, while it exists (read by the command side, digit entry
// and the engine's notifications).
TTeletextViewLogic* TeletextView();
void SetTeletextView(TTeletextViewLogic* view);

// The teletext messages from outside the program: 7124 and 8029 start the engine's
// teletext output, 8028 stops it, 7135 closes it and deletes the page folders. False for
// any other message.
inline constexpr uint32_t MsgTeletextShow = 7124;
inline constexpr uint32_t MsgTeletextClose = 7135;
inline constexpr uint32_t MsgTeletextHide = 8028;
inline constexpr uint32_t MsgTeletextShow2 = 8029;
bool HandleTeletextMessage(uint32_t message);
