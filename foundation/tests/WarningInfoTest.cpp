/*
 * Tests the warning module: the built-in catalogue, language overrides, the memo lines handed to a
 * presenter, the rule of one dialog at a time, and the routes taken in application mode 5 and with
 * a dialog log. The fixture points the program folder into an isolated root and installs a
 * recording presenter and a mode source that returns appMode. TearDown resets the presenter, mode
 * source, variant and language, so no test sees another's settings. The recording presenter runs
 * OnShow while the dialog counts as open, which lets tests call the module re-entrantly. The last
 * tests drive the real Qt form under the shared QApplication.
 */
#include "FormWarning.h"
#include "IsolatedEnvironment.h"
#include "LauncherLink.h"
#include "Messaging.h"
#include "MultiLangInfo.h"
#include "OEMInfo.h"
#include "ProgramVariant.h"
#include "TestApplication.h"
#include "Registry.h"
#include "WarningInfo.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

using platform::Registry;
using platform::RootKey;
using testsupport::TIsolatedEnvironment;
using testsupport::WriteFile;

namespace {

using TLines = std::vector<QString>;

// Records what would be shown; OnShow runs while the "dialog" is open.
class TRecordingPresenter : public IWarningPresenter {
 public:
  // Records before running OnShow, so Shown already holds this memo when the hook runs.
  void ShowModal(const TLines& memoLines) override {
    Shown.push_back(memoLines);
    if (OnShow) OnShow();
  }
  void Close() override { ++Closed; }
  std::vector<TLines> Shown;
  std::function<void()> OnShow;
  int Closed = 0;
};

class WarningInfoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The program folder lies in the isolated root, so no language file exists unless LoadLanguage
    // writes one.
    env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/program/");
    env.Set("TAVELO_DIALOG_LOG", "");
    SetProgramVariant(TProgramVariant::TVProgram);
    SetWarningAppModeSource([this] { return appMode; });
    auto recording = std::make_unique<TRecordingPresenter>();
    // The raw pointer is kept before ownership moves to the module, and stays usable until
    // TearDown replaces the presenter.
    presenter = recording.get();
    SetWarningPresenter(std::move(recording));
  }
  void TearDown() override {
    SetWarningPresenter(nullptr);
    SetWarningAppModeSource(nullptr);
    SetProgramVariant(TProgramVariant::TVProgram);
    // Dropping the language object keeps one test's LoadLanguage from changing another test's
    // texts.
    TheMultiLangInfo.reset();
  }
  void LoadLanguage(const std::string& text) {
    // Lang.cfg names Test, so Test.lng becomes the current language. Its lines are key=caption
    // with an optional @hint.
    WriteFile(env.Root() + "/program/Language/Lang.cfg", "Test\n");
    WriteFile(env.Root() + "/program/Language/Test.lng", text);
    TheMultiLangInfo = std::make_unique<TMultiLangInfo>();
  }
  static std::optional<std::string> LastErrMessage() {
    // Empty while nothing has written the value; in these tests only the launcher route in mode 5
    // writes it.
    return Registry::ReadString(RootKey::CurrentUser, kScheduleAgentKey, kLastErrMessageValue);
  }

  TIsolatedEnvironment env;
  TRecordingPresenter* presenter = nullptr;
  // Mode 2 shows dialogs; tests set 5 for the launcher route.
  int32_t appMode = 2;
};

}  // namespace

