#pragma once
// The channel scan behind the setup wizard's last page. For each LNB position to scan it
// switches the dish to the position and tunes either every transponder of the satellite's
// table in "TSat.ini" (table scan) or one given frequency in both linear polarisations
// (single-frequency scan), skips frequencies the position's LNB cannot bring into the
// tuner's input range, asks the engine for the services of each tuned transponder and
// appends them to the all-channel list. It writes the name lists of the channel panel and
// the launcher panel, the per-satellite and total channel files, the per-satellite channel
// counts and, in application mode 5, progress notices to the launcher panel.
//
// The scan runs inside the call that starts it and lets the page pump messages after
// every step, so the Abort button, timers and window messages run in between; the channel
// database's AbortScan is the only way in.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelRecord.h"
#include "DishInfo.h"

class TChannelInfo;

inline constexpr const char* kTransponderTableName = "TSat.ini";
inline constexpr const char* kNameListFileName = "channel.lst";
inline constexpr const char* kNameListBackupName = "channel.bak";
inline constexpr uint32_t kAfterTransponderWaitMs = 500;

// One transponder to tune: MHz, kS/s and the channel record's polarisation code (1 H, 2 V,
// 3 circular left, 4 circular right; 0 when not read).
struct TScanTransponder {
  int32_t Frequency = 0;
  int32_t SymbolRate = 0;
  int32_t Polarisation = 0;
  bool operator==(const TScanTransponder&) const = default;
};

// What the page shows after each step.
struct TScanStatus {
  int32_t Frequency = 0;
  int32_t Polarisation = 0;
  int32_t SymbolRate = 0;
  bool PATSeen = false;
  bool PMTSeen = false;
  bool SDTSeen = false;
  int32_t Quality = 0;  // the signal quality the tune measured
};

// One LNB position to scan.
struct TScanPosition {
  int32_t Port = 1;     // 1..4
  std::string Section;  // the satellite's list text, also its "TSat.ini" section
  TLNBSetting LNB;      // type and oscillators used for tuning and the range check
  int32_t SatelliteId = 0;
  bool Power = true;
};

struct TScanPlan {
  bool HostMode = false;  // application mode 5: notices instead of the progress bar, no per-satellite files
  int32_t PortCount = 1;  // of the DiSEqC message
  std::vector<TScanPosition> Positions;
  std::string TableFile;  // "TSat.ini"
};

// The engine calls of the scan.
class IScanEngine {
 public:
  virtual ~IScanEngine() = default;
  virtual bool SendDiSEqC(int32_t portCount, int32_t port, bool power) = 0;
  virtual int32_t Tune(int32_t mode, const TChannelRecord& record) = 0;
  virtual bool ScanServices(const TChannelRecord& record) = 0;
};

// The page the scan reports to.
class IScanPage {
 public:
  virtual ~IScanPage() = default;
  virtual void ProcessMessages() = 0;
  // Waits while messages keep running.
  virtual void Wait(uint32_t ms) = 0;
  // The status; with first <= last the scan results first..last are new and get listed.
  virtual void ShowScanProgress(const TScanStatus& status, int32_t first, int32_t last) = 0;
  virtual void AdvanceProgress() = 0;
  // The satellite now being scanned (its list text).
  virtual void ShowSatellite(const std::string& section) = 0;
  virtual void EndScan() = 0;
};

// "P" + i of a table section: frequency before the first ",", the letter right after it
// ("L" 3, "R" 4, "H" 1, any other 2; case-sensitive), symbol rate after the last ",". A
// missing value gives zeros; a field that is not a number gives 0.
TScanTransponder ParseSatData(std::string_view value);
TScanTransponder ReadSatData(std::string_view tableFile, std::string_view section, int32_t i);
// The transponders of a section: the entries "P1" to "P" + Count that it holds, in order.
std::vector<TScanTransponder> SatTableOf(std::string_view tableText, std::string_view section);
// How many of them the section holds; 0 for a missing section or "Count".
int32_t ReadCount(std::string_view tableFile, std::string_view section);
// Whether the LNB brings f (MHz) into 950 < IF < 2150: IF = |f - low| for a Single Custom
// LNB, else |f - high| above the switch frequency and |f - low| up to it.
bool ValidFrequencyRange(int32_t frequency, const TLNBSetting& lnb);
// A service's name line: name "#" scrambled radio ("1" or "0" each).
std::string ScanNameLine(const TChannelRecord& record);
// The file lines: each line's 0-based index, right-aligned in four places, after its last "#".
std::vector<std::string> NumberedNameLines(const std::vector<std::string>& list);
// Writes a name list: id 0 as "channel.lst" and "channel.bak", another id as "(" id ")"
// with both names and its line count in the registry under the id.
void SaveChannelRecord(const std::vector<std::string>& list, int32_t satelliteId);
// The number in characters 2 to 5 of a satellite list text, 0 when there is none.
int32_t SatelliteIdOf(std::string_view text);

class TChannelScan {
 public:
  TChannelScan(TChannelInfo& channels, IScanEngine& engine, IScanPage& page)
      : channels_(channels), engine_(engine), page_(page) {}

  // Empties the channel list, then scans the table of every position. False, doing nothing,
  // while a scan runs: one that was aborted may still wait inside a transponder.
  bool StartTableScan(const TScanPlan& plan);
  // Adds what one frequency in both linear polarisations holds at every position; false,
  // doing nothing, while a scan runs.
  bool StartFreeScan(const TScanPlan& plan, int32_t frequency, int32_t symbolRate);

  // The transponders in the tables of all positions of the plan.
  static int32_t ReadSattelliteCount(const TScanPlan& plan);
  // The table of each position of the plan, from one reading of the file.
  static std::vector<std::vector<TScanTransponder>> ReadPlanTables(const TScanPlan& plan);
  // Whether a scan runs (the channel database's Scanning); a scan never starts inside another.
  bool Running() const;
  // Switches the dish to the position.
  void UpdateDiSEqCCommand(const TScanPlan& plan, const TScanPosition& position);

  // Services found and table entries processed since the wizard was made.
  int32_t FoundTotal = 0;
  int32_t ProcessedCount = 0;
  // The launcher's scan-progress notice (wParam, lParam); NotifyLauncher by default.
  std::function<void(int32_t, int32_t)> Notify;

 private:
  void TuningSattellite(const TScanTransponder& t, const TScanPosition& position);
  bool AutoTuningByTableScanLoop(const TScanPlan& plan, const TScanPosition& position,
                                 const std::vector<TScanTransponder>& table);
  bool AutoTuningByFreeScanLoop(const TScanPlan& plan, const TScanPosition& position, int32_t frequency,
                                int32_t symbolRate);
  void SavePosition(const TScanPlan& plan, const TScanPosition& position);
  void Finish();
  void Show(const TScanStatus& status, int32_t first = 0, int32_t last = -1);
  void Notice(int32_t wParam, int32_t lParam);

  TChannelInfo& channels_;
  IScanEngine& engine_;
  IScanPage& page_;
  bool hostMode_ = false;
  int32_t scanSatelliteId_ = 0;
  int32_t satelliteFound_ = 0;
  std::vector<std::string> allNames_;
  std::vector<std::string> satelliteNames_;
};
