/*
 * Drives the on-screen text with a timer stepped by hand and records each show and hide callback
 * along with the timer's time, so each test compares an event log against expected strings. SetUp
 * hands the timer to TheOSDText, keeps a raw pointer so it can advance it, and binds the main
 * form's visibility and height to the fixture's fields. TearDown resets both globals so no test
 * sees another's state.
 */
#include "OSDText.h"

#include <gtest/gtest.h>

using platform::TManualTimer;

namespace {

struct Recorder {
  std::vector<std::string> events;  // "show:<text>:<kind>@<ms>" and "hide@<ms>"
};

class OSDTextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // TheOSDText owns the timer after the move, so clock stays usable only until TearDown resets
    // TheOSDText.
    auto timer = std::make_unique<TManualTimer>();
    clock = timer.get();
    TheOSDText = std::make_unique<TOSDText>(std::move(timer));
    TheOSDText->OnShowText = [this](TOSDText&, const std::string& text, uint8_t kind) {
      log.push_back("show:" + text + ":" + std::to_string(kind) + "@" + std::to_string(clock->Now()));
    };
    TheOSDText->OnHideText = [this](TOSDText&) { log.push_back("hide@" + std::to_string(clock->Now())); };
    OSDMainForm.Visible = [this] { return visible; };
    OSDMainForm.ClientHeight = [this] { return height; };
  }
  void TearDown() override {
    TheOSDText.reset();
    OSDMainForm = {};
  }
  TManualTimer* clock = nullptr;
  std::vector<std::string> log;
  bool visible = true;
  int32_t height = 480;
};

TEST_F(OSDTextTest, EachShowRestartsTheHidePeriod) {
  ShowOSDText("001 BBC", 1);
  clock->Advance(1500);
  ShowOSDText("Mute", 0);
  clock->Advance(5000);
  // The second show at 1500 restarts the wait, so the hide comes 2000 ms after it, at 3500, rather
  // than at 2000.
  EXPECT_EQ(log, (std::vector<std::string>{"show:001 BBC:1@0", "show:Mute:0@1500", "hide@3500"}));
  EXPECT_FALSE(TheOSDText->Shown);
  EXPECT_FALSE(clock->Active());
}

TEST_F(OSDTextTest, HiddenMainFormShowsNothing) {
  visible = false;
  ShowOSDText("x", 1);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(TheOSDText->Shown);
}

TEST_F(OSDTextTest, DisablingHidesAtOnceAndSilencesBoth) {
  ShowOSDText("x", 1);
  clock->Advance(100);
  TheOSDText->SetEnabled(false);
  EXPECT_EQ(log.back(), "hide@100");
  EXPECT_FALSE(TheOSDText->Shown);
  log.clear();
  ShowOSDText("y", 1);
  HideOSDText();
  clock->Advance(5000);
  EXPECT_TRUE(log.empty());
  TheOSDText->SetEnabled(true);
  ShowOSDText("z", 1);
  EXPECT_EQ(log.size(), 1u);
}

TEST_F(OSDTextTest, ResetRestoresColourAndSwitch) {
  TheOSDText->Color = 0xFF;
  TheOSDText->SetEnabled(false);
  TheOSDText->Reset();
  EXPECT_EQ(TheOSDText->Color, 0x0000FFFF);
  EXPECT_TRUE(TheOSDText->Enabled);
}

TEST_F(OSDTextTest, FontSizeFollowsTheClientHeight) {
  // The size is a twentieth of the height, capped at 36: 719 / 20 gives 35 and 720 gives 36, while
  // 1200 would give 60 but stays at 36.
  for (const auto& [h, size] : {std::pair{480, 24}, {1200, 36}, {100, 5}, {720, 36}, {719, 35}}) {
    height = h;
    EXPECT_EQ(GetOSDFontSize(), size) << h;
  }
}

}  // namespace
