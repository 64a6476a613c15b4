#pragma once
// Ties the main window to the time-shift player: the launcher's seek and mute reach the
// player while one exists, the window's full-screen switch and resizing reach the player's
// picture, and the player's position reports reach the window's position display.
#include <cstdint>
#include <functional>

struct TMainWindowHooks;

using TTimeShiftPositionDisplay = std::function<void(int32_t percent, int32_t position, int32_t duration)>;

void InstallTimeShiftWindowLinks(TMainWindowHooks& hooks, TTimeShiftPositionDisplay positionDisplay);
// The window is going: the player's reports no longer reach it.
void RemoveTimeShiftWindowLinks(TMainWindowHooks& hooks);
