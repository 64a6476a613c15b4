/*
 * Knows the skin's bitmap files and how each base name reaches the main window. It can check that
 * a skin folder holds every file and can load the pictures into an ISkinTarget. LoadSkin walks the
 * file list and splits each name into a base and a look. It then finds that base's row and hands
 * the picture to a button look or to a named image. It stops with false at the first file that
 * will not read. SkinImages gives the base and image-name pairs that the plain-image rows declare.
 */
#include "SkinLoader.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace {

// Paths are relative to the skin folder and use backslashes, which DiskPath turns into slashes.
// SkinFilesComplete needs every entry to be present, and LoadSkin reads them in this order.
constexpr std::array<std::string_view, 111> kSkinFiles{{
    "Common\\AlwaysOnTop.bmp", "Common\\AlwaysOnTop_D.bmp", "Common\\AlwaysOnTop_R.bmp",
    "Common\\Audio_CLOSE.bmp", "Common\\Audio_CLOSE_R.bmp", "Common\\Audio_open.bmp",
    "Common\\Audio_open_D.bmp", "Common\\Audio_open_R.bmp", "Common\\backward.bmp",
    "Common\\backward_D.bmp", "Common\\backward_R.bmp", "Common\\bilingual.bmp",
    "Common\\bilingual_D.bmp", "Common\\bilingual_R.bmp", "Common\\Border_Bottom.bmp",
    "Common\\Border_Left.bmp", "Common\\Border_LeftBottom.bmp", "Common\\Border_Right.bmp",
    "Common\\Border_RightTop.bmp", "Common\\Border_Top.bmp", "Common\\Border_WindowControlBottom.bmp",
    "Common\\Capture.bmp", "Common\\Capture_D.bmp", "Common\\Capture_R.bmp",
    "Common\\capture_stop.bmp", "Common\\capture_stop_D.bmp", "Common\\capture_stop_R.bmp",
    "Common\\channelDown.bmp", "Common\\channelDown_D.bmp", "Common\\channelDown_R.bmp",
    "Common\\channelPreview.bmp", "Common\\channelPreview_D.bmp", "Common\\channelPreview_R.bmp",
    "Common\\channelUP.bmp", "Common\\channelUP_D.bmp", "Common\\channelUP_R.bmp",
    "Common\\Close_program.bmp", "Common\\Close_program_D.bmp", "Common\\Close_program_R.bmp",
    "Common\\configuration.bmp", "Common\\configuration_D.bmp", "Common\\configuration_R.bmp",
    "Common\\DisplayRatio.bmp", "Common\\DisplayRatio_D.bmp", "Common\\DisplayRatio_R.bmp",
    "Common\\FM_Radio_Background.bmp", "Common\\forward.bmp", "Common\\forward_D.bmp",
    "Common\\forward_R.bmp", "Common\\LOGO.bmp", "Common\\Maximize_window.bmp",
    "Common\\Maximize_window_D.bmp", "Common\\Maximize_window_R.bmp", "Common\\Minimize_window.bmp",
    "Common\\Minimize_window_D.bmp", "Common\\Minimize_window_R.bmp", "Common\\ModeSwitch.bmp",
    "Common\\ModeSwitch_D.bmp", "Common\\ModeSwitch_R.bmp", "Common\\panel_1.bmp",
    "Common\\panel_2.bmp", "Common\\panel_D.bmp", "Common\\pause.bmp",
    "Common\\pause_D.bmp", "Common\\pause_R.bmp", "Common\\PLAY.bmp",
    "Common\\PLAY_D.bmp", "Common\\PLAY_R.bmp", "Common\\RE_AlwaysOnTop.bmp",
    "Common\\RE_AlwaysOnTop_D.bmp", "Common\\RE_AlwaysOnTop_R.bmp", "Common\\Snapshot.bmp",
    "Common\\Snapshot_D.bmp", "Common\\Snapshot_R.bmp", "Common\\STOP.bmp",
    "Common\\STOP_D.bmp", "Common\\STOP_R.bmp", "Common\\TimeShift.bmp",
    "Common\\TimeShift_D.bmp", "Common\\TimeShift_R.bmp", "Digital\\DescrBorder.bmp",
    "Digital\\EPG.bmp", "Digital\\EPG_D.bmp", "Digital\\EPG_R.bmp",
    "Digital\\subtitles.bmp", "Digital\\subtitlesOFF.bmp", "Digital\\subtitlesOFF_D.bmp",
    "Digital\\subtitlesOFF_R.bmp", "Digital\\subtitles_D.bmp", "Digital\\subtitles_R.bmp",
    "Digital\\TX.bmp", "Digital\\TX_D.bmp", "Digital\\TX_R.bmp",
    "Digital\\T_gotopage.bmp", "Digital\\T_gotopage_D.bmp", "Digital\\T_gotopage_R.bmp",
    "Digital\\T_homepage.bmp", "Digital\\T_homepage_D.bmp", "Digital\\T_homepage_R.bmp",
    "Digital\\T_netsubpage.bmp", "Digital\\T_netsubpage_D.bmp", "Digital\\T_netsubpage_R.bmp",
    "Digital\\T_nextpage.bmp", "Digital\\T_nextpage_D.bmp", "Digital\\T_nextpage_R.bmp",
    "Digital\\T_previouspage.bmp", "Digital\\T_previouspage_D.bmp", "Digital\\T_previouspage_R.bmp",
    "Digital\\T_previoussubpage.bmp", "Digital\\T_previoussubpage_D.bmp", "Digital\\T_previoussubpage_R.bmp",
}};

