/*
 * Runs satellite channel scans and writes their results. A scan walks the plan's positions in
 * order. Each position switches the dish by DiSEqC and tunes every transponder of its table, or
 * one frequency in both polarisations for a free scan. Every channel found is added to the
 * database, and its name line is collected both for the position and for the whole scan. Outside
 * host mode, each position's names and channels are saved under a "(id)" prefix once the position
 * ends or is aborted. Finish then writes the whole-scan files and clears Scanning. In host mode,
 * progress goes through Notice instead of the page.
 */
#include "ChannelScan.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "ChannelInfo.h"
#include "DataFolder.h"
#include "Folders.h"
#include "LauncherLink.h"
#include "ProfileStrings.h"
#include "SettingsFiles.h"
#include "TransponderTable.h"

namespace {

// The decimal number a field holds (blanks around it allowed), 0 for anything else.
int32_t NumberOf(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  // Example: " 27500 " gives 27500, while "27.5", an empty field or a value beyond int32_t gives
  // 0.
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\r\n";
  return platform::WriteFileAtomically(path, text);
}

}  // namespace

TScanTransponder ParseSatData(std::string_view value) {
  TScanTransponder t;
  const size_t first = value.find(',');
  // Without a comma only the frequency is set, and the other fields keep their defaults.
  if (first == std::string_view::npos) {
    t.Frequency = NumberOf(value);
    return t;
  }
  t.Frequency = NumberOf(value.substr(0, first));
  // Example: "11778,V,27500" gives frequency 11778, polarisation 2 and symbol rate 27500. Any
  // letter other than L, R or H after the first comma, or none, gives 2. The symbol rate comes
  // after the last comma, so with a single comma it is read from the polarisation field and comes
  // out 0.
  const char letter = first + 1 < value.size() ? value[first + 1] : '\0';
  t.Polarisation = letter == 'L' ? 3 : letter == 'R' ? 4 : letter == 'H' ? 1 : 2;
  t.SymbolRate = NumberOf(value.substr(value.rfind(',') + 1));
  return t;
}

TScanTransponder ReadSatData(std::string_view tableFile, std::string_view section, int32_t i) {
  // Entry i is the key "P" followed by i in the section. A missing or empty entry gives a default
  // transponder.
  const std::string value = platform::GetPrivateProfileString(section, "P" + std::to_string(i), "", tableFile);
  if (value.empty()) return {};
  return ParseSatData(value);
}

std::vector<TScanTransponder> SatTableOf(std::string_view tableText, std::string_view section) {
  std::vector<TScanTransponder> table;
  // Entries with an empty value still take a slot as default transponders, so the table size
  // counts them, and so does ReadCount.
  for (const auto& entry : TransponderEntriesOf(platform::ProfileSectionOf(tableText, section)))
    table.push_back(entry.Value.empty() ? TScanTransponder{} : ParseSatData(entry.Value));
  return table;
}

int32_t ReadCount(std::string_view tableFile, std::string_view section) {
  std::string text;
  if (!platform::ReadProfileFile(tableFile, text)) return 0;
  // An unreadable table file counts as 0 transponders, and the size is clamped to int32_t.
  return static_cast<int32_t>(std::min<size_t>(SatTableOf(text, section).size(), INT32_MAX));
}

bool ValidFrequencyRange(int32_t frequency, const TLNBSetting& lnb) {
  const int64_t f = frequency;
  int64_t intermediate = 0;
  // The intermediate frequency is the distance from the oscillator in use: the low one when
  // LNBType is 2 or the frequency is at or below the switch frequency, the high one otherwise. It
  // must lie strictly between 950 and 2150. Example: 11778 with switch 11700 and high oscillator
  // 10600 gives 1178, which passes. 64-bit arithmetic keeps the subtraction from overflowing.
  if (lnb.LNBType == 2 || f <= lnb.SwitchFrequency) intermediate = std::llabs(f - lnb.LowOscillator);
  else intermediate = std::llabs(f - lnb.HighOscillator);
  return intermediate > 950 && intermediate < 2150;
}

