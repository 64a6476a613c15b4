// The channel scan against a scripted engine and a recording page: the range rule, the
// table entries, the name lines and files, the tuning order, the launcher's notices and
// the abort.
#include "ChannelScan.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "ChannelInfo.h"
#include "DataFolder.h"
#include "DishInfo.h"
#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "Registry.h"
#include "SettingsFiles.h"
#include "WizardSettings.h"

using testsupport::ReadFile;
using testsupport::TIsolatedEnvironment;
using testsupport::WriteFile;

namespace {

// LNB type 0 with a 9750 low oscillator, which every tune in these tests logs; only the satellite
// id varies.
TLNBSetting Universal(int32_t satelliteId) {
  return {satelliteId, 0, true, 9750, 10600, 11700, true};
}

// Each tuned transponder offers the services scripted for its frequency and polarisation.
class TScriptedEngine : public IScanEngine {
 public:
  explicit TScriptedEngine(TChannelInfo& channels) : channels_(channels) {}
  // Both calls are logged as text, so a test can compare the whole order of switches and tunes.
  bool SendDiSEqC(int32_t portCount, int32_t port, bool power) override {
    log.push_back("diseqc " + std::to_string(portCount) + "/" + std::to_string(port) + (power ? " on" : " off"));
    return true;
  }
  // Tune keeps the record so that the next ScanServices can pick that transponder's services. It
  // then runs onTune, through which tests raise AbortScan in the middle of a scan.
  int32_t Tune(int32_t mode, const TChannelRecord& r) override {
    log.push_back("tune " + std::to_string(r.Frequency) + "/" + std::to_string(r.Polarisation) + "/" +
                  std::to_string(r.SymbolRate) + " lo " + std::to_string(r.LowOscillator) + " mode " +
                  std::to_string(mode));
    tuned = r;
    if (onTune) onTune();
    return 80;
  }
  // Services match on frequency and polarisation only, so the same service is found at every
  // position; results go into the database's ScanResults and ScanResultCount.
  bool ScanServices(const TChannelRecord&) override {
    int32_t n = 0;
    for (const auto& s : services)
      if (s.Frequency == tuned.Frequency && s.Polarisation == tuned.Polarisation)
        channels_.ScanResults[static_cast<size_t>(n++)] = s;
    channels_.ScanResultCount = n;
    return true;
  }

  std::vector<std::string> log;
  std::vector<TChannelRecord> services;
  TChannelRecord tuned;
  std::function<void()> onTune;

 private:
  TChannelInfo& channels_;
};

class TRecordingPage : public IScanPage {
 public:
  // onPump runs inside the scan's message pumps, so a test can call Start again while a
  // transponder is still awaited.
  void ProcessMessages() override {
    ++pumps;
    if (onPump) onPump();
  }
  void Wait(uint32_t ms) override { waits.push_back(ms); }
  // listed adds up the rows each status names; when first is greater than last, the range adds
  // nothing.
  void ShowScanProgress(const TScanStatus& status, int32_t first, int32_t last) override {
    statuses.push_back(status);
    if (first <= last) listed += last - first + 1;
  }
  void AdvanceProgress() override { ++progress; }
  void ShowSatellite(const std::string& section) override { satellites.push_back(section); }
  void EndScan() override {
    ++ends;
    if (onEnd) onEnd();
  }

  std::function<void()> onPump;
  std::function<void()> onEnd;  // the wizard's EndScan clears AbortScan

