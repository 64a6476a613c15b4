/*
 * Turns an EPG layout into numbered guide events for a given clock. Present/following entries are
 * converted directly. With a schedule, the timed schedule events and the timed present/following
 * events form a "special" set. Generated fixed-length slots over seven days from the clock's
 * midnight are then added, except those that overlap a special event. The schedule is sorted by
 * start and numbered from 1. Each present/following event takes the id of the schedule entry with
 * its start time, or else the next id after the schedule.
 */
#include "EventPlan.h"

#include <algorithm>

namespace streamgen {
namespace {

// Running status 4 only when a start is set and the clock lies in [start, start + duration);
// untimed events stay at 1.
TPlannedEvent FromLayout(const TEpgEventLayout& layout, int64_t clockUtc) {
  TPlannedEvent event;
  event.StartUtc = layout.StartUtc;
  event.DurationSeconds = layout.DurationSeconds;
  event.Title = layout.Title;
  event.Text = layout.Text;
  const bool running = layout.StartUtc && *layout.StartUtc <= clockUtc && clockUtc < *layout.StartUtc + layout.DurationSeconds;
  event.RunningStatus = running ? 4 : 1;
  return event;
}

// Uses half-open intervals, so back-to-back events do not overlap; both starts must be set.
bool Overlaps(const TPlannedEvent& a, const TPlannedEvent& b) {
  return *a.StartUtc < *b.StartUtc + b.DurationSeconds && *b.StartUtc < *a.StartUtc + a.DurationSeconds;
}

}  // namespace

TEventPlan PlanEvents(const TEpgLayout& epg, int64_t clockUtc) {
  TEventPlan plan;
  // For example, a clock of 90000 gives 86400.
  plan.ScheduleStart = clockUtc - clockUtc % 86400;
  for (const auto& layout : epg.PresentFollowing) plan.PresentFollowing.push_back(FromLayout(layout, clockUtc));

  if (epg.Schedule) {
    const auto& schedule = *epg.Schedule;
    std::vector<TPlannedEvent> special;
    for (const auto& layout : schedule.Events) {
      if (layout.StartUtc) special.push_back(FromLayout(layout, clockUtc));
    }
    for (const auto& event : plan.PresentFollowing) {
      // A present/following event joins the special set only if it is timed and no schedule event
      // has the same start.
      const bool known = std::any_of(special.begin(), special.end(), [&](const auto& s) { return s.StartUtc == event.StartUtc; });
      if (event.StartUtc && !known) special.push_back(event);
    }
    const int64_t slot = int64_t{schedule.SlotMinutes} * 60;
    const int64_t end = plan.ScheduleStart + int64_t{kScheduleDays} * 86400;
    plan.Schedule = special;
    for (int64_t start = plan.ScheduleStart; start < end; start += slot) {
      // The slot's index within its day: with 30-minute slots, 01:30 gives index 3, the title
      // Titles[3 % n] and text ending " at 1:30 UTC.", with minutes padded to two digits.
      const int64_t index = (start - plan.ScheduleStart) % 86400 / slot;
      TEpgEventLayout layout;
      layout.StartUtc = start;
      // When the slot length does not divide the period, the last slot is cut at the end of day
      // seven.
      layout.DurationSeconds = static_cast<int32_t>(std::min(slot, end - start));
      layout.Title = schedule.Titles[static_cast<size_t>(index) % schedule.Titles.size()];
      layout.Text = layout.Title + " at " + std::to_string(index * schedule.SlotMinutes / 60) + ":" +
                    (index * schedule.SlotMinutes % 60 < 10 ? "0" : "") + std::to_string(index * schedule.SlotMinutes % 60) +
                    " UTC.";
      const TPlannedEvent event = FromLayout(layout, clockUtc);
      if (std::none_of(special.begin(), special.end(), [&](const auto& s) { return Overlaps(s, event); })) {
        plan.Schedule.push_back(event);
      }
    }
    // Stable, so at equal starts the special events stay ahead of generated slots.
    std::stable_sort(plan.Schedule.begin(), plan.Schedule.end(),
                     [](const auto& a, const auto& b) { return *a.StartUtc < *b.StartUtc; });
    for (size_t i = 0; i < plan.Schedule.size(); ++i) plan.Schedule[i].EventId = static_cast<uint16_t>(i + 1);
  }

  // Present/following share the ids of their schedule entries; others count on.
  uint16_t next = static_cast<uint16_t>(plan.Schedule.size() + 1);
  std::vector<size_t> order(plan.PresentFollowing.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Timed events come first, by start, and untimed ones after them in their original order, so the
  // fresh ids handed out below rise with start time.
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    const auto& x = plan.PresentFollowing[a].StartUtc;
    const auto& y = plan.PresentFollowing[b].StartUtc;
    return x && (!y || *x < *y);
  });
  for (size_t i : order) {
    auto& event = plan.PresentFollowing[i];
    const auto match = std::find_if(plan.Schedule.begin(), plan.Schedule.end(),
                                    [&](const auto& s) { return event.StartUtc && s.StartUtc == event.StartUtc; });
    // An untimed event never matches and always takes a fresh id.
    event.EventId = match != plan.Schedule.end() ? match->EventId : next++;
  }
  return plan;
}

}  // namespace streamgen