std::string ScanNameLine(const TChannelRecord& record) {
  // Gives "name#" followed by the scrambled flag and the radio flag; a channel without a video PID
  // counts as radio. NumberedNameLines later puts the index between "#" and the flags.
  return record.Name + "#" + (record.Scrambled ? "1" : "0") + (record.VideoPid == 0 ? "1" : "0");
}

std::vector<std::string> NumberedNameLines(const std::vector<std::string>& list) {
  std::vector<std::string> lines;
  lines.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const std::string& line = list[i];
    char index[16];
    // %4zu pads the index to four places on the left, the form LineChannelPosition reads back;
    // from 10000 on it grows wider. Example: "News#01" at index 7 becomes "News#   701". A line
    // without "#" gets the index appended at its end.
    std::snprintf(index, sizeof index, "%4zu", i);
    const size_t hash = line.rfind('#');
    const size_t at = hash == std::string::npos ? line.size() : hash + 1;
    lines.push_back(line.substr(0, at) + index + line.substr(at));
  }
  return lines;
}

void SaveChannelRecord(const std::vector<std::string>& list, int32_t satelliteId) {
  const auto lines = NumberedNameLines(list);
  const std::string folder = GetDataFolder();
  std::string prefix;
  // Id 0 writes the whole-scan lists without a prefix and writes no channel count. Any other id
  // records the count and prefixes both files with "(id)". The name list and its backup receive
  // the same lines.
  if (satelliteId != 0) {
    WriteChannelCount(std::to_string(satelliteId), static_cast<int32_t>(lines.size()));
    prefix = "(" + std::to_string(satelliteId) + ")";
  }
  WriteLines(folder + prefix + kNameListFileName, lines);
  WriteLines(folder + prefix + kNameListBackupName, lines);
}

// Texts shorter than five characters give 0, and so do four characters after the first that don't
// form a number.
int32_t SatelliteIdOf(std::string_view text) { return text.size() >= 5 ? NumberOf(text.substr(1, 4)) : 0; }

// ---------------------------------------------------------------------------------------

std::vector<std::vector<TScanTransponder>> TChannelScan::ReadPlanTables(const TScanPlan& plan) {
  // The table file is read once, and one table is taken per plan position in plan order, so
  // tables[k] belongs to plan.Positions[k].
  std::string text;
  platform::ReadProfileFile(plan.TableFile, text);
  std::vector<std::vector<TScanTransponder>> tables;
  for (const auto& position : plan.Positions) tables.push_back(SatTableOf(text, position.Section));
  return tables;
}

namespace {

int32_t TotalOf(const std::vector<std::vector<TScanTransponder>>& tables) {
  // Sums in 64 bits and clamps to int32_t, so a huge table count can't wrap negative.
  int64_t total = 0;
  for (const auto& table : tables) total += static_cast<int64_t>(table.size());
  return static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
}

}  // namespace

int32_t TChannelScan::ReadSattelliteCount(const TScanPlan& plan) { return TotalOf(ReadPlanTables(plan)); }

bool TChannelScan::Running() const { return channels_.Scanning; }

void TChannelScan::UpdateDiSEqCCommand(const TScanPlan& plan, const TScanPosition& position) {
  // The dish's current port is recorded first, when a dish object exists. Then the DiSEqC command
  // for this position's port and power is sent.
  if (TheDishInfo) TheDishInfo->SetCurrentPort(position.Port);
  engine_.SendDiSEqC(plan.PortCount, position.Port, position.Power);
}

void TChannelScan::Show(const TScanStatus& status, int32_t first, int32_t last) {
  // In host mode the page shows nothing, and progress reaches the host only through Notice.
  if (!hostMode_) page_.ShowScanProgress(status, first, last);
}