TEST_F(WarningInfoTest, CatalogueKeepsItsTextsAsWritten) {
  struct Case {
    int32_t number;
    const char* text;
  };
  // Texts stay exactly as written, spelling included. Numbers outside the catalogue, zero and
  // negatives give empty text.
  for (const Case& c :
       {Case{1000, "Cannot Set capture device..."}, Case{1018, "Cannot find MPEG1/2 capture filter interface.."},
        Case{1030, "You must set one satellite for scanning..."},
        Case{1104, "TV Cahnnel setting is corrupted, please re-set your TV channel..."},
        Case{2008, "You have at least one scheduled item will be started within 3 miniutes, it doesn't suggest to "
                   "turn power off now."},
        Case{2010, "Since your TV frequency table is modified by different TV system, you should execute TV-Setup "
                   "agagin to set new TV system."},
        Case{2012, "You should choose at least one satellite to scan channel."},
        Case{10000, "Cannot load a valid file..."}, Case{1032, ""}, Case{1500, ""}, Case{2011, ""}, Case{0, ""},
        Case{-1, ""}}) {
    EXPECT_EQ(BuiltInWarningText(c.number), c.text) << c.number;
    EXPECT_EQ(GetWarningText(c.number), QString(c.text)) << c.number;
  }
  // Under the Agent variant the texts differ: 2012 has no text, while 2008 still starts the same
  // way.
  SetProgramVariant(TProgramVariant::Agent);
  EXPECT_EQ(GetWarningText(2012), "");
  EXPECT_EQ(GetWarningText(2008).left(8), "You have");
}

TEST_F(WarningInfoTest, ShippedEnglishKeepsTheBuiltInTexts) {
  env.Set("TAVELO_PROGRAM_DIR", TAVELO_DATA_SOURCE_DIR);
  TheMultiLangInfo = std::make_unique<TMultiLangInfo>();
  size_t numbered = 0;
  // Only lines whose key is all digits are warning numbers; other keys, such as captions, are
  // skipped.
  for (const std::string& line : TheMultiLangInfo->CurrentLines) {
    const size_t equals = line.find('=');
    ASSERT_NE(equals, std::string::npos) << line;
    const std::string key = line.substr(0, equals);
    if (key.find_first_not_of("0123456789") != std::string::npos) continue;
    ++numbered;
    std::string caption;
    std::string hint;
    TheMultiLangInfo->GetRawText(key, caption, hint);
    EXPECT_EQ(caption, BuiltInWarningText(std::stoi(key))) << key;
    EXPECT_EQ(hint, "") << key;
  }
  EXPECT_EQ(numbered, 52u);  // the whole catalogue
}

TEST_F(WarningInfoTest, LanguageReplacesTextsByNumber) {
  // 1101 shows only its caption, since the @ part is a hint. The empty caption for 1030 falls back
  // to the built-in text. 1500, empty built in, gets its text from the language.
  LoadLanguage("[language]=Test\n1101=Disk full@hint part\n1030=\n1500=Extra\n");
  EXPECT_EQ(GetWarningText(1101), "Disk full");
  EXPECT_EQ(GetWarningText(1030), "You must set one satellite for scanning...");  // empty caption
  EXPECT_EQ(GetWarningText(1500), "Extra");
  ShowWarning(1101);
  ASSERT_EQ(presenter->Shown.size(), 1u);
  EXPECT_EQ(presenter->Shown[0], (TLines{"", "Disk full", "(1101)"}));
}

TEST_F(WarningInfoTest, MemoLines) {
  // A second number adds its text as an extra line. A number with no text (1500) still gives an
  // empty line before "(1500)", and -3 adds nothing. Texts passed directly get no number line, and
  // mode 2 writes no registry message.
  ShowWarning(1020, 1021);
  ShowWarning(1500);
  ShowWarning(1020, -3);
  ShowWarningText("Cannot write config....");
  ShowWarningText(QString::fromUtf8("caf\u00E9"));
  ASSERT_EQ(presenter->Shown.size(), 5u);
  EXPECT_EQ(presenter->Shown[0], (TLines{"", "Cannot write file...", "Cannot find write file interface...", "(1020)"}));
  EXPECT_EQ(presenter->Shown[1], (TLines{"", "", "(1500)"}));
  EXPECT_EQ(presenter->Shown[2], (TLines{"", "Cannot write file...", "(1020)"}));
  EXPECT_EQ(presenter->Shown[3], (TLines{"", "Cannot write config...."}));
  EXPECT_EQ(presenter->Shown[4], (TLines{"", QString::fromUtf8("caf\u00E9")}));
  EXPECT_FALSE(LastErrMessage());
}

