/*
 * Loads a list of language files into one flat store of key lines, each tagged with its language's
 * number, and filters the lines of the selected language into CurrentLines, which caption lookups
 * scan. Selecting a language also sets the character set and font size, and the code page of that
 * character set decodes the raw bytes into QString. The free functions work through the global
 * TheMultiLangInfo and return nothing while it is null. ApplyLangToControl puts the caption, font
 * and tool tip on the widget kinds it recognises and leaves other widgets alone.
 */
#include "MultiLangInfo.h"

#include "CountryInfo.h"
#include "Folders.h"
#include "ProgramVariant.h"
#include "TextCodec.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolButton>
#include <algorithm>
#include <cctype>

std::unique_ptr<TMultiLangInfo> TheMultiLangInfo;

namespace {

constexpr std::string_view kLanguageTag = "[language]=";
// The longest list or language file that is read; the shipped ones take a few KB.
constexpr size_t kMaxLanguageFileBytes = size_t{4} << 20;

// Lines end at CR, LF or CR LF; a final line break adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    lines.push_back(text.substr(start, end - start));
    // CR LF is one break: "a\r\nb" gives "a" and "b". A lone CR or LF each ends a line, so
    // "a\n\nb" keeps an empty middle line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
  return lines;
}

// Blanks and control characters go from both ends.
std::string_view Trim(std::string_view text) {
  // Compared as unsigned, so bytes of 0x80 and above, which multibyte code pages use, are kept.
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) {
  // std::ranges::equal also requires equal lengths, so a prefix of a name does not match it.
  // Letters are compared byte by byte through std::tolower.
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

// The first match wins, and -1 is returned when there is none.
int32_t IndexOf(const std::vector<std::string>& names, std::string_view name) {
  for (size_t i = 0; i < names.size(); ++i)
    if (SameTextIgnoringCase(names[i], name)) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace

const char* CodePageOfCharset(int32_t charset) {
  switch (charset) {
    case kShiftJisCharset: return "Shift_JIS";
    case kHangulCharset: return "EUC-KR";
    case kGb2312Charset: return "GBK";
    case kChineseBig5Charset: return "Big5";
    default: return "windows-1252";
  }
}

// Delegating to the private constructor leaves every member at its default before loading.
TMultiLangInfo::TMultiLangInfo() : TMultiLangInfo(TEmpty{}) {
  LoadLanguages(platform::ProgramFolder() + "Language/Lang.cfg");
}

std::unique_ptr<TMultiLangInfo> TMultiLangInfo::CreateFromFile(std::string_view listFile) {
  // Built with new because the empty constructor is private and std::make_unique cannot reach it.
  std::unique_ptr<TMultiLangInfo> info(new TMultiLangInfo(TEmpty{}));
  info->LoadLanguages(listFile);
  return info;
}

void TMultiLangInfo::LoadLanguages(std::string_view listFile) {
  std::string list;
  // A missing or unreadable list leaves the object empty, with CurrentIndex still -1.
  if (!platform::FileExists(listFile) || !platform::ReadSmallRegularFile(listFile, list, kMaxLanguageFileBytes)) return;
  const std::string folder = platform::ProgramFolder() + "Language/";
  for (const std::string_view name : SplitLines(list)) {
    // Each list line is used as it stands as the base name.
    const std::string fileName = folder + std::string(name) + ".lng";
    std::string text;
    // A language file that cannot be read is skipped, and the files after it still load.
    if (platform::FileExists(fileName) && platform::ReadSmallRegularFile(fileName, text, kMaxLanguageFileBytes))
      AddLanguageText(text);
  }
  if (!Languages.empty()) {
    CurrentIndex = 0;
    CurrentName = Languages.front();
    SelectLanguageIndex(0);
  }
}

void TMultiLangInfo::AddLanguageText(std::string_view text) {
  for (std::string_view line : SplitLines(text)) {
    line = Trim(line);
    if (line.empty() || line.front() == '#') continue;
    if (line.starts_with(kLanguageTag)) {
      // The name is everything after the tag. The tag itself is matched with its exact letter
      // case.
      Languages.emplace_back(line.substr(kLanguageTag.size()));
      continue;
    }
    // Lines before the first language of all are dropped.
    if (Languages.empty()) continue;
    // Example: once a second language is open, Languages.size() is 2 and its lines are stored as
    // "1^key=value". Because Languages carries over between files, key lines at the top of a file
    // continue the previous file's language.
    AllLines.push_back(std::to_string(Languages.size() - 1) + "^" + std::string(line));
  }
}

void TMultiLangInfo::SelectLanguage(std::string_view name) {
  if (Languages.empty()) return;
  const int32_t index = IndexOf(Languages, name);
  if (index < 0) {
    CurrentName = "English";
    // When "English" is not loaded either, the index becomes -1, and SelectLanguageIndex then
    // leaves the previous CurrentLines in place.
    CurrentIndex = IndexOf(Languages, "English");
    Charset = kDefaultCharset;
    FontSize = 8;
    SelectLanguageIndex(CurrentIndex);
    return;
  }
  // The name is kept as the caller spelled it, and the exact-case comparisons below depend on that
  // spelling.
  CurrentName = std::string(name);
  CurrentIndex = index;
  // The agent program compares against "Chinese(Simplified)", the other programs against
  // "Chinese(simplified)".
  const std::string_view simplified =
      IsAgentProgram() ? std::string_view("Chinese(Simplified)") : std::string_view("Chinese(simplified)");
  if (CurrentName == "Chinese(Traditional)") {
    Charset = kChineseBig5Charset;
    FontSize = 9;
  } else if (CurrentName == simplified) {
    Charset = kGb2312Charset;
    FontSize = 9;
  } else if (CurrentName == "Japanese") {
    Charset = kShiftJisCharset;
    FontSize = 8;
  } else if (CurrentName == "Korean") {
    Charset = kHangulCharset;
    FontSize = 8;
  } else {
    Charset = kDefaultCharset;
    FontSize = 8;
  }
  SelectLanguageIndex(index);
}

void TMultiLangInfo::SelectLanguageIndex(int32_t n) {
  if (n < 0) return;
  // The prefix includes '^', so language 1 does not take the lines of language 10 ("10^...").
  const std::string prefix = std::to_string(n) + "^";
  // The list is cleared only for n of 0 or more.
  CurrentLines.clear();
  for (const std::string& line : AllLines)
    if (line.starts_with(prefix)) CurrentLines.push_back(line.substr(prefix.size()));
}

void TMultiLangInfo::GetRawText(std::string_view key, std::string& caption, std::string& hint) const {
  caption.clear();
  hint.clear();
  const std::string prefix = std::string(key) + "=";
  for (const std::string& line : CurrentLines) {
    // The prefix includes '=', so key "Cap" does not match "Caption=..."; the first matching line
    // wins.
    if (!line.starts_with(prefix)) continue;
    const std::string_view value = std::string_view(line).substr(prefix.size());
    // The value is split at its first '@'; any later '@' stays in the hint.
    const size_t at = value.find('@');
    if (at == std::string_view::npos) {
      caption = value;
    } else {
      caption = value.substr(0, at);
      hint = value.substr(at + 1);
    }
    return;
  }
}

void TMultiLangInfo::GetText(std::string_view key, QString& caption, QString& hint) const {
  std::string rawCaption;
  std::string rawHint;
  GetRawText(key, rawCaption, rawHint);
  caption = platform::FromSingleByte(rawCaption, CodePage());
  hint = platform::FromSingleByte(rawHint, CodePage());
}

bool GetLangCaptionHint(std::string_view key, QString& caption, QString& hint) {
  caption.clear();
  hint.clear();
  if (TheMultiLangInfo) TheMultiLangInfo->GetText(key, caption, hint);
  // A key whose caption is empty but whose hint is not still counts as missing.
  return !caption.isEmpty();
}

QString GetLangCaption(std::string_view key) {
  QString caption;
  QString hint;
  GetLangCaptionHint(key, caption, hint);
  return caption;
}

void ApplyLangFont(QWidget& widget) {
  if (!TheMultiLangInfo) return;
  QFont font = widget.font();
  font.setPointSize(TheMultiLangInfo->FontSize);
  widget.setFont(font);
}

namespace {

// The tab widget whose page the widget is, with the page's index.
QTabWidget* TabOfPage(QWidget* page, int& index) {
  QWidget* stack = page->parentWidget();
  // A tab page's parent is the QTabWidget's internal QStackedWidget, whose own parent is the
  // QTabWidget.
  if (!qobject_cast<QStackedWidget*>(stack)) return nullptr;
  auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget());
  if (!tabs) return nullptr;
  index = tabs->indexOf(page);
  return index >= 0 ? tabs : nullptr;
}

}  // namespace

void ApplyLangToControl(QWidget* control, std::string_view key, bool withHint) {
  if (!control) return;
  QString caption;
  QString hint;
  // An empty caption leaves the control completely untouched, tool tip included.
  if (!GetLangCaptionHint(key, caption, hint)) return;
  int tabIndex = -1;
  // The button casts are tested before the tab-page check, so a button is never treated as a page;
  // other QAbstractButton kinds fall through to that check.
  if (auto* label = qobject_cast<QLabel*>(control)) {
    label->setText(caption);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control);
             qobject_cast<QPushButton*>(control) || qobject_cast<QToolButton*>(control) ||
             qobject_cast<QCheckBox*>(control) || qobject_cast<QRadioButton*>(control)) {
    button->setText(caption);
  } else if (auto* group = qobject_cast<QGroupBox*>(control)) {
    group->setTitle(caption);
  } else if (QTabWidget* tabs = TabOfPage(control, tabIndex)) {
    // A tab page gets the tab's text and tool tip here and, below, its own font and tool tip as
    // well.
    tabs->setTabText(tabIndex, caption);
    if (withHint) tabs->setTabToolTip(tabIndex, hint);
  } else {
    // Returning here also skips the font, so an unrecognised widget keeps its size.
    return;
  }
  ApplyLangFont(*control);
  if (withHint) control->setToolTip(hint);
}

void ApplyLangToControl(QAction* item, std::string_view key, bool withHint) {
  if (!item) return;
  QString caption;
  QString hint;
  if (!GetLangCaptionHint(key, caption, hint)) return;
  QFont font = item->font();
  // TheMultiLangInfo cannot be null here, because GetLangCaptionHint returns true only when it
  // exists.
  font.setPointSize(TheMultiLangInfo->FontSize);
  item->setFont(font);
  item->setText(caption);
  if (withHint) item->setToolTip(hint);
}

void SelectCountryLanguage() {
  if (TheMultiLangInfo && TheCountryInfo) TheMultiLangInfo->SelectLanguage(TheCountryInfo->Language);
}