void TChannelScan::Notice(int32_t wParam, int32_t lParam) {
  // The Notify callback takes precedence; without it, the launcher gets the scan-progress message.
  // The table scan passes 0 with the total at its start, and in host mode 1 after each
  // transponder, 2 on completion, and 3 when fewer transponders were processed than counted.
  if (Notify) Notify(wParam, lParam);
  else NotifyLauncher(MsgScanProgress, wParam, lParam);
}

void TChannelScan::TuningSattellite(const TScanTransponder& t, const TScanPosition& position) {
  TScanStatus status{t.Frequency, t.Polarisation, t.SymbolRate, true, false, false};
  TChannelRecord record;
  record.Frequency = t.Frequency;
  record.Polarisation = t.Polarisation;
  record.SymbolRate = t.SymbolRate;
  record.LowOscillator = position.LNB.LowOscillator;
  record.HighOscillator = position.LNB.HighOscillator;
  record.SwitchFrequency = position.LNB.SwitchFrequency;
  record.SatelliteId = position.SatelliteId;
  // satelliteFound_ restarts from 0 whenever the transponder belongs to a different satellite from
  // the previous one.
  if (record.SatelliteId != scanSatelliteId_) {
    scanSatelliteId_ = record.SatelliteId;
    satelliteFound_ = 0;
  }
  // The status is shown in steps: after tuning with its quality, then with PMTSeen set, then with
  // SDTSeen once ScanServices succeeds. PMTSeen is set whatever Tune returned.
  status.Quality = engine_.Tune(1, record);
  page_.ProcessMessages();
  Show(status);
  status.PMTSeen = true;
  page_.ProcessMessages();
  Show(status);
  if (engine_.ScanServices(record)) {
    status.SDTSeen = true;
    page_.ProcessMessages();
    Show(status);
    // The result count is clamped to the range 0 through kScanResultCapacity before ScanResults is
    // indexed.
    const int32_t count = std::clamp(channels_.ScanResultCount, 0, kScanResultCapacity);
    if (count > 0) {
      page_.ProcessMessages();
      Show(status, 0, count - 1);
      for (int32_t i = 0; i < count; ++i) {
        TChannelRecord found = channels_.ScanResults[static_cast<size_t>(i)];
        // Each found record is stamped with the scanned satellite's id. Its name line goes into
        // both the whole-scan list and the per-position list, and each list is later numbered from
        // its own start.
        found.SatelliteId = record.SatelliteId;
        channels_.AddChannel(found, false, false);
        allNames_.push_back(ScanNameLine(found));
        satelliteNames_.push_back(ScanNameLine(found));
      }
      FoundTotal += count;
      satelliteFound_ += count;
      channels_.ScanResultCount = 0;
    }
  }
  page_.ProcessMessages();
  Show(status);
  page_.Wait(kAfterTransponderWaitMs);
}

void TChannelScan::SavePosition(const TScanPlan& plan, const TScanPosition& position) {
  // Host mode writes no per-position files. Otherwise the position's numbered names, and its
  // channels filtered by its id, go to the "(id)" files.
  if (plan.HostMode) return;
  SaveChannelRecord(satelliteNames_, position.SatelliteId);
  channels_.SaveToFile(GetDataFolder() + "(" + std::to_string(position.SatelliteId) + ")" + kAllChannelsFileName,
                       std::to_string(position.SatelliteId), false);
}

bool TChannelScan::AutoTuningByTableScanLoop(const TScanPlan& plan, const TScanPosition& position,
                                             const std::vector<TScanTransponder>& table) {
  for (const TScanTransponder& t : table) {
    // Abort is checked before each transponder. What the position found so far is still saved, and
    // false stops the outer loop.
    if (channels_.AbortScan) {
      SavePosition(plan, position);
      return false;
    }
    // A transponder outside the LNB's range is skipped but still counted and still advances
    // progress, so ProcessedCount reaches the table total unless the loop is aborted.
    if (ValidFrequencyRange(t.Frequency, position.LNB)) TuningSattellite(t, position);
    ++ProcessedCount;
    if (plan.HostMode) Notice(FoundTotal, 1);
    else page_.AdvanceProgress();
  }
  SavePosition(plan, position);
  return true;
}

