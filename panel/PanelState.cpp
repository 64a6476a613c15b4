/*
 * Decodes the numbered notices the TV program posts to the panel into the fields of TPanelState,
 * and turns those fields into the lines the panel window shows. DecodeNoticeNumber splits a notice
 * number into a base and the product it came from. Apply uses the base to choose which fields the
 * parameters fill, and records the product. Describe reads the fields back. Apply also carries one
 * pending playback report from call to call, so the order in which notices arrive decides
 * PlayerRequest.
 */
#include "PanelState.h"

#include "LauncherLink.h"

namespace {

constexpr int32_t kActivityTimeShiftPlayback = 5;
constexpr int32_t kPlayerPlay = 3000;
constexpr int32_t kPlayerPause = 1003;
constexpr int32_t kPlayerForward = 1004;
constexpr int32_t kPlayerBackward = 1005;
// Right after the activity turns to time-shift playback, a player notice with the backward code is
// taken as a report, not as a button press.
constexpr int32_t kPlayerReportPlayback = kPlayerBackward;

// The halves are signed: a window left of or above the screen has a negative position.
int32_t Low16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
// For 0x02D00240, High16 gives 720 and Low16 gives 576.
int32_t High16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v) >> 16)); }

// Any value other than the two that Apply stores reads as not reported.
std::string StatusName(int32_t status) {
  switch (status) {
    case lsStarted: return "running";
    case lsClosing: return "closing";
    default: return "not reported";
  }
}

}  // namespace

TNoticeNumber DecodeNoticeNumber(platform::UINT message) {
  // Numbers below 10000 pass unchanged, with product 0. From 10000 up, each block of 10000 is one
  // product: 10331 gives base 10331 and product 0, and 20331 gives base 10331 and product 1.
  if (message < 10000) return {message, 0};
  return {10000 + message % 10000, static_cast<int32_t>(message / 10000) - 1};
}

const char* ActivityName(int32_t activity) {
  static constexpr const char* kNames[] = {"Live",          "ChannelPreview",    "Capture",  "ScheduledCapture",
                                           "TimeShift",     "TimeShiftPlayback", "Teletext", "Idle"};
  // Only 0 to 7 index the table; anything else, negatives included, reads as unknown.
  return activity >= 0 && activity < 8 ? kNames[activity] : "unknown";
}

bool TPanelState::Apply(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
  if (message == MsgRemoteCommand) {
    // Only remote command 3000 counts, as a playback notice. It returns before the product is
    // decoded, so ProductIndex keeps its value.
    if (wParam != 3000) return false;
    ++PlaybackNotices;
    return true;
  }
  const TNoticeNumber notice = DecodeNoticeNumber(message);
  switch (notice.Base) {
    case MsgTVStatus:
      switch (wParam) {
        case lsStarted:
        case lsClosing: Status = wParam; break;
        case lsActivityChanged:
          Activity = lParam;
          // Arms the playback report only when the activity becomes time-shift playback; any other
          // activity change disarms it.
          playbackReportDue_ = lParam == kActivityTimeShiftPlayback;
          break;
        case lsChannelChanged: Channel = lParam; break;
        case lsVideoSize:
          // Width is in the high half and height in the low half. A height of 20000 or more
          // carries the AC-3 flag, so 20576 gives height 576 with VideoAC3 set.
          VideoWidth = High16(lParam);
          VideoHeight = Low16(lParam);
          VideoAC3 = VideoHeight >= 20000;
          if (VideoAC3) VideoHeight -= 20000;
          break;
        case lsSignalLevel: SignalLevel = lParam; break;
        case lsSubtitles: Subtitles = lParam != 0; break;
        default: break;
      }
      break;
    case MsgRecordingProgress:
      RecordingSeconds = wParam;
      RecordingBytes = lParam;
      break;
    case MsgWindowBounds:
      // The order differs from the video size: wParam holds Left high and Top low, and lParam
      // holds Width high and Height low.
      Top = Low16(wParam);
      Left = High16(wParam);
      Height = Low16(lParam);
      Width = High16(lParam);
      break;
    case MsgTimeShiftPosition:
      TimeShiftPosition = wParam;
      TimeShiftDuration = lParam;
      break;
    case MsgScanProgress:
      ScanValue = wParam;
      ScanStage = lParam;
      break;
    case MsgPlayItemSaved: PlayItemList = wParam; break;
    case MsgSetAppMode: AppMode = wParam; break;
    case MsgErrorReported: ++ErrorsReported; break;
    case MsgTimeShiftStarted:
    case MsgTimeShiftStopped:
    case MsgChannelNamesExported:
    case MsgFullScreenClick:
    case MsgVideoColor:
    case MsgEPGSaved:
    case MsgWindowClick:
    case MsgOpenSetup:
    // These known notices store nothing, but they still record the product and return true, so the
    // caller can react to them.
    case MsgFullScreenEntered: break;
    case MsgPlayerCommand: {
      // Any player notice consumes the pending report. The first backward code after playback
      // begins is that report and yields no request; the other transport codes become
      // PlayerRequest, and every other code resets it to 0.
      const bool report = playbackReportDue_ && wParam == kPlayerReportPlayback;
      playbackReportDue_ = false;
      const bool transport = wParam == kPlayerPlay || wParam == kPlayerPause || wParam == kPlayerForward ||
                             wParam == kPlayerBackward;
      PlayerRequest = transport && !report ? wParam : 0;
      break;
    }
    // Unknown bases return false and leave ProductIndex as it was.
    default: return false;
  }
  ProductIndex = notice.ProductIndex;
  return true;
}

std::vector<std::string> TPanelState::Describe() const {
  std::vector<std::string> lines;
  lines.push_back("TV program: " + StatusName(Status) +
                  (ProductIndex >= 0 ? " (product " + std::to_string(ProductIndex) + ")" : ""));
  lines.push_back(std::string("Activity: ") + ActivityName(Activity));
  lines.push_back("Channel: " + (Channel > 0 ? std::to_string(Channel) : std::string("-")));
  lines.push_back("Signal: " + (SignalLevel >= 0 ? std::to_string(SignalLevel) + "%" : std::string("-")));
  if (VideoWidth > 0)
    lines.push_back("Video: " + std::to_string(VideoWidth) + "x" + std::to_string(VideoHeight) +
                    (VideoAC3 ? " AC-3" : ""));
  // Activities 2 to 4 show recording progress, and 5 shows the time-shift position instead.
  if (Activity == 2 || Activity == 3 || Activity == 4)
    lines.push_back("Recording: " + std::to_string(RecordingSeconds) + " s, " + std::to_string(RecordingBytes) +
                    " bytes");
  if (Activity == 5)
    lines.push_back("Playback: " + std::to_string(TimeShiftPosition) + " of " + std::to_string(TimeShiftDuration) +
                    " s");
  // A negative ScanStage hides the line; stages above 3 show as "?".
  if (ScanStage >= 0) {
    static constexpr const char* kStages[] = {"started", "running", "all scanned", "aborted"};
    lines.push_back("Scan: " + std::string(ScanStage <= 3 ? kStages[ScanStage] : "?") + " (" +
                    std::to_string(ScanValue) + ")");
  }
  // The window line appears only once a positive width has been reported.
  if (Width > 0)
    lines.push_back("Window: " + std::to_string(Left) + "," + std::to_string(Top) + " " + std::to_string(Width) + "x" +
                    std::to_string(Height));
  return lines;
}
