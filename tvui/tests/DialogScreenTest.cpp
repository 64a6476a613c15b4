// Each dialog of the wizard and the editors on a real X server (Xvfb): the dialog is
// mapped, every visible control lies inside it at no less than the size it needs, and its
// captions come from the language file. Screenshots are left in the test's folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTreeWidget>
#include <set>
#include <QProcess>
#include <csignal>
#include <filesystem>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

#include "AddSatelliteForm.h"
#include "ChannelInfo.h"
#include "DishInfo.h"
#include "EditChannelForm.h"
#include "EditSatelliteForm.h"
#include "IsolatedEnvironment.h"
#include "LNBInfoForm.h"
#include "MultiLangInfo.h"
#include "SatelliteInfo.h"
#include "TransponderForm.h"
#include "WarningInfo.h"
#include "WizardForm.h"
#include "WaitScale.h"
#include "XvfbArguments.h"

namespace fs = std::filesystem;

namespace {

// One X server for the whole program, started before the Qt application.
class TXServer {
 public:
  TXServer() {
    // Without the server or either tool the constructor returns early. The pid stays -1 and the
    // display stays empty, so Running() is false and every test skips.
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/import") || !fs::exists("/usr/bin/xwininfo")) return;
    int numbers[2];
    // The write end's descriptor number goes into the server's arguments; the server writes its
    // display number on it, ended by a newline.
    if (pipe(numbers) != 0) return;
    std::vector<std::string> arguments = testsupport::XvfbArguments(std::to_string(numbers[1]));
    arguments.insert(arguments.begin(), "Xvfb");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_ = fork();
    // In the child the read end is closed before exec. Status 127 marks an exec that failed.
    if (pid_ == 0) {
      close(numbers[0]);
      execv("/usr/bin/Xvfb", argv.data());
      _exit(127);
    }
    // The parent closes its write end, so the read loop meets end of file, instead of blocking, if
    // the server exits without writing.
    close(numbers[1]);
    std::string number;
    char c = 0;
    while (pid_ > 0 && read(numbers[0], &c, 1) == 1 && c != '\n') number += c;
    close(numbers[0]);
    // No number read means no usable display; the tests will skip.
    if (number.empty()) return;
    display_ = ":" + number;
    // Set before the Qt application is created, so it connects to this server through the xcb
    // platform.
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
  }
  // Ends the server and reaps it, so no process outlives the test program.
  ~TXServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // The server reported its display and has not ended. Its socket file is no sign: any
  // server on the display number replaces the file as it starts and removes it as it ends,
  // and programs connect through the abstract socket first.
  bool Running() const { return pid_ > 0 && !display_.empty() && waitpid(pid_, nullptr, WNOHANG) == 0; }
  const std::string& Display() const { return display_; }

 private:
  std::string display_;
  pid_t pid_ = -1;
};

// A function-local static: started once on first use and stopped when the program exits.
TXServer& Server() {
  static TXServer server;
  return server;
}

QApplication& Application() {
  // QApplication keeps references to argc and argv, so both are static. The application is created
  // once and never deleted, outliving every test.
  static int argc = 1;
  static char name[] = "tvui_dialog_screen_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

std::string RunTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  // A tool that hangs is given up on after the scaled timeout; whatever it printed by then is
  // returned.
  p.waitForFinished(testsupport::Scaled(10000));
  return p.readAllStandardOutput().toStdString();
}

// Runs the event loop for the given time, sleeping 10 ms between passes, so the window gets mapped
// and drawn.
void Pump(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    QApplication::processEvents();
    usleep(10000);
  }
}

class DialogScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The server is started before Application(), so DISPLAY and the platform are set when Qt
    // starts.
    if (!Server().Running()) GTEST_SKIP() << "Xvfb, import or xwininfo is not installed";
    Application();
    // Warnings see application mode 2.
    SetWarningAppModeSource([] { return 2; });
    TheMultiLangInfo = std::make_unique<TMultiLangInfo>();
    TheChannelInfo = std::make_unique<TChannelInfo>();
    TheDishInfo = std::make_unique<TDishInfo>();
    TheSatelliteInfo = std::make_unique<TSatelliteInfo>();  // the shipped catalogue
    // The dish gets the same two LNBs the wizard test sets on its form.
    TheDishInfo->SetDiseqcMode(1);
    TheDishInfo->SetLNB(1, {192, 0, true, 9750, 10600, 11700, true});
    TheDishInfo->SetLNB(2, {130, 0, true, 9750, 10600, 11700, true});
  }
  // Released in reverse order of creation.
  void TearDown() override {
    TheSatelliteInfo.reset();
    TheDishInfo.reset();
    TheChannelInfo.reset();
    TheMultiLangInfo.reset();
  }

  testsupport::TIsolatedEnvironment env;  // the wizard writes its registry values

  // Shows the dialog and checks what the screen shows of it.
  void Check(QDialog& dialog, const std::string& shotName) {
    SCOPED_TRACE(shotName);
    dialog.show();
    Pump(400);
    // The native window id, shared by xwininfo and import to address this dialog.
    const QString id = QString::number(dialog.winId());
    const std::string info = RunTool("/usr/bin/xwininfo", {"-display", QString::fromStdString(Server().Display()), "-id", id});
    // IsViewable in xwininfo's report means the window is mapped and shown.
    EXPECT_NE(info.find("IsViewable"), std::string::npos) << info;
    const QRect area = dialog.rect();
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
      // Hidden controls and separate top-level windows are skipped; only what lies on the dialog
      // is checked.
      if (!child->isVisibleTo(&dialog) || child->isWindow()) continue;
      // The child's rectangle in dialog coordinates. For example, a 80x24 button at 10,300 must
      // fit inside the dialog's own rectangle.
      const QRect placed(child->mapTo(&dialog, QPoint(0, 0)), child->size());
      EXPECT_TRUE(area.contains(placed)) << child->metaObject()->className() << " "
                                         << child->objectName().toStdString() << " at " << placed.x() << ","
                                         << placed.y() << " " << placed.width() << "x" << placed.height();
      // Only buttons and labels must get their minimum size hint, so their text is not cut.
      if (qobject_cast<QAbstractButton*>(child) || qobject_cast<QLabel*>(child)) {
        EXPECT_GE(child->width(), child->minimumSizeHint().width()) << child->objectName().toStdString();
        EXPECT_GE(child->height(), child->minimumSizeHint().height()) << child->objectName().toStdString();
      }
    }
    // The screenshot lands in the current working folder, named after the shot.
    const std::string shot = fs::current_path().string() + "/" + shotName + ".png";
    RunTool("/usr/bin/import", {"-display", QString::fromStdString(Server().Display()), "-window", id,
                            QString::fromStdString(shot)});
    const QImage image(QString::fromStdString(shot));
    ASSERT_FALSE(image.isNull());
    // The captured picture may be up to 2 pixels narrower than the dialog.
    EXPECT_GE(image.width(), dialog.width() - 2);
    // The picture holds the drawn controls, not one flat colour.
    std::set<QRgb> colours;
    // Every third pixel in each direction is sampled; more than 8 distinct colours rules out a
    // blank window.
    for (int y = 0; y < image.height(); y += 3)
      for (int x = 0; x < image.width(); x += 3) colours.insert(image.pixel(x, y));
    EXPECT_GT(colours.size(), 8u);
  }

  static QString Caption(const char* key) {
    // A missing key fails the test but still returns the empty caption, so the comparisons that
    // follow still run.
    const QString caption = GetLangCaption(key);
    EXPECT_FALSE(caption.isEmpty()) << key << " is missing from the language file";
    return caption;
  }
};

