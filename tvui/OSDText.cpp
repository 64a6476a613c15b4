/*
 * Holds the process's OSD and the main-form hooks the free routines use. Show calls OnShowText and
 * restarts the 2000 ms hide timer, whose tick calls Hide; disabling hides first.
 */
#include "OSDText.h"

#include <algorithm>

std::unique_ptr<TOSDText> TheOSDText;
TOSDMainForm OSDMainForm;

TOSDText::TOSDText(std::unique_ptr<platform::ITimer> hideTimer) : hideTimer_(std::move(hideTimer)) {
  hideTimer_->OnTimer = [this] { HideTimerTick(); };
  Reset();
}

void TOSDText::Reset() {
  Color = kOSDDefaultColor;
  Enabled = true;
}

void TOSDText::Show(std::string_view text) {
  // The timer stops even when disabled, so an earlier text's pending hide is dropped.
  hideTimer_->Stop();
  if (!Enabled) return;
  if (OnShowText) OnShowText(*this, std::string(text), Kind);
  hideTimer_->Start(kOSDHideMilliseconds);
  Shown = true;
}

void TOSDText::Hide() {
  if (!Enabled) return;
  if (OnHideText) OnHideText(*this);
  hideTimer_->Stop();
  Shown = false;
}

void TOSDText::SetEnabled(bool flag) {
  if (flag == Enabled) return;
  if (flag) {
    Enabled = true;
    return;
  }
  Hide();
  Enabled = false;
}

void ShowOSDText(std::string_view text, uint8_t kind) {
  // An unset Visible hook counts as not visible.
  if (!TheOSDText || !OSDMainForm.Visible || !OSDMainForm.Visible()) return;
  TheOSDText->Kind = kind;
  TheOSDText->Show(text);
}

void HideOSDText() {
  if (TheOSDText) TheOSDText->Hide();
}

int32_t GetOSDFontSize() {
  const int32_t height = OSDMainForm.ClientHeight ? OSDMainForm.ClientHeight() : 0;
  // E.g. height 600 gives 30; 1080 gives 54, capped to 36.
  return std::min(height / 20, 36);
}
