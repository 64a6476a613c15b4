#pragma once
// The control interface of the transport-stream parser ("TA Parser") as the engine uses
// it. Every method returns true on success. Callbacks run on the thread that feeds the
// parser (the tuner's); each has one slot, and none is called after the Stop... method
// of its service (or the parser's Stop) has returned. Do not call a Stop... method while
// holding a lock that the callback itself takes.
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>

#include "EPGEventRecord.h"

inline constexpr size_t kSubtitlePageSize = 144002;

// Raised once, on the feeding thread, when the programme association table, every
// programme map it names and the service description table are complete.
using TTablesCompleteHook = std::function<void()>;
// One guide or now/next event.
using TEPGEventCallback = std::function<void(const TEPGEventRecord& event)>;
// One subtitle page (see SubtitleDecoder.h for its layout); valid during the call only.
using TSubtitleCallback = std::function<void(std::span<const uint8_t, kSubtitlePageSize> page)>;

class ITAParserFilter {
 public:
  virtual ~ITAParserFilter() = default;

  // The service table (ServiceTable.h), filled in place; hook replaces any earlier one and
  // is raised at once when the tables are already complete.
  virtual bool GetServiceTable(TTablesCompleteHook hook, const uint8_t*& table) = 0;

  virtual bool SetEPGCallback(TEPGEventCallback callback) = 0;
  // Guide events of this transport stream (present/following and schedule), each section
  // version delivered once from the start on.
  virtual bool StartEPG() = 0;
  virtual bool StopEPG() = 0;

  // 1: start collecting the service table afresh (before a scan); 0: stop (after it).
  virtual bool SetTableParsing(int32_t on) = 0;
  // 1 before a scan; accepted and otherwise without effect.
  virtual bool SetScanMode(int32_t on) = 0;

  // Writes the whole transport stream to path, starting with the current programme
  // association and map tables; result is 0 on success, else the system error number.
  virtual bool StartDump(std::string_view path, int32_t& result) = 0;
  // 1 pauses, 0 resumes; packets arriving while paused are not written.
  virtual bool PauseDump(int32_t pause) = 0;
  virtual bool StopDump() = 0;

  // Teletext pages of pid go to <data folder>Teletext/<frequency %.6d>_<pid %.4d>/.
  virtual bool SetTeletextService(int32_t frequencyMHz, int32_t pid) = 0;
  virtual bool StartTeletextOutput() = 0;
  virtual bool StopTeletextOutput() = 0;

  virtual bool SetNowNextCallback(TEPGEventCallback callback) = 0;
  // Present (then following) events of this transport stream's services.
  virtual bool StartNowNext() = 0;
  virtual bool StopNowNext() = 0;

  virtual bool SetSubtitleCallback(TSubtitleCallback callback, int32_t frequencyMHz, int32_t pid) = 0;
  virtual bool StartSubtitles() = 0;
  virtual bool StopSubtitles() = 0;
};
