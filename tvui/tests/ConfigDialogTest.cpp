// The Setup dialog without a display: its small rules, OK and Cancel against a channel
// database and a recording side, and the form's closing and live colours.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <fstream>

#include "CaptureInfo.h"
#include "ChannelInfo.h"
#include "ConfigDialogLogic.h"
#include "ConfigForm.h"
#include "ConfigSide.h"
#include "EngineTestApplication.h"
#include "EngineTestSupport.h"
#include "IsolatedEnvironment.h"

namespace {

// The spin box's arrows: one step within 200..10000, then the change rule.
TEST(ShootIntervalStepper, ArrowsStepByHundredUpToThousandThenByFiveHundred) {
  // Each case seeds a fresh stepper with a start value and step, then presses the arrow in one
  // direction as many times as there are expected values, clamping like the spin box. At 1000 the
  // next value depends on the way in: reached from 900 it goes on to 1500, but reached from 1500
  // it goes down to 900. So the stepper must carry state between calls.
  struct Case {
    const char* name;
    int32_t start;
    int32_t startStep;
    int32_t direction;
    std::vector<int32_t> expected;
  };
  const Case cases[] = {
      {"up from 500", 500, 100, +1, {600, 700, 800, 900, 1000, 1500, 2000}},
      {"down from 2000", 2000, 500, -1, {1500, 1000, 900, 800}},
      {"up again after coming down", 900, 100, +1, {1000, 1500}},
  };
  // A new stepper per case, so what it remembers from one case cannot shape the next.
  for (const Case& c : cases) {
    TShootIntervalStepper stepper;
    int32_t value = c.start, step = c.startStep;
    // The first Changed call gives the stepper its starting point before any arrow press is
    // simulated.
    stepper.Changed(value, step);
    std::vector<int32_t> seen;
    for (size_t i = 0; i < c.expected.size(); ++i) {
      // Same bounds as the spin box, so the loop ends on the same values the real arrows would
      // reach.
      value = std::clamp(value + c.direction * step, 200, 10000);
      // The step used on the next pass is whatever Changed leaves in step. Nothing else in the
      // loop assigns it, so the switch between 100 and 500 comes only from the stepper.
      stepper.Changed(value, step);
      seen.push_back(value);
    }
    EXPECT_EQ(seen, c.expected) << c.name;
  }
}

// The extension check ignores case ("LIST.CHL", "/tmp/x.Chl" stay as typed). Another extension is
// kept and ".chl" is appended ("a.txt" gives "a.txt.chl"). A bare "chl" without a dot still gets
// the suffix, and an empty name becomes ".chl" alone.
TEST(ConfigRules, ExportNamesEndInChl) {
  const std::pair<const char*, const char*> cases[] = {
      {"list", "list.chl"}, {"list.chl", "list.chl"}, {"LIST.CHL", "LIST.CHL"}, {"a.txt", "a.txt.chl"},
      {"/tmp/x.Chl", "/tmp/x.Chl"}, {"chl", "chl.chl"}, {"", ".chl"}};
  for (const auto& [typed, stored] : cases) EXPECT_EQ(ExportFileName(typed), stored) << typed;
}

// Only codes 359 and 7 map to their own indices, 1 and 2. Every other code, 44 included, falls to
// index 0. The loop checks that code and index round-trip for indices 0..2, and index 0 gives back
// 44.
TEST(ConfigRules, TeletextCountryIndicesAndCodes) {
  const std::pair<int32_t, int32_t> cases[] = {{359, 1}, {7, 2}, {44, 0}, {0, 0}, {-1, 0}, {49, 0}};
  for (const auto& [code, index] : cases) EXPECT_EQ(TeletextCountryIndex(code), index) << code;
  for (int32_t index = 0; index < 3; ++index) EXPECT_EQ(TeletextCountryIndex(TeletextCountryCode(index)), index);
  EXPECT_EQ(TeletextCountryCode(0), 44);
}

TEST(ConfigRules, VideoTabHiddenOnlyWhenRendererDoesTheColours) {
  // The three bits enumerate all eight combinations. Only bits == 7, hardware, VMR9 and useVMR all
  // true, hides the tab.
  for (int bits = 0; bits < 8; ++bits) {
    const bool hw = bits & 1, vmr9 = bits & 2, useVMR = bits & 4;
    EXPECT_EQ(VideoTabShown(hw, vmr9, useVMR), bits != 7) << bits;
  }
}

// No ports gives the placeholder item with "No Satellite" selected. One port gives just its name,
// selected. Two or more put "All Satellites" first and keep the earlier selection "before". An
// imported panel appends "My Satellite" in each case and selects it.
TEST(ConfigRules, SatelliteBoxForEachPortCount) {
  const auto nameOf = [](int32_t i) { return "Sat " + std::to_string(i); };
  struct Case {
    int32_t n;
    bool imported;
    std::vector<std::string> items;
    std::string selected;
  };
  const Case cases[] = {
      {0, false, {"** No Satellite **"}, "No Satellite"},
      {1, false, {"Sat 1"}, "Sat 1"},
      {2, false, {"All Satellites", "Sat 1", "Sat 2"}, "before"},
      {0, true, {"** No Satellite **", "My Satellite"}, "My Satellite"},
      {1, true, {"Sat 1", "My Satellite"}, "My Satellite"},
      {2, true, {"All Satellites", "Sat 1", "Sat 2", "My Satellite"}, "My Satellite"},
  };
  for (const Case& c : cases) {
    const TSatelliteBox box = BuildSatelliteBox(c.n, nameOf, c.imported, "before");
    EXPECT_EQ(box.Items, c.items) << c.n << c.imported;
    EXPECT_EQ(box.Selected, c.selected) << c.n << c.imported;
  }
}

// Records what the dialog hands to the other subsystems.
class TFakeConfigSide : public IConfigSide {
 public:
  int32_t AppMode() override { return Mode; }
  bool UseVMR() override { return VMR; }
  bool UseHardwareAcceleration() override { return HW; }
  bool VMR9Available() override { return VMR9; }
  // The third flag is ignored; only the VMR and hardware choices are kept for the tests to read.
  void SetRenderer(bool useVMR, bool hw, bool) override {
    VMR = useVMR;
    HW = hw;
  }
  std::string RecordFolder() override { return Folder; }
  void SetRecordFolder(const std::string& folder) override { Folder = folder; }
  // Defers to the real engine side, so the refused-folder cases run against the real file system.
  bool AcceptFolder(const std::string& folder) override { return TEngineConfigSide().AcceptFolder(folder); }
  std::array<int32_t, 5> ColorValues() override { return Colors; }
  std::array<std::pair<int32_t, int32_t>, 5> ColorRanges() override {
    std::array<std::pair<int32_t, int32_t>, 5> r;
    r.fill({0, 255});
    return r;
  }
  void SetColor(int32_t index, int32_t value) override { Colors[index] = value; }
  void SaveColors() override { Saved = Colors; }
  // Cancel's colour rollback shows up here: the live values go back to the last saved set.
  void ReloadColors() override { Colors = Saved; }
  // Counts each restart. The result is always true because the count is at least 1 after the
  // increment.
  bool RestartEngine() override { return ++Restarts > 0; }
  void PostSelectChannel(int32_t channel) override { Posted.push_back(channel); }
  int32_t TeletextCountryCode() override { return Country; }
  void SetTeletextCountryCode(int32_t code) override { Country = code; }
  void WriteShootSettings(int32_t count, int32_t interval) override { Shoot = {count, interval}; }
  bool PanelExists() override { return Panel; }
  void SetPanelImported(const std::string& file) override { Imported = file; }
  void ShowWarningText(const std::string& text) override { Warnings.push_back(text); }
  void SetPanelSatelliteBox(const std::vector<std::string>& items, const std::string&) override { Box = items; }
  // One port named "Alpha". The Ok at the end of the import test therefore builds a one-item
  // satellite box.
  int32_t SatellitePortCount() override { return 1; }
  std::string SatelliteName(int32_t) override { return "Alpha"; }