  int pumps = 0;
  int progress = 0;
  int ends = 0;
  int listed = 0;
  std::vector<uint32_t> waits;
  std::vector<TScanStatus> statuses;
  std::vector<std::string> satellites;
};

// A video PID of 0 makes the service radio; the audio PID follows the video one.
TChannelRecord Service(const std::string& name, int32_t frequency, int32_t polarisation, int32_t video,
                       bool scrambled = false) {
  TChannelRecord r;
  r.Name = name;
  r.Frequency = frequency;
  r.Polarisation = polarisation;
  r.VideoPid = video;
  r.AudioPid = video + 1;
  r.Scrambled = scrambled;
  return r;
}

class ChannelScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table = env.Root() + "/TSat.ini";
    folder = GetDataFolder();
    TheDishInfo = std::make_unique<TDishInfo>();
  }
  void TearDown() override { TheDishInfo.reset(); }

  // More than one position means a two-port switch, logged as "diseqc 2/port"; one position gives
  // "diseqc 1/1".
  TScanPlan Plan(std::vector<TScanPosition> positions, bool host = false) {
    TScanPlan plan;
    plan.HostMode = host;
    plan.PortCount = positions.size() > 1 ? 2 : 1;
    plan.Positions = std::move(positions);
    plan.TableFile = table;
    return plan;
  }
  // A position ties a port and a table section to a satellite id, which serves both the LNB and
  // the "(id)" file names.
  static TScanPosition Position(int32_t port, const std::string& section, int32_t id) {
    return {port, section, Universal(id), id, true};
  }

  TIsolatedEnvironment env;
  std::string table;
  std::string folder;
  TChannelInfo channels;
  TScriptedEngine engine{channels};
  TRecordingPage page;
};

TEST(ChannelScanRules, IntermediateFrequencyRange) {
  // The universal LNB uses 9750 or 10600; type 2 uses 10750 throughout.
  const TLNBSetting universal{1, 0, true, 9750, 10600, 11700, true};
  const TLNBSetting singleCustom{1, 2, true, 10750, 10600, 11700, true};
  struct Case {
    const TLNBSetting& lnb;
    int32_t frequency;
    bool valid;
  } cases[] = {
      {universal, 10714, true},  {universal, 10700, false}, {universal, 11700, true},
      {universal, 12749, true},  {universal, 12750, false}, {singleCustom, 11700, false},
      {singleCustom, 12000, true}, {singleCustom, 12899, true}, {singleCustom, 12900, false},
  };
  // The intermediate frequency must lie strictly between 950 and 2150. 10714 gives 964 and 10700
  // gives 950; 12749 against 10600 gives 2149 and 12750 gives 2150. Type 2 fails at 11700 (950)
  // and 12900 (2150).
  for (const auto& c : cases)
    EXPECT_EQ(ValidFrequencyRange(c.frequency, c.lnb), c.valid) << c.frequency << " type " << c.lnb.LNBType;
}

TEST(ChannelScanRules, TableEntries) {
  struct Case {
    const char* value;
    TScanTransponder expected;
  } cases[] = {
      {"11778,V,27000", {11778, 27000, 2}}, {"11778,H,27000", {11778, 27000, 1}},
      {"11778,l,27000", {11778, 27000, 2}}, {"11778,L,27000", {11778, 27000, 3}},
      {"11778,R,0,27500", {11778, 27500, 4}}, {"11778,X,27000", {11778, 27000, 2}},
      {"abc", {0, 0, 0}},                    {"11778", {11778, 0, 0}},
      {"x,H,y", {0, 0, 1}},
  };
  // An entry is frequency, polarisation and symbol rate: H is 1, V 2, L 3 and R 4, and any other
  // letter, lowercase "l" too, gives 2. The R entry has four fields and reads its symbol rate from
  // the fourth. Non-numbers read 0.
  for (const auto& c : cases) EXPECT_EQ(ParseSatData(c.value), c.expected) << c.value;

  TIsolatedEnvironment env;
  const std::string file = env.Root() + "/TSat.ini";
  // Only P1 exists, so entry 2 is empty and the count is 1, the entries found, not Count's 2; an
  // unknown section or a missing file gives 0.
  WriteFile(file, "[(0192E)Alpha]\r\nCount=2\r\nP1=10714,H,22000\r\n");
  EXPECT_EQ(ReadSatData(file, "(0192E)Alpha", 1), (TScanTransponder{10714, 22000, 1}));
  EXPECT_EQ(ReadSatData(file, "(0192E)Alpha", 2), TScanTransponder{});
  EXPECT_EQ(ReadCount(file, "(0192E)Alpha"), 1);  // "Count" is 2, but only "P1" exists
  EXPECT_EQ(ReadCount(file, "(0130E)Beta"), 0);
  EXPECT_EQ(ReadCount(env.Root() + "/missing.ini", "(0192E)Alpha"), 0);
}

