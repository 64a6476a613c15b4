#pragma once
// The guide events of one service: present/following and, when asked for, a 7-day
// schedule (see "about" in TestStreams.json for the rules).
#include "StreamLayout.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace streamgen {

struct TPlannedEvent {
  uint16_t EventId = 0;
  std::optional<int64_t> StartUtc;
  int32_t DurationSeconds = 0;
  std::string Title;
  std::string Text;
  uint8_t RunningStatus = 1;  // 4 while the clock lies inside the event
};

struct TEventPlan {
  std::vector<TPlannedEvent> PresentFollowing;  // at most two
  std::vector<TPlannedEvent> Schedule;          // by start, empty without a schedule
  int64_t ScheduleStart = 0;                    // 00:00 UTC of the clock's day
};

constexpr int32_t kScheduleDays = 7;

TEventPlan PlanEvents(const TEpgLayout& epg, int64_t clockUtc);

}  // namespace streamgen