TEST_F(WarningInfoTest, OneDialogAtATime) {
  int nested = 0;
  // OnShow runs on every show; the counter confines the nested calls to the first dialog.
  presenter->OnShow = [&] {
    if (nested++) return;
    EXPECT_TRUE(WarningShowing());
    // Both are dropped while the first dialog is open, so Shown stays at one, and CloseWarning
    // reaches the presenter exactly once.
    ShowWarning(1001);
    ShowWarningText("another");
    CloseWarning();
  };
  ShowWarning(1000);
  EXPECT_EQ(presenter->Shown.size(), 1u);
  EXPECT_EQ(presenter->Closed, 1);
  EXPECT_FALSE(WarningShowing());
  CloseWarning();  // nothing showing: nothing to close
  EXPECT_EQ(presenter->Closed, 1);
  ShowWarning(1001);  // the dialog is gone, so the next one shows
  ASSERT_EQ(presenter->Shown.size(), 2u);
  EXPECT_EQ(presenter->Shown[1][1], "Cannot init Direct show interface...");
}

TEST_F(WarningInfoTest, PresenterFailureDoesNotBlockLaterWarnings) {
  // The exception passes out of ShowWarning, but the showing state is cleared, so the next warning
  // still shows.
  presenter->OnShow = [] { throw std::runtime_error("dialog failed"); };
  EXPECT_THROW(ShowWarning(1000), std::runtime_error);
  EXPECT_FALSE(WarningShowing());
  presenter->OnShow = nullptr;
  ShowWarning(1000);
  EXPECT_EQ(presenter->Shown.size(), 2u);
}

TEST_F(WarningInfoTest, ModeFiveGoesToTheLauncherWithoutADialog) {
  // Creates the shared QApplication before the window and message pumping are used.
  TestApplication();
  SetProductIdentity(0, "TaveloDVBS_Class");
  std::vector<std::tuple<platform::UINT, platform::WPARAM, platform::LPARAM>> received;
  // A window of the launcher's class that records each message sent to it.
  platform::TWindowHandle launcher(kLauncherWindowClass, [&](platform::UINT message, platform::WPARAM w, platform::LPARAM l) {
    received.emplace_back(message, w, l);
    return 0;
  });
  appMode = 5;
  presenter->OnShow = [] { FAIL() << "no dialog in application mode 5"; };
  // In mode 5 no dialog opens. The first text and its number, with no space between them, go to
  // the registry, and the launcher gets MsgErrorReported with 0, 0. The second number's text is
  // left out.
  ShowWarning(1030, 1031);
  EXPECT_EQ(LastErrMessage(), "You must set one satellite for scanning...(1030)");
  // Messages are pumped before counting what the window received.
  platform::ProcessMessages();
  ASSERT_EQ(received.size(), 1u);
  EXPECT_EQ(received[0], std::make_tuple(MsgErrorReported, 0, 0));

  // A number with no text stores just "(1500)", and a plain text stores itself. Each warning sends
  // one notice, three in all.
  ShowWarning(1500);
  EXPECT_EQ(LastErrMessage(), "(1500)");
  ShowWarningText("Cannot write config....");
  EXPECT_EQ(LastErrMessage(), "Cannot write config....");
  platform::ProcessMessages();
  EXPECT_EQ(received.size(), 3u);
  EXPECT_TRUE(presenter->Shown.empty());
}

TEST_F(WarningInfoTest, AgentShowsItsDialogInModeFive) {
  SetProgramVariant(TProgramVariant::Agent);
  appMode = 5;
  // The Agent variant still shows dialogs in mode 5, writes nothing to the registry, and has its
  // own text for 2005.
  ShowWarning(2005);
  ShowWarningText("Capture duration is too short to do scheduled recording...");
  ASSERT_EQ(presenter->Shown.size(), 2u);
  EXPECT_EQ(presenter->Shown[0], (TLines{"", "No duration", "(2005)"}));
  EXPECT_FALSE(LastErrMessage());
}