TEST(ChannelScanRules, NameLines) {
  // ScanNameLine writes name, "#" and the scrambled and radio marks; "X" is scrambled with video
  // PID 0, so its line ends in "11".
  std::vector<std::string> list{ScanNameLine(Service("News", 1, 1, 100)), ScanNameLine(Service("X", 1, 1, 0, true))};
  // The filler brings the list to 101 entries, so the last index has three digits.
  for (int i = 2; i < 101; ++i) list.push_back("R#10");
  const auto lines = NumberedNameLines(list);
  // The zero-based index goes right-aligned in four characters between "#" and the marks: 11
  // becomes "  11", 100 becomes " 100".
  EXPECT_EQ(lines[0], "News#   000");
  EXPECT_EQ(lines[1], "X#   111");
  EXPECT_EQ(lines[11], "R#  1110");
  EXPECT_EQ(lines[100], "R# 10010");
  // The index goes after the last "#" of a name that holds one.
  EXPECT_EQ(NumberedNameLines({"A#B#01"})[0], "A#B#   001");
}

TEST(ChannelScanRules, SatelliteIdOfListText) {
  // The id is the number after "(" and before "E": "(0235E)" gives 235. Text without "(", or cut
  // short as "(12", gives 0.
  EXPECT_EQ(SatelliteIdOf("(0235E)Sat"), 235);
  EXPECT_EQ(SatelliteIdOf("(0192E)"), 192);
  EXPECT_EQ(SatelliteIdOf("** No Satellite **"), 0);
  EXPECT_EQ(SatelliteIdOf("(12"), 0);
}

TEST_F(ChannelScanTest, SaveChannelRecordWritesListsAndCounts) {
  // For satellite 192 the list and its identical ".bak" carry the "(192)" prefix, and the registry
  // stores the line count under "192".
  SaveChannelRecord({"News#00", "Radio#01", "Pay#10"}, 192);
  EXPECT_EQ(ReadFile(folder + "(192)channel.lst"), "News#   000\r\nRadio#   101\r\nPay#   210\r\n");
  EXPECT_EQ(ReadFile(folder + "(192)channel.bak"), ReadFile(folder + "(192)channel.lst"));
  EXPECT_EQ(platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kWizardKey, "192"), 3);
  // Satellite 0 is the all-satellite list, written without a prefix.
  SaveChannelRecord({"News#00"}, 0);
  EXPECT_EQ(ReadFile(folder + "channel.lst"), "News#   000\r\n");
  EXPECT_TRUE(platform::FileExists(folder + "channel.bak"));
  // The all-satellite list writes no count; "Total" is the channel database's.
  EXPECT_FALSE(platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kWizardKey, "0").has_value());
  EXPECT_FALSE(platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kWizardKey, "Total").has_value());
  // WriteChannelCount with "0" writes under "Total".
  WriteChannelCount("0", 7);
  EXPECT_EQ(platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kWizardKey, "Total"), 7);
}