using C = TControl;

// How a base name's files reach the window.
enum class TSkinKind : uint8_t {
  Button,     // base, "_D" and "_R" into the idle, disabled and hot pictures
  Image,      // one file into a plain picture
  Panel,      // one file into all three pictures of a decoration button
  GotoPage,   // only the base file, into the page-entry picture
  Required,   // tested, never shown
};

// Button is meant for Button and Panel rows, and Image for Image and GotoPage rows. C::Count fills
// Button where it is unused, and an empty Image means the row has no named picture.
struct TSkinRow {
  std::string_view Base;
  TSkinKind Kind;
  C Button;
  std::string_view Image;
};

// Rows are matched on an exact, case-sensitive Base, and SplitName also uses them to tell a look
// suffix from part of a name. ImageBtnStop has two rows, capture_stop and STOP; STOP's files come
// later in kSkinFiles, so they are handed to that button last.
constexpr TSkinRow kRows[] = {
    {"AlwaysOnTop", TSkinKind::Button, C::ImageBtnAlwaysOnTop, {}},
    {"Audio_CLOSE", TSkinKind::Button, C::ImageBtnAudioClose, {}},
    {"Audio_open", TSkinKind::Button, C::ImageBtnAudioOpen, {}},
    {"backward", TSkinKind::Button, C::ImageBtnBackward, {}},
    {"bilingual", TSkinKind::Button, C::ImageBtnSwitchTVAudio, {}},
    {"Border_Bottom", TSkinKind::Image, C::Count, "ImageBorderBottom"},
    {"Border_Left", TSkinKind::Image, C::Count, "ImageBorderLeft"},
    {"Border_LeftBottom", TSkinKind::Image, C::Count, "ImageBorderLeftBottom"},
    {"Border_Right", TSkinKind::Image, C::Count, "ImageBorderRight"},
    {"Border_RightTop", TSkinKind::Image, C::Count, "ImageBorderRightTop"},
    {"Border_Top", TSkinKind::Image, C::Count, "ImageBorderTop"},
    {"Border_WindowControlBottom", TSkinKind::Image, C::Count, "ImageBottom"},
    {"Capture", TSkinKind::Button, C::ImageBtnCapture, {}},
    {"capture_stop", TSkinKind::Button, C::ImageBtnStop, {}},
    {"channelDown", TSkinKind::Button, C::ImageBtnChannelDown, {}},
    {"channelPreview", TSkinKind::Button, C::ImageBtnChannelPreview, {}},
    {"channelUP", TSkinKind::Button, C::ImageBtnChannelUP, {}},
    {"Close_program", TSkinKind::Button, C::ImageBtnCloseProgram, {}},
    {"configuration", TSkinKind::Button, C::ImageBtnConfiguration, {}},
    {"DisplayRatio", TSkinKind::Button, C::ImageBtnDisplayRatio, {}},
    {"FM_Radio_Background", TSkinKind::Image, C::Count, "ImageRadio"},
    {"forward", TSkinKind::Button, C::ImageBtnForward, {}},
    {"LOGO", TSkinKind::Image, C::Count, "ImageBorderLogo"},
    {"Maximize_window", TSkinKind::Button, C::ImageBtnMaximizeWindow, {}},
    {"Minimize_window", TSkinKind::Button, C::ImageBtnMinimizeWindow, {}},
    {"ModeSwitch", TSkinKind::Button, C::ImageBtnAppModeSwitch, {}},
    {"panel_1", TSkinKind::Panel, C::ImageBtnPanel1, {}},
    {"panel_2", TSkinKind::Panel, C::ImageBtnPanel2, {}},
    {"panel_D", TSkinKind::Required, C::Count, {}},
    {"pause", TSkinKind::Button, C::ImageBtnPause, {}},
    {"PLAY", TSkinKind::Button, C::ImageBtnPlay, {}},
    {"RE_AlwaysOnTop", TSkinKind::Button, C::ImageBtnUnAlwaysOnTop, {}},
    {"Snapshot", TSkinKind::Button, C::ImageBtnSnapshot, {}},
    {"STOP", TSkinKind::Button, C::ImageBtnStop, {}},
    {"TimeShift", TSkinKind::Button, C::ImageBtnTimeShift, {}},
    {"DescrBorder", TSkinKind::Image, C::Count, "ImageDescrBorder"},
    {"EPG", TSkinKind::Button, C::ImageBtnEPG, {}},
    {"subtitlesOFF", TSkinKind::Button, C::ImageBtnSubtitleOff, {}},
    {"subtitles", TSkinKind::Button, C::ImageBtnSubtitle, {}},
    {"TX", TSkinKind::Button, C::ImageBtnTeletext, {}},
    {"T_gotopage", TSkinKind::GotoPage, C::Count, "ImageTeletextGotoPage"},
    {"T_homepage", TSkinKind::Button, C::ImageBtnTeletextHomePage, {}},
    {"T_netsubpage", TSkinKind::Button, C::ImageBtnTeletextNextSubPage, {}},
    {"T_nextpage", TSkinKind::Button, C::ImageBtnTeletextNextPage, {}},
    {"T_previouspage", TSkinKind::Button, C::ImageBtnTeletextPreviousPage, {}},
    {"T_previoussubpage", TSkinKind::Button, C::ImageBtnTeletextPreviousSubPage, {}},
};