bool TChannelScan::AutoTuningByFreeScanLoop(const TScanPlan& plan, const TScanPosition& position, int32_t frequency,
                                            int32_t symbolRate) {
  // One frequency is tried with polarisation 1 and then 2. The abort is checked only after a tune,
  // so with an out-of-range frequency the position just advances progress twice and saves.
  const bool valid = ValidFrequencyRange(frequency, position.LNB);
  for (const int32_t polarisation : {1, 2}) {
    if (valid) {
      TuningSattellite({frequency, symbolRate, polarisation}, position);
      if (channels_.AbortScan) {
        SavePosition(plan, position);
        return false;
      }
    }
    page_.AdvanceProgress();
  }
  SavePosition(plan, position);
  return true;
}

bool TChannelScan::StartTableScan(const TScanPlan& plan) {
  // A second start while Scanning is set returns false and changes nothing.
  if (Running()) return false;
  hostMode_ = plan.HostMode;
  // The table scan empties the channel database and the whole-scan names before reading the
  // tables.
  channels_.ClearChannels(false);
  allNames_.clear();
  channels_.Scanning = true;
  scanSatelliteId_ = 0;
  const auto tables = ReadPlanTables(plan);
  const int32_t total = TotalOf(tables);
  // The total is taken once from the tables read here, and the same value is later compared with
  // ProcessedCount.
  Notice(total, 0);
  bool completed = true;
  for (size_t k = 0; k < plan.Positions.size(); ++k) {
    const TScanPosition& position = plan.Positions[k];
    // Outside host mode, the page is given each position's section from the second position on.
    if (!plan.HostMode && k > 0) page_.ShowSatellite(position.Section);
    UpdateDiSEqCCommand(plan, position);
    // satelliteNames_ restarts per position, so each "(id)" name list holds only that position's
    // channels.
    satelliteNames_.clear();
    // An abort ends the whole scan: no later position is tuned, and the host gets no completion
    // notice.
    if (!AutoTuningByTableScanLoop(plan, position, tables[k])) {
      completed = false;
      break;
    }
    page_.ProcessMessages();
  }
  if (plan.HostMode && completed) Notice(FoundTotal, 2);
  page_.ProcessMessages();
  page_.EndScan();
  // After an abort, ProcessedCount falls short of total, so the host gets the 3 notice. Finish
  // still runs and the call returns true.
  if (plan.HostMode && ProcessedCount != total) Notice(FoundTotal, 3);
  Finish();
  return true;
}

bool TChannelScan::StartFreeScan(const TScanPlan& plan, int32_t frequency, int32_t symbolRate) {
  if (Running()) return false;
  hostMode_ = plan.HostMode;
  // Unlike the table scan, the free scan leaves the channel database as it is and sends no Notice.
  allNames_.clear();
  channels_.Scanning = true;
  scanSatelliteId_ = 0;
  for (size_t k = 0; k < plan.Positions.size(); ++k) {
    const TScanPosition& position = plan.Positions[k];
    if (!plan.HostMode && k > 0) page_.ShowSatellite(position.Section);
    UpdateDiSEqCCommand(plan, position);
    satelliteNames_.clear();
    if (!AutoTuningByFreeScanLoop(plan, position, frequency, symbolRate)) break;
  }
  page_.ProcessMessages();
  page_.EndScan();
  Finish();
  return true;
}

void TChannelScan::Finish() {
  const std::string folder = GetDataFolder();
  // With channels found, the whole-scan names go to the unprefixed name list and its backup; with
  // none, only an empty name list is written. The all-channels and favourites files are written
  // either way. Scanning is cleared last, so Running stays true until every file is written.
  if (FoundTotal != 0) SaveChannelRecord(allNames_, 0);
  else WriteLines(folder + kNameListFileName, {});
  channels_.SaveToFile(folder + kAllChannelsFileName, "", false);
  channels_.SaveToFile(folder + kFavouritesFileName, "", true);
  channels_.Scanning = false;
}
