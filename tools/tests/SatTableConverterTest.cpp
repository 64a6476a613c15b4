/*
 * Tests the satellite-table conversion in four ways. Fixture scan-table files and a
 * virtual-satellite list are converted, and the catalogue and transponder-table text is compared
 * character for character. File names are parsed into satellite names and positions east of
 * Greenwich. Entries outside the tuner ranges are collected in a list. The shipped TDVBS.sat and
 * TSat.ini in the program folder are checked against each other and against VirtualSatellites.ini.
 * Paths come from the TAVELO_SOURCE_DIR and TAVELO_PROGRAM_DIR environment variables, with the
 * current folder as the fallback.
 */
#include "IniDocument.h"
#include "SatTableConverter.h"
#include "ScanTableReader.h"
#include "VirtualSatellites.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

using namespace sattables;

namespace {

// Falls back only when the variable is unset; a set but empty value is returned as it is.
std::string EnvOr(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : fallback;
}

std::string Fixtures() { return EnvOr("TAVELO_SOURCE_DIR", ".") + "/tools/tests/fixtures"; }
std::string ProgramDir() { return EnvOr("TAVELO_PROGRAM_DIR", "."); }

// Reads a file whole in binary mode, which keeps the CR LF endings that are checked later; a file
// that cannot be opened gives an empty string, because the stream's failure is not checked.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(SatTableConverter, FixtureGivesTheDocumentedTables) {
  const auto virtualSatellites = ParseVirtualSatellites(ReadText(Fixtures() + "/VirtualSatellites.ini"));
  const auto files = TSatTableConverter::ReadScanTableFolder(Fixtures() + "/dvb-s");
  // The fixture folder holds eight scan-table files, and the expected text below is written for
  // exactly that set.
  ASSERT_EQ(files.size(), 8u);
  const auto tables = TSatTableConverter::Convert(virtualSatellites, files);

  // Virtual satellite first; Alpha (same position) and Epsilon (DVB-S2 only) left out;
  // 16E without decimals; 180.0W and 180.0E merged; 5.0W is 3550E, merged from two files.
  EXPECT_EQ(TSatTableConverter::FormatCatalogue(tables),
            "0192E#Virtual Test\r\n"
            "0160E#Zeta\r\n"
            "1800E#Eta/Theta\r\n"
            "3550E#Delta-1/Gamma\r\n");
  // Each section lists Count, then P1..Pn as frequency in MHz, polarisation letter and symbol rate
  // in kS/s, and an empty line separates the sections.
  EXPECT_EQ(TSatTableConverter::FormatTransponderTables(tables),
            "[(0192E)Virtual Test]\r\nCount=2\r\nP1=10744,H,22000\r\nP2=12604,V,27500\r\n"
            "\r\n[(0160E)Zeta]\r\nCount=1\r\nP1=12500,R,30000\r\n"
            "\r\n[(1800E)Eta/Theta]\r\nCount=2\r\nP1=11900,H,27500\r\nP2=12000,V,27500\r\n"
            // Gamma's DVB-S2 entry dropped, 11719.5 MHz and 27499.5 kS/s rounded up, the
            // repeated 11012 V entry kept once, LEFT written as L.
            "\r\n[(3550E)Delta-1/Gamma]\r\nCount=3\r\nP1=10900,L,5000\r\nP2=11012,V,22000\r\nP3=11720,H,27500\r\n");
}

TEST(SatTableConverter, FileNamesGivePositionsEastOfGreenwich) {
  // Positions are in tenths of a degree east, and a western position W becomes 3600 - 10W: 131.0W
  // gives 2290 and 5.0W gives 3550, while 0.0W stays 0 rather than 3600, and 12.55E rounds to 126.
  // A missing satellite part, a position past 180 or a second dot gives no result.
  const struct {
    const char* FileName;
    std::optional<std::pair<std::string, int32_t>> Expected;
  } cases[] = {
      {"Astra-19.2E", std::pair<std::string, int32_t>{"Astra", 192}},
      {"AMC-11-131.0W", std::pair<std::string, int32_t>{"AMC-11", 2290}},
      {"Eutelsat5_5.0W", std::pair<std::string, int32_t>{"Eutelsat5", 3550}},
      {"Zero-0.0W", std::pair<std::string, int32_t>{"Zero", 0}},
      {"Far-180.0W", std::pair<std::string, int32_t>{"Far", 1800}},
      {"Fine-12.55E", std::pair<std::string, int32_t>{"Fine", 126}},
      {"Beyond-181.0E", std::nullopt},
      {"NoPosition", std::nullopt},
      {"-19.2E", std::nullopt},
      {"Dots-1.2.3E", std::nullopt},
  };
  for (const auto& c : cases) {
    // SCOPED_TRACE tags each failure with the file name under test.
    SCOPED_TRACE(c.FileName);
    const auto name = ParseScanTableName(c.FileName);
    ASSERT_EQ(name.has_value(), c.Expected.has_value());
    if (name) {
      EXPECT_EQ(name->Satellite, c.Expected->first);
      EXPECT_EQ(name->EastPosition, c.Expected->second);
    }
  }
}

