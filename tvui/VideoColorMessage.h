#pragma once
// The launcher's picture-colour message: a percentage for one of the five colour values,
// or 10 for every value back to its default, each answered with the value's percentages.
#include <cstdint>
#include <vector>

class TVideoColorControl;

struct TColorReply {
  int32_t Property = 0;  // 0 brightness, 1 contrast, 2 saturation, 3 hue, 4 second hue
  int32_t LParam = 0;    // percentage in the high 16 bits, the default's percentage low
  bool operator==(const TColorReply&) const = default;
};

// The value for a percentage of [min, max], rounded to the nearest step, at most max.
int32_t ColorValueForPercent(int32_t min, int32_t max, int32_t percent);
// The default's percentage of the range (max itself when the range is empty).
int32_t ColorDefaultPercent(int32_t defaultValue, int32_t min, int32_t max);

// Runs the message against the control; false when it was ignored (lParam outside 0 to
// 100). Replies are appended in the order they are to be sent. The control's values are
// saved afterwards unless the message was ignored.
bool HandleVideoColorMessage(TVideoColorControl& control, int32_t wParam, int32_t lParam,
                             std::vector<TColorReply>& replies);