TEST_F(WarningInfoTest, ModeSourceDefaultsToTheRegistry) {
  // With no source set, the mode is read from CurrentAppMode under the user's Setting key; 2 there
  // means a dialog.
  SetWarningAppModeSource(nullptr);
  Registry::WriteInteger(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\Setting", "CurrentAppMode", 2);
  ShowWarning(1029);
  EXPECT_EQ(presenter->Shown.size(), 1u);
  EXPECT_FALSE(LastErrMessage());
}

TEST_F(WarningInfoTest, DialogLogTakesOneLinePerWarning) {
  const std::string log = env.Root() + "/dialogs.log";
  env.Set("TAVELO_DIALOG_LOG", log);
  // Clearing the presenter makes the module choose its default again, which appends to the log now
  // that TAVELO_DIALOG_LOG is set.
  SetWarningPresenter(nullptr);  // the default is chosen afresh
  ShowWarning(1030);
  ShowWarning(1020, 1021);
  ShowWarningText("Cannot execute Teletext ");
  LoadLanguage("[language]=Test\nWarning=Achtung\n");
  ShowWarning(1500);
  // Each line is the caption, a bar, then the memo lines after the first joined by spaces; for
  // 1500 the empty text and "(1500)" give " (1500)". The caption follows the language loaded
  // before 1500, and the text's trailing space stays.
  EXPECT_EQ(testsupport::ReadFile(log),
            "Warning|You must set one satellite for scanning... (1030)\n"
            "Warning|Cannot write file... Cannot find write file interface... (1020)\n"
            "Warning|Cannot execute Teletext \n"
            "Achtung| (1500)\n");
}

TEST_F(WarningInfoTest, FormShowsTheMemoAndClosesOnCloseWarning) {
  TestApplication();
  LoadLanguage("[language]=Test\nWarning=Achtung\nOK=Gut@Schliessen\n");
  SetWarningPresenter(CreateFormWarningPresenter());
  TLines seen;
  QString title;
  QString label;
  QString button;
  QString tip;
  int labelSize = 0;
  bool closed = false;
  // A zero timer fires inside the modal dialog's event loop, so the form can be inspected while
  // ShowWarning is still blocked.
  QTimer::singleShot(0, [&] {
    auto* form = dynamic_cast<TFormWarning*>(QApplication::activeModalWidget());
    if (!form) return;
    seen = form->MemoLines();
    title = form->windowTitle();
    label = form->LabelWarning->text();
    labelSize = form->LabelWarning->font().pointSize();
    button = form->BitBtnOK->text();
    tip = form->BitBtnOK->toolTip();
    ShowWarning(1001);  // dropped: one dialog at a time
    // Closing from here is what lets ShowWarning return.
    CloseWarning();
    closed = true;
  });
  // A dialog that never closes would hang here; a watchdog ends it as a failure instead.
  QTimer::singleShot(5000, [] {
    if (auto* modal = QApplication::activeModalWidget()) modal->close();
  });
  ShowWarning(1020, 1021);
  EXPECT_TRUE(closed);
  EXPECT_EQ(seen, (TLines{"", "Cannot write file...", "Cannot find write file interface...", "(1020)"}));
  EXPECT_EQ(title, "Achtung");
  EXPECT_EQ(label, "Achtung");
  EXPECT_EQ(labelSize, 10);
  // The OK entry supplies the button text before the @ and its tooltip after it.
  EXPECT_EQ(button, "Gut");
  EXPECT_EQ(tip, "Schliessen");
  EXPECT_FALSE(WarningShowing());
}

TEST_F(WarningInfoTest, FormStartsWithOneEmptyLineAndBuiltInCaptions) {
  TestApplication();
  // A form built directly, with no language and no presenter, shows its built-in captions and a
  // memo with one empty line; AddLine appends after that line.
  TFormWarning form;
  EXPECT_EQ(form.MemoLines(), (TLines{""}));
  form.AddLine("text");
  form.AddLine("(7)");
  EXPECT_EQ(form.MemoLines(), (TLines{"", "text", "(7)"}));
  EXPECT_EQ(form.windowTitle(), "Warning");
  EXPECT_EQ(form.LabelWarning->text(), "Warning");
  EXPECT_EQ(form.BitBtnOK->text(), "OK");
  EXPECT_EQ(form.size(), QSize(314, 218));
}
