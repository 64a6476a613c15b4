#pragma once
// The recording procedures that the activity state runs: the manual recording with its play
// item, the scheduled recording handed over by the recording agent in "Relay.rec" with its
// status messages to the agent's window, and what a recording's stop request does.
#include <cstdint>
#include <optional>
#include <string_view>

class TCaptureInfo;
class TEngineLinks;

// wParam values of the agent status message (3028).
inline constexpr int32_t kAgentStatusFileError = 1;
inline constexpr int32_t kAgentStatusDiskFull = 2;
inline constexpr int32_t kAgentStatusFailed = 3;
inline constexpr int32_t kAgentStatusStarted = 99;
inline constexpr int32_t kAgentStatusEnded = 100;

bool StartCaptureRecording();
bool StopCaptureRecording();
// Reads the job in "Relay.rec" of SchedulerJobFolder into the recording settings (the user's
// settings wait aside) and selects its channel. A job read late (long after its start, or
// after a recording whose slot it overlaps) records what is left of its slot. False, with
// 3028/3 to the agent, when the file cannot be read, the job has no length (0 or fewer
// seconds) or one longer than the agent's editor makes, nothing is left of its slot, or its
// path is not an absolute path in a writable folder.
bool LoadRelayRecording();
// A start refused for the job's file or disk reports 3028/1 or 3028/2 to the agent (as
// such a stop does), any other refusal 3028/3.
bool StartScheduledRecording();
bool StopScheduledRecording();
// The seconds the running scheduled recording has still to record; nothing when no
// scheduled recording with a length runs.
std::optional<int64_t> ScheduledSecondsLeft();

// Whether a job's path may be recorded to: absolute, with a folder that exists and that
// this program may write to.
bool RecordingPathUsable(std::string_view path);

// The progress handler's stop: returns to live view with its channel panel (StopToLive)
// and reports a full disk (3028/2 to the agent for a scheduled recording, else warning
// 1101) when at most 1000000 bytes were free or the file writer found the disk full, and a
// file the writer could not write (3028/1 to the agent, else warning 1020 "Cannot write
// file...").
void HandleCaptureStop(TCaptureInfo& sender);

// Connects the activity state's recording steps to these procedures.
void InstallRecordingLinks(TEngineLinks& links);