TEST(SatTableConverter, EntriesNoTunerTakesAreLeftOutAndListed) {
  // Builds one DVB-S channel block of a scan table with vertical polarisation; the frequency is in
  // kHz and the symbol rate in symbols per second, as 2500000 becoming 2500 MHz below shows.
  const auto channel = [](const char* frequency, const char* symbolRate) {
    return std::string("[CHANNEL]\n\tDELIVERY_SYSTEM = DVBS\n\tFREQUENCY = ") + frequency +
           "\n\tPOLARIZATION = VERTICAL\n\tSYMBOL_RATE = " + symbolRate + "\n\n";
  };
  // 4090 kHz meant 4090 MHz; 201500 kS/s and 999 kS/s are beyond any DVB-S tuner; the
  // bounds themselves are kept.
  const std::vector<TScanTableFile> files{
      {"Kappa-30.0E", channel("4090", "27500000") + channel("11000000", "201500000") + channel("11100000", "999000") +
                          channel("2500000", "1000000") + channel("12000000", "45000000")}};
  // Entries dropped for lying outside the bounds are appended here as "file:
  // MHz,polarisation,kS/s"; e.g. FREQUENCY 4090 is 4.09 MHz and is listed as 4.
  std::vector<std::string> leftOut;
  // With no virtual satellites, the single file gives the only table, and Kappa at 30.0E becomes
  // 0300E.
  const auto tables = TSatTableConverter::Convert({}, files, &leftOut);
  EXPECT_EQ(TSatTableConverter::FormatTransponderTables(tables),
            "[(0300E)Kappa]\r\nCount=2\r\nP1=2500,V,1000\r\nP2=12000,V,45000\r\n");
  EXPECT_EQ(leftOut, (std::vector<std::string>{"Kappa-30.0E: 4,V,27500", "Kappa-30.0E: 11000,V,201500",
                                                "Kappa-30.0E: 11100,V,999"}));
}

TEST(SatTableConverter, ShippedTablesStartWithTheVirtualSatellites) {
  const auto satellites = ParseVirtualSatellites(ReadText(ProgramDir() + "/VirtualSatellites.ini"));
  const std::string catalogue = ReadText(ProgramDir() + "/TDVBS.sat");
  const TIniDocument tables = TIniDocument::Parse(ReadText(ProgramDir() + "/TSat.ini"));
  // An empty virtual-satellite list would make the ordering checks below pass vacuously.
  ASSERT_FALSE(satellites.empty());

  std::vector<std::string> lines;
  std::istringstream in(catalogue);
  // getline splits on LF only, so each line must still end in CR, which is stripped before
  // comparing.
  for (std::string line; std::getline(in, line);) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r') << "catalogue lines end in CR LF";
    lines.push_back(line.substr(0, line.size() - 1));
  }
  ASSERT_GE(lines.size(), satellites.size());
  ASSERT_EQ(tables.Sections().size(), lines.size());
  std::set<std::string> positions;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const size_t hash = lines[i].find('#');
    // Each catalogue line is a five-character position, '#', then the name, as in "0192E#Virtual
    // Test".
    ASSERT_EQ(hash, 5u);
    const std::string position = lines[i].substr(0, 5);
    // insert gives false in .second when the position was already present.
    EXPECT_TRUE(positions.insert(position).second) << "satellite id used twice";
    const auto& section = tables.Sections()[i];
    // Catalogue line i and INI section i describe the same satellite, so both files must be in the
    // same order.
    EXPECT_EQ(section.Name, "(" + position + ")" + lines[i].substr(6));
    const auto count = tables.Value(section.Name, "Count");
    ASSERT_TRUE(count.has_value());
    // A section holds Count plus P1..PCount, so its value count is Count + 1.
    EXPECT_EQ(section.Values.size(), static_cast<size_t>(std::stoi(*count)) + 1);
    // The first catalogue lines and sections must be the virtual satellites in their given order,
    // with the same transponders in the same order.
    if (i < satellites.size()) {
      EXPECT_EQ(position, satellites[i].PositionText());
      EXPECT_EQ(lines[i].substr(6), satellites[i].Name);
      ASSERT_EQ(std::stoi(*count), static_cast<int>(satellites[i].Transponders.size()));
      for (size_t t = 0; t < satellites[i].Transponders.size(); ++t) {
        const auto& transponder = satellites[i].Transponders[t];
        EXPECT_EQ(tables.Value(section.Name, "P" + std::to_string(t + 1)),
                  std::to_string(transponder.FrequencyMHz) + "," + transponder.Polarisation + "," +
                      std::to_string(transponder.SymbolRate));
      }
    }
  }
  // The size check runs only on hosts where the system's DVB-S scan-table folder exists.
  if (std::filesystem::is_directory("/usr/share/dvb/dvb-s")) {
    EXPECT_GT(lines.size(), 100u);
  }
}