  // Mode 2 is the ordinary case; the tests set 5 where the grid and favourites must be left alone.
  int32_t Mode = 2;
  bool VMR = false, HW = false, VMR9 = true, Panel = false;
  std::string Folder = "/nowhere/";
  // Saved starts equal to the live colours (all 128), so a reload without a save returns every
  // slider to 128.
  std::array<int32_t, 5> Colors{128, 128, 128, 128, 128}, Saved = Colors;
  // 44 is the code for index 0, so the dialog opens on the first teletext country.
  int32_t Restarts = 0, Country = 44;
  std::vector<int32_t> Posted;
  std::pair<int32_t, int32_t> Shoot{};
  std::string Imported;
  std::vector<std::string> Warnings;
  std::vector<std::string> Box;
};

class ConfigDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The Qt application must exist before any widget or dialog logic is built.
    EngineTestApplication();
    // The program folder lies inside the isolated root, so nothing outside the test's folder is
    // read or written.
    env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/program/");
    TheChannelInfo = std::make_unique<TChannelInfo>();
    // Three channels go into the full list; the trailing 100 and 101 reappear in the grid's fifth
    // and sixth columns.
    for (int32_t f : {11000, 11100, 11200}) TheChannelInfo->AddChannel(enginetest::Channel(f, 0, 27500, 192, 100, 101), false, false);
    // This channel goes only into the favourites: Count() stays 3 and the favourites grid holds
    // just this 12000 row.
    TheChannelInfo->AddChannel(enginetest::Channel(12000, 0, 27500, 192), false, true);
    // Channel 2 is current, which is why the tests expect SelectedRow 2, CurrentAll 2 and channel
    // 2 posted after a restart.
    TheChannelInfo->Select(2);
    // Ok writes the global recording record, so it is saved here and put back in TearDown to keep
    // tests independent.
    savedRecord = CaptureInfoRecord;
  }
  void TearDown() override {
    CaptureInfoRecord = savedRecord;
    TheChannelInfo.reset();
  }
  TChannelInfo& channels() { return *TheChannelInfo; }

  testsupport::TIsolatedEnvironment env;
  TFakeConfigSide side;
  TCaptureInfoRecord savedRecord;
};

