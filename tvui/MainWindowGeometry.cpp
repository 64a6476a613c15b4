/*
 * Implements the geometry rules: aspect changes, full screen entry and exit, always on top with
 * the user's choice parked aside, the launcher's lock, telling a click from a double click, and
 * dragging. Each rule writes the shared TMainWindowControls state and then calls
 * window_.ControlsChanged so the window reapplies it. Full screen parks the bounds, aspect and
 * always-on-top choice in the Saved fields and restores them on exit. The lock also parks the
 * always-on-top choice, marked by lockHoldsAlwaysOnTop_, so the two parkings must not overwrite
 * each other. Launcher messages take extra paths in application mode 5 and in the centre modes.
 */
#include "MainWindowGeometry.h"

#include "AppModeInfo.h"
#include "LauncherLink.h"
#include "MainInfo.h"
#include "WindowGeometry.h"

#include <utility>

namespace {
using C = TControl;

// Dragging is allowed when there is no application-mode object; otherwise its DragMove flag
// decides.
bool DragAllowed() { return !TheAppModeInfo || TheAppModeInfo->DragMove; }
}  // namespace

void TMainWindowGeometry::SetAspectMode(int32_t mode) {
  AspectMode = mode;
  // In full screen the height rule is not applied to the window; only the ticks and the video
  // layout follow the new aspect.
  if (!FullScreen) window_.ReapplyAspect();
  controls_.ShowAspect(mode);
  window_.ControlsChanged();
  window_.SetVideoAspect(mode, FullScreen);
}

void TMainWindowGeometry::CycleAspect() {
  // Starts from the aspect in effect, which in full screen is the parked one.
  const int32_t next = NextAspect(GetAspectMode());
  SetAspectMode(next);
  window_.ShowOSDText(AspectText(next));
}

void TMainWindowGeometry::AspectMessage(int32_t wParam) {
  // In application mode 5 the message names the aspect: wParam 1 to 4 select aspects 0 to 3
  // (wParam 2 gives aspect 1), and other values are ignored. In every other mode any wParam just
  // cycles.
  if (TheAppModeInfo && TheAppModeInfo->AppMode == 5) {
    if (wParam < 1 || wParam > 4) return;
    SetAspectMode(wParam - 1);
    window_.ShowOSDText(AspectText(wParam - 1));
    return;
  }
  CycleAspect();
}

bool TMainWindowGeometry::IsAlwaysOnTop() const { return TheMainInfo && TheMainInfo->AlwaysOnTop; }

void TMainWindowGeometry::SetAlwaysOnTop(bool on) {
  window_.SetTopMost(on);
  // IsAlwaysOnTop reads this stored flag, so without TheMainInfo it reports false whatever the
  // window level is.
  if (TheMainInfo) TheMainInfo->AlwaysOnTop = on;
  controls_.ShowAlwaysOnTop(on);
  window_.ControlsChanged();
}

void TMainWindowGeometry::KeepAlwaysOnTopChoice() {
  // Only while full screen or the lock holds a forced state in the stored flag is it overwritten
  // with the parked choice.
  if (TheMainInfo && (FullScreen || lockHoldsAlwaysOnTop_)) TheMainInfo->AlwaysOnTop = SavedAlwaysOnTop;
}

void TMainWindowGeometry::AlwaysOnTopMessage(int32_t wParam) {
  // Any nonzero wParam turns it on.
  if (TheAppModeInfo && TheAppModeInfo->IsCenterMode()) SetAlwaysOnTop(wParam != 0);
}

void TMainWindowGeometry::SetSkinFrameVisible(bool visible) {
  // Showing is refused when the application mode has no skin frame; hiding always goes through.
  if (visible && TheAppModeInfo && !TheAppModeInfo->SkinFrame) return;
  window_.ShowSkinFrame(visible);
}

void TMainWindowGeometry::NotifyBounds(uint32_t message) {
  const QRect b = window_.Bounds();
  const TPackedBounds packed = PackBounds(b.top(), b.left(), b.height(), b.width());
  window_.Notify(message, packed.WParam, packed.LParam);
}

void TMainWindowGeometry::SetFullScreen(bool on) {
  // A request for the present state returns early, so the saved bounds and aspect are not
  // overwritten by full-screen values.
  if (FullScreen == on) return;
  if (on) {
    // The bounds are captured and announced before the window is resized.
    SavedBounds = window_.Bounds();
    NotifyBounds(MsgFullScreenEntered);
    SavedAspectMode = AspectMode;
    // AspectMode is 0 while in full screen; GetAspectMode then reports the parked aspect.
    AspectMode = 0;
    // While the lock holds the user's choice, the present (forced off) state is not it.
    if (!lockHoldsAlwaysOnTop_) SavedAlwaysOnTop = IsAlwaysOnTop();
    // The window is made topmost while it is resized to cover the screen, then set back to the
    // normal level once the frame is hidden and the video laid out.
    SetAlwaysOnTop(true);
    window_.SetBounds(FullScreenRect(window_.ScreenSize()));
    FullScreen = true;
    SetSkinFrameVisible(false);
    // The video layout still gets the parked aspect, with the full-screen flag set.
    window_.SetVideoAspect(SavedAspectMode, true);
    SetAlwaysOnTop(false);
  } else {
    AspectMode = SavedAspectMode;
    window_.SetBounds(SavedBounds);
    FullScreen = false;
    SetSkinFrameVisible(true);
    window_.SetVideoAspect(AspectMode, false);
    // Aspect 0 needs no height rule, so the restored size is kept as it is.
    if (AspectMode != 0) window_.ReapplyAspect();
    // While the lock holds the choice the window stays off topmost; otherwise the choice parked on
    // entry comes back.
    SetAlwaysOnTop(lockHoldsAlwaysOnTop_ ? false : SavedAlwaysOnTop);
  }
  UpdateFullScreenItems();
}

