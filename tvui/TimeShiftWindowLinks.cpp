/*
 * Fills the main window's player hooks with lambdas that look up TheTimeShiftPlayback on each
 * call, so they reach whichever player exists at that moment and do nothing while none does.
 * RemoveTimeShiftWindowLinks empties the same hooks and the position hook.
 */
#include "TimeShiftWindowLinks.h"

#include "FormMainWindow.h"
#include "TimeShiftInfo.h"

void InstallTimeShiftWindowLinks(TMainWindowHooks& hooks, TTimeShiftPositionDisplay positionDisplay) {
  hooks.PlayerPlaying = []() -> std::optional<bool> {
    // No value tells the window that there is no player, as opposed to a player that is not
    // playing.
    if (!TheTimeShiftPlayback) return std::nullopt;
    return TheTimeShiftPlayback->Playing;
  };
  hooks.PlayerSetDisplaySettings = [](int32_t aspect, bool fullScreen) {
    if (TheTimeShiftPlayback) TheTimeShiftPlayback->SetDisplaySettings(aspect, fullScreen);
  };
  hooks.PlayerSetStreamOn = [](bool on) {
    if (TheTimeShiftPlayback) TheTimeShiftPlayback->SetStreamOn(on);
  };
  hooks.TimeShiftSeekPercent = [](int32_t percent) { ::TimeShiftSeekPercent(percent); };
  TimeShiftPositionHook = std::move(positionDisplay);
}

void RemoveTimeShiftWindowLinks(TMainWindowHooks& hooks) {
  TimeShiftPositionHook = nullptr;
  hooks.PlayerPlaying = nullptr;
  hooks.PlayerSetDisplaySettings = nullptr;
  hooks.PlayerSetStreamOn = nullptr;
  hooks.TimeShiftSeekPercent = nullptr;
}
