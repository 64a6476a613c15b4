#pragma once
// Time shift: the buffer recording started and stopped around the engine (the activities
// TimeShift and TimeShiftPlayback), the play item of the running buffer, the save dialog at
// the end, and the one player of the buffer with the commands that reach it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "TimeShiftPlaybackProject.h"

class TEngineLinks;

extern std::unique_ptr<TTimeShiftPlaybackProject> TheTimeShiftPlayback;

// Asks whether to keep the buffer and under which name (the save-time-shift dialog); set by
// the windows. Unset, and during the program's end: the buffer is kept under its name.
extern std::function<bool()> SaveTimeShiftDialog;
// The main window's position display; the launcher hears the position from here too.
extern std::function<void(int32_t percent, int32_t position, int32_t duration)> TimeShiftPositionHook;

bool StartTimeShift();
bool StopTimeShift();
bool StartTimeShiftPlayback();
bool PauseTimeShiftPlayback();
bool ResumeTimeShiftPlayback();
bool StopTimeShiftPlayback();
// Shows or hides the player's picture (command 2001); the live video is decoded only while
// nothing covers it.
void SetTimeShiftVideoHidden(bool hidden);
bool TimeShiftForward();
bool TimeShiftBackward();
bool TimeShiftToStart();
bool TimeShiftToEnd();
bool TimeShiftReservedCommand1();
bool TimeShiftReservedCommand2();
bool TimeShiftSeekPercent(int32_t percent);

// The name typed for the kept buffer is refused when another file or folder has it: the
// buffer never replaces a file of the user's.
bool TimeShiftNameTaken(const std::string& buffer, const std::string& name);
inline constexpr const char* kTimeShiftNameTakenText = "A file with this name exists already. Please choose another name.";
// The file that a name typed for the kept buffer stands for: a name without a folder lies
// in the recording folder, as the buffer does (never in the program's working folder); a
// name of blanks only is no name, as an empty one.
std::string TimeShiftTypedPath(std::string_view typed, std::string_view recordFolder);
// What the user reads when the kept buffer cannot take the chosen name.
std::string TimeShiftNotSavedText(const std::string& name, const std::string& buffer);

// "PLAYITEM3.LST" in the program folder.
std::string TimeShiftPlayItemPath();

// Connects the activity state's time-shift steps to these operations.
void InstallTimeShiftLinks(TEngineLinks& links);
