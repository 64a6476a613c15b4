#pragma once
// The satellite catalogue: one text line position "#" name per satellite, sorted by the
// whole line without regard to case (so by position). Read from "TDVBS.sat" in the data
// folder, else in the program folder, and written back to the data folder when it goes.
// The same text form serves the "*.sat" files that the satellite editor imports and exports.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

inline constexpr const char* kSatelliteCatalogueName = "TDVBS.sat";
inline constexpr const char* kSatelliteCatalogueWriteError = "Cannot write satellite list....";
inline constexpr const char* kNoSatelliteText = "** No Satellite **";

struct TSatelliteRecord {
  std::string Position;  // four digits of the orbital position in tenths of a degree, "E"
  std::string SatelliteName;
  bool operator==(const TSatelliteRecord&) const = default;
};

// The lines of a text file: CR LF, LF or CR end a line; a last line break adds no line.
std::vector<std::string> SplitTextLines(std::string_view text);
// Splits a catalogue line at its first "#". A line without one, or whose only "#" ends it,
// gives "0000E" and no name.
TSatelliteRecord ParseSatelliteLine(std::string_view line);
// The satellite id in characters 2 to 5 of a list text such as "(0130E)Astra": 130.
// Nothing when they hold no number.
std::optional<int32_t> SatelliteIdOfText(std::string_view text);

class TSatelliteInfo {
 public:
  // Reads the catalogue file (data folder first, then the program folder); empty without one.
  TSatelliteInfo();
  // Writes the catalogue to the data folder; a failure is not reported.
  ~TSatelliteInfo();
  TSatelliteInfo(const TSatelliteInfo&) = delete;
  TSatelliteInfo& operator=(const TSatelliteInfo&) = delete;

  void Add(const TSatelliteRecord& record);
  void Delete(int32_t index, bool notify);
  void Replace(const TSatelliteRecord& record, int32_t index);
  // 0-based; false (record left as it was) outside the list.
  bool Get(int32_t index, TSatelliteRecord& record) const;
  int32_t Count() const { return static_cast<int32_t>(lines_.size()); }
  const std::vector<std::string>& Lines() const { return lines_; }

  // Import: replaces the lines with the file's, unsorted. False (lines kept) when the file
  // cannot be read.
  bool LoadFromFile(std::string_view path);
  // Export; written through a temporary file.
  bool SaveToFile(std::string_view path) const;
  // "(" position ")" name per line, after kNoSatelliteText with withNone.
  void FillStrings(std::vector<std::string>& strings, bool withNone) const;
  void Backup();
  void Restore();

  std::function<void(TSatelliteInfo& sender)> OnChange;

 private:
  void Sort();
  void Changed();

  std::vector<std::string> lines_;
  std::vector<std::string> backup_;
};

extern std::unique_ptr<TSatelliteInfo> TheSatelliteInfo;
