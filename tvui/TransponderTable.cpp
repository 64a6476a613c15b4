/*
 * Reads and writes one satellite's transponder list in a section of a profile file. The section's
 * count key limits which P-numbered keys are read, entries are ordered by that number, and each
 * value "frequency,polarisation,symbol rate" becomes a row. The table keeps its rows in memory,
 * inserts them by frequency, and remembers the indexes it loaded so that Save can delete them
 * before writing P1..Pn and Count in one batch.
 */
#include "TransponderTable.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "ProfileStrings.h"

namespace {

// Reads the leading digits only: "11778" gives 11778 and "abc" or "" gives 0.
int64_t FrequencyOf(const std::string& text) {
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

// ASCII case-insensitive match, so "Count" and "COUNT" both qualify.
bool IsCountKey(std::string_view key) {
  constexpr std::string_view kCount = "count";
  return key.size() == kCount.size() && std::equal(key.begin(), key.end(), kCount.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

// The index of a key "P" + decimal number (no leading zero), as "P" + i would be written;
// 0 for any other key.
int64_t EntryIndexOf(std::string_view key) {
  // At most 18 digits fit in int64. A zero after P rejects "P0" and "P01"; "P12x" fails the end
  // check and gives 0.
  if (key.size() < 2 || key.size() > 19 || (key[0] != 'P' && key[0] != 'p') || key[1] == '0') return 0;
  int64_t index = 0;
  const auto [end, error] = std::from_chars(key.data() + 1, key.data() + key.size(), index);
  return error == std::errc() && end == key.data() + key.size() ? index : 0;
}

}  // namespace

std::vector<TTransponderEntry> TransponderEntriesOf(const std::vector<std::pair<std::string, std::string>>& section) {
  // A missing or non-numeric count leaves 0, which admits no entries; only the first count key is
  // read.
  int64_t count = 0;
  for (const auto& [key, value] : section)
    if (IsCountKey(key)) {
      std::from_chars(value.data(), value.data() + value.size(), count);
      break;
    }
  std::vector<TTransponderEntry> entries;
  for (const auto& [key, value] : section) {
    const int64_t index = EntryIndexOf(key);
    if (index >= 1 && index <= count) entries.push_back({index, value});
  }
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.Index < b.Index; });
  return entries;
}

std::vector<TTransponderEntry> ReadTransponderEntries(std::string_view file, std::string_view section) {
  return TransponderEntriesOf(platform::GetPrivateProfileSection(section, file));
}

std::string PolarisationName(char letter) {
  switch (letter) {
    case 'H': return "Horizontal";
    case 'L': return "Circular left";
    case 'R': return "Circular right";
    default: return "Vertical";
  }
}

// Same order as the dialog's list: 0 H, 1 V, 2 L, 3 R; any other letter counts as V.
int32_t PolarisationIndex(char letter) {
  switch (letter) {
    case 'H': return 0;
    case 'L': return 2;
    case 'R': return 3;
    default: return 1;
  }
}

// "11778,V,27500" gives frequency "11778", V and "27500"; "11778,x" gives V and an empty symbol
// rate; a value with no comma gives an empty row.
TTransponderRow TTransponderTable::ParseRow(std::string_view value) {
  TTransponderRow row;
  const size_t comma = value.find(',');
  if (comma == std::string_view::npos) return row;
  row.Frequency = std::string(value.substr(0, comma));
  if (comma + 1 < value.size()) {
    const char letter = value[comma + 1];
    row.Polarisation = (letter == 'H' || letter == 'L' || letter == 'R') ? letter : 'V';
  }
  const size_t second = value.find(',', comma + 1);
  if (second != std::string_view::npos) row.SymbolRate = std::string(value.substr(second + 1));
  return row;
}

std::string TTransponderTable::FormatRow(const TTransponderRow& row) {
  return row.Frequency + "," + row.Polarisation + "," + row.SymbolRate;
}

void TTransponderTable::Load(std::string_view file, std::string_view section) {
  rows_.clear();
  loadedIndexes_.clear();
  for (const auto& entry : ReadTransponderEntries(file, section)) {
    rows_.push_back(ParseRow(entry.Value));
    loadedIndexes_.push_back(entry.Index);
  }
}

bool TTransponderTable::Save(std::string_view file, std::string_view section) const {
  // One replacement of the file: a table of hundreds of rows is saved at once, and the
  // scan never reads it half written.
  std::vector<platform::TProfileWrite> writes;
  writes.reserve(loadedIndexes_.size() + rows_.size() + 1);
  // Deleting every loaded key first removes keys beyond the new count: P1..P5 loaded and 3 rows
  // saved drops P4 and P5 and rewrites P1..P3.
  for (const int64_t i : loadedIndexes_) writes.push_back({"P" + std::to_string(i), std::nullopt});
  writes.push_back({"Count", std::to_string(rows_.size())});
  for (size_t i = 0; i < rows_.size(); ++i) writes.push_back({"P" + std::to_string(i + 1), FormatRow(rows_[i])});
  return platform::WritePrivateProfileStrings(section, writes, file);
}

size_t TTransponderTable::InsertSorted(const TTransponderRow& row) {
  const int64_t f = FrequencyOf(row.Frequency);
  size_t at = 0;
  while (at < rows_.size() && FrequencyOf(rows_[at].Frequency) <= f) ++at;
  rows_.insert(rows_.begin() + static_cast<ptrdiff_t>(at), row);
  return at;
}

size_t TTransponderTable::Replace(size_t i, const TTransponderRow& row) {
  Delete(i);
  return InsertSorted(row);
}

void TTransponderTable::Delete(size_t i) {
  // An index past the end is ignored.
  if (i < rows_.size()) rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(i));
}
