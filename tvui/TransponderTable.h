#pragma once
// The transponder table of one satellite as the table editor holds it: rows of frequency,
// polarisation and symbol rate texts read from the satellite's "TSat.ini" section, kept in
// frequency order when a row is added or edited, and written back over the section's
// "Count" and "P1" to "Pn". A row keeps the polarisation letter it was read with unless its
// polarisation is edited, so a circular table stays circular.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TTransponderRow {
  std::string Frequency;   // MHz, as text
  char Polarisation = 'V';  // "H", "V", "L" or "R"
  std::string SymbolRate;  // kS/s, as text
  bool operator==(const TTransponderRow&) const = default;
};

// The polarisation letters the editor offers, in the order of its list.
inline constexpr char kPolarisationLetters[] = {'H', 'V', 'L', 'R'};
// "Horizontal", "Vertical", "Circular left", "Circular right" for 'H', 'V', 'L', 'R'.
std::string PolarisationName(char letter);
// The list index of a letter (0 H, 1 V, 2 L, 3 R); another letter counts as V.
int32_t PolarisationIndex(char letter);

// An entry "P" + Index of a "TSat.ini" section.
struct TTransponderEntry {
  int64_t Index = 0;
  std::string Value;
};
// The entries "P1" to "P" + Count of a "TSat.ini" section, in index order, from one reading
// of the file. Only the entries the section holds are visited, so a "Count" far beyond them
// costs nothing; a missing entry within the count is left out.
std::vector<TTransponderEntry> ReadTransponderEntries(std::string_view file, std::string_view section);
// The same from a section already read (GetPrivateProfileSection).
std::vector<TTransponderEntry> TransponderEntriesOf(const std::vector<std::pair<std::string, std::string>>& section);

class TTransponderTable {
 public:
  // "Count" rows of the section; a value without "," gives an empty row with "V".
  void Load(std::string_view file, std::string_view section);
  // Deletes the entries read, writes "Count" and the rows as "P1" to "Pn".
  bool Save(std::string_view file, std::string_view section) const;

  // Inserts before the first row with a greater frequency (after equal ones); returns the
  // new row's index.
  size_t InsertSorted(const TTransponderRow& row);
  // Replaces row i by the row, placed in order; returns its new index.
  size_t Replace(size_t i, const TTransponderRow& row);
  void Delete(size_t i);

  const std::vector<TTransponderRow>& Rows() const { return rows_; }

  // One value as the table reads and writes it.
  static TTransponderRow ParseRow(std::string_view value);
  static std::string FormatRow(const TTransponderRow& row);

 private:
  std::vector<TTransponderRow> rows_;
  std::vector<int64_t> loadedIndexes_;
};
