/*
 * Keeps the grabbed pictures, writes them as JPEG or BMP files and drives single snapshots and
 * timed bursts. A single shot goes either into the in-memory list, which shows the list window, or
 * straight into a time-stamped file in the save folder, depending on whether the program runs in a
 * centre mode. A burst keeps its remaining count in TheSnapshotInfo->RemainingShots:
 * StartSnapshotBurst sets it from the registry, and each ContinueSnapshotBurst in live view takes
 * one shot, lowers the count and restarts the capture object's snapshot timer. Setting the count
 * to zero from anywhere, even during a shot, ends the burst.
 */
#include "SnapshotInfo.h"

#include <QImageWriter>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>

#include "AppModeInfo.h"
#include "CaptureInfo.h"
#include "DishInfo.h"
#include "MainInfo.h"
#include "MultiLangInfo.h"
#include "Registry.h"
#include "WarningInfo.h"
#include "DataFolder.h"
#include "Folders.h"
#include "Messaging.h"

std::unique_ptr<TSnapshotInfo> TheSnapshotInfo;
TSnapshotHooks SnapshotHooks;

namespace {

// The program's own settings key, read outside the centre modes.
constexpr const char* kProgramKey = "\\Software\\Tavelo Multimedia\\CV\\Norvale";
constexpr int32_t kWarningSnapshot = 1008;

// The length is passed because a string_view need not end in a null.
QString ToQString(std::string_view s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

// The extension with its dot, letter case kept; empty without one.
std::string_view ExtensionOf(std::string_view path) {
  // Only a dot after the last '/' counts: "a.b/c" has no extension, while "x/a.JPG" gives ".JPG".
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return {};
  return path.substr(dot);
}

std::string DefaultSaveFolder() {
  std::string folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString();
  // Without a pictures location the fallback root is used.
  if (folder.empty()) return platform::FallbackRoot();
  // A trailing '/' is required because file names are appended to the folder directly.
  if (folder.back() != '/') folder += '/';
  return folder;
}

bool InCenterMode() { return TheAppModeInfo && TheAppModeInfo->IsCenterMode(); }

const char* ShootSettingKey() { return InCenterMode() ? kLauncherSettingsKey : kProgramKey; }

bool LiveView() { return TheMainInfo && TheMainInfo->Mode() == TActivityMode::Live; }

}  // namespace

TSnapshotInfo::TSnapshotInfo() : SaveFolder(DefaultSaveFolder()) {}

TSnapshotInfo::~TSnapshotInfo() { Clear(); }

// Held in 1 to 100, so 0 becomes 1 and 250 becomes 100.
void TSnapshotInfo::SetShotCount(int32_t n) { ShotCount = std::clamp(n, 1, 100); }

// Held in 200 to 10000 ms.
void TSnapshotInfo::SetShotInterval(int32_t ms) { ShotInterval = std::clamp(ms, 200, 10000); }

void TSnapshotInfo::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  Pictures.erase(Pictures.begin() + index);
}

void TSnapshotInfo::Clear() { Pictures.clear(); }

bool TSnapshotInfo::SaveToFile(int32_t index, std::string_view path) const {
  // An index out of range or an empty picture fails before any file is opened; the path's
  // extension then chooses JPEG or BMP.
  if (index < 0 || index >= Count() || Pictures[static_cast<size_t>(index)].isNull()) return false;
  return SavePicture(Pictures[static_cast<size_t>(index)], path, IsJpegFileName(path));
}

bool TSnapshotInfo::SaveAll(std::string_view path) const {
  const std::string_view ext = ExtensionOf(path);
  // For "shot.jpg" the stem is "shot", so three pictures go to shot2.jpg, shot1.jpg and shot0.jpg,
  // in that order.
  const std::string_view stem = path.substr(0, path.size() - ext.size());
  bool all = true;
  for (int32_t i = Count() - 1; i >= 0; --i)
    all = SaveToFile(i, std::string(stem) + std::to_string(i) + std::string(ext)) && all;
  return all;
}

std::string TSnapshotInfo::MakeSnapshotFileName(const QDateTime& now) const {
  const QDate d = now.date();
  const QTime t = now.time();
  char name[64];
  // The milliseconds use %02d, so 7 gives "07" and 123 gives "123"; names therefore differ in
  // length.
  std::snprintf(name, sizeof name, "Snapshot_%4d%02d%02d_%02d%02d%02d%02d", d.year(), d.month(), d.day(), t.hour(),
                t.minute(), t.second(), t.msec());
  return SaveFolder + name + (Format == 1 ? ".jpg" : ".bmp");
}

