/*
 * Turns a country code into a country name, an alphabet group, a default language and a second
 * language. The code comes from ReadCountryCode, which tries the stored registry integer first and
 * then the locale environment, passing a locale name through TerritoryOfLocale and
 * CountryCodeOfTerritory. Lookup then searches kCountries by code. When IsAgentProgram() is true,
 * it drops the codes that AgentLacks names and renames some languages through AgentLanguage. Every
 * field Lookup sets is reset before the search, so it may be called again after Code changes.
 */
#include "CountryInfo.h"

#include "DataFolder.h"
#include "ProgramVariant.h"
#include "Registry.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <cctype>
#include <cstdlib>

// The process-wide instance declared in the header; nothing in this file creates or fills it.
std::unique_ptr<TCountryInfo> TheCountryInfo;

namespace {

// One row of the country table: the dialling code, the English name and the language name. Each
// name starts with a capital letter, which Lookup uses for LetterGroup.
struct TCountryRow {
  int32_t code;
  const char* name;
  const char* language;
};

// The TV program's table; the agent's differs in a few rows (AgentLanguage) and lacks
// Reunion, Macedonia and Slovakia.
constexpr TCountryRow kCountries[] = {
    {1, "United States", "English"},
    {2, "Canada", "English"},
    {7, "Russia", "Russian"},
    {20, "Egypt", "Arabic"},
    {27, "South Africa", "English"},
    {30, "Greece", "Greek"},
    {31, "Netherlands", "Dutch"},
    {32, "Belgium", "Dutch"},
    {33, "France", "French"},
    {34, "Spain", "Spanish"},
    {36, "Hungary", "Hungarian"},
    {39, "Italy", "Italian"},
    {40, "Romania", "Romanian"},
    {41, "Switzerland", "French"},
    {42, "Czechoslovakia", "Czech"},
    {43, "Austria", "German"},
    {44, "United Kingdom", "English"},
    {45, "Denmark", "Danish"},
    {46, "Sweden", "Swedish"},
    {47, "Norway", "Norwegian"},
    {48, "Poland", "Polski"},
    {49, "Germany", "German"},
    {51, "Peru", "Spanish"},
    {52, "Mexico", "Spanish"},
    {53, "Cuba", "English"},
    {54, "Argentina", "Spanish"},
    {55, "Brazil", "English"},
    {56, "Chile", "Spanish"},
    {57, "Colombia", "Spanish"},
    {58, "Venezuela", "Spanish"},
    {60, "Malaysia", "Malay"},
    {61, "Australia", "English"},
    {62, "Indonesia", "Indonesian"},
    {63, "Philippines", "English"},
    {64, "New Zealand", "English"},
    {65, "Singapore", "Chinese"},
    {66, "Thailand", "Thai"},
    {81, "Japan", "Japanese"},
    {82, "Korea", "Korean"},
    {84, "Vietnam", "English"},
    {86, "China", "Chinese(simplified)"},
    {90, "Turkey", "Turkish"},
    {91, "India", "Kashmiri"},
    {92, "Pakistan", "Urdu"},
    {93, "Afghanistan", "English"},
    {94, "Sri Lanka", "English"},
    {95, "Myanmar", "Burmese"},
    {98, "Iran", "English"},
    {213, "Algeria", "Arabic"},
    {216, "Tunisia", "Arabic"},
    {218, "Libya", "Arabic"},
    {223, "Mali", "English"},
    {224, "Guinea", "English"},
    {226, "Burkina Faso", "English"},
    {230, "Mauritius", "English"},
    {231, "Liberia", "English"},
    {232, "Sierra Leone", "English"},
    {233, "Ghana", "English"},
    {234, "Nigeria", "English"},
    {235, "Chad", "English"},
    {236, "Central African Republic", "English"},
    {237, "Cameroon", "English"},
    {239, "Sao Tome and Principe", "English"},
    {246, "Diego Garcia", "English"},
    {247, "Ascension Island", "English"},
    {248, "Seychelles", "English"},
    {249, "Sudan", "English"},
    {250, "Rwanda", "English"},
    {251, "Ethiopia", "English"},
    {252, "Somalia", "English"},
    {254, "Kenya", "Swahili"},
    {255, "Tanzania", "Portuguese"},
    {256, "Uganda", "English"},
    {260, "Zambia", "English"},
    {262, "Reunion", "English"},
    {263, "Zimbabwe", "English"},
    {264, "Namibia", "English"},
    {265, "Malawi", "English"},
    {266, "Lesotho", "English"},
    {267, "Botswana", "English"},
    {268, "Swaziland", "English"},
    {269, "Comoros", "English"},
    {290, "Saint Helena", "English"},
    {291, "Eritrea", "English"},
    {297, "Aruba", "English"},
    {298, "Faroe Islands", "English"},
    {299, "Greenland", "Danish"},
    {350, "Gibraltar", "English"},
    {351, "Portugal", "Portuguese"},
    {352, "Luxembourg", "French"},
    {353, "Ireland", "English"},
    {354, "Iceland", "Icelandic"},
    {355, "Albania", "Albanian"},
    {356, "Malta", "English"},
    {357, "Cyprus", "English"},
    {358, "Finland", "Finnish"},
    {359, "Bulgaria", "English"},
    {370, "Lithuania", "Lithuanian"},
    {371, "Latvia", "Latvian"},
    {372, "Estonia", "Estonian"},
    {373, "Moldova", "English"},
    {374, "Armenia", "English"},
    {375, "Belarus", "Belarussian"},
    {376, "Andorra", "English"},
    {377, "Monaco", "French"},
    {378, "San Marino", "English"},
    {380, "Ukraine", "Ukrainian"},
    {381, "Serbia", "English"},
    {385, "Croatia", "Croatian"},
    {386, "Slovenia", "Slovenian"},
    {389, "Macedonia", "English"},
    {420, "Czech Republic", "Czech"},
    {421, "Slovakia", "Czech"},
    {500, "Falkland Islands", "English"},
    {501, "Belize", "English"},
    {502, "Guatemala", "Spanish"},
    {503, "El Salvador", "Spanish"},
    {504, "Honduras", "Spanish"},
    {505, "Nicaragua", "Spanish"},
    {506, "Costa Rica", "Spanish"},
    {507, "Panama", "Spanish"},
    {509, "Haiti", "English"},
    {591, "Bolivia", "Spanish"},
    {593, "Ecuador", "Spanish"},
    {595, "Paraguay", "Spanish"},
    {597, "Suriname", "English"},
    {598, "Uruguay", "Spanish"},
    {670, "East Timor", "English"},
    {671, "Guam", "English"},
    {672, "Norfolk Island", "English"},
    {673, "Brunei", "Malay"},
    {674, "Nauru", "English"},
    {675, "Papua New Guinea", "English"},
    {676, "Tonga", "English"},
    {677, "Solomon Islands", "English"},
    {678, "Vanuatu", "English"},
    {679, "Fiji", "English"},
    {680, "Palau", "English"},
    {681, "Wallis and Futuna", "English"},
    {682, "Cook Islands", "English"},
    {683, "Niue", "English"},
    {685, "Samoa", "English"},
    {686, "Kiribati", "English"},
    {688, "Tuvalu", "English"},
    {690, "Tokelau", "English"},
    {692, "Marshall Islands", "English"},
    {850, "North Korea", "English"},
    {852, "Hong Kong", "Chinese"},
    {853, "Macau", "Chinese"},
    {855, "Cambodia", "English"},
    {856, "Laos", "English"},
    {874, "Pacific Islands", "English"},
    {880, "Bangladesh", "English"},
    {886, "Taiwan", "Chinese"},
    {960, "Maldives", "English"},
    {961, "Lebanon", "Arabic"},
    {962, "Jordan", "Arabic"},
    {963, "Syria", "Arabic"},
    {964, "Iraq", "Arabic"},
    {965, "Kuwait", "Arabic"},
    {966, "Saudi Arabia", "Arabic"},
    {967, "Yemen", "Arabic"},
    {968, "Oman", "Arabic"},
    {971, "United Arab Emirates", "Arabic"},
    {972, "Israel", "English"},
    {973, "Bahrain", "English"},
    {974, "Qatar", "Arabic"},
    {975, "Bhutan", "English"},
    {976, "Mongolia", "English"},
    {977, "Nepal", "English"},
    {994, "Azerbaijan", "Azeri"},
    {995, "Georgia", "English"},
};
// The count and the order are checked at compile time. Rows must stay in strictly ascending code
// order with no repeated code, so adding or removing a row means changing the 172 and putting the
// row in its place.
static_assert(std::size(kCountries) == 172);
static_assert(std::ranges::is_sorted(kCountries, {}, &TCountryRow::code) &&
              std::ranges::adjacent_find(kCountries, {}, &TCountryRow::code) == std::end(kCountries));

// The agent's table: the same rows with other names for some languages, without three codes.
bool AgentLacks(int32_t code) { return code == 262 || code == 389 || code == 421; }

// Only the eight codes listed get another language name; for every other code the table's name
// passes through unchanged. For example, 48 gives "Polish" instead of the table's "Polski".
const char* AgentLanguage(int32_t code, const char* language) {
  switch (code) {
    case 48: return "Polish";
    case 65:
    case 852:
    case 853:
    case 886: return "Chinese(Traditional)";
    case 86: return "Chinese(Simplified)";
    case 98: return "Farsi";
    case 381: return "Serbian";
    default: return language;
  }
}

// One territory entry: the two letters of an ISO 3166 code plus the terminating null in iso, and
// the dialling code. Several territories share a code, as "US" and "PR" share 1 and "RU" and "KZ"
// share 7.
struct TTerritory {
  char iso[3];
  int32_t code;
};

// ISO 3166 territory -> the dialling code the regional settings report.
constexpr TTerritory kTerritories[] = {
    {"AD", 376}, {"AE", 971}, {"AF", 93},  {"AG", 1},   {"AI", 1},   {"AL", 355}, {"AM", 374}, {"AO", 244},
    {"AR", 54},  {"AS", 1},   {"AT", 43},  {"AU", 61},  {"AW", 297}, {"AZ", 994}, {"BA", 387}, {"BB", 1},
    {"BD", 880}, {"BE", 32},  {"BF", 226}, {"BG", 359}, {"BH", 973}, {"BI", 257}, {"BJ", 229}, {"BM", 1},
    {"BN", 673}, {"BO", 591}, {"BR", 55},  {"BS", 1},   {"BT", 975}, {"BW", 267}, {"BY", 375}, {"BZ", 501},
    {"CA", 2},   {"CD", 243}, {"CF", 236}, {"CG", 242}, {"CH", 41},  {"CI", 225}, {"CK", 682}, {"CL", 56},
    {"CM", 237}, {"CN", 86},  {"CO", 57},  {"CR", 506}, {"CU", 53},  {"CV", 238}, {"CY", 357}, {"CZ", 420},
    {"DE", 49},  {"DJ", 253}, {"DK", 45},  {"DM", 1},   {"DO", 1},   {"DZ", 213}, {"EC", 593}, {"EE", 372},
    {"EG", 20},  {"ER", 291}, {"ES", 34},  {"ET", 251}, {"FI", 358}, {"FJ", 679}, {"FK", 500}, {"FM", 691},
    {"FO", 298}, {"FR", 33},  {"GA", 241}, {"GB", 44},  {"GD", 1},   {"GE", 995}, {"GH", 233}, {"GI", 350},
    {"GL", 299}, {"GM", 220}, {"GN", 224}, {"GQ", 240}, {"GR", 30},  {"GT", 502}, {"GU", 1},   {"GW", 245},
    {"GY", 592}, {"HK", 852}, {"HN", 504}, {"HR", 385}, {"HT", 509}, {"HU", 36},  {"ID", 62},  {"IE", 353},
    {"IL", 972}, {"IN", 91},  {"IQ", 964}, {"IR", 98},  {"IS", 354}, {"IT", 39},  {"JM", 1},   {"JO", 962},
    {"JP", 81},  {"KE", 254}, {"KG", 996}, {"KH", 855}, {"KI", 686}, {"KM", 269}, {"KN", 1},   {"KP", 850},
    {"KR", 82},  {"KW", 965}, {"KY", 1},   {"KZ", 7},   {"LA", 856}, {"LB", 961}, {"LC", 1},   {"LI", 423},
    {"LK", 94},  {"LR", 231}, {"LS", 266}, {"LT", 370}, {"LU", 352}, {"LV", 371}, {"LY", 218}, {"MA", 212},
    {"MC", 377}, {"MD", 373}, {"ME", 382}, {"MG", 261}, {"MH", 692}, {"MK", 389}, {"ML", 223}, {"MM", 95},
    {"MN", 976}, {"MO", 853}, {"MR", 222}, {"MT", 356}, {"MU", 230}, {"MV", 960}, {"MW", 265}, {"MX", 52},
    {"MY", 60},  {"MZ", 258}, {"NA", 264}, {"NC", 687}, {"NE", 227}, {"NG", 234}, {"NI", 505}, {"NL", 31},
    {"NO", 47},  {"NP", 977}, {"NR", 674}, {"NU", 683}, {"NZ", 64},  {"OM", 968}, {"PA", 507}, {"PE", 51},
    {"PF", 689}, {"PG", 675}, {"PH", 63},  {"PK", 92},  {"PL", 48},  {"PR", 1},   {"PS", 970}, {"PT", 351},
    {"PW", 680}, {"PY", 595}, {"QA", 974}, {"RE", 262}, {"RO", 40},  {"RS", 381}, {"RU", 7},   {"RW", 250},
    {"SA", 966}, {"SB", 677}, {"SC", 248}, {"SD", 249}, {"SE", 46},  {"SG", 65},  {"SH", 290}, {"SI", 386},
    {"SK", 421}, {"SL", 232}, {"SM", 378}, {"SN", 221}, {"SO", 252}, {"SR", 597}, {"SS", 211}, {"ST", 239},
    {"SV", 503}, {"SY", 963}, {"SZ", 268}, {"TD", 235}, {"TG", 228}, {"TH", 66},  {"TJ", 992}, {"TK", 690},
    {"TL", 670}, {"TM", 993}, {"TN", 216}, {"TO", 676}, {"TR", 90},  {"TT", 1},   {"TV", 688}, {"TW", 886},
    {"TZ", 255}, {"UA", 380}, {"UG", 256}, {"US", 1},   {"UY", 598}, {"UZ", 998}, {"VA", 39},  {"VC", 1},
    {"VE", 58},  {"VG", 1},   {"VI", 1},   {"VN", 84},  {"VU", 678}, {"WF", 681}, {"WS", 685}, {"YE", 967},
    {"ZA", 27},  {"ZM", 260}, {"ZW", 263},
};

}  // namespace

