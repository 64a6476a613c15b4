/*
 * Tests TMultiLangInfo. It reads the list Lang.cfg in the program folder's Language subfolder and
 * loads each listed .lng file, skipping names that have no file. Lines are split into languages at
 * "[language]=" lines. Selecting a language sets its charset, its font size and the current lines,
 * and GetText splits a line's value into caption and hint at the first '@'. The global
 * TheMultiLangInfo and TheCountryInfo feed the free helpers GetLangCaption, SelectCountryLanguage
 * and ApplyLangToControl. The fixture points the program folder at the isolated root and resets
 * both globals and the program variant after each test.
 */
#include "CountryInfo.h"
#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "MultiLangInfo.h"
#include "ProgramVariant.h"
#include "TestApplication.h"

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <gtest/gtest.h>

using testsupport::TIsolatedEnvironment;
using testsupport::WriteFile;

namespace {

// Two files: keys before the first language of all are dropped; the second file's first
// key line still belongs to the first file's last language.
constexpr const char* kFirstFile =
    "Orphan=dropped\r\n"
    "# a comment\r\n"
    "[language]=English\r\n"
    "  Hello = spaced  \r\n"
    "Title=Main window@Main hint\r\n"
    "Two=a@b@c\r\n"
    "Empty=\r\n"
    "NoEquals\r\n"
    "\r\n"
    "[language]=Japanese\r\n"
    "Title=Japanese title\r\n";
// Uses LF line ends where the first file uses CRLF; both kinds must load.
constexpr const char* kSecondFile =
    "Late=belongs to Japanese\n"
    "[language]=Chinese(simplified)\n"
    "Title=\xC4\xE3\xBA\xC3\n"  // GBK for U+4F60 U+597D
    "[language]=Chinese(Traditional)\n"
    "Title=Traditional\n"
    "[language]=Korean\n"
    "[language]=German\n"
    "Title=Deutsch\n";

class MultiLangInfoTest : public ::testing::Test {
 protected:
  // The program folder is read from this variable, so fixtures go under the isolated root.
  void SetUp() override {
    env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/program/");
    SetProgramVariant(TProgramVariant::TVProgram);
  }
  void TearDown() override {
    // These globals outlive a test, so a language object left set would leak into later tests.
    TheMultiLangInfo.reset();
    TheCountryInfo.reset();
    SetProgramVariant(TProgramVariant::TVProgram);
  }
  std::string Folder() const { return env.Root() + "/program/Language/"; }
  void WriteFixture() {
    // "Missing" is listed but has no file; loading goes on with Second.
    WriteFile(Folder() + "Lang.cfg", "First\r\nMissing\r\nSecond\r\n");
    WriteFile(Folder() + "First.lng", kFirstFile);
    WriteFile(Folder() + "Second.lng", kSecondFile);
  }
  static QString Caption(const TMultiLangInfo& info, std::string_view key) {
    QString caption;
    QString hint;
    info.GetText(key, caption, hint);
    return caption;
  }

  TIsolatedEnvironment env;
};

}  // namespace

TEST_F(MultiLangInfoTest, LoadsLanguagesAcrossFilesAndSelectsTheFirst) {
  WriteFixture();
  const TMultiLangInfo info;
  // Languages come in file order, and Korean is listed even though it has no keys.
  EXPECT_EQ(info.Languages, (std::vector<std::string>{"English", "Japanese", "Chinese(simplified)",
                                                      "Chinese(Traditional)", "Korean", "German"}));
  EXPECT_EQ(info.CurrentIndex, 0);
  EXPECT_EQ(info.CurrentName, "English");
  // English gets charset 1 and font size 8.
  EXPECT_EQ(info.Charset, 1);
  EXPECT_EQ(info.FontSize, 8);
  // Lines are trimmed at both ends, and comments, blank lines and the language line itself are
  // dropped. NoEquals is kept.
  EXPECT_EQ(info.CurrentLines,
            (std::vector<std::string>{"Hello = spaced", "Title=Main window@Main hint", "Two=a@b@c", "Empty=", "NoEquals"}));
  // AllLines prefixes each line with its language index and '^'; the Late line gets index 1,
  // Japanese.
  EXPECT_NE(std::find(info.AllLines.begin(), info.AllLines.end(), "1^Late=belongs to Japanese"), info.AllLines.end());
  for (const std::string& line : info.AllLines) EXPECT_EQ(line.find("Orphan"), std::string::npos);
}

