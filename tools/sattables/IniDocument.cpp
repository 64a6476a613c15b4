/*
 * Parses INI text into sections of trimmed key/value pairs, finds them with an ASCII
 * case-insensitive compare, and writes them back out. Parse appends each pair to the section most
 * recently added. FindSection and Value scan in file order, so the first of duplicate sections or
 * keys wins.
 */
#include "IniDocument.h"

#include <cctype>

namespace sattables {

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  }
  return true;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

TIniDocument TIniDocument::Parse(std::string_view text) {
  TIniDocument doc;
  // Set only from AddSection's result just after its push_back, so a later reallocation of
  // sections_ never leaves it pointing at a moved section.
  TIniSection* current = nullptr;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Trimming also drops the '\r' of a CR LF line end.
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    if (line.front() == '[') {
      const size_t close = line.rfind(']');
      if (close == std::string_view::npos || close == 0) continue;
      // Text after the last ']' is dropped: "[Sat] x" names the section "Sat", and "[]" adds a
      // section with an empty name.
      current = &doc.AddSection(std::string(line.substr(1, close - 1)));
      continue;
    }
    const size_t eq = line.find('=');
    if (current == nullptr || eq == std::string_view::npos) continue;
    // Split at the first '=', so "a = b=c" gives key "a" and value "b=c".
    current->Values.emplace_back(std::string(Trim(line.substr(0, eq))), std::string(Trim(line.substr(eq + 1))));
  }
  return doc;
}

const TIniSection* TIniDocument::FindSection(std::string_view name) const {
  for (const auto& section : sections_) {
    if (EqualsIgnoringCase(section.Name, name)) return &section;
  }
  return nullptr;
}

std::optional<std::string> TIniDocument::Value(std::string_view section, std::string_view key) const {
  const TIniSection* found = FindSection(section);
  if (found == nullptr) return std::nullopt;
  for (const auto& [name, value] : found->Values) {
    if (EqualsIgnoringCase(name, key)) return value;
  }
  return std::nullopt;
}

TIniSection& TIniDocument::AddSection(std::string name) {
  sections_.push_back(TIniSection{std::move(name), {}});
  return sections_.back();
}

std::string TIniDocument::Format() const {
  std::string out;
  for (size_t i = 0; i < sections_.size(); ++i) {
    if (i > 0) out += "\r\n";
    out += "[" + sections_[i].Name + "]\r\n";
    for (const auto& [key, value] : sections_[i].Values) out += key + "=" + value + "\r\n";
  }
  return out;
}

}  // namespace sattables
