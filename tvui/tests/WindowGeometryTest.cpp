// The window's geometry rules, the information tick and the picture-colour message.
#include "WindowGeometry.h"

#include "LauncherLink.h"
#include "VideoColorControl.h"
#include "VideoColorMessage.h"
#include "VirtualKeys.h"
#include "CommandDispatcher.h"

#include <gtest/gtest.h>

namespace {

TEST(WindowGeometryTest, HeightFollowsTheWidthUnderEachAspect) {
  struct TCase {
    int32_t Aspect;
    bool TopVisible;
    int32_t Height;
  };
  // With the top hidden the height is the width scaled by the aspect: 640 gives 480, 360 and 400;
  // with the top shown and default metrics these grow by 75, 79 and 78.
  const TCase cases[] = {
      {1, true, 555}, {2, true, 439}, {3, true, 478},
      {1, false, 480}, {2, false, 360}, {3, false, 400},
      {0, true, 517}, {0, false, 517},  // Free keeps the proposed height
  };
  for (const TCase& c : cases)
    EXPECT_EQ(KeepAspectHeight(640, 517, c.Aspect, TFrameMetrics{}, c.TopVisible), c.Height)
        << c.Aspect << " top " << c.TopVisible;
}

TEST(WindowGeometryTest, MinimumSizes) {
  struct TCase {
    int32_t Aspect;
    bool Preview, Skin, Top;
    QSize Size;
  };
  // A preview always gets 600x400. With a skin the width is 384 and the height follows the aspect
  // (288, 216, 240), plus the same 75, 79 and 78 when the top is shown; Free with the top is
  // 384x384. Without a skin the base is 40x30, 16:9 gives 40 * 9 / 16 = 22 rounded down, and the
  // top adds nothing.
  const TCase cases[] = {
      {0, true, true, true, {600, 400}},  {2, true, false, false, {600, 400}},
      {0, false, true, true, {384, 384}}, {1, false, true, true, {384, 363}},
      {2, false, true, true, {384, 295}}, {3, false, true, true, {384, 318}},
      {1, false, true, false, {384, 288}}, {2, false, true, false, {384, 216}},
      {3, false, true, false, {384, 240}}, {0, false, false, true, {40, 30}},
      {1, false, false, true, {40, 30}},  {2, false, false, true, {40, 22}},
      {3, false, false, true, {40, 25}},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(MinimumWindowSize(c.Aspect, c.Preview, c.Skin, TFrameMetrics{}, c.Top), c.Size)
        << c.Aspect << " preview " << c.Preview << " skin " << c.Skin << " top " << c.Top;
}

TEST(WindowGeometryTest, RatioCycleTextsAndFullScreenRectangle) {
  // The aspect cycles 0, 1, 2, 3 and back to 0.
  EXPECT_EQ(NextAspect(0), 1);
  EXPECT_EQ(NextAspect(1), 2);
  EXPECT_EQ(NextAspect(2), 3);
  EXPECT_EQ(NextAspect(3), 0);
  EXPECT_STREQ(AspectText(0), "Free");
  EXPECT_STREQ(AspectText(1), "4:3");
  EXPECT_STREQ(AspectText(2), "16:9");
  EXPECT_STREQ(AspectText(3), "16:10");
  // The full-screen rectangle reaches 4 pixels past each edge: 1920 + 8 = 1928 wide.
  EXPECT_EQ(FullScreenRect({1920, 1080}), QRect(-4, -4, 1928, 1088));
}

TEST(WindowGeometryTest, SignalLevelAndVideoSize) {
  // Strengths up to 10000 are clamped to 0 to 100; above 10000 another scale applies, where 10001
  // gives 40, 20000 gives 80 and 30000 gives 100.
  const std::pair<int32_t, int32_t> levels[] = {{-3, 0},      {0, 0},     {55, 55},    {100, 100}, {101, 100},
                                                {5000, 100},  {10000, 100}, {10001, 40}, {20000, 80}, {30000, 100}};
  for (const auto& [strength, level] : levels) EXPECT_EQ(SignalLevel(strength), level) << strength;
  EXPECT_EQ(VideoSizeParam(720, 576, true), 0x02D05060);
  EXPECT_EQ(VideoSizeParam(720, 576, false), (720 << 16) | 576);
  // A zero width or a negative height yields 0 in either mode.
  EXPECT_EQ(VideoSizeParam(0, 576, true), 0);
  EXPECT_EQ(VideoSizeParam(720, -1, false), 0);
  // Window bounds as the launcher reads them.
  const TPackedBounds b = PackBounds(100, 200, 555, 640);
  // Each parameter packs the second value in the high 16 bits: top over left, then height over
  // width.
  EXPECT_EQ(b.WParam, (200 << 16) | 100);
  EXPECT_EQ(b.LParam, (640 << 16) | 555);
}

TEST(WindowGeometryTest, SignalOnTicks1_6_11AndVideoSizeOnTick3) {
  for (bool radio : {false, true}) {
    TInformationTicker t;
    t.ChannelShown();
    if (!radio) t.TVChannelShown();
    std::vector<int> signal, video;
    for (int tick = 1; tick <= 12; ++tick) {
      const auto r = t.Tick(radio);
      if (r.Signal) signal.push_back(tick);
      if (r.VideoSize) video.push_back(tick);
    }
    // After a channel is shown the signal comes every five ticks from tick 1, and the video size
    // only on tick 3, and only for TV.
    EXPECT_EQ(signal, (std::vector<int>{1, 6, 11}));
    EXPECT_EQ(video, radio ? std::vector<int>{} : std::vector<int>{3});
  }
  // From creation: the counters start at 0.
  TInformationTicker fresh;
  std::vector<int> signal, video;
  for (int tick = 1; tick <= 7; ++tick) {
    const auto r = fresh.Tick(false);
    if (r.Signal) signal.push_back(tick);
    if (r.VideoSize) video.push_back(tick);
  }
  // Without ChannelShown the counters start at 0: the signal first comes on tick 6, the video size
  // on tick 3.
  EXPECT_EQ(signal, (std::vector<int>{6}));
  EXPECT_EQ(video, (std::vector<int>{3}));
}

// A colour control with fixed ranges that records what is set.
class TFakeColorControl : public TVideoColorControl {
 public:
  // Every property spans -255 to 255 with default 0, except contrast (0 to 200, default 100) and
  // Hue2, whose range is the single value 7.
  TFakeColorControl() {
    for (TVideoColorProperty* p : {&Brightness, &Contrast, &Saturation, &Hue, &Hue2}) {
      p->Min = -255;
      p->Max = 255;
      p->Default = 0;
      p->Supported = true;
    }
    Contrast.Min = 0;
    Contrast.Max = 200;
    Contrast.Default = 100;
    Hue2.Min = Hue2.Max = Hue2.Default = 7;
  }
  int32_t GetBrightness() override { return Brightness.Value; }
  int32_t GetContrast() override { return Contrast.Value; }
  int32_t GetSaturation() override { return Saturation.Value; }
  int32_t GetHue() override { return Hue.Value; }
  int32_t GetHue2() override { return Hue2.Value; }
  // Each setter stores its value and appends it to Log, so a test sees the values in call order.
  void SetBrightness(int32_t v) override { Brightness.Value = v, Log.push_back(v); }
  void SetContrast(int32_t v) override { Contrast.Value = v, Log.push_back(v); }
  void SetSaturation(int32_t v) override { Saturation.Value = v, Log.push_back(v); }
  void SetHue(int32_t v) override { Hue.Value = v, Log.push_back(v); }
  void SetHue2(int32_t v) override { Hue2.Value = v, Log.push_back(v); }
  bool SetFilter(std::shared_ptr<platform::media::IBaseFilter>) override { return true; }
  bool ReadRanges() override { return true; }
  // Saves is mutable because SaveSettings is const; it counts calls.
  void SaveSettings(TMainInfo* = nullptr) const override { ++Saves; }
  std::vector<int32_t> Log;
  mutable int Saves = 0;
};

TEST(VideoColorMessageTest, PercentagesSetValuesAndReplyWithTheDefaultsPercentage) {
  struct TCase {
    int32_t WParam, LParam;
    bool Handled;
    std::vector<int32_t> Set;
    std::vector<TColorReply> Replies;
  };
  // WParam picks a property (0 to 4), or 10 resets all five to their defaults; LParam is a
  // percentage, where 0 gives Min and 100 gives Max. Each reply packs the percentage sent over the
  // default's own percentage, for example contrast 25% gives 50 and its default 100 is 50%.
  const TCase cases[] = {
      {0, 100, true, {255}, {{0, (100 << 16) | 50}}},
      {0, 0, true, {-255}, {{0, 50}}},
      {0, 50, true, {1}, {{0, (50 << 16) | 50}}},  // 511 x 50 = 25550: 255 and a half step up
      {1, 25, true, {50}, {{1, (25 << 16) | 50}}},
      {4, 60, true, {7}, {{4, (60 << 16) | 7}}},  // an empty range answers its maximum
      {0, 101, false, {}, {}},
      {0, -1, false, {}, {}},
      {7, 50, true, {}, {}},  // unknown property: nothing set, but saved
      {10, 0, true, {0, 100, 0, 0, 7}, {{0, (50 << 16) | 50}, {1, (50 << 16) | 50}, {2, (50 << 16) | 50}, {3, (50 << 16) | 50}, {4, (100 << 16) | 7}}},
  };
  for (const TCase& c : cases) {
    TFakeColorControl control;
    std::vector<TColorReply> replies;
    EXPECT_EQ(HandleVideoColorMessage(control, c.WParam, c.LParam, replies), c.Handled) << c.WParam << "/" << c.LParam;
    EXPECT_EQ(control.Log, c.Set) << c.WParam << "/" << c.LParam;
    EXPECT_EQ(replies, c.Replies) << c.WParam << "/" << c.LParam;
    // Only a handled message saves, once; a refused percentage saves nothing.
    EXPECT_EQ(control.Saves, c.Handled ? 1 : 0);
  }
}

TEST(VirtualKeysTest, QtKeysAsTheKeyTablesCodes) {
  struct TCase {
    int Key;
    Qt::KeyboardModifiers Modifiers;
    uint16_t Code;
  };
  // The keypad modifier changes the code: keypad 7 gives 103 and keypad plus gives kKeyAdd, while
  // plain plus gives 187; a key with no entry gives 0.
  const TCase cases[] = {
      {Qt::Key_PageDown, Qt::NoModifier, kKeyPageDown}, {Qt::Key_PageUp, Qt::NoModifier, kKeyPageUp},
      {Qt::Key_Escape, Qt::NoModifier, kKeyEscape},     {Qt::Key_Return, Qt::NoModifier, kKeyReturn},
      {Qt::Key_Enter, Qt::KeypadModifier, kKeyReturn},  {Qt::Key_F, Qt::NoModifier, kKeyF},
      {Qt::Key_I, Qt::ControlModifier, kKeyI},          {Qt::Key_F12, Qt::NoModifier, kKeyF12},
      {Qt::Key_7, Qt::NoModifier, '7'},                 {Qt::Key_7, Qt::KeypadModifier, 103},
      {Qt::Key_Plus, Qt::KeypadModifier, kKeyAdd},      {Qt::Key_Minus, Qt::KeypadModifier, kKeySubtract},
      {Qt::Key_Plus, Qt::NoModifier, 187},              {Qt::Key_Insert, Qt::NoModifier, kKeyInsert},
      {Qt::Key_Left, Qt::NoModifier, kKeyLeft},         {Qt::Key_Backspace, Qt::NoModifier, kKeyBack},
      {Qt::Key_Launch0, Qt::NoModifier, 0},
  };
  for (const TCase& c : cases) EXPECT_EQ(VirtualKeyOf(c.Key, c.Modifiers), c.Code) << std::hex << c.Key;
  // Modifier and mouse-button flags combine into one shift state.
  EXPECT_EQ(ShiftStateOf(Qt::ShiftModifier | Qt::ControlModifier, Qt::RightButton), ssShift | ssCtrl | ssRight);
  EXPECT_EQ(ShiftStateOf(Qt::AltModifier, Qt::NoButton), ssAlt);
}

}  // namespace