TEST_F(MultiLangInfoTest, SplitsCaptionAndHintAtTheFirstAtSign) {
  WriteFixture();
  const TMultiLangInfo info;
  struct Case {
    const char* key;
    const char* caption;
    const char* hint;
  };
  // "Two" splits only at the first '@'. The key "Hello " keeps its inner space, so the caption is
  // " spaced". Keys match case-sensitively, so "title" finds nothing, and Late belongs to
  // Japanese, not English.
  for (const Case& c : {Case{"Title", "Main window", "Main hint"}, Case{"Two", "a", "b@c"}, Case{"Empty", "", ""},
                        Case{"NoEquals", "", ""}, Case{"Hello ", " spaced", ""}, Case{"title", "", ""},
                        Case{"Late", "", ""}, Case{"Missing", "", ""}}) {
    // Starting from "stale" shows that a missed key clears both outputs.
    QString caption = "stale";
    QString hint = "stale";
    info.GetText(c.key, caption, hint);
    EXPECT_EQ(caption, QString(c.caption)) << c.key;
    EXPECT_EQ(hint, QString(c.hint)) << c.key;
  }
}

TEST_F(MultiLangInfoTest, SelectingSetsCharsetFontSizeAndLines) {
  WriteFixture();
  TMultiLangInfo info;
  struct Case {
    const char* request;
    const char* name;
    int32_t charset;
    int32_t fontSize;
    const char* title;
  };
  // Chinese(simplified) gives charset 134 and Traditional gives 136, both with font size 9;
  // Japanese gives 128 and Korean 129. A differently cased name finds the lines and keeps the
  // spelling that was asked for, but gets charset 1. The GBK bytes are then decoded one character
  // per byte.
  for (const Case& c : {Case{"Chinese(simplified)", "Chinese(simplified)", 134, 9, "\u4F60\u597D"},
                        Case{"Chinese(Traditional)", "Chinese(Traditional)", 136, 9, "Traditional"},
                        Case{"Japanese", "Japanese", 128, 8, "Japanese title"},
                        Case{"Korean", "Korean", 129, 8, ""},
                        // Names are found without regard to case; the charset rule is exact.
                        Case{"japanese", "japanese", 1, 8, "Japanese title"},
                        Case{"Chinese(Simplified)", "Chinese(Simplified)", 1, 8, "\u00C4\u00E3\u00BA\u00C3"},
                        Case{"GERMAN", "GERMAN", 1, 8, "Deutsch"},
                        // Unknown: English, with the defaults.
                        Case{"Klingon", "English", 1, 8, "Main window"}}) {
    // Starting each case from Japanese shows that an unknown name really falls back to English.
    info.SelectLanguage("Japanese");  // a non-default start for each case
    info.SelectLanguage(c.request);
    EXPECT_EQ(info.CurrentName, c.name) << c.request;
    EXPECT_EQ(info.Charset, c.charset) << c.request;
    EXPECT_EQ(info.FontSize, c.fontSize) << c.request;
    EXPECT_EQ(Caption(info, "Title"), QString::fromUtf8(c.title)) << c.request;
  }
  info.SelectLanguage("Korean");
  // Korean is the fifth language loaded, so its index is 4.
  EXPECT_EQ(info.CurrentIndex, 4);
}

TEST_F(MultiLangInfoTest, AgentComparesSimplifiedChineseWithACapital) {
  WriteFixture();
  // In the Agent variant, the charset rule expects the capital S and the lower-case name gets the
  // default.
  SetProgramVariant(TProgramVariant::Agent);
  TMultiLangInfo info;
  info.SelectLanguage("Chinese(Simplified)");
  EXPECT_EQ(info.Charset, 134);
  EXPECT_EQ(info.FontSize, 9);
  info.SelectLanguage("Chinese(simplified)");
  EXPECT_EQ(info.Charset, 1);
}

TEST_F(MultiLangInfoTest, UnknownLanguageWithoutEnglishKeepsThePreviousLines) {
  WriteFile(Folder() + "Lang.cfg", "Only\n");
  WriteFile(Folder() + "Only.lng", "[language]=Japanese\nKey=Value\n[language]=Korean\nKey=Other\n");
  TMultiLangInfo info;
  info.SelectLanguage("Korean");
  info.SelectLanguage("Klingon");
  // An unknown name with no English loaded sets the name to English, the index to -1 and charset
  // 1, but keeps the previous language's lines.
  EXPECT_EQ(info.CurrentName, "English");
  EXPECT_EQ(info.CurrentIndex, -1);
  EXPECT_EQ(info.Charset, 1);
  EXPECT_EQ(Caption(info, "Key"), "Other");
}

TEST_F(MultiLangInfoTest, NoListFileLeavesEverythingEmpty) {
  // No Lang.cfg is written, so nothing loads.
  TheMultiLangInfo = std::make_unique<TMultiLangInfo>();
  EXPECT_TRUE(TheMultiLangInfo->Languages.empty());
  EXPECT_EQ(TheMultiLangInfo->CurrentIndex, -1);
  EXPECT_EQ(TheMultiLangInfo->CurrentName, "");
  // Even English cannot be selected when no languages exist; the name stays empty.
  TheMultiLangInfo->SelectLanguage("English");
  EXPECT_EQ(TheMultiLangInfo->CurrentName, "");
  EXPECT_EQ(GetLangCaption("Title"), "");
  QString caption;
  QString hint;
  // A failed lookup returns false.
  EXPECT_FALSE(GetLangCaptionHint("Title", caption, hint));
}

