// The wizard's shared rules, its registry values and the wizard form driven headless.
#include "WizardSettings.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QTimer>
#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QTableWidget>

#include "AppModeInfo.h"
#include "ChannelInfo.h"
#include "ChannelPanel.h"
#include "DataFolder.h"
#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "Registry.h"
#include "SatelliteInfo.h"
#include "WarningInfo.h"
#include "WizardForm.h"
#include "WizardTestSupport.h"

using platform::Registry;
using platform::RootKey;
using testsupport::TIsolatedEnvironment;

namespace {


// Catalogue names as the wizard lists them, with index 0 the no-satellite entry. Two names carry
// 192 so that the lookup's choice between them can be tested.
const std::vector<std::string> kNames{"** No Satellite **", "(0130E)Beta", "(0192E)Alpha", "(0192E)Alpha West"};

TEST(WizardSettingsTest, MapToSatelliteIndex) {
  struct Case {
    int32_t id;
    int32_t index;
  } cases[] = {{130, 1}, {192, 2}, {235, 0}, {0, 0}, {10000, 0}};
  for (const auto& c : cases) EXPECT_EQ(MapToSatelliteIndex(kNames, c.id), c.index) << c.id;
}

TEST(WizardSettingsTest, LNBTypesAndPresets) {
  EXPECT_EQ(GetLNBType(0), "Universal");
  EXPECT_EQ(GetLNBType(3), "Dual Custom");
  // Types outside 0..3 on either side give an empty name rather than failing.
  EXPECT_EQ(GetLNBType(4), "");
  EXPECT_EQ(GetLNBType(-1), "");
  // Every oscillator field of the start setting differs from the presets, so each overwrite shows.
  // Universal (0) and type 1 replace all three frequencies. Single Custom (2) keeps the low
  // oscillator 11300 and sets high and switch to -1. Dual Custom (3) keeps all three of the
  // start's values.
  const TLNBSetting start{130, 3, true, 11300, 11000, 12000, true};
  struct Case {
    int32_t type;
    int32_t low, high, switchFrequency;
  } cases[] = {{0, 9750, 10600, 11700}, {1, 5150, 5750, 11700}, {2, 11300, -1, -1}, {3, 11300, 11000, 12000}};
  for (const auto& c : cases) {
    const TLNBSetting s = WithLNBPreset(start, c.type);
    EXPECT_EQ(s.LNBType, c.type);
    EXPECT_EQ(s.LowOscillator, c.low) << c.type;
    EXPECT_EQ(s.HighOscillator, c.high) << c.type;
    EXPECT_EQ(s.SwitchFrequency, c.switchFrequency) << c.type;
  }
  // The dialog stores -1 for a Single Custom LNB whatever its boxes show; the in-use flag stays.
  const TLNBSetting s = LNBSettingOfDialog(start, "(0192E)Alpha", 2, false, 10750, 10600, 11700);
  // The satellite id comes from the chosen name, here 192; high and switch become -1 although the
  // boxes show 10600 and 11700; the last field, true, is taken from start and not from the dialog.
  EXPECT_EQ(s, (TLNBSetting{192, 2, false, 10750, -1, -1, true}));
  // The no-satellite text gives satellite id 0.
  EXPECT_EQ(LNBSettingOfDialog(start, kNoSatelliteText, 0, true, 9750, 10600, 11700).SatelliteId, 0);
}

TEST(WizardSettingsTest, TableRowsShowTheSettingsTheScanUses) {
  TIsolatedEnvironment env;
  std::array<TLNBSetting, 4> settings{};
  settings[0] = {192, 0, true, 9750, 10600, 11700, true};
  settings[1] = {235, 2, false, 10750, -1, -1, true};  // not in the catalogue
  // A stale registry text does not hide the setting.
  WriteLNBValue("LoF", 1, "10600");
  // The count argument limits the rows to 2 although the array holds 4 settings.
  const auto rows = BuildLNBRows(settings, 2, kNames);
  ASSERT_EQ(rows.size(), 2u);
  // The last column follows the setting's third field (true gives "On", false gives "Off"), not
  // the in-use flag, which is true in both rows. Satellite 235 is not among kNames, so its row
  // shows the no-satellite name, and -1 frequencies are shown as "-1".
  EXPECT_EQ(rows[0], (TLNBRow{"LNB1", "(0192E)Alpha", "Universal", "9750", "10600", "11700", "On"}));
  EXPECT_EQ(rows[1], (TLNBRow{"LNB2", "** No Satellite **", "Single Custom", "10750", "-1", "-1", "Off"}));
}

TEST(WizardSettingsTest, ScanPlans) {
  TIsolatedEnvironment env;
  std::array<TLNBSetting, 4> settings{};
  settings[0] = {192, 0, true, 9750, 10600, 11700, true};
  settings[1] = {130, 0, true, 9750, 10600, 11700, true};
  settings[2] = {0, 0, true, 9750, 10600, 11700, true};  // ticked without a satellite: left out
  const auto rows = BuildLNBRows(settings, 4, kNames);
  // Of the ticks, position 1 is unticked and position 3 has satellite 0, which leaves only port 2.
  // Option value 2 gives 4 ports, as option index 2 gives 4 rows in the form test.
  const TScanPlan plan = WizardScanPlan(settings, {false, true, true, false}, 2, kNames, rows, "t.ini");
  EXPECT_FALSE(plan.HostMode);
  EXPECT_EQ(plan.PortCount, 4);
  ASSERT_EQ(plan.Positions.size(), 1u);
  EXPECT_EQ(plan.Positions[0].Port, 2);
  EXPECT_EQ(plan.Positions[0].Section, "(0130E)Beta");
  EXPECT_EQ(plan.Positions[0].SatelliteId, 130);

  // The launcher's values of application mode 5.
  EXPECT_EQ(ReadHostLNBCount(), 1);  // missing
  const auto put = [](const std::string& name, const std::string& value) {
    Registry::WriteString(RootKey::CurrentUser, kLauncherSettingsKey, name, value);
  };
  // A stored Diseqc of 3 gives 4 ports, and three positions come from Satellite01..03. In host
  // mode the LNB's two flags come back false. A name with no satellite id still yields a position,
  // with id 0, whereas the wizard's own plan drops such positions.
  Registry::WriteInteger(RootKey::CurrentUser, kLauncherSettingsKey, "Diseqc", 3);
  put("Satellite01", "(0192E)Alpha");
  put("LNBType01", "Universal");
  put("LOFFrequency01", "9750");
  put("HOFFrequency01", "10600");
  put("SFFrequency01", "11700");
  put("Satellite02", "(0130E)Beta");
  put("LNBType02", "Single Custom");
  put("LOFFrequency02", "10750");
  put("Satellite03", "Sat without id");
  const TScanPlan host = HostScanPlan("t.ini");
  EXPECT_TRUE(host.HostMode);
  EXPECT_EQ(host.PortCount, 4);
  ASSERT_EQ(host.Positions.size(), 3u);
  EXPECT_EQ(host.Positions[0].LNB, (TLNBSetting{192, 0, false, 9750, 10600, 11700, false}));
  EXPECT_EQ(host.Positions[1].LNB.LNBType, 2);
  EXPECT_EQ(host.Positions[1].SatelliteId, 130);
  EXPECT_EQ(host.Positions[2].SatelliteId, 0);
  // Host rows show the launcher's texts as stored: the missing HOF and SF values of position 2
  // appear as empty strings, not -1, and the last column shows "On".
  const auto hostRows = BuildHostLNBRows(3);
  EXPECT_EQ(hostRows[1], (TLNBRow{"LNB2", "(0130E)Beta", "Single Custom", "10750", "", "", "On"}));
}

class WizardFormTest : public TWizardTestBase {
 protected:
  // Empty when the wizard has written no "Port" value under its key.
  static std::optional<int32_t> Port() { return Registry::ReadInteger(RootKey::CurrentUser, kWizardKey, "Port"); }
  // A first run with one position, 19.2E with its LNB powered, scanned by engine: the wizard
  // on its scan page.
  static void ToTheScanPageOfOnePosition(TFormTVSetupWizard& wizard, IScanEngine& engine) {
    // Sets the engine before Start can be pressed. It stores position 1, goes Next to the position
    // page, ticks its box and goes Next to page 3.
    wizard.SetScanEngine(&engine);
    wizard.SetLNBSetting(1, {192, 0, true, 9750, 10600, 11700, true});
    wizard.BitBtnNextClick();
    wizard.CheckBoxLNB[0]->setChecked(true);
    wizard.BitBtnNextClick();
  }
};

TEST_F(WizardFormTest, DiSEqCOptionSetsRowsBoxesAndPort) {
  TFormTVSetupWizard wizard(nullptr, true);
  // Building the wizard already stores port 1, and a wizard built with true has Cancel disabled
  // from the start.
  EXPECT_EQ(Port(), 1);  // written at creation
  EXPECT_FALSE(wizard.BitBtnCancel->isEnabled());
  TLNBSetting s{192, 0, true, 9750, 10600, 11700, false};
  wizard.SetLNBSetting(1, s);
  s.SatelliteId = 130;
  wizard.SetLNBSetting(2, s);
  s.SatelliteId = 192;
  wizard.SetLNBSetting(3, s);
  struct Case {
    int index;
    int rows;
    int32_t port;
    bool visible2, visible3;
  } cases[] = {{1, 2, 2, true, false}, {2, 4, 4, true, true}, {0, 1, 1, false, false}};
  for (const auto& c : cases) {
    wizard.ComboBoxDiSEqCOption->setCurrentIndex(c.index);
    wizard.ComboBoxDiSEqCOptionChange();
    EXPECT_EQ(wizard.StringGridLNBInfo->rowCount(), c.rows) << c.index;
    EXPECT_EQ(Port(), c.port) << c.index;
    EXPECT_EQ(wizard.LNBSettings[1].InUse, c.index > 0);
    EXPECT_EQ(wizard.LNBSettings[2].InUse, c.index > 1);
    EXPECT_EQ(!wizard.CheckBoxLNB[1]->isHidden(), c.visible2) << c.index;
    EXPECT_EQ(!wizard.CheckBoxLNB[2]->isHidden(), c.visible3) << c.index;
  }
  // Row 0 still shows LNB 1's satellite after the option changes, and "On" from its third field.
  EXPECT_EQ(wizard.StringGridLNBInfo->item(0, 1)->text(), "(0192E)Alpha");
  EXPECT_EQ(wizard.StringGridLNBInfo->item(0, 6)->text(), "On");
}

TEST_F(WizardFormTest, NextChecksSatellitesAndStoresTheTableTexts) {
  TFormTVSetupWizard wizard(nullptr, false);
  // No position has a satellite: warning 1030 and page 1 stays.
  wizard.BitBtnNextClick();
  // Without any satellite, Next stays on page 1 and shows a warning.
  EXPECT_EQ(wizard.CurrentPage(), 1);
  EXPECT_TRUE(Warned("You must set one satellite for scanning..."));
  wizard.SetLNBSetting(1, {192, 0, true, 9750, 10600, 11700, false});
  // The table is refreshed from the new setting before Next checks for a satellite again.
  wizard.UpdateLNBInfo();
  wizard.BitBtnNextClick();
  ASSERT_EQ(wizard.CurrentPage(), 2);
  wizard.CheckBoxLNB[0]->setChecked(false);
  wizard.BitBtnNextClick();  // nothing ticked: warning 2012, nothing written
  EXPECT_EQ(wizard.CurrentPage(), 2);
  EXPECT_TRUE(Warned("You should choose at least one satellite to scan channel."));
  // With nothing ticked, Next writes none of the position values; they are stored only when page 3
  // is reached.
  EXPECT_FALSE(Registry::ValueExists(RootKey::CurrentUser, kWizardKey, "Satellite01"));
  wizard.CheckBoxLNB[0]->setChecked(true);
  // Ticking a position's box shows its satellite's name in CurrentSatName.
  EXPECT_EQ(wizard.CurrentSatName->text(), "(0192E)Alpha");
  // The signal meter's tune goes nowhere without an engine; the page still opens.
  wizard.BitBtnNextClick();
  EXPECT_EQ(wizard.CurrentPage(), 3);
  // Reaching page 3 stores position 1's table texts under the wizard's key, the same texts the
  // table shows.
  EXPECT_EQ(ReadLNBValue("Satellite0", 1), "(0192E)Alpha");
  EXPECT_EQ(ReadLNBValue("LNBtype", 1), "Universal");
  EXPECT_EQ(ReadLNBValue("LoF", 1), "9750");
  EXPECT_EQ(ReadLNBValue("HoF", 1), "10600");
  EXPECT_EQ(ReadLNBValue("SoF", 1), "11700");
  // The scan page swaps Next for Finish.
  EXPECT_TRUE(wizard.BitBtnFinish->isVisibleTo(&wizard));
  EXPECT_FALSE(wizard.BitBtnNext->isVisibleTo(&wizard));
}

TEST_F(WizardFormTest, FinishStoresTheDishAndTheScanFlags) {
  TheChannelInfo->AddChannel({}, false, false);
  TFormTVSetupWizard wizard(nullptr, false);
  wizard.ComboBoxDiSEqCOption->setCurrentIndex(1);
  wizard.ComboBoxDiSEqCOptionChange();
  wizard.SetLNBSetting(1, {192, 0, true, 9750, 10600, 11700, false});
  wizard.SetLNBSetting(2, {130, 0, true, 9750, 10600, 11700, false});
  wizard.CheckBoxLNB[0]->setChecked(true);
  wizard.CheckBoxLNB[1]->setChecked(false);
  wizard.CheckBoxAllowOverWrittingSameFrequency->setChecked(false);
  // Choosing free scan is what makes Finish store ScanByDefaultTable as false.
  wizard.ScanningMethodChange(wizard.RadioButtonFreeScan);
  wizard.BitBtnFinishClick();
  EXPECT_EQ(wizard.result(), QDialog::Accepted);
  // Option index 1 gives 2 ports. The in-use flags come from the boxes at Finish: LNB 1 is ticked,
  // so it is in use although it was set with false, and LNB 2 is unticked, so it is not.
  EXPECT_EQ(TheDishInfo->PortCount(), 2);
  EXPECT_EQ(TheDishInfo->GetLNB(1), (TLNBSetting{192, 0, true, 9750, 10600, 11700, true}));
  EXPECT_EQ(TheDishInfo->GetLNB(2).SatelliteId, 130);
  EXPECT_FALSE(TheDishInfo->GetLNB(2).InUse);
  EXPECT_FALSE(TheChannelInfo->AllowSameFrequency);
  EXPECT_FALSE(TheChannelInfo->ScanByDefaultTable);
}

TEST_F(WizardFormTest, ExecuteNeedsTheTablesInTheProgramFolder) {
  // The test's program folder has no "TSat.ini" beside the catalogue of a fresh data folder.
  env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/program/");
  // The program folder has no TSat.ini, so the wizard refuses to run, both with the catalogue
  // loaded and after it is dropped.
  EXPECT_FALSE(ExecuteTVSetupWizard(nullptr, true));
  TheSatelliteInfo.reset();
  EXPECT_FALSE(ExecuteTVSetupWizard(nullptr, true));
}

}  // namespace