TEST_F(ChannelScanTest, TableScanOfTwoPositions) {
  WriteFile(table,
            "[(0192E)Alpha]\r\nCount=3\r\nP1=10714,H,22000\r\nP2=10700,V,22000\r\nP3=11778,V,27500\r\n"
            "[(0130E)Beta]\r\nCount=1\r\nP1=12000,H,27500\r\n");
  engine.services = {Service("News", 10714, 1, 100), Service("Radio", 10714, 1, 0), Service("Pay", 11778, 2, 200, true),
                     Service("Beta TV", 12000, 1, 300)};
  // "Old" shows that a table scan empties the list first.
  channels.AddChannel(Service("Old", 1, 1, 1), false, false);
  TChannelScan scan(channels, engine, page);
  std::vector<std::pair<int32_t, int32_t>> notices;
  scan.Notify = [&](int32_t w, int32_t l) { notices.emplace_back(w, l); };

  // Each position switches DiSEqC once, then tunes its entries in order.
  scan.StartTableScan(Plan({Position(1, "(0192E)Alpha", 192), Position(2, "(0130E)Beta", 130)}));

  // 10700 gives an intermediate frequency of 950 and is not tuned; it still counts.
  const std::vector<std::string> expected{
      "diseqc 2/1 on", "tune 10714/1/22000 lo 9750 mode 1", "tune 11778/2/27500 lo 9750 mode 1",
      "diseqc 2/2 on", "tune 12000/1/27500 lo 9750 mode 1"};
  EXPECT_EQ(engine.log, expected);
  ASSERT_EQ(channels.Count(), 4);  // the old list was emptied
  EXPECT_EQ(channels.Channels()[0].Name, "News");
  // Found channels take the id of the position that found them: 192 for the first three, 130 for
  // "Beta TV".
  EXPECT_EQ(channels.Channels()[0].SatelliteId, 192);
  EXPECT_EQ(channels.Channels()[3].SatelliteId, 130);
  // All four entries count as processed, the skipped 10700 among them, and each moves the progress
  // once.
  EXPECT_EQ(scan.FoundTotal, 4);
  EXPECT_EQ(scan.ProcessedCount, 4);
  EXPECT_EQ(page.progress, 4);
  EXPECT_EQ(page.listed, 4);
  EXPECT_EQ(page.ends, 1);
  // A satellite header comes only on moving to a later position, so the first section gets none.
  EXPECT_EQ(page.satellites, std::vector<std::string>{"(0130E)Beta"});
  // One 500 wait follows each of the three tuned transponders; the skipped entry adds none.
  EXPECT_EQ(page.waits, (std::vector<uint32_t>{500, 500, 500}));
  // Outside host mode a single notice is sent: the entry total 4, with 0.
  EXPECT_EQ(notices, (std::vector<std::pair<int32_t, int32_t>>{{4, 0}}));
  EXPECT_FALSE(channels.Scanning);

  // Per-satellite lists number from 0, while channel.lst numbers across all, so "Beta TV" is index
  // 3 there.
  EXPECT_EQ(ReadFile(folder + "(192)channel.lst"), "News#   000\r\nRadio#   101\r\nPay#   210\r\n");
  EXPECT_EQ(ReadFile(folder + "(130)channel.lst"), "Beta TV#   000\r\n");
  EXPECT_EQ(ReadFile(folder + "channel.lst"),
            "News#   000\r\nRadio#   101\r\nPay#   210\r\nBeta TV#   300\r\n");
  EXPECT_EQ(platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kWizardKey, "192"), 3);
  EXPECT_EQ(platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kWizardKey, "130"), 1);
  TChannelInfo reread;
  ASSERT_TRUE(reread.LoadFromFile(folder + "(130)TDVBS.Chl", false, false));
  EXPECT_EQ(reread.Count(), 1);
  ASSERT_TRUE(reread.LoadFromFile(folder + kAllChannelsFileName, false, false));
  EXPECT_EQ(reread.Count(), 4);

  // The status marks come in their order for each tuned transponder: PAT, PMT, SDT.
  ASSERT_GE(page.statuses.size(), 3u);
  // The first status has PAT without PMT or SDT, the second PMT without SDT, and the third SDT.
  EXPECT_TRUE(page.statuses[0].PATSeen && !page.statuses[0].PMTSeen && !page.statuses[0].SDTSeen);
  EXPECT_TRUE(page.statuses[1].PMTSeen && !page.statuses[1].SDTSeen);
  EXPECT_TRUE(page.statuses[2].SDTSeen);
}

TEST_F(ChannelScanTest, NothingFoundLeavesAnEmptyListAndTheBackup) {
  // Only Alpha has a section, and the engine offers no service.
  WriteFile(table, "[(0192E)Alpha]\r\nCount=1\r\nP1=10714,H,22000\r\n");
  WriteFile(folder + "channel.bak", "Kept#   000\r\n");
  WriteFile(folder + "channel.lst", "Kept#   000\r\n");
  TChannelScan scan(channels, engine, page);
  scan.Notify = [](int32_t, int32_t) {};
  scan.StartTableScan(Plan({Position(1, "(0192E)Alpha", 192), Position(2, "(0130E)Beta", 130)}));
  // An empty result overwrites channel.lst but leaves channel.bak unchanged, so the earlier list
  // survives in the backup.
  EXPECT_EQ(ReadFile(folder + "channel.lst"), "");
  EXPECT_EQ(ReadFile(folder + "channel.bak"), "Kept#   000\r\n");
  // A satellite without a section still gets its files, empty.
  EXPECT_EQ(ReadFile(folder + "(130)channel.lst"), "");
  EXPECT_EQ(platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kWizardKey, "130"), 0);
}

