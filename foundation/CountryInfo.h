#pragma once
// The user's country and the language that suits it, which becomes the default language at
// start.
//
// The country code is the international dialling code as the desktop's regional settings
// give it (Canada is 2). It comes from the registry value "CountryCode" (integer) under
// HKEY_CURRENT_USER "\Software\Tavelo Multimedia\Setting" when that is set, else from the
// territory of the user's locale (the first of LC_ALL, LC_MESSAGES and LANG that is set,
// "de_DE.UTF-8" -> 49); 1 when neither gives one.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

inline constexpr const char* kCountryCodeValue = "CountryCode";

class TCountryInfo {
 public:
  // Code from ReadCountryCode(), then Lookup().
  TCountryInfo();
  explicit TCountryInfo(int32_t code);

  // Fills the other fields from the table of the running program (ProgramVariant()); a
  // code not in the table gives group 0, "Unknown", "English" and no second language.
  void Lookup();

  int32_t Code = 1;
  int32_t LetterGroup = 0;  // 0 to 25: the first letter of the country's English name
  std::string CountryName;
  std::string Language;
  std::string SecondLanguage;
};

extern std::unique_ptr<TCountryInfo> TheCountryInfo;

// The registry value, else the locale's territory, else 1.
int32_t ReadCountryCode();
// The dialling code of an ISO 3166 territory ("DE", case ignored); nullopt when unknown.
std::optional<int32_t> CountryCodeOfTerritory(std::string_view territory);
// The territory of a locale name: "de_DE.UTF-8@euro" -> "DE"; empty when it has none.
std::string TerritoryOfLocale(std::string_view locale);