namespace {

// An engine whose tuner finds one service per transponder.
class TOneServiceEngine : public IScanEngine {
 public:
  // Records each switch as "portCount/port" so tests can compare the order of positions scanned.
  bool SendDiSEqC(int32_t portCount, int32_t port, bool) override {
    switches.push_back(std::to_string(portCount) + "/" + std::to_string(port));
    return true;
  }
  // Each tuned record is kept, and onTune runs inside Tune so that a test can act while a
  // transponder is being scanned.
  int32_t Tune(int32_t, const TChannelRecord& r) override {
    tuned.push_back(r);
    if (onTune) onTune();
    return 50;
  }
  // Copies the last tuned record, so it relies on Tune having run first. It names the copy "S"
  // followed by the frequency, gives it video PID 100 and reports it as the only scan result.
  bool ScanServices(const TChannelRecord&) override {
    TChannelRecord found = tuned.back();
    found.Name = "S" + std::to_string(found.Frequency);
    found.VideoPid = 100;
    TheChannelInfo->ScanResults[0] = found;
    TheChannelInfo->ScanResultCount = 1;
    return true;
  }
  std::vector<std::string> switches;
  std::vector<TChannelRecord> tuned;
  std::function<void()> onTune;
};

TEST_F(WizardFormTest, HostedRunScansTheLaunchersPositions) {
  TheAppModeInfo = std::make_unique<TAppModeInfo>();
  // Application mode 5 makes the wizard take its positions from the launcher's values, written
  // below under kLauncherSettingsKey.
  TheAppModeInfo->AppMode = 5;
  env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/program/");
  // Gamma's table has two transponders; the test expects only 11000 to be tuned, because 10700 is
  // out of the Universal LNB's range.
  testsupport::WriteFile(env.Root() + "/program/TSat.ini",
                         "[(0192E)Alpha]\r\nCount=1\r\nP1=10744,H,22000\r\n[(0130E)Beta]\r\nCount=1\r\n"
                         "P1=10971,H,29700\r\n[(0235E)Gamma]\r\nCount=2\r\nP1=11000,V,27500\r\nP2=10700,V,27500\r\n");
  const auto put = [](const std::string& name, const std::string& value) {
    Registry::WriteString(RootKey::CurrentUser, kLauncherSettingsKey, name, value);
  };
  Registry::WriteInteger(RootKey::CurrentUser, kLauncherSettingsKey, "Diseqc", 3);
  const char* satellites[] = {"(0192E)Alpha", "(0130E)Beta", "(0235E)Gamma"};
  for (int n = 1; n <= 3; ++n) {
    const std::string k = "0" + std::to_string(n);
    put("Satellite" + k, satellites[n - 1]);
    put("LNBType" + k, "Universal");
    put("LOFFrequency" + k, "9750");
    put("HOFFrequency" + k, "10600");
    put("SFFrequency" + k, "11700");
  }
  TOneServiceEngine engine;
  {
    // The wizard is scoped so that it is destroyed before the application mode is dropped below.
    TFormTVSetupWizard wizard(nullptr, true);
    wizard.SetScanEngine(&engine);
    wizard.BitBtnEditLNBClick();  // what the hosted start runs
    EXPECT_EQ(wizard.StringGridLNBInfo->rowCount(), 3);
    // Diseqc 3 selects option index 2: four ports, three shown and ticked boxes, and the fourth
    // box hidden.
    EXPECT_EQ(wizard.ComboBoxDiSEqCOption->currentIndex(), 2);
    for (int n = 0; n < 3; ++n) {
      EXPECT_FALSE(wizard.CheckBoxLNB[n]->isHidden()) << n;
      EXPECT_TRUE(wizard.CheckBoxLNB[n]->isChecked()) << n;
    }
    EXPECT_TRUE(wizard.CheckBoxLNB[3]->isHidden());
    // The hosted start scans right away, switching to ports 1, 2 and 3 of 4 in order and keeping
    // one service per tuned transponder, 3 in all.
    EXPECT_EQ(engine.switches, (std::vector<std::string>{"4/1", "4/2", "4/3"}));
    ASSERT_EQ(engine.tuned.size(), 3u);  // 10700 is out of the LNB's range
    EXPECT_EQ(engine.tuned[2].SatelliteId, 235);
    EXPECT_EQ(TheChannelInfo->Count(), 3);
    wizard.BitBtnFinishClick();
    EXPECT_EQ(TheDishInfo->DiseqcMode(), 2);
  }
  TheAppModeInfo.reset();
}

TEST_F(WizardFormTest, ClosingDuringAScanStopsIt) {
  env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/program/");
  testsupport::WriteFile(env.Root() + "/program/TSat.ini",
                         "[(0192E)Alpha]\r\nCount=3\r\nP1=10744,H,22000\r\nP2=10774,H,22000\r\nP3=10804,H,22000\r\n");
  TOneServiceEngine engine;
  TFormTVSetupWizard wizard(nullptr, true);
  // CloseSetupWizard reaches the wizard through this global, so it must be set before the scan
  // starts.
  FormTVSetupWizard = &wizard;
  wizard.SetScanEngine(&engine);
  wizard.SetLNBSetting(1, {192, 0, true, 9750, 10600, 11700, true});
  wizard.BitBtnNextClick();
  wizard.CheckBoxLNB[0]->setChecked(true);
  wizard.BitBtnNextClick();
  // The Next clicks may already tune for the signal meter, so only what Start tunes is counted.
  engine.tuned.clear();
  engine.onTune = [] { CloseSetupWizard(); };  // the program ends while the first transponder is tuned
  wizard.BitBtnStartClick();
  // Closing during the first tune ends the scan after that transponder: one tune, a rejected
  // dialog, scanning and abort flags both cleared, and the first service kept.
  EXPECT_EQ(engine.tuned.size(), 1u);
  EXPECT_EQ(wizard.result(), QDialog::Rejected);
  EXPECT_FALSE(TheChannelInfo->Scanning);
  EXPECT_FALSE(TheChannelInfo->AbortScan);  // cleared by the scan's end
  EXPECT_EQ(TheChannelInfo->Count(), 1);
}

// Abort, then Start while the aborted scan still waits inside its transponder: the new scan
// runs once the aborted one has ended, on every position, and the lists, the per-satellite
// files and the count hold all it found. While it waits, Back, Finish and Cancel are
// disabled as during a scan, so the wizard cannot close over it. The launcher's request for
// a wizard is refused while a scan runs.
TEST_F(WizardFormTest, StartAfterAbortWaitsForTheAbortedScan) {
  testsupport::WriteFile(env.Root() + "/program/TSat.ini",
                         "[(0192E)Alpha]\r\nCount=2\r\nP1=10744,H,22000\r\nP2=10774,H,22000\r\n"
                         "[(0130E)Beta]\r\nCount=1\r\nP1=10971,H,29700\r\n");
  testsupport::WriteFile(env.Root() + "/program/TDVBS.sat", "");
  TOneServiceEngine engine;
  TFormTVSetupWizard wizard(nullptr, false);
  FormTVSetupWizard = &wizard;
  wizard.SetScanEngine(&engine);
  wizard.ComboBoxDiSEqCOption->setCurrentIndex(1);
  wizard.ComboBoxDiSEqCOptionChange();
  wizard.SetLNBSetting(1, {192, 0, true, 9750, 10600, 11700, true});
  wizard.SetLNBSetting(2, {130, 0, true, 9750, 10600, 11700, true});
  wizard.BitBtnNextClick();
  wizard.CheckBoxLNB[0]->setChecked(true);
  wizard.CheckBoxLNB[1]->setChecked(true);
  wizard.BitBtnNextClick();
  engine.tuned.clear();
  engine.switches.clear();
  bool secondWizardShown = false;
  // The hook acts only on the first tune; the new scan's own tunes make the vector larger than 1,
  // so the hook does not run again inside them.
  engine.onTune = [&] {
    if (engine.tuned.size() != 1) return;
    wizard.BitBtnAbortClick();
    wizard.BitBtnStartClick();
    EXPECT_FALSE(wizard.BitBtnBack->isEnabled());
    EXPECT_FALSE(wizard.BitBtnFinish->isEnabled());
    EXPECT_FALSE(wizard.BitBtnCancel->isEnabled());
    wizard.BitBtnFinishClick();
    EXPECT_NE(wizard.result(), QDialog::Accepted) << "Finish closed the wizard while a scan waited";
    // Posted so that it runs inside any modal loop the nested call might open; it records and
    // closes a second wizard if one shows.
    QTimer::singleShot(0, [&] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == &wizard) return;
      secondWizardShown = true;
      modal->close();
    });
    EXPECT_FALSE(ExecuteTVSetupWizard(nullptr, false));
  };
  wizard.BitBtnStartClick();
  EXPECT_FALSE(secondWizardShown);
  std::vector<int32_t> tuned;
  for (const auto& r : engine.tuned) tuned.push_back(r.Frequency);
  // The aborted scan ends after its transponder; the new one scans both positions.
  EXPECT_EQ(tuned, (std::vector<int32_t>{10744, 10744, 10774, 10971}));
  EXPECT_EQ(engine.switches, (std::vector<std::string>{"2/1", "2/1", "2/2"}));
  EXPECT_FALSE(TheChannelInfo->Scanning);
  // Three channels in all: 10744 is counted once, although it was tuned by both scans.
  EXPECT_EQ(TheChannelInfo->Count(), 3);
  const std::string folder = GetDataFolder();
  struct {
    std::string file;
    int32_t count;
  } lists[] = {{"TDVBS.Chl", 3}, {"(192)TDVBS.Chl", 2}, {"(130)TDVBS.Chl", 1}};
  for (const auto& list : lists) {
    TChannelInfo saved;
    ASSERT_TRUE(saved.LoadFromFile(folder + list.file, false, false)) << list.file;
    EXPECT_EQ(saved.Count(), list.count) << list.file;
  }
  // One line per channel in scan order, each ended by CRLF.
  EXPECT_EQ(testsupport::ReadFile(folder + "channel.lst"), "S10744#   000\r\nS10774#   100\r\nS10971#   200\r\n");
  // The count of channels found for each satellite is stored under the satellite's id: 2 for 192
  // and 1 for 130.
  EXPECT_EQ(Registry::ReadInteger(RootKey::CurrentUser, kWizardKey, "192"), 2);
  EXPECT_EQ(Registry::ReadInteger(RootKey::CurrentUser, kWizardKey, "130"), 1);
  // Cleared because the global would otherwise point at this test's wizard after it is destroyed.
  FormTVSetupWizard = nullptr;
}

