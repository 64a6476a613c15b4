#pragma once
// The main window's geometry rules without a window: the height kept in proportion to the
// width, the minimum sizes, the display-ratio cycle, the full-screen rectangle, and the
// once-a-second information the window reports to the launcher panel.
#include <QRect>
#include <QSize>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The skin frame's border sizes.
struct TFrameMetrics {
  int32_t Left = 11;
  int32_t Right = 11;
  int32_t Top = 67;
  int32_t Bottom = 25;
};

// The height for a proposed width under an aspect (0 Free keeps the proposed height).
int32_t KeepAspectHeight(int32_t width, int32_t proposedHeight, int32_t aspect, const TFrameMetrics& frame,
                         bool topBorderVisible);
// The minimum size by the state that decides it.
QSize MinimumWindowSize(int32_t aspect, bool preview, bool skinFrame, const TFrameMetrics& frame, bool topBorderVisible);
// Free, 4:3, 16:9, 16:10 and round again; the OSD text of an aspect.
int32_t NextAspect(int32_t aspect);
const char* AspectText(int32_t aspect);
// Four pixels beyond every edge of the screen.
QRect FullScreenRect(QSize screen);

// The signal strength reported to the launcher: 0 to 100.
int32_t SignalLevel(int32_t strength);
// The video size notice's lParam: height (plus 20000 with AC-3) low, width high; both 0
// when either is below 1.
int32_t VideoSizeParam(int32_t width, int32_t height, bool ac3);

// The information tick's counters and what each tick reports.
class TInformationTicker {
 public:
  struct TReport {
    bool Signal = false;     // notice 10424 with 3005
    bool VideoSize = false;  // notice 10424 with 3004, the engine asked for the size
  };
  // Every channel change: the signal goes out on the next tick.
  void ChannelShown() { SignalTickCounter = 5; }
  // A change to a TV channel: the video size goes out on the third tick.
  void TVChannelShown() { VideoSizeTickCounter = 0; }
  // One tick: what to report, with radio the current channel's kind.
  TReport Tick(bool radio);

  int32_t SignalTickCounter = 0;
  int32_t VideoSizeTickCounter = 0;
};
