/*
 * Carries out the launcher's colour message on a TVideoColorControl, whose five colour values are
 * addressed by index 0 to 4. PropertyOf gives a value's range and default, and SetProperty and
 * GetProperty reach the value itself. A percentage message turns the percentage into a value of
 * that range and answers with the percentage and the default's percentage packed into one lParam.
 * Message 10 sets all five values back to their defaults and answers once per value. Every message
 * that is not ignored ends with the control saving its settings.
 */
#include "VideoColorMessage.h"

#include <algorithm>
#include <array>

#include "VideoColorControl.h"

namespace {

// Precondition: index 0 to 4, since the array is indexed directly. HandleVideoColorMessage passes
// only a wParam it has tested for that range, or its loop counter.
TVideoColorProperty& PropertyOf(TVideoColorControl& c, int32_t index) {
  std::array<TVideoColorProperty*, 5> all{&c.Brightness, &c.Contrast, &c.Saturation, &c.Hue, &c.Hue2};
  return *all[static_cast<size_t>(index)];
}

// Any index other than 0 to 3 falls to the second hue, which matches the order PropertyOf uses.
void SetProperty(TVideoColorControl& c, int32_t index, int32_t value) {
  switch (index) {
    case 0: c.SetBrightness(value); break;
    case 1: c.SetContrast(value); break;
    case 2: c.SetSaturation(value); break;
    case 3: c.SetHue(value); break;
    default: c.SetHue2(value); break;
  }
}

int32_t GetProperty(TVideoColorControl& c, int32_t index) {
  switch (index) {
    case 0: return c.GetBrightness();
    case 1: return c.GetContrast();
    case 2: return c.GetSaturation();
    case 3: return c.GetHue();
    default: return c.GetHue2();
  }
}

// high goes to the upper 16 bits and only the lower 16 bits of low are kept. The shift is unsigned
// so a large high cannot overflow a signed value. Example: Pack(50, 30) = 50 * 65536 + 30 =
// 3276830.
int32_t Pack(int32_t high, int32_t low) {
  return static_cast<int32_t>((static_cast<uint32_t>(high) << 16) + (static_cast<uint32_t>(low) & 0xFFFFu));
}

}  // namespace

// The step count includes both ends, so 100 percent lands one past max and is clamped. Example for
// 0..255: r = 256, 50 percent gives 12800, so 128; 100 percent gives 256, clamped to 255. A
// remainder of 50 or more adds one step: 33 percent gives 8448, so 84 plus 48/50 = 0, giving 84.
int32_t ColorValueForPercent(int32_t min, int32_t max, int32_t percent) {
  const int64_t r = static_cast<int64_t>(max) - min + 1;
  const int64_t scaled = r * percent;
  const int64_t value = min + scaled / 100 + (scaled % 100) / 50;
  return static_cast<int32_t>(std::min<int64_t>(value, max));
}

// Divides by max - min without the +1 and truncates: default 128 of 0..255 gives 12800 / 255 = 50.
// When min equals max, max is returned instead of dividing by zero.
int32_t ColorDefaultPercent(int32_t defaultValue, int32_t min, int32_t max) {
  if (min == max) return max;
  return static_cast<int32_t>((static_cast<int64_t>(defaultValue) - min) * 100 / (static_cast<int64_t>(max) - min));
}

// An lParam outside 0 to 100 is rejected before anything changes or is saved. Any other wParam
// with a valid lParam changes nothing and adds no reply, yet it still saves and returns true.
bool HandleVideoColorMessage(TVideoColorControl& control, int32_t wParam, int32_t lParam,
                             std::vector<TColorReply>& replies) {
  if (lParam < 0 || lParam > 100) return false;
  if (wParam >= 0 && wParam <= 4) {
    const TVideoColorProperty& p = PropertyOf(control, wParam);
    SetProperty(control, wParam, ColorValueForPercent(p.Min, p.Max, lParam));
    replies.push_back({wParam, Pack(lParam, ColorDefaultPercent(p.Default, p.Min, p.Max))});
  } else if (wParam == 10) {
    for (int32_t i = 0; i < 5; ++i) {
      const TVideoColorProperty& p = PropertyOf(control, i);
      SetProperty(control, i, p.Default);
      // Here the current percentage counts the value from min + 1 over a range that includes both
      // ends. Default 128 of 0..255 gives 129 * 100 / 256 = 50. The range is 0 only when Max is
      // one below Min, and then 0 is reported.
      const int64_t range = static_cast<int64_t>(p.Max) - p.Min + 1;
      const int32_t current =
          range == 0 ? 0 : static_cast<int32_t>((static_cast<int64_t>(GetProperty(control, i)) - p.Min + 1) * 100 / range);
      replies.push_back({i, Pack(current, ColorDefaultPercent(p.Default, p.Min, p.Max))});
    }
  }
  control.SaveSettings();
  return true;
}