TEST_F(ChannelScanTest, SingleFrequencyScanTunesBothPolarisationsAtEachPosition) {
  engine.services = {Service("Vert", 11000, 2, 100)};
  channels.AddChannel(Service("Old", 1, 1, 1), false, false);
  TChannelScan scan(channels, engine, page);
  std::vector<std::pair<int32_t, int32_t>> notices;
  scan.Notify = [&](int32_t w, int32_t l) { notices.emplace_back(w, l); };
  // A free scan tunes the frequency twice at each position, polarisation 1 then 2. It adds to the
  // list without emptying it, and "Vert" is found once per position.
  scan.StartFreeScan(Plan({Position(1, "(0192E)Alpha", 192), Position(2, "(0130E)Beta", 130)}), 11000, 27500);
  const std::vector<std::string> expected{"diseqc 2/1 on", "tune 11000/1/27500 lo 9750 mode 1",
                                          "tune 11000/2/27500 lo 9750 mode 1", "diseqc 2/2 on",
                                          "tune 11000/1/27500 lo 9750 mode 1", "tune 11000/2/27500 lo 9750 mode 1"};
  EXPECT_EQ(engine.log, expected);
  // Progress moves once per polarisation, 2 at each of the 2 positions, and no notice is sent.
  EXPECT_EQ(page.progress, 4);
  EXPECT_TRUE(notices.empty());
  ASSERT_EQ(channels.Count(), 3);  // added to the list
  EXPECT_EQ(channels.Channels()[0].Name, "Old");

  // A frequency the LNB cannot take is not tuned; the progress still moves.
  engine.log.clear();
  page.progress = 0;
  // 10700 against 9750 is 950 for both polarisations, so both steps are skipped and only the
  // switch is logged.
  scan.StartFreeScan(Plan({Position(1, "(0192E)Alpha", 192)}), 10700, 27500);
  EXPECT_EQ(engine.log, std::vector<std::string>{"diseqc 1/1 on"});
  EXPECT_EQ(page.progress, 2);
}

TEST_F(ChannelScanTest, AbortDuringATableScan) {
  WriteFile(table, "[(0192E)Alpha]\r\nCount=3\r\nP1=10714,H,22000\r\nP2=10744,H,22000\r\nP3=10774,H,22000\r\n"
                   "[(0130E)Beta]\r\nCount=1\r\nP1=12000,H,27500\r\n");
  engine.services = {Service("One", 10714, 1, 100), Service("Two", 10744, 1, 100)};
  engine.onTune = [this] { channels.AbortScan = engine.log.size() >= 3; };  // set while the second tunes
  TChannelScan scan(channels, engine, page);
  scan.Notify = [](int32_t, int32_t) {};
  scan.StartTableScan(Plan({Position(1, "(0192E)Alpha", 192), Position(2, "(0130E)Beta", 130)}));
  EXPECT_EQ(engine.log.size(), 3u);  // DiSEqC and two tunes; the second position is never reached
  EXPECT_EQ(channels.Count(), 2);    // what was found stays
  // The transponder tuned when the abort was raised is still scanned, so "Two" is kept and the
  // first position's files are written.
  EXPECT_EQ(ReadFile(folder + "(192)channel.lst"), "One#   000\r\nTwo#   100\r\n");
  EXPECT_FALSE(platform::FileExists(folder + "(130)channel.lst"));
  EXPECT_EQ(ReadFile(folder + "channel.lst"), "One#   000\r\nTwo#   100\r\n");
  // An aborted scan still ends through EndScan once and clears Scanning.
  EXPECT_EQ(page.ends, 1);
  EXPECT_FALSE(channels.Scanning);
}