TEST_F(MultiLangInfoTest, CountryLanguageBecomesCurrent) {
  WriteFixture();
  TheMultiLangInfo = std::make_unique<TMultiLangInfo>();
  // Code 86 selects Chinese(simplified); 998 falls back to English.
  TheCountryInfo = std::make_unique<TCountryInfo>(86);
  SelectCountryLanguage();
  EXPECT_EQ(TheMultiLangInfo->CurrentName, "Chinese(simplified)");
  EXPECT_EQ(TheMultiLangInfo->Charset, 134);
  TheCountryInfo = std::make_unique<TCountryInfo>(998);
  SelectCountryLanguage();
  EXPECT_EQ(TheMultiLangInfo->CurrentName, "English");
  EXPECT_EQ(GetLangCaption("Title"), "Main window");
}

TEST_F(MultiLangInfoTest, ApplyLangToControlChangesOnlyTheListedKinds) {
  // Widgets need the application object to exist first.
  TestApplication();
  WriteFixture();
  TheMultiLangInfo = std::make_unique<TMultiLangInfo>();
  // Traditional has font size 9 and an empty hint for Title.
  TheMultiLangInfo->SelectLanguage("Chinese(Traditional)");

  QLabel label("built-in");
  QPushButton push("built-in");
  QToolButton tool;
  QCheckBox check("built-in");
  QRadioButton radio("built-in");
  QGroupBox group("built-in");
  QTabWidget tabs;
  auto* page = new QWidget;
  tabs.addTab(page, "built-in");
  tool.setText("built-in");
  std::vector<QWidget*> listed{&label, &push, &tool, &check, &radio, &group};
  for (QWidget* control : listed) {
    control->setToolTip("built-in hint");
    // With true, the hint also becomes the tooltip, so the empty hint clears the tooltip.
    ApplyLangToControl(control, "Title", true);
    EXPECT_EQ(control->font().pointSize(), 9) << control->metaObject()->className();
    EXPECT_EQ(control->toolTip(), "") << control->metaObject()->className();  // the empty hint too
  }
  EXPECT_EQ(label.text(), "Traditional");
  EXPECT_EQ(push.text(), "Traditional");
  EXPECT_EQ(tool.text(), "Traditional");
  EXPECT_EQ(check.text(), "Traditional");
  EXPECT_EQ(radio.text(), "Traditional");
  EXPECT_EQ(group.title(), "Traditional");
  // For a tab page, the text goes to the page's tab in its tab widget.
  ApplyLangToControl(page, "Title", false);
  EXPECT_EQ(tabs.tabText(0), "Traditional");

  // Another kind, a missing key and an empty caption leave the control as it was.
  QLineEdit edit("built-in");
  QFrame frame;
  frame.setToolTip("built-in hint");
  // A line edit is not a listed kind, and a frame keeps its tooltip even when hints are asked for.
  ApplyLangToControl(&edit, "Title", true);
  ApplyLangToControl(&frame, "Title", true);
  EXPECT_EQ(edit.text(), "built-in");
  EXPECT_EQ(frame.toolTip(), "built-in hint");
  TheMultiLangInfo->SelectLanguage("English");
  QLabel kept("built-in");
  kept.setToolTip("built-in hint");
  // A missing key, an empty caption and a key in the wrong case all leave the text and the tooltip
  // alone.
  for (const char* key : {"Missing", "Empty", "title"}) {
    ApplyLangToControl(&kept, key, true);
    EXPECT_EQ(kept.text(), "built-in") << key;
    EXPECT_EQ(kept.toolTip(), "built-in hint") << key;
  }
  ApplyLangToControl(&kept, "Two", true);
  EXPECT_EQ(kept.text(), "a");
  EXPECT_EQ(kept.toolTip(), "b@c");
  // With false, the caption still replaces the text.
  ApplyLangToControl(&push, "Title", false);
  EXPECT_EQ(push.text(), "Main window");
  EXPECT_EQ(push.toolTip(), "");
}

TEST_F(MultiLangInfoTest, ShippedEnglishFileLoads) {
  // Points the program folder at the data shipped with the sources, which must hold only English.
  env.Set("TAVELO_PROGRAM_DIR", TAVELO_DATA_SOURCE_DIR);
  const TMultiLangInfo info;
  ASSERT_EQ(info.Languages, std::vector<std::string>{"English"});
  QString caption;
  QString hint;
  info.GetText("Warning", caption, hint);
  EXPECT_EQ(caption, "Warning");
  info.GetText("AlwaysOnTop", caption, hint);
  EXPECT_EQ(caption, "Always on top");
}