// The file's base name and look: "Common\\Capture_D.bmp" gives "Capture" and Disabled.
struct TSkinFile {
  std::string_view Base;
  TButtonLook Look = TButtonLook::Idle;
};
// Example: "Digital\\T_nextpage_R.bmp" loses its folder and becomes "T_nextpage_R.bmp", then loses
// four characters and becomes "T_nextpage_R". "_R" matches, and "T_nextpage" is a row, so the
// result is {"T_nextpage", Hot}.
TSkinFile SplitName(std::string_view file) {
  // With no backslash, find gives npos, and npos + 1 wraps to 0, so nothing is removed.
  file.remove_prefix(file.find('\\') + 1);
  // Assumes a four-character extension, which every kSkinFiles entry has.
  file.remove_suffix(4);  // ".bmp"
  for (const auto& [suffix, look] : {std::pair{std::string_view("_D"), TButtonLook::Disabled},
                                     std::pair{std::string_view("_R"), TButtonLook::Hot}}) {
    // The length test keeps a bare "_D" or "_R" from giving an empty base.
    if (file.size() > 2 && file.substr(file.size() - 2) == suffix) {
      const std::string_view base = file.substr(0, file.size() - 2);
      // "panel_D" is a name of its own, not a look of "panel".
      if (std::any_of(std::begin(kRows), std::end(kRows), [&](const TSkinRow& r) { return r.Base == base; }))
        return {base, look};
    }
  }
  // "panel_D" reaches here whole, because "panel" is no row, and so it matches its own Required
  // row.
  return {file, TButtonLook::Idle};
}