// Abort, then Start while the aborted scan still waits inside a transponder: the second
// start is refused, so it neither empties the list under the first nor clears its abort;
// the first ends on its own position and keeps what it found. Start after it has ended
// scans everything, and every file and the registry hold the channels.
TEST_F(ChannelScanTest, StartWhileAnAbortedScanStillRunsIsRefused) {
  WriteFile(table, "[(0192E)Alpha]\r\nCount=2\r\nP1=10714,H,22000\r\nP2=10744,H,22000\r\n"
                   "[(0130E)Beta]\r\nCount=1\r\nP1=12000,H,27500\r\n");
  engine.services = {Service("One", 10714, 1, 100), Service("Two", 10744, 1, 100), Service("Beta TV", 12000, 1, 300)};
  // Like the wizard's, EndScan clears AbortScan, so the abort does not stop a later Start.
  page.onEnd = [this] { channels.AbortScan = false; };
  TChannelScan scan(channels, engine, page);
  scan.Notify = [](int32_t, int32_t) {};
  const TScanPlan plan = Plan({Position(1, "(0192E)Alpha", 192), Position(2, "(0130E)Beta", 130)});
  std::vector<bool> nestedStarts;
  bool aborted = false;
  // The abort is raised on the first tune of 10714 only; aborted keeps the rerun from raising it
  // again.
  engine.onTune = [&] {
    if (engine.tuned.Frequency != 10714 || aborted) return;
    channels.AbortScan = aborted = true;  // Abort while the first transponder is tuned ...
  };
  page.onPump = [&] {  // ... and Start while its services are still awaited
    // The nested Start runs once, inside the first scan's pump while Scanning is still set, and
    // its result is kept.
    if (aborted && nestedStarts.empty()) nestedStarts.push_back(scan.StartTableScan(plan));
  };
  EXPECT_TRUE(scan.StartTableScan(plan));
  EXPECT_EQ(nestedStarts, std::vector<bool>{false});
  EXPECT_EQ(engine.log, (std::vector<std::string>{"diseqc 2/1 on", "tune 10714/1/22000 lo 9750 mode 1"}));
  EXPECT_EQ(page.ends, 1);
  EXPECT_FALSE(channels.Scanning);
  // The first scan stopped after its one transponder, so "One" alone is in channel.lst and the
  // all-satellite file.
  EXPECT_EQ(ReadFile(folder + "channel.lst"), "One#   000\r\n");
  TChannelInfo reread;
  ASSERT_TRUE(reread.LoadFromFile(folder + kAllChannelsFileName, false, false));
  EXPECT_EQ(reread.Count(), 1);

  engine.log.clear();
  // Without the hook, the second Start runs in full: Alpha's switch and two tunes, then Beta's
  // switch and one tune.
  page.onPump = nullptr;
  EXPECT_TRUE(scan.StartTableScan(plan));
  EXPECT_EQ(engine.log.size(), 5u);
  ASSERT_EQ(channels.Count(), 3);
  EXPECT_EQ(ReadFile(folder + "channel.lst"), "One#   000\r\nTwo#   100\r\nBeta TV#   200\r\n");
  EXPECT_EQ(ReadFile(folder + "(192)channel.lst"), "One#   000\r\nTwo#   100\r\n");
  EXPECT_EQ(ReadFile(folder + "(130)channel.lst"), "Beta TV#   000\r\n");
  EXPECT_EQ(platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kWizardKey, "192"), 2);
  EXPECT_EQ(platform::Registry::ReadInteger(platform::RootKey::CurrentUser, kWizardKey, "130"), 1);
  // The all-satellite file and those prefixed "(192)" and "(130)" are read back with their counts.
  const struct {
    std::string file;
    int32_t count;
  } files[] = {{kAllChannelsFileName, 3}, {std::string("(192)") + kAllChannelsFileName, 2},
               {std::string("(130)") + kAllChannelsFileName, 1}};
  for (const auto& f : files) {
    ASSERT_TRUE(reread.LoadFromFile(folder + f.file, false, false)) << f.file;
    EXPECT_EQ(reread.Count(), f.count) << f.file;
  }
  // A single-frequency scan is refused the same way.
  channels.Scanning = true;
  // Scanning set by hand makes StartFreeScan refuse, so the three channels stay.
  EXPECT_FALSE(scan.StartFreeScan(plan, 10714, 22000));
  EXPECT_EQ(channels.Count(), 3);
}

