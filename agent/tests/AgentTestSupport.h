#pragma once
// A fixture for the agent's logic: its own home and registry, the agent's program variant,
// a recorded warning dialog, a hand-set clock and a data folder.
#include "AgentDateTime.h"
#include "IsolatedEnvironment.h"
#include "ScheduleRecord.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

class TAgentTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Loads one language whose key lines are given ("Key=Caption" lines).
  void UseLanguage(const std::string& keyLines);
  // The warning numbers shown so far (the last memo line "(n)").
  std::vector<QString> Warnings() const;
  // Local time by the rules of a zone ("Europe/Berlin") until the test ends.
  void UseTimeZone(const std::string& zone);
  // Product configuration mode and entry count.
  void SetProductConfig(int32_t mode, int32_t productCount);

  static TScheduleRecord Item(double start, int32_t durationSeconds, int32_t mask = 0, int32_t source = 8,
                              int32_t device = 0);

  testsupport::TIsolatedEnvironment env;
  std::string dataFolder;
  TManualAgentClock clock;
  std::shared_ptr<std::vector<std::vector<QString>>> shown = std::make_shared<std::vector<std::vector<QString>>>();

 private:
  bool timeZoneSet_ = false;
};