// Adds no separator, so folder must already end in '/', as SkinFolder's result does.
std::string DiskPath(const std::string& folder, std::string_view file) {
  std::string path = folder + std::string(file);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

std::string SkinFolder(const std::string& programFolder) {
  std::string folder = programFolder;
  // An empty program folder gives the relative "UI/CV2ICON/".
  if (!folder.empty() && folder.back() != '/') folder += '/';
  return folder + "UI/CV2ICON/";
}

std::span<const std::string_view> SkinFileNames() { return kSkinFiles; }

// Every row with an image name is listed, in table order, for example {"Border_Bottom",
// "ImageBorderBottom"}. GotoPage rows are included as well as Image rows.
std::vector<TSkinImage> SkinImages() {
  std::vector<TSkinImage> images;
  for (const TSkinRow& row : kRows)
    if (!row.Image.empty()) images.push_back({row.Base, row.Image});
  return images;
}

bool SkinFilesComplete(const std::string& folder) {
  namespace fs = std::filesystem;
  // With the error_code overloads, a filesystem error makes the test false instead of throwing, so
  // an unreadable folder counts as incomplete.
  std::error_code ec;
  // The empty subfolder name tests the skin folder itself.
  for (const char* sub : {"", "Common", "Digital"})
    if (!fs::is_directory(fs::path(folder) / sub, ec)) return false;
  for (std::string_view file : kSkinFiles)
    if (!fs::is_regular_file(DiskPath(folder, file), ec)) return false;
  return true;
}

bool LoadSkin(const std::string& folder, ISkinTarget& target) {
  for (std::string_view file : kSkinFiles) {
    const TSkinFile name = SplitName(file);
    const auto row = std::find_if(std::begin(kRows), std::end(kRows), [&](const TSkinRow& r) { return r.Base == name.Base; });
    // A file with no row, and panel_D, is never read here; only SkinFilesComplete requires it.
    if (row == std::end(kRows) || row->Kind == TSkinKind::Required) continue;
    // T_gotopage_D and T_gotopage_R must exist for SkinFilesComplete, but only the base picture is
    // loaded.
    if (row->Kind == TSkinKind::GotoPage && name.Look != TButtonLook::Idle) continue;
    const QImage picture(QString::fromStdString(DiskPath(folder, file)));
    // Returns at the first file that does not load. Pictures from earlier files have already been
    // handed to the target.
    if (picture.isNull()) return false;
    switch (row->Kind) {
      case TSkinKind::Button:
        target.SetButtonPicture(row->Button, name.Look, picture);
        // The close-audio button has no disabled picture of its own.
        if (row->Button == C::ImageBtnAudioOpen && name.Look == TButtonLook::Disabled)
          target.SetButtonPicture(C::ImageBtnAudioClose, TButtonLook::Disabled, picture);
        break;
      case TSkinKind::Panel:
        // A panel has only its base file, so that one picture serves the idle, disabled and hot
        // looks.
        for (TButtonLook look : {TButtonLook::Idle, TButtonLook::Disabled, TButtonLook::Hot})
          target.SetButtonPicture(row->Button, look, picture);
        break;
      case TSkinKind::Image:
      case TSkinKind::GotoPage:
        target.SetImage(row->Image, picture);
        break;
      // Never reached, because Required rows are skipped above; the case keeps the switch covering
      // every kind.
      case TSkinKind::Required:
        break;
    }
  }
  // True only when every file that was read produced a picture.
  return true;
}