// "Count" far beyond the entries a section holds costs nothing: the scan reads the file
// once and visits the entries that exist; two such sections do not overflow the total.
TEST_F(ChannelScanTest, ACountFarBeyondTheEntriesScansOnlyTheEntries) {
  // P2 comes before P1 in the file, yet the tunes below go 10714 then 10744, in entry-number
  // order.
  WriteFile(table, "[(0192E)Alpha]\r\nCount=2147483647\r\nP2=10744,H,22000\r\nP1=10714,H,22000\r\n"
                   "[(0130E)Beta]\r\nCount=2147483647\r\nP1=12000,H,27500\r\n");
  const TScanPlan plan = Plan({Position(1, "(0192E)Alpha", 192), Position(2, "(0130E)Beta", 130)}, true);
  // The total is the entries present, 2 plus 1, not the sum of the two Count values, which would
  // overflow a 32-bit int.
  EXPECT_EQ(TChannelScan::ReadSattelliteCount(plan), 3);
  TChannelScan scan(channels, engine, page);
  std::vector<std::pair<int32_t, int32_t>> notices;
  scan.Notify = [&](int32_t w, int32_t l) { notices.emplace_back(w, l); };
  EXPECT_TRUE(scan.StartTableScan(plan));
  EXPECT_EQ(engine.log, (std::vector<std::string>{"diseqc 2/1 on", "tune 10714/1/22000 lo 9750 mode 1",
                                                  "tune 10744/1/22000 lo 9750 mode 1", "diseqc 2/2 on",
                                                  "tune 12000/1/27500 lo 9750 mode 1"}));
  EXPECT_EQ(scan.ProcessedCount, 3);
  ASSERT_FALSE(notices.empty());
  // In host mode the first notice carries the total, 3, and the last reads 0 and 2.
  EXPECT_EQ(notices.front(), (std::pair<int32_t, int32_t>{3, 0}));
  EXPECT_EQ(notices.back(), (std::pair<int32_t, int32_t>{0, 2}));
}

TEST_F(ChannelScanTest, HostedScanNotices) {
  WriteFile(table, "[(0192E)Alpha]\r\nCount=2\r\nP1=10714,H,22000\r\nP2=10744,H,22000\r\n");
  engine.services = {Service("One", 10714, 1, 100), Service("Two", 10744, 1, 100)};
  using TNotices = std::vector<std::pair<int32_t, int32_t>>;
  struct Case {
    const char* what;
    bool abort;
    TNotices expected;
  } cases[] = {
      {"completed", false, {{2, 0}, {1, 1}, {2, 1}, {2, 2}}},
      {"aborted at the second entry", true, {{2, 0}, {1, 1}, {1, 3}}},
  };
  for (const auto& c : cases) {
    TChannelInfo db;
    TScriptedEngine eng(db);
    eng.services = engine.services;
    // With abort set, the flag is raised at every tune, from the first on.
    eng.onTune = [&] { db.AbortScan = c.abort; };
    TRecordingPage pg;
    TChannelScan scan(db, eng, pg);
    TNotices notices;
    scan.Notify = [&](int32_t w, int32_t l) { notices.emplace_back(w, l); };
    scan.StartTableScan(Plan({Position(1, "(0192E)Alpha", 192)}, true));
    // The completed scan's notices end on (2, 2) and the aborted one's on (1, 3), with no status
    // and no progress on the page.
    EXPECT_EQ(notices, c.expected) << c.what;
    EXPECT_TRUE(pg.statuses.empty()) << c.what;  // the hosted scan has no page to show
    EXPECT_EQ(pg.progress, 0) << c.what;
  }
  // No per-satellite files in application mode 5.
  EXPECT_FALSE(platform::FileExists(folder + "(192)channel.lst"));
}

}  // namespace