TEST_F(DialogScreenTest, SetupWizardPagesAndTheLNBDialog) {
  TFormTVSetupWizard wizard(nullptr, true);
  EXPECT_EQ(wizard.windowTitle(), Caption("WizardForm"));
  EXPECT_EQ(wizard.BitBtnNext->text(), Caption("Next"));
  // The LNB button's text is the literal "LNB " followed by the Setup caption.
  EXPECT_EQ(wizard.BitBtnLNBSetup->text(), "LNB " + Caption("Setup"));
  EXPECT_EQ(wizard.RadioButtonScanByDefault->text(), Caption("ScanMethod1"));
  EXPECT_EQ(wizard.StringGridLNBInfo->horizontalHeaderItem(3)->text(), Caption("LOFrequency"));
  wizard.SetLNBSetting(1, {192, 0, true, 9750, 10600, 11700, true});
  wizard.SetLNBSetting(2, {130, 0, true, 9750, 10600, 11700, true});
  // The DiSEqC index is set and its change handler called directly, before the first page is
  // checked.
  wizard.ComboBoxDiSEqCOption->setCurrentIndex(1);
  wizard.ComboBoxDiSEqCOptionChange();
  Check(wizard, "wizard-page1");
  wizard.BitBtnNextClick();
  EXPECT_EQ(wizard.GroupBoxScanningMethod->title(), Caption("ScanningMethod"));
  Check(wizard, "wizard-page2");
  // An LNB is checked before the second Next, which reaches the scan page.
  wizard.CheckBoxLNB[0]->setChecked(true);
  wizard.BitBtnNextClick();
  EXPECT_EQ(wizard.BitBtnStart->text(), Caption("Start"));
  EXPECT_EQ(wizard.ScanListView->headerItem()->text(1), Caption("ChannelName"));
  Check(wizard, "wizard-page3");
  // The wizard is hidden before the LNB dialog, which is built on it for LNB 1 and titled with " -
  // LNB1".
  wizard.hide();

  TEditLNBInfoForm lnb(wizard, 1);
  EXPECT_EQ(lnb.windowTitle(), Caption("LNBForm") + " - LNB1");
  EXPECT_EQ(lnb.LabelLowFrequency->text(), Caption("LowFrequency"));
  Check(lnb, "lnb-dialog");
}

TEST_F(DialogScreenTest, SatelliteAndTransponderEditors) {
  TFormSatelliteSetup list(nullptr);
  EXPECT_EQ(list.windowTitle(), Caption("SatelliteSetup"));
  EXPECT_EQ(list.BitBtnExport->text(), Caption("ExportFile"));
  Check(list, "satellite-list");

  // The name dialog is built on the satellite list; it is hidden after its check, before the
  // transponder table opens.
  TFormAddSatelliteName add(&list, false, -1);
  EXPECT_EQ(add.windowTitle(), Caption("AddSatellite"));
  EXPECT_EQ(add.LabelSatelliteName->text(), Caption("NewSatelliteName"));
  Check(add, "satellite-name");
  add.hide();

  TFormTransponder table(nullptr, "(0192E)Virtual 19.2E");
  // The table's title is the caption, a dash, then the satellite name; the shipped catalogue gives
  // that satellite 4 transponders.
  EXPECT_EQ(table.windowTitle(), Caption("SettingFrequencyTable") + "-(0192E)Virtual 19.2E");
  EXPECT_EQ(table.Grid->horizontalHeaderItem(2)->text(), Caption("Polarization"));
  EXPECT_EQ(table.Grid->rowCount(), 4);
  Check(table, "transponder-table");

  // The transponder editor is built on the table.
  TFormEditTransponder edit(table);
  EXPECT_EQ(edit.windowTitle(), Caption("EditTransponder"));
  EXPECT_EQ(edit.LabelSymbolRate->text(), Caption("SymbolRate"));
  Check(edit, "transponder");
}

TEST_F(DialogScreenTest, ChannelEditor) {
  // Built with 0 and false, the editor opens as the add dialog, titled with AddChannel.
  TFormEditChannel editor(nullptr, 0, false);
  EXPECT_EQ(editor.windowTitle(), Caption("AddChannel"));
  EXPECT_EQ(editor.BitBtnTuning->text(), Caption("TuningIn"));
  EXPECT_EQ(editor.CheckBoxAddToFavChannel->text(), Caption("AddToFavChannel"));
  EXPECT_EQ(editor.ComboBoxClassification->itemText(1), Caption("ScrambledTVChannels"));
  Check(editor, "channel-editor");
}

}  // namespace