void TSnapshotInfo::ApplyLanguage() {
  if (!TheMultiLangInfo) return;
  const QString count = GetLangCaption("SnapshotCount");
  // An empty translation keeps the caption in force.
  if (!count.isEmpty()) CountCaption = count.toStdString();
  const QString stop = GetLangCaption("StopSnapshot");
  if (!stop.isEmpty()) StopCaption = stop.toStdString();
}

bool IsJpegFileName(std::string_view path) {
  const std::string_view ext = ExtensionOf(path);
  return ext == ".jpg" || ext == ".jpeg";
}

bool SavePicture(const QImage& picture, std::string_view path, bool asJpeg) {
  if (picture.isNull()) return false;
  QImageWriter writer(ToQString(path), asJpeg ? "jpeg" : "bmp");
  if (asJpeg) writer.setQuality(kJpegQuality);
  // Three bytes a pixel, as the grabbed bitmaps are.
  return writer.write(picture.convertToFormat(QImage::Format_RGB888));
}

bool ShootSettingKeyExists() {
  // No mode object means no key, whichever key would apply.
  return TheAppModeInfo && platform::Registry::KeyExists(platform::RootKey::CurrentUser, ShootSettingKey());
}

// The two keys spell the interval's value name differently.
std::string_view ShootIntervalName() { return InCenterMode() ? "shotinterval" : "ShootInterval"; }

int32_t ReadShootSetting(std::string_view name) {
  if (!ShootSettingKeyExists()) return 0;
  const auto value = platform::Registry::ReadInteger(platform::RootKey::CurrentUser, ShootSettingKey(), name);
  if (value) return *value;
  // For missing values, the count reads 1 and anything else, the interval, reads 500 ms.
  return name == kShootCountName ? 1 : 500;
}

bool TakeSnapshot() {
  const bool taken = TheCaptureInfo && TheCaptureInfo->SnapshotToList();
  if (taken) {
    if (SnapshotHooks.ShowSnapshotList) SnapshotHooks.ShowSnapshotList();
  } else {
    ShowWarning(kWarningSnapshot);
  }
  return taken;
}

bool SaveSnapshotToFile(std::string_view name) {
  // The snapshot folder may not be there yet (a pictures folder never made, or removed
  // since): it is made, one level, as the recording folder is at a recording's start.
  if (const size_t slash = name.find_last_of('/'); slash != std::string_view::npos)
    EnsureFolder(name.substr(0, slash + 1));
  const bool saved = TheCaptureInfo && TheCaptureInfo->SnapshotToFile(name);
  if (!saved) ShowWarning(kWarningSnapshot);
  return saved;
}

bool StartSnapshotBurst() {
  if (!TheSnapshotInfo) return false;
  // With no settings key this is 0, and the burst takes no shot.
  TheSnapshotInfo->RemainingShots = ReadShootSetting(kShootCountName);
  return ContinueSnapshotBurst();
}

bool ContinueSnapshotBurst() {
  if (!TheSnapshotInfo) return false;
  TSnapshotInfo& info = *TheSnapshotInfo;
  // Leaving live view ends the burst and returns false.
  if (!LiveView()) {
    info.RemainingShots = 0;
    return false;
  }
  // Having nothing left to shoot is not an error.
  if (info.RemainingShots <= 0) return true;
  const bool shot = InCenterMode() ? SaveSnapshotToFile(info.MakeSnapshotFileName()) : TakeSnapshot();
  // The shot may have run the message loop (a warning, the list window): the burst may
  // have been stopped meanwhile.
  if (info.RemainingShots <= 0) return shot;
  --info.RemainingShots;
  // The interval and count are read again at every step, so a registry change takes effect
  // mid-burst; a negative interval starts the timer at 0.
  const int32_t interval = ReadShootSetting(ShootIntervalName());
  if (TheCaptureInfo && TheCaptureInfo->SnapshotTimer)
    TheCaptureInfo->SnapshotTimer->Start(static_cast<uint32_t>(std::max(interval, 0)));
  const int32_t count = ReadShootSetting(kShootCountName);
  // count minus remaining gives the shots taken: with a count of 3, two remain after the first
  // shot and the OSD shows the caption + "1/3".
  const std::string progress =
      info.CountCaption + std::to_string(count - info.RemainingShots) + "/" + std::to_string(count);
  if (EngineHooks.ShowOSDText) EngineHooks.ShowOSDText(progress, 1);
  // One turn of the message loop; as with the shot, this may stop the burst before the next step.
  platform::ProcessMessages();
  return shot;
}
