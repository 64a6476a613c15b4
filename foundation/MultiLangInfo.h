#pragma once
// Language files: every caption, hint and message text the programs take from a language is
// looked up by key in plain-text files of the program folder.
//
// "Language/Lang.cfg" lists one base name a line; each names "Language/<name>.lng". A
// language file holds "[language]=<name>" lines that open a language and "key=value" lines
// that belong to the language opened last (in this file or an earlier one). A value is the
// caption, optionally followed by "@" and the hint. Files are single-byte text in the code
// page that the current language's character set implies.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

class QAction;
class QWidget;

// Font character sets as the languages use them.
inline constexpr int32_t kDefaultCharset = 1;
inline constexpr int32_t kShiftJisCharset = 128;
inline constexpr int32_t kHangulCharset = 129;
inline constexpr int32_t kGb2312Charset = 134;
inline constexpr int32_t kChineseBig5Charset = 136;

// The code page (a QTextCodec name) of a font character set; "windows-1252" for the
// default and unknown sets.
const char* CodePageOfCharset(int32_t charset);

class TMultiLangInfo {
 public:
  // Reads the program folder's "Language/Lang.cfg".
  TMultiLangInfo();
  // Reads the given list file; the language files are taken from the program folder.
  static std::unique_ptr<TMultiLangInfo> CreateFromFile(std::string_view listFile);

  // Loads every language file the list names. A missing list or language file loads
  // nothing; the first language found becomes current.
  void LoadLanguages(std::string_view listFile);
  // Processes the text of one language file, continuing the numbering of the languages
  // loaded so far (key lines before any "[language]=" belong to the last language).
  void AddLanguageText(std::string_view text);
  // By name without regard to letter case; an unknown name selects "English" and resets
  // the character set and font size. Nothing when no language is loaded.
  void SelectLanguage(std::string_view name);
  // Makes the key lines of language n current; a negative n changes nothing.
  void SelectLanguageIndex(int32_t n);
  // The caption and hint of key (exact letter case) in the current language, both empty
  // when the key is missing.
  void GetText(std::string_view key, QString& caption, QString& hint) const;
  // The same as single-byte text in the current code page.
  void GetRawText(std::string_view key, std::string& caption, std::string& hint) const;
  const char* CodePage() const { return CodePageOfCharset(Charset); }

  std::vector<std::string> Languages;     // names in the order they were opened
  std::vector<std::string> AllLines;      // "<language number>^<key line>"
  std::vector<std::string> CurrentLines;  // key lines of the current language
  std::string CurrentName;
  int32_t CurrentIndex = -1;
  int32_t Charset = kDefaultCharset;
  int32_t FontSize = 8;

 private:
  struct TEmpty {};
  explicit TMultiLangInfo(TEmpty) {}
};

// The process-wide language, made by each program's start-up.
extern std::unique_ptr<TMultiLangInfo> TheMultiLangInfo;

// The caption and hint of key; true when the caption is not empty.
bool GetLangCaptionHint(std::string_view key, QString& caption, QString& hint);
// The caption of key, empty when the key is missing (a window title or message text taken
// this way becomes empty).
QString GetLangCaption(std::string_view key);

// Gives a widget's font the current language's font size (character sets have no separate
// setting in Qt: text is converted with the set's code page and Qt finds the glyphs).
void ApplyLangFont(QWidget& widget);
// A label, push button, tool button, group box, tab page, check box or radio button takes
// the caption of key and the language's font when the caption is not empty; with withHint
// its tool tip becomes the hint (also an empty one). Any other widget, or a key without a
// caption, leaves the widget untouched. Only the TV program uses it.
void ApplyLangToControl(QWidget* control, std::string_view key, bool withHint);
// A menu item: the same rule with the action's text and tool tip.
void ApplyLangToControl(QAction* item, std::string_view key, bool withHint);

// Selects the default language of the country (TheCountryInfo) when both objects exist.
void SelectCountryLanguage();
