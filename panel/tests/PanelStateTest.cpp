/*
 * Checks the decoding of panel notices. DecodeNoticeNumber splits a message number into a base and
 * a product index. TPanelState.Apply feeds a run of notices from the TV program into fields, and
 * Describe turns those fields into text lines.
 */
#include "PanelState.h"

#include "LauncherLink.h"

#include <gtest/gtest.h>

namespace {

TEST(NoticeNumber, SplitsBaseAndProductIndex) {
  struct TCase {
    platform::UINT message;
    uint32_t base;
    int32_t productIndex;
  };
  // 30424 splits into base 10424 and product index 2, and 80429 into 10429 and 7; 10424 and 4024
  // stay as their own base with index 0.
  const TCase cases[] = {{10424, 10424, 0}, {30424, 10424, 2}, {20343, 10343, 1}, {80429, 10429, 7}, {4024, 4024, 0}};
  for (const auto& c : cases) {
    const TNoticeNumber n = DecodeNoticeNumber(c.message);
    EXPECT_EQ(n.Base, c.base) << c.message;
    EXPECT_EQ(n.ProductIndex, c.productIndex) << c.message;
  }
}

TEST(PanelState, FollowsTheNoticesOfTheTVProgram) {
  TPanelState state;
  EXPECT_TRUE(state.Apply(30424, lsStarted, 0));
  EXPECT_EQ(state.Status, lsStarted);
  EXPECT_EQ(state.ProductIndex, 2);
  EXPECT_TRUE(state.Apply(10424, lsActivityChanged, 2));
  EXPECT_TRUE(state.Apply(10424, lsChannelChanged, 17));
  // The high half gives width 720; the low half, 20576, is expected to give height 576 with AC-3
  // set.
  EXPECT_TRUE(state.Apply(10424, lsVideoSize, (720 << 16) + 20576));
  EXPECT_TRUE(state.Apply(10424, lsSignalLevel, 80));
  EXPECT_TRUE(state.Apply(10425, 61, 123456789));
  EXPECT_TRUE(state.Apply(10426, PackBounds(-20, 200, 300, 400).WParam, PackBounds(-20, 200, 300, 400).LParam));
  EXPECT_TRUE(state.Apply(MsgRemoteCommand, 3000, 0));
  // The later notices of base 10424 carry product index 0, which replaces the 2 of the first
  // notice.
  EXPECT_EQ(state.ProductIndex, 0);
  EXPECT_EQ(state.Activity, 2);
  EXPECT_EQ(state.Channel, 17);
  EXPECT_EQ(state.VideoWidth, 720);
  EXPECT_EQ(state.VideoHeight, 576);
  EXPECT_TRUE(state.VideoAC3);
  EXPECT_EQ(state.SignalLevel, 80);
  EXPECT_EQ(state.RecordingSeconds, 61);
  EXPECT_EQ(state.RecordingBytes, 123456789);
  EXPECT_EQ(state.Top, -20);
  EXPECT_EQ(state.Left, 200);
  EXPECT_EQ(state.Height, 300);
  EXPECT_EQ(state.Width, 400);
  EXPECT_EQ(state.PlaybackNotices, 1);

  const auto lines = state.Describe();
  const auto has = [&](const std::string& text) {
    for (const auto& l : lines)
      if (l == text) return true;
    return false;
  };
  EXPECT_TRUE(has("Activity: Capture"));
  EXPECT_TRUE(has("Recording: 61 s, 123456789 bytes"));
  EXPECT_TRUE(has("Video: 720x576 AC-3"));

  // Apply is expected to reject 10044 with 6, remote command 1 and the base 10999.
  EXPECT_FALSE(state.Apply(10044, 6, 0));
  EXPECT_FALSE(state.Apply(MsgRemoteCommand, 1, 0));
  EXPECT_FALSE(state.Apply(10999, 0, 0));
}

}  // namespace
