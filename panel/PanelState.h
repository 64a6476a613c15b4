#pragma once
// What the panel knows of the TV program, gathered from the notices it posts.
#include <cstdint>
#include <string>
#include <vector>

#include "Messaging.h"

// A notice number split into its base (10324 to 10429) and the sender's product index.
struct TNoticeNumber {
  uint32_t Base = 0;
  int32_t ProductIndex = 0;
};
// Numbers from 10000 up carry base + 10000 x product index; lower numbers are their own base.
TNoticeNumber DecodeNoticeNumber(platform::UINT message);

class TPanelState {
 public:
  // Takes in one message; false when it is no notice of the TV program.
  bool Apply(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam);
  // The state as lines of text for the panel's window.
  std::vector<std::string> Describe() const;

  int32_t ProductIndex = -1;  // sender of the last notice
  int32_t Status = 0;         // last TLauncherStatus 3000 or 3001; 0 before any
  int32_t Activity = -1;      // TActivityMode; -1 unknown
  int32_t Channel = 0;
  int32_t SignalLevel = -1;
  int32_t VideoWidth = 0;
  int32_t VideoHeight = 0;  // without the AC-3 mark
  bool VideoAC3 = false;
  bool Subtitles = false;
  int32_t RecordingSeconds = 0;
  int32_t RecordingBytes = 0;
  int32_t Left = 0, Top = 0, Width = 0, Height = 0;
  int32_t TimeShiftPosition = 0;
  int32_t TimeShiftDuration = 0;
  int32_t ScanValue = 0;
  int32_t ScanStage = -1;  // 0 start, 1 progress, 2 all scanned, 3 aborted
  int32_t PlayItemList = 0;  // list number of the last saved play item
  int32_t AppMode = 0;
  int32_t ErrorsReported = 0;
  int32_t PlaybackNotices = 0;  // 4024 with 3000: time-shift playback became possible or ended
  // The transport request of the last player notice (3000 play, 1003 pause, 1004 forward,
  // 1005 backward); 0 when it was no request: the notice that reports the start of playback
  // carries 1005 too, right after the activity notice of TimeShiftPlayback.
  int32_t PlayerRequest = 0;

 private:
  bool playbackReportDue_ = false;
};

const char* ActivityName(int32_t activity);
