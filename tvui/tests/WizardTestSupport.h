#pragma once
// What the wizard and editor tests share: a Qt application, warnings recorded instead of
// shown, and the engine's objects with a catalogue of two satellites, in a program folder
// of the test's own (no shipped catalogue or transponder tables).
#include <gtest/gtest.h>

#include <QString>
#include <algorithm>
#include <memory>
#include <vector>

#include "ChannelInfo.h"
#include "DishInfo.h"
#include "EngineTestApplication.h"
#include "IsolatedEnvironment.h"
#include "SatelliteInfo.h"
#include "WarningInfo.h"

class TRecordingPresenter : public IWarningPresenter {
 public:
  explicit TRecordingPresenter(std::vector<QString>& shown) : shown_(shown) {}
  void ShowModal(const std::vector<QString>& memoLines) override {
    for (const auto& line : memoLines) shown_.push_back(line);
  }
  void Close() override {}

 private:
  std::vector<QString>& shown_;
};

class TWizardTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineTestApplication();
    SetWarningAppModeSource([] { return 2; });
    previousPresenter = SetWarningPresenter(std::make_unique<TRecordingPresenter>(warnings));
    env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/program/");
    TheChannelInfo = std::make_unique<TChannelInfo>();
    TheDishInfo = std::make_unique<TDishInfo>();
    TheSatelliteInfo = std::make_unique<TSatelliteInfo>();
    TheSatelliteInfo->Add({"0192E", "Alpha"});
    TheSatelliteInfo->Add({"0130E", "Beta"});
  }
  void TearDown() override {
    SetWarningPresenter(std::move(previousPresenter));
    TheSatelliteInfo.reset();
    TheDishInfo.reset();
    TheChannelInfo.reset();
  }
  bool Warned(const char* text) const {
    return std::any_of(warnings.begin(), warnings.end(), [text](const QString& line) { return line.contains(text); });
  }

  testsupport::TIsolatedEnvironment env;
  std::vector<QString> warnings;
  std::unique_ptr<IWarningPresenter> previousPresenter;
};