// The parser's table dumps go whatever the case of their names; other files stay.
TEST_F(WizardFormTest, ParsedTableDumpsAreDeletedInAnyLetterCase) {
  const std::string program = env.Root() + "/program/";
  // "keep.PATX" shows that the extension must match whole, not merely begin with PAT.
  for (const char* name : {"a.PAT", "b.pmt", "c.Pat", "keep.txt", "keep.PATX"}) testsupport::WriteFile(program + name, "x");
  DeleteParsedTableFiles();
  for (const char* name : {"a.PAT", "b.pmt", "c.Pat"}) EXPECT_FALSE(platform::FileExists(program + name)) << name;
  for (const char* name : {"keep.txt", "keep.PATX"}) EXPECT_TRUE(platform::FileExists(program + name)) << name;
}

TEST_F(WizardFormTest, AfterACompletedScan) {
  env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/program/");
  testsupport::WriteFile(env.Root() + "/program/TSat.ini", "[(0192E)Alpha]\r\nCount=1\r\nP1=10744,H,22000\r\n");
  TOneServiceEngine engine;
  TFormTVSetupWizard wizard(nullptr, true);
  ToTheScanPageOfOnePosition(wizard, engine);
  // A wizard built with true starts with Cancel disabled.
  EXPECT_FALSE(wizard.BitBtnCancel->isEnabled());
  wizard.BitBtnStartClick();
  // A first run keeps Cancel disabled; Start stays hidden and Abort disabled until the
  // page is left and entered again.
  EXPECT_FALSE(wizard.BitBtnCancel->isEnabled());
  EXPECT_TRUE(wizard.BitBtnFinish->isEnabled());
  EXPECT_FALSE(wizard.BitBtnStart->isVisibleTo(&wizard));
  EXPECT_FALSE(wizard.BitBtnAbort->isEnabled());
  // One transponder gives a progress value of 1, and one row in the list, named "S10744" by the
  // engine.
  EXPECT_EQ(wizard.ProgressBarScan->value(), 1);
  EXPECT_EQ(wizard.ScanListView->topLevelItemCount(), 1);
  EXPECT_EQ(wizard.ScanListView->topLevelItem(0)->text(1), "S10744");
  wizard.BitBtnBackClick();
  // Leaving the scan page and coming back shows Start again.
  wizard.BitBtnNextClick();
  EXPECT_TRUE(wizard.BitBtnStart->isVisibleTo(&wizard));
}