void TMainWindowGeometry::UpdateFullScreenItems() {
  // The item is only enabled or disabled while visible (the lock hides it); in full screen it is
  // disabled.
  if (controls_[C::itemAlwaysontop].Visible) controls_[C::itemAlwaysontop].Enabled = !FullScreen;
  controls_[C::itemFullScreen].Checked = FullScreen;
  controls_[C::itemViewingOption].Visible = !FullScreen;
  window_.ControlsChanged();
}

void TMainWindowGeometry::LockMessage(int32_t wParam, int32_t lParam) {
  // Without TheMainInfo the items are left as they are; the full-screen item is hidden in channel
  // preview, and the preview item shows only in Live or ChannelPreview.
  const auto showItems = [this](bool locked) {
    if (!TheMainInfo) return;
    const TActivityMode m = TheMainInfo->Mode();
    controls_[C::itemFullScreen].Visible = !locked && m != TActivityMode::ChannelPreview;
    controls_[C::itemChannelPreview].Visible =
        !locked && (m == TActivityMode::Live || m == TActivityMode::ChannelPreview);
  };
  // A nonzero lParam is a lock message whose wParam sets Locked; lParam 0 releases the lock
  // whatever wParam is.
  if (lParam != 0) {
    Locked = wParam != 0;
    showItems(Locked);
    // Leaving full screen first restores the parked always-on-top choice into the stored flag (the
    // lock does not hold it yet), so the next step captures the user's choice, not the forced
    // state.
    if (Locked && FullScreen) SetFullScreen(false);
    // Only the first lock message keeps the user's choice; a repeated one would keep the
    // forced-off state instead.
    if (!lockHoldsAlwaysOnTop_) {
      SavedAlwaysOnTop = IsAlwaysOnTop();
      lockHoldsAlwaysOnTop_ = true;
    }
    if (IsAlwaysOnTop()) ToggleAlwaysOnTop();
    controls_[C::itemAlwaysontop].Visible = false;
  } else {
    Locked = false;
    controls_[C::itemAlwaysontop].Visible = true;
    showItems(false);
    // Restores the choice only if a lock had parked it.
    if (lockHoldsAlwaysOnTop_) SetAlwaysOnTop(SavedAlwaysOnTop);
    lockHoldsAlwaysOnTop_ = false;
    controls_[C::itemAlwaysontop].Checked = IsAlwaysOnTop();
  }
  window_.ControlsChanged();
}

void TMainWindowGeometry::Click() {
  // The wait lasts DoubleClickTime/15 rounds of 10 ms: 500 ms gives 33 rounds. A double click
  // handled during the wait runs DoubleClick, which disarms this click.
  const int32_t rounds = window_.DoubleClickTime() / 15;
  for (int32_t i = 0; i < rounds; ++i) {
    window_.SleepAndProcessMessages(10);
    // Shutdown ends the wait with no click action.
    if (window_.Closing()) return;
  }
  // A click disarmed by a double click is swallowed here and re-arms for the next one.
  if (!SingleClickArmed) {
    SingleClickArmed = true;
    return;
  }
  if (window_.PreviewShown()) {
    window_.ClickPreviewLiveCell();
    return;
  }
  const int32_t device = TheMainInfo ? TheMainInfo->DeviceNumber : 0;
  // Both notices can go out for one click; the device is 0 without TheMainInfo.
  if (FullScreen) window_.Notify(MsgFullScreenClick, device, 1);
  if (TheAppModeInfo && TheAppModeInfo->AppMode == 5) window_.Notify(MsgWindowClick, device, 0);
}

void TMainWindowGeometry::DoubleClick() {
  SingleClickArmed = false;
  // A locked double click still disarms the waiting click but changes nothing else.
  if (Locked) return;
  if (window_.PreviewShown()) {
    window_.ChoosePreviewLiveCellAndShowPanel();
    return;
  }
  SetFullScreen(!FullScreen);
}

void TMainWindowGeometry::LeftButtonReleased() {
  // Reads and clears the flag in one step, so only the release that follows a double click is
  // consumed.
  if (std::exchange(releaseEndsDoubleClick_, false)) return;
  Click();
}

void TMainWindowGeometry::LeftButtonDoubleClicked() {
  releaseEndsDoubleClick_ = true;
  DoubleClick();
}

void TMainWindowGeometry::MousePress(QPoint at, bool leftOnly) {
  // Every press clears the flag so a stale one cannot swallow a later release.
  releaseEndsDoubleClick_ = false;
  if (leftOnly && !FullScreen && !window_.PreviewShown()) DragOrigin = at;
}

bool TMainWindowGeometry::MouseMove(QPoint at, bool leftOnly) {
  // DragOrigin is never moved; each move shifts the window by the pointer's offset from the press
  // point.
  if (!leftOnly || FullScreen || window_.PreviewShown() || !DragAllowed()) return false;
  const QPoint delta = at - DragOrigin;
  if (delta.isNull()) return false;
  window_.SetBounds(window_.Bounds().translated(delta));
  NotifyBounds(MsgWindowBounds);
  return true;
}