TEST_F(ConfigDialogTest, OkRestartsTheEngineOnlyWhenTheRendererChanges) {
  struct Case {
    bool vmr, dxva;
    bool restarted;
  };
  // The fake starts with VMR and hardware off, so only a case that turns one of them on is a
  // change.
  for (const Case c : {Case{false, false, false}, Case{true, false, true}, Case{false, true, true}}) {
    // A fresh side per case, so Restarts and Posted count this one Ok alone.
    TFakeConfigSide s;
    TConfigDialogLogic logic(channels(), s);
    TConfigValues v = logic.Initial();
    v.EnableVMR = c.vmr;
    v.EnableDxVA = c.dxva;
    EXPECT_EQ(logic.Ok(v), c.restarted);
    EXPECT_EQ(s.Restarts, c.restarted ? 1 : 0);
    // After a restart the selected channel, 2, is posted once to bring the picture back.
    EXPECT_EQ(s.Posted, c.restarted ? std::vector<int32_t>{2} : std::vector<int32_t>{});
  }
}

TEST_F(ConfigDialogTest, OkStoresRecordingSettingsAndRefusesAFolderThatCannotBeWritten) {
  const std::string good = env.Root() + "/recordings";
  TConfigDialogLogic logic(channels(), side);
  TConfigValues v = logic.Initial();
  EXPECT_EQ(v.SelectedRow, 2);
  v.RecordFolder = good;
  v.TimeLimitOn = true;
  v.TimeLimit = 3600;
  v.DateTimeFileName = false;
  v.FileBaseName = "news";
  v.ShootCount = 5;
  v.ShootInterval = 1500;
  // Index 1 must come out as code 359 on the side.
  v.TeletextCountryIndex = 1;
  logic.Ok(v);
  EXPECT_EQ(side.Folder, good + "/");  // made, and given its separator
  EXPECT_TRUE(CaptureInfoRecord.TimeLimitOn);
  EXPECT_EQ(CaptureInfoRecord.TimeLimitSeconds, 3600);
  EXPECT_FALSE(CaptureInfoRecord.AutoFileName);
  EXPECT_EQ(CaptureInfoRecord.FileBaseName, "news");
  EXPECT_EQ(side.Shoot, (std::pair<int32_t, int32_t>{5, 1500}));
  EXPECT_EQ(side.Country, 359);

  if (::geteuid() != 0) {  // the superuser writes everywhere
    const std::string locked = env.Root() + "/locked";
    ASSERT_EQ(::mkdir(locked.c_str(), 0500), 0);
    // A fresh dialog logic for each attempt. A refused folder must leave the folder stored by the
    // first Ok untouched.
    TConfigDialogLogic again(channels(), side);
    v.RecordFolder = locked;
    again.Ok(v);
    EXPECT_EQ(side.Folder, good + "/");
  }
  std::ofstream(env.Root() + "/afile") << "x";
  // "/proc/" takes no file, though its permission bits let the superuser write.
  for (const std::string& refused : {std::string(), env.Root() + "/afile/sub", env.Root() + "/afile", std::string("/proc/")}) {
    TConfigDialogLogic again(channels(), side);
    v.RecordFolder = refused;
    again.Ok(v);
    EXPECT_EQ(side.Folder, good + "/") << refused;
  }
}