// Delegates so that the stored or locale code goes through the same Lookup as an explicit code.
TCountryInfo::TCountryInfo() : TCountryInfo(ReadCountryCode()) {}

TCountryInfo::TCountryInfo(int32_t code) : Code(code) { Lookup(); }

// Each field is reset first, so a code that is lacking or not found leaves the defaults rather
// than the previous country's values.
void TCountryInfo::Lookup() {
  LetterGroup = 0;
  CountryName = "Unknown";
  Language = "English";
  SecondLanguage.clear();
  const bool agent = IsAgentProgram();
  // When IsAgentProgram() is true, codes 262, 389 and 421 are treated as not found and give
  // "Unknown".
  if (agent && AgentLacks(Code)) return;
  // Linear search by code; the compile-time checks make the matching row the only one.
  const auto row = std::ranges::find(kCountries, Code, &TCountryRow::code);
  if (row == std::end(kCountries)) return;
  CountryName = row->name;
  // The index of the name's first letter in the alphabet: "Poland" gives 'P' - 'A' = 15, and
  // "Canada" gives 2. Every table name begins with a capital, which keeps the value in 0 to 25.
  LetterGroup = CountryName[0] - 'A';
  Language = agent ? AgentLanguage(Code, row->language) : row->language;
  // Any language other than English gets English as a second one; an English-speaking country gets
  // none.
  if (Language != "English") SecondLanguage = "English";
}

