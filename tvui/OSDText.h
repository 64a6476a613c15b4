#pragma once
// The on-screen display holder: shows short texts on the picture through the engine's
// drawing and hides each 2000 ms after the last show.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "Timer.h"

inline constexpr uint32_t kOSDHideMilliseconds = 2000;
inline constexpr int32_t kOSDDefaultColor = 0x0000FFFF;  // yellow, 0x00BBGGRR

class TOSDText {
 public:
  explicit TOSDText(std::unique_ptr<platform::ITimer> hideTimer = platform::CreateTimer());

  void Reset();
  void Show(std::string_view text);
  void Hide();
  void SetEnabled(bool flag);
  void HideTimerTick() { Hide(); }

  uint8_t Kind = 1;  // 1 plain text, 0 volume and mute texts
  bool Enabled = true;
  bool Shown = false;
  int32_t Color = kOSDDefaultColor;
  std::function<void(TOSDText& sender, const std::string& text, uint8_t kind)> OnShowText;
  std::function<void(TOSDText& sender)> OnHideText;

  platform::ITimer& HideTimer() { return *hideTimer_; }

 private:
  std::unique_ptr<platform::ITimer> hideTimer_;
};

// The process's OSD, made at start-up and freed at shut-down.
extern std::unique_ptr<TOSDText> TheOSDText;

// What the free routines need to know of the main form.
struct TOSDMainForm {
  std::function<bool()> Visible;
  std::function<int32_t()> ClientHeight;
};
extern TOSDMainForm OSDMainForm;

// Shows a text when the main form is visible and the OSD exists.
void ShowOSDText(std::string_view text, uint8_t kind);
void HideOSDText();
// The main form's client height div 20, at most 36.
int32_t GetOSDFontSize();