TEST_F(ConfigDialogTest, CancelRestoresListsChannelAndColours) {
  TConfigDialogLogic logic(channels(), side);
  // Set directly on the side and never saved, so Cancel's reload must return it to 128.
  side.SetColor(0, 250);
  EXPECT_EQ(logic.DeleteChannel(3, false), 2);  // the last row goes: the new last is selected
  EXPECT_EQ(logic.DeleteChannel(9, false), 9);  // outside the list: nothing
  // The two deletions and this update must all be undone by Cancel below.
  logic.UpdateChannel(1, false);
  ASSERT_EQ(channels().Count(), 2);
  // Cancel restores the three-channel list, the current channel 2 and the colours, all at once.
  logic.Cancel();
  EXPECT_EQ(channels().Count(), 3);
  EXPECT_EQ(channels().CurrentAll(), 2);
  EXPECT_EQ(side.Colors[0], 128);
}

TEST_F(ConfigDialogTest, ApplicationModeFiveLeavesTheGridEmptyAndFavouritesOff) {
  side.Mode = 5;
  // Favourites are on before the dialog opens; mode 5 must still leave them off after Ok.
  channels().SetUseFavourites(true);
  TConfigDialogLogic logic(channels(), side);
  // In mode 5 no grid rows are produced at all: nullopt rather than an empty list.
  EXPECT_FALSE(logic.GridRows(true).has_value());
  TConfigValues v = logic.Initial();
  v.Favourites = true;
  logic.Ok(v);
  EXPECT_FALSE(channels().UseFavourites());
}

TEST_F(ConfigDialogTest, GridShowsTheListInUse) {
  TConfigDialogLogic logic(channels(), side);
  // false asks for the full list; its second row shows the columns number, name, frequency, symbol
  // rate, the two extra numbers and an empty last cell.
  const auto all = logic.GridRows(false);
  ASSERT_TRUE(all && all->size() == 3);
  EXPECT_EQ((*all)[1], (std::array<std::string, 7>{"2", "Test 11100", "11100", "27500", "100", "101", ""}));
  const auto fav = logic.GridRows(true);
  ASSERT_TRUE(fav && fav->size() == 1);
  EXPECT_EQ((*fav)[0][2], "12000");
}

// A file that does not load is kept and reported, and leaves the list in use, its channel
// and the panel as they were; a good file replaces the list and goes to the panel.
TEST_F(ConfigDialogTest, ImportOfADamagedFileChangesNothingAndExportAddsTheExtension) {
  // A panel exists, so a successful import reaches SetPanelImported.
  side.Panel = true;
  const std::string bad = env.Root() + "/bad.chl";
  std::ofstream(bad) << "not a channel list";
  const std::string good = env.Root() + "/good.chl";
  TConfigDialogLogic logic(channels(), side);
  ASSERT_TRUE(channels().SaveToFile(good, "", true));  // the one favourite
  for (const bool favourites : {false, true}) {
    // The count of the list being imported into, checked again after each failed attempt.
    const int32_t count = favourites ? channels().FavouriteCount() : channels().Count();
    // A damaged file and a missing one are each reported with the same warning.
    for (const std::string& file : {bad, env.Root() + "/missing.chl"}) {
      side.Warnings.clear();
      EXPECT_FALSE(logic.Import(file, favourites)) << file;
      EXPECT_EQ(favourites ? channels().FavouriteCount() : channels().Count(), count) << file;
      EXPECT_EQ(side.Warnings, std::vector<std::string>{kImportFailedText}) << file;
      EXPECT_EQ(side.Imported, "") << file;
    }
  }
  EXPECT_EQ(channels().CurrentAll(), 2);
  // The damaged file is still on disk after its failed import.
  EXPECT_TRUE(std::ifstream(bad).good());
  side.Warnings.clear();
  EXPECT_TRUE(logic.Import(good, false));
  // The good file held only the one favourite, so importing it into the full list leaves one
  // channel.
  EXPECT_EQ(channels().Count(), 1);
  EXPECT_EQ(side.Imported, good);
  EXPECT_TRUE(side.Warnings.empty());
  // Cancel undoes the import before the export, so the exported file holds the restored list.
  logic.Cancel();
  ASSERT_TRUE(logic.Export(env.Root() + "/mine", false));
  // The name typed without an extension is written with ".chl" added, as ExportFileName's rule
  // gives.
  EXPECT_TRUE(std::ifstream(env.Root() + "/mine.chl").good());
  TConfigValues v = logic.Initial();
  logic.Ok(v);
  // The fake's single port gives a box with only "Alpha".
  EXPECT_EQ(side.Box, std::vector<std::string>{"Alpha"});
}