// Takes the part after the first '_' up to any '.' or '@' and upper-cases it. "en_us.UTF-8" gives
// "US" and "sr_RS@latin" gives "RS", while "C" and "POSIX" give "" because they have no '_'. The
// length is not checked, so "en_USA" gives "USA".
std::string TerritoryOfLocale(std::string_view locale) {
  const size_t underscore = locale.find('_');
  if (underscore == std::string_view::npos) return {};
  std::string_view rest = locale.substr(underscore + 1);
  // find_first_of returns npos when neither mark appears, and substr(0, npos) keeps the whole
  // rest.
  rest = rest.substr(0, rest.find_first_of(".@"));
  std::string territory;
  for (const char c : rest) territory += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return territory;
}

// Anything that is not exactly two characters is rejected, so "USA" and "" give nullopt. Both
// letters are upper-cased and the table is scanned linearly; the first matching entry's code is
// returned. A territory found here may still have a code missing from kCountries, as "AO" with
// 244, which Lookup then reports as "Unknown".
std::optional<int32_t> CountryCodeOfTerritory(std::string_view territory) {
  if (territory.size() != 2) return std::nullopt;
  const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(territory[0])));
  const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(territory[1])));
  for (const TTerritory& t : kTerritories)
    if (t.iso[0] == a && t.iso[1] == b) return t.code;
  return std::nullopt;
}

// A stored integer is returned as is, whatever its value. Otherwise the first non-empty variable
// decides alone: if its locale has no known territory the result is 1, and the later variables are
// not tried. With no such variable at all the result is also 1.
int32_t ReadCountryCode() {
  if (const auto stored = platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kSettingKey, kCountryCodeValue))
    return *stored;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* locale = std::getenv(name);
    // An unset or empty variable is skipped, so LC_ALL="" lets LC_MESSAGES decide.
    if (!locale || !*locale) continue;
    return CountryCodeOfTerritory(TerritoryOfLocale(locale)).value_or(1);
  }
  return 1;
}
