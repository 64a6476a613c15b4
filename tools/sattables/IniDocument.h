#pragma once
// A small reader and writer of INI text: sections and "key=value" lines kept in file
// order, names compared without regard to case, ";" starting a comment line. Used by the
// build tools for the virtual-satellite definition and the transponder tables.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sattables {

struct TIniSection {
  std::string Name;
  std::vector<std::pair<std::string, std::string>> Values;  // key, value (both trimmed)
};

class TIniDocument {
 public:
  // Lines outside any section are ignored, as are lines that are neither a section
  // header, a comment nor contain "=". Accepts LF and CR LF line ends.
  static TIniDocument Parse(std::string_view text);

  const std::vector<TIniSection>& Sections() const { return sections_; }
  const TIniSection* FindSection(std::string_view name) const;
  std::optional<std::string> Value(std::string_view section, std::string_view key) const;

  TIniSection& AddSection(std::string name);
  // Sections in order, a blank line between them, CR LF line ends.
  std::string Format() const;

 private:
  std::vector<TIniSection> sections_;
};

bool EqualsIgnoringCase(std::string_view a, std::string_view b);
std::string_view Trim(std::string_view text);

}  // namespace sattables