// The form: only OK and Cancel close it, and the colour sliders act at once.
TEST_F(ConfigDialogTest, FormClosesOnlyThroughOkOrCancel) {
  TFormConfig form(nullptr, side);
  form.show();
  // The window's close box is refused: the event comes back not accepted.
  QCloseEvent close;
  QCoreApplication::sendEvent(&form, &close);
  EXPECT_FALSE(close.isAccepted());
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  // Escape does not close the form either; only the buttons do.
  QCoreApplication::sendEvent(&form, &escape);
  EXPECT_TRUE(form.isVisible());

  // A slider change reaches the side at once, before any OK or Cancel.
  form.TrackBars[0]->setValue(200);
  EXPECT_EQ(side.Colors[0], 200);
  form.BitBtnCancel->click();
  EXPECT_FALSE(form.isVisible());
  EXPECT_EQ(form.result(), QDialog::Rejected);
  // Cancel reloaded the saved colours, undoing the slider's 200.
  EXPECT_EQ(side.Colors[0], 128);
}

TEST_F(ConfigDialogTest, FormTabsFollowRendererAndMode) {
  {
    // With VMR9 still true from the fake's default, all three renderer flags are on, so the video
    // tab is hidden.
    side.HW = side.VMR = true;
    TFormConfig form(nullptr, side);
    EXPECT_FALSE(form.PageControlConfig->isTabVisible(form.PageControlConfig->indexOf(form.TabSheetAnalogVideo)));
    EXPECT_EQ(form.StringGridChannelInfo->rowCount(), 3);
    EXPECT_EQ(form.SelectedRow, 2);
  }
  {
    side.HW = side.VMR = false;
    // Without VMR9 the VMR check box is disabled. Mode 5 hides the capture tab and leaves one
    // empty grid row in place of the channel list.
    side.VMR9 = false;
    side.Mode = 5;
    TFormConfig form(nullptr, side);
    EXPECT_FALSE(form.CheckBoxEnableVMR->isEnabled());
    EXPECT_FALSE(form.PageControlConfig->isTabVisible(form.PageControlConfig->indexOf(form.TabSheetCapture)));
    ASSERT_EQ(form.StringGridChannelInfo->rowCount(), 1);
    const QTableWidgetItem* item = form.StringGridChannelInfo->item(0, 1);
    EXPECT_TRUE(!item || item->text().isEmpty());
  }
}

// With the favourites in use at opening the dialog shows both Insert and Auto scan; a click
// on the channel type then shows only the button of the list chosen.
TEST_F(ConfigDialogTest, FormShowsAutoScanAtOpeningAlsoWithTheFavouritesInUse) {
  // With the favourites in use the form opens on the favourite list yet shows both buttons.
  channels().SetUseFavourites(true);
  TFormConfig form(nullptr, side);
  EXPECT_TRUE(form.RadioMyFavorite->isChecked());
  EXPECT_FALSE(form.BitBtnAutoScan->isHidden());
  EXPECT_FALSE(form.BitBtnInsertFavChannel->isHidden());
  // A click on the channel type with the favourites chosen hides Auto scan.
  form.RadioGroupChannelTypeClick();
  EXPECT_TRUE(form.BitBtnAutoScan->isHidden());
}

TEST_F(ConfigDialogTest, FormIntervalArrowsAndDeleteOfTheLastRow) {
  TFormConfig form(nullptr, side);
  QSpinBox* spin = form.SpinEditComboShootInterval;
  // The spin box follows the same rule as the stepper: from 900 the arrows give 1000, then 1500
  // and 2000.
  spin->setValue(900);
  std::vector<int> seen;
  for (int i = 0; i < 3; ++i) {
    spin->stepUp();
    seen.push_back(spin->value());
  }
  EXPECT_EQ(seen, (std::vector<int>{1000, 1500, 2000}));
  // Deleting the last row leaves two rows and selects the new last, row 2.
  form.SelectRow(3);
  form.BitBtnDeleteChannelClick();
  EXPECT_EQ(form.StringGridChannelInfo->rowCount(), 2);
  EXPECT_EQ(form.SelectedRow, 2);
  // OK keeps the deletion, unlike Cancel in the logic test.
  form.BitBtnOK->click();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(channels().Count(), 2);
}

}  // namespace
