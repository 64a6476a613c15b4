#include "TransponderTable.h"

#include <charconv>

#include "ProfileStrings.h"

namespace {

int64_t FrequencyOf(const std::string& text) {
  int64_t value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  return value;
}

}  // namespace

std::string PolarisationName(char letter) {
  switch (letter) {
    case 'H': return "Horizontal";
    case 'L': return "Circular left";
    case 'R': return "Circular right";
    default: return "Vertical";
  }
}

int32_t PolarisationIndex(char letter) {
  switch (letter) {
    case 'H': return 0;
    case 'L': return 2;
    case 'R': return 3;
    default: return 1;
  }
}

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
  const std::string count = platform::GetPrivateProfileString(section, "Count", "", file);
  loadedCount_ = 0;
  std::from_chars(count.data(), count.data() + count.size(), loadedCount_);
  loadedCount_ = std::max(0, loadedCount_);
  for (int32_t i = 1; i <= loadedCount_; ++i)
    rows_.push_back(ParseRow(platform::GetPrivateProfileString(section, "P" + std::to_string(i), "", file)));
}

bool TTransponderTable::Save(std::string_view file, std::string_view section) const {
  bool ok = true;
  for (int32_t i = 1; i <= loadedCount_; ++i)
    ok = platform::WritePrivateProfileString(section, "P" + std::to_string(i), std::nullopt, file) && ok;
  ok = platform::WritePrivateProfileString(section, "Count", std::to_string(rows_.size()), file) && ok;
  for (size_t i = 0; i < rows_.size(); ++i)
    ok = platform::WritePrivateProfileString(section, "P" + std::to_string(i + 1), FormatRow(rows_[i]), file) && ok;
  return ok;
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
  if (i < rows_.size()) rows_.erase(rows_.begin() + static_cast<ptrdiff_t>(i));
}
