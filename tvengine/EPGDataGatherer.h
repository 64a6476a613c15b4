#pragma once
// The background guide gatherer: guide events of the tuned transponder arrive from the
// parser filter on its own thread, become guide lines in local time (the zone's rules for
// each event's own date), are kept per service
// in sorted lists and written to "EPGData/<frequency %.6d>_<service %.5d>.epg" in the data
// folder; the launcher panel hears (MsgEPGSaved) when the current service's lists grew.
//
// Guide line: "%4d.%2.2d.%2.2d_%2.2d.%2.2d.%2.2d(%2.2d:%2.2d:%2.2d)@<title>#<description>##"
// with the local start and the duration; texts are not escaped. Guide file: one line per
// event, each ended by CR LF, in the list's order.
//
// Threads: AddEvent and AddLine (and the save and notice they may run) come from the
// parser's thread, everything else from the user-interface thread. One lock guards the
// lists and the notice flags; the parser's delivery is never started or stopped while it is
// held, because stopping waits for a callback that may be waiting for the lock.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include <QDateTime>

#include "EPGEventRecord.h"

inline constexpr const char* kGuideFolderName = "EPGData/";
// The launcher panel's guide message to the TV program (see HandlePanelMessage).
inline constexpr uint32_t MsgEPGGatherer = 10344;

// Case-insensitive order of single-byte (Windows-1252) text; equal lines are duplicates.
struct TGuideLineLess {
  bool operator()(const std::string& a, const std::string& b) const;
};
using TGuideLines = std::set<std::string, TGuideLineLess>;

// The local offset as the gatherer keeps it: whole hours west of UTC (truncated) plus 12.
// Only a record of the zone at start; events are converted by the real local time.
int32_t ZoneIndexOfOffset(int32_t secondsEastOfUtc);
// "%.6d_%.5d.epg".
std::string GuideFileName(int32_t frequencyMHz, int32_t serviceId);

class TEPGDataGatherer {
 public:
  // ZoneIndex from the system's time zone, now.
  TEPGDataGatherer();
  // Stops delivery when gathering and writes the lists that changed since the last save.
  ~TEPGDataGatherer();
  TEPGDataGatherer(const TEPGDataGatherer&) = delete;
  TEPGDataGatherer& operator=(const TEPGDataGatherer&) = delete;

  // False without the engine or its parser filter, or when the filter refuses.
  bool StartGathering();
  bool StopGathering();
  bool IsGathering() const { return Gathering; }
  // Loads the current channel's transponder (writing the old one's files first) and tells
  // the panel. False without the channel database.
  bool SyncWithCurrentChannel();

  // Writes every list that changed since the last save (or load) to its guide file, so the
  // files hold every list; a file that cannot be written ends the save and the unwritten
  // lists stay for the next one. Always true.
  bool SaveAll();
  bool HasUnsavedLines() const;
  // The guide files of TransponderKey, purged of ended events.
  bool LoadTransponder();
  void FreeAll();
  bool SaveAndFreeAll();

  // The panel's guide message: (1, 0) notices on, (0, 1) off, (0, 0) notice read.
  void HandlePanelMessage(int32_t wParam, int32_t lParam);
  // MsgEPGSaved (TransponderKey, current service) when notices are on.
  void NotifyPanel();

  // The event of the current service running now: date in the short date format, start
  // and duration in the time format, title and description. Pauses delivery meanwhile.
  bool GetCurrentEvent(std::string& date, std::string& start, std::string& duration, std::string& title,
                       std::string& description);

  // Parser thread: one event; a start that cannot be read drops it.
  void AddEvent(const TEPGEventRecord& event);
  void AddLine(int32_t serviceId, const std::string& line);
  // The guide line of an event, or empty when its start cannot be read. Today's date
  // stands in for a date that cannot be read.
  std::string FormatEvent(const TEPGEventRecord& event) const;

  // A copy of one service's list (empty when there is none), under the lock.
  TGuideLines ServiceLines(int32_t serviceId) const;
  size_t ServiceCount() const;
  int32_t GetTransponderKey() const;

  // Guide-line accessors; date-times are day counts from 30 December 1899.
  static double LineDate(std::string_view line);       // 0 when unreadable
  static double LineStartTime(std::string_view line);  // time of day
  static double LineDuration(std::string_view line);
  static double LineEndTime(std::string_view line);    // start + duration
  static std::string LineTitle(std::string_view line);
  static std::string LineDescription(std::string_view line);

  // Reads one guide file's text into lines (CR LF, CR or LF end a line); duplicates are
  // skipped. Then drops what ended before now (local).
  static TGuideLines ParseGuideFile(std::string_view text);
  static void PurgeExpired(TGuideLines& lines, const QDateTime& localNow);
  // Ends each line with CR LF.
  static std::string GuideFileText(const TGuideLines& lines);

  // The local clock; tests set it.
  std::function<QDateTime()> LocalNow = [] { return QDateTime::currentDateTime(); };

  int32_t ZoneIndex = 12;  // the zone at creation
  bool Gathering = false;

 private:
  void NotifyPanelLocked();
  void SaveAllLocked();

  mutable std::recursive_mutex lock_;  // everything below
  bool noticesEnabled_ = false;
  bool noticePending_ = false;
  bool savePending_ = false;
  int32_t transponderKey_ = 0;
  std::map<int32_t, TGuideLines> serviceLists_;
  std::set<int32_t> changedServices_;  // lists whose files are behind
};

extern std::unique_ptr<TEPGDataGatherer> TheEPGDataGatherer;

// Makes TheEPGDataGatherer and ties the engine's guide hooks to it; the finalisation frees
// it (writing the lists when it gathers) and unties the hooks.
void InitializeEPGDataGathererUnit();
void FinalizeEPGDataGathererUnit();
