/*
 * Pure geometry and reporting helpers for the main window; only TInformationTicker keeps state,
 * two counters advanced once per tick. RatioOf maps aspect codes 1 to 3 to height-per-width
 * ratios. Code 0 and any unknown code give no ratio, which KeepAspectHeight and MinimumWindowSize
 * treat as free sizing.
 */
#include "WindowGeometry.h"

#include <algorithm>

namespace {

// Numerator and denominator of the picture's height per width.
struct TRatio {
  int32_t Num;
  int32_t Den;
};
// The ratios are height over width, so 16:9 is stored as 9/16.
std::optional<TRatio> RatioOf(int32_t aspect) {
  switch (aspect) {
    case 1: return TRatio{3, 4};
    case 2: return TRatio{9, 16};
    case 3: return TRatio{10, 16};
    default: return std::nullopt;
  }
}

}  // namespace

int32_t KeepAspectHeight(int32_t width, int32_t proposedHeight, int32_t aspect, const TFrameMetrics& frame,
                         bool topBorderVisible) {
  const auto ratio = RatioOf(aspect);
  if (!ratio) return proposedHeight;
  // Without the top border the whole width is picture: width 640 at 4:3 gives 640 * 3 / 4 = 480.
  if (!topBorderVisible) return width * ratio->Num / ratio->Den;
  // Only the inner width keeps the ratio, and the borders are added back. Default frame, width 640
  // at 16:9: (640 - 22) * 9 / 16 = 347, plus 92, gives 439.
  return (width - frame.Left - frame.Right) * ratio->Num / ratio->Den + frame.Top + frame.Bottom;
}

QSize MinimumWindowSize(int32_t aspect, bool preview, bool skinFrame, const TFrameMetrics& frame, bool topBorderVisible) {
  if (preview) return {600, 400};
  if (skinFrame) {
    constexpr int32_t kWidth = 384;
    // At the fixed width 384 a known ratio gives its frame-aware height, and Free gives a square
    // of 384.
    return {kWidth, RatioOf(aspect) ? KeepAspectHeight(kWidth, kWidth, aspect, frame, topBorderVisible) : kWidth};
  }
  switch (aspect) {
    case 2: return {40, 22};
    case 3: return {40, 25};
    default: return {40, 30};
  }
}

int32_t NextAspect(int32_t aspect) {
  switch (aspect) {
    case 0: return 1;
    case 1: return 2;
    case 2: return 3;
    default: return 0;
  }
}

const char* AspectText(int32_t aspect) {
  switch (aspect) {
    case 1: return "4:3";
    case 2: return "16:9";
    case 3: return "16:10";
    default: return "Free";
  }
}

QRect FullScreenRect(QSize screen) {
  // QRect's point constructor includes the bottom-right point, hence the -1. A 1920x1080 screen
  // gives (-4,-4) to (1923,1083), which is 1928 by 1088.
  return QRect(QPoint(-4, -4), QPoint(screen.width() + 4 - 1, screen.height() + 4 - 1));
}

// Values from 101 to 10000 report 100. Larger values are divided by 250 and capped: 20000 gives
// 80, and 30000 gives 120, capped to 100.
int32_t SignalLevel(int32_t strength) {
  if (strength < 0) return 0;
  if (strength <= 100) return strength;
  if (strength <= 10000) return 100;
  return std::min(100, strength / 250);
}

int32_t VideoSizeParam(int32_t width, int32_t height, bool ac3) {
  // With AC-3 the height is raised by 20000 before packing, and both parts are cut to 16 bits.
  // 720x576 with AC-3 gives 720 high and 20576 low.
  if (width < 1 || height < 1) width = height = 0;
  else if (ac3) height += 20000;
  return static_cast<int32_t>((static_cast<uint32_t>(width & 0xFFFF) << 16) | static_cast<uint32_t>(height & 0xFFFF));
}

TInformationTicker::TReport TInformationTicker::Tick(bool radio) {
  TReport report;
  // The report fires when the counter has reached 5; it is reset to 0 and then raised to 1. From a
  // fresh start the sixth tick reports, and after that every fifth tick. ChannelShown sets 5 so
  // that the next tick reports.
  if (SignalTickCounter >= 5) {
    SignalTickCounter = 0;
    report.Signal = true;
  }
  ++SignalTickCounter;
  // After TVChannelShown the counter runs 0, 1, 2 over three ticks; the third reports unless
  // radio. The counter then stays at 3, so each TV channel change gives one report at most.
  if (VideoSizeTickCounter <= 2) {
    if (VideoSizeTickCounter == 2 && !radio) report.VideoSize = true;
    ++VideoSizeTickCounter;
  }
  return report;
}