// The first start shows the channel panel before the first-run wizard stores any LNB
// position. Finish after the scan of one satellite gives the panel's satellite box that
// satellite, selected, as the lists in force (the channels are kept in its file at the end).
TEST_F(WizardFormTest, AFirstRunsFinishGivesTheChannelPanelTheScannedSatellite) {
  testsupport::WriteFile(env.Root() + "/program/TSat.ini", "[(0192E)Alpha]\r\nCount=1\r\nP1=10744,H,22000\r\n");
  TheAppModeInfo = std::make_unique<TAppModeInfo>();
  TheAppModeInfo->AppMode = 2;
  // Mode 2 with the panel shown before the wizard has stored any position, so the panel's
  // satellite box holds only the no-satellite entry.
  ShowChannelPanel(nullptr);
  // The destructor frees the panel and drops the mode even when an ASSERT returns early.
  const struct TPanelGone {
    ~TPanelGone() {
      FreeChannelPanel();
      TheAppModeInfo.reset();
    }
  } panelGone;
  ASSERT_TRUE(FormChannelPanel);
  QComboBox* box = FormChannelPanel->SatelliteNameComboBox;
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->itemText(0).toStdString(), "** No Satellite **");

  TOneServiceEngine engine;
  {
    // Scoped so that the wizard is gone before the panel is checked.
    TFormTVSetupWizard wizard(nullptr, true);
    ToTheScanPageOfOnePosition(wizard, engine);
    wizard.BitBtnStartClick();
    ASSERT_EQ(TheChannelInfo->Count(), 1);
    wizard.BitBtnFinishClick();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
  }
  // Finish replaces the panel's single entry with the scanned satellite, selects it, and sets it
  // as the panel model's selected satellite.
  ASSERT_EQ(box->count(), 1);
  EXPECT_EQ(box->itemText(0).toStdString(), "(0192E)Alpha");
  EXPECT_EQ(box->currentIndex(), 0);
  EXPECT_EQ(FormChannelPanel->Model().SelectedSatellite, "(0192E)Alpha");
}

TEST_F(WizardFormTest, LNBSettingsForm) {
  // The third argument builds the LNB-settings form: Finish reads "OK", and Next and Back are
  // hidden.
  TFormTVSetupWizard form(nullptr, false, true);
  EXPECT_TRUE(form.BitBtnFinish->isVisibleTo(&form));
  EXPECT_EQ(form.BitBtnFinish->text(), "OK");
  EXPECT_FALSE(form.BitBtnNext->isVisibleTo(&form));
  EXPECT_FALSE(form.BitBtnBack->isVisibleTo(&form));
  form.SetLNBSetting(1, {130, 0, true, 9750, 10600, 11700, false});
  form.CheckBoxLNB[0]->setChecked(true);
  // OK stores the LNB in the dish settings directly, without a scan.
  form.BitBtnFinishClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(TheDishInfo->GetLNB(1).SatelliteId, 130);
}

}  // namespace
