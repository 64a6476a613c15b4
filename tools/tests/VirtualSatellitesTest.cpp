/*
 * Tests the virtual-satellite parser against the shipped definition file, a set of malformed
 * inputs, and loosely written but valid input. The shipped-file test reads from a program folder
 * given by an environment variable, defaulting to the current folder. It cross-checks the stream
 * files named by the satellites against those listed in the generated stream layout.
 */
#include "StreamLayout.h"
#include "VirtualSatellites.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

using namespace sattables;

namespace {

std::string ProgramDir() {
  const char* dir = std::getenv("TAVELO_PROGRAM_DIR");
  return dir != nullptr ? dir : ".";
}

// A missing file gives empty text, which is left for the parser to reject.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Intermediate frequency behind a Universal LNB (9750/10600 MHz, switch 11700 MHz).
int32_t UniversalIf(int32_t frequency) { return frequency >= 11700 ? frequency - 10600 : frequency - 9750; }

}  // namespace

TEST(VirtualSatellites, ShippedDefinitionNamesGeneratedStreamsOnTunableTransponders) {
  const auto satellites = ParseVirtualSatellites(ReadText(ProgramDir() + "/VirtualSatellites.ini"));
  ASSERT_GE(satellites.size(), 2u);
  std::set<std::string> files;
  for (const auto& satellite : satellites) {
    SCOPED_TRACE(satellite.Name);
    std::set<std::pair<char, bool>> kinds;  // polarisation, high band
    for (const auto& transponder : satellite.Transponders) {
      SCOPED_TRACE(transponder.StreamFile);
      const std::filesystem::path path = ProgramDir() + "/" + transponder.StreamFile;
      ASSERT_TRUE(std::filesystem::is_regular_file(path));
      // Each stream must hold more than a thousand packets and a whole number of 188-byte packets.
      EXPECT_GT(std::filesystem::file_size(path), 188u * 1000);
      EXPECT_EQ(std::filesystem::file_size(path) % 188, 0u);
      EXPECT_TRUE(files.insert(transponder.StreamFile).second) << "stream used twice";
      // For example, 10744 MHz is low band, giving 10744-9750 = 994 MHz; 12000 MHz is high band,
      // giving 12000-10600 = 1400 MHz. Both lie inside the checked range.
      const int32_t intermediate = UniversalIf(transponder.FrequencyMHz);
      EXPECT_GT(intermediate, 950);
      EXPECT_LT(intermediate, 2150);
      kinds.insert({transponder.Polarisation, transponder.FrequencyMHz >= 11700});
    }
    std::set<char> polarisations;
    std::set<bool> bands;
    // Each satellite must offer both polarisations and both bands, so every LNB setting is
    // exercised.
    for (const auto& [p, b] : kinds) polarisations.insert(p), bands.insert(b);
    EXPECT_EQ(polarisations.size(), 2u) << "both polarisations";
    EXPECT_EQ(bands.size(), 2u) << "both bands";
  }

  // Every generated stream is on a transponder, and every transponder's stream is described.
  const auto layout = streamgen::ParseStreamLayout(ReadText(ProgramDir() + "/streams/TestStreams.json"));
  std::set<std::string> described;
  for (const auto& stream : layout.Streams) described.insert(stream.File);
  // Set equality checks both ways: no generated stream is missing from the satellites, and no
  // satellite names a stream the layout does not describe.
  EXPECT_EQ(files, described);
}

TEST(VirtualSatellites, FaultsAreNamed) {
  // Declares one satellite with one transponder but no P1 line; cases append their own P1.
  const std::string head = "[Satellites]\nCount=1\n[Satellite1]\nName=S\nPosition=192\nDiSEqCPort=1\nCount=1\n";
  const struct {
    const char* What;
    std::string Text;
    const char* Message;
  } cases[] = {
      {"no count", "[Satellites]\n", "[Satellites] Count: missing"},
      {"missing section", "[Satellites]\nCount=1\n", "[Satellite1] : section missing"},
      {"position", "[Satellites]\nCount=1\n[Satellite1]\nName=S\nPosition=3600\nDiSEqCPort=1\nCount=0\n", "Position"},
      {"port", "[Satellites]\nCount=1\n[Satellite1]\nName=S\nPosition=1\nDiSEqCPort=5\nCount=0\n", "DiSEqCPort"},
      {"name with hash", "[Satellites]\nCount=1\n[Satellite1]\nName=A#B\nPosition=1\nDiSEqCPort=1\nCount=0\n", "Name"},
      {"missing transponder", head, "[Satellite1] P1: missing"},
      {"polarisation", head + "P1=10744,L,22000,a.ts\n", "polarisation"},
      {"too few fields", head + "P1=10744,H,22000\n", "expected frequency"},
      {"bad frequency", head + "P1=abc,H,22000,a.ts\n", "bad frequency"},
      {"absolute path", head + "P1=10744,H,22000,/etc/passwd\n", "relative path"},
      {"path leaving the folder", head + "P1=10744,H,22000,streams/../../x.ts\n", "relative path"},
      {"same port twice",
       "[Satellites]\nCount=2\n[Satellite1]\nName=A\nPosition=1\nDiSEqCPort=1\nCount=0\n"
       "[Satellite2]\nName=B\nPosition=2\nDiSEqCPort=1\nCount=0\n",
       "DiSEqCPort: used"},
  };
  // Each case must throw the parser's error with the expected fragment in its message; returning
  // normally fails the case.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    try {
      ParseVirtualSatellites(c.Text);
      ADD_FAILURE() << "accepted";
    } catch (const EVirtualSatelliteError& e) {
      EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << e.what();
    }
  }
}

TEST(VirtualSatellites, ReaderTakesCaseAndSpacesAsTheFormatAllows) {
  const auto satellites = ParseVirtualSatellites(
      "; comment\r\n[satellites]\r\ncount = 1\r\n[SATELLITE1]\r\nname = Virtual 1\r\nposition=3550\r\n"
      "diseqcport=4\r\ncount=1\r\np1 = 10744 , V , 22000 , streams/x.ts\r\n");
  ASSERT_EQ(satellites.size(), 1u);
  // Position 3550 is expected to print with an E suffix.
  EXPECT_EQ(satellites[0].PositionText(), "3550E");
  EXPECT_EQ(satellites[0].DiseqcPort, 4);
  ASSERT_EQ(satellites[0].Transponders.size(), 1u);
  EXPECT_EQ(satellites[0].Transponders[0].FrequencyMHz, 10744);
  EXPECT_EQ(satellites[0].Transponders[0].Polarisation, 'V');
  EXPECT_EQ(satellites[0].Transponders[0].StreamFile, "streams/x.ts");
}
