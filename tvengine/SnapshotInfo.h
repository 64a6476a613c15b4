#pragma once
// Snapshots of the live picture: the store of pictures that the snapshot list shows (newest
// first), the save folder and format, the file naming, single shots and timed bursts.
//
// The engine takes the frame (TCaptureInfo::GrabFrame, SnapshotToFile; CaptureInfoSnapshot.cpp);
// the operations below decide where a shot goes and pace a burst on the engine's snapshot
// timer. Everything runs on the user-interface thread.
#include <QDateTime>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TSnapshotInfo {
 public:
  TSnapshotInfo();
  ~TSnapshotInfo();
  TSnapshotInfo(const TSnapshotInfo&) = delete;
  TSnapshotInfo& operator=(const TSnapshotInfo&) = delete;

  std::vector<QImage> Pictures;  // newest at index 0
  std::string SaveFolder;        // ends with "/"; the user's pictures folder at creation
  uint8_t Format = 0;            // 1 JPEG, any other value BMP
  int32_t ShotCount = 1;
  int32_t ShotInterval = 200;
  int32_t RemainingShots = 0;
  std::string CountCaption = "SnapShot count:";
  std::string StopCaption = "Continuous SnapShot stop";

  int32_t Count() const { return static_cast<int32_t>(Pictures.size()); }
  void SetShotCount(int32_t n);
  void SetShotInterval(int32_t ms);
  // An index outside the list changes nothing.
  void Delete(int32_t index);
  void Clear();
  // JPEG when the extension is exactly ".jpeg" or ".jpg", else BMP. False when the index
  // holds no picture or the file cannot be written.
  bool SaveToFile(int32_t index, std::string_view path) const;
  // Every picture, oldest first, as path's name + index + extension ("a2.jpg" ... "a0.jpg").
  bool SaveAll(std::string_view path) const;
  bool IsContinuousRunning() const { return RemainingShots != 0; }
  void StopContinuous() { RemainingShots = 0; }
  // SaveFolder + "Snapshot_yyyymmdd_hhmmss" + the milliseconds (two digits at least) +
  // ".jpg" or ".bmp" by Format.
  std::string MakeSnapshotFileName(const QDateTime& now) const;
  std::string MakeSnapshotFileName() const { return MakeSnapshotFileName(QDateTime::currentDateTime()); }
  // The burst captions from the current language ("SnapshotCount", "StopSnapshot").
  void ApplyLanguage();
};

// Made by the program's unit initialisation, freed by its finalisation.
extern std::unique_ptr<TSnapshotInfo> TheSnapshotInfo;

// Writes the picture as JPEG (quality kJpegQuality) or as a 24-bit BMP. False on failure.
inline constexpr int kJpegQuality = 90;
bool SavePicture(const QImage& picture, std::string_view path, bool asJpeg);
// The extension is exactly ".jpg" or ".jpeg" (letter case counts).
bool IsJpegFileName(std::string_view path);

// The burst settings: in the centre modes "shootcount" and "shotinterval" of the
// launcher's key, otherwise "shootcount" and "ShootInterval" of the program's key. A
// missing count reads 1, any other missing value 500; no key (or no mode object) gives 0.
int32_t ReadShootSetting(std::string_view name);
bool ShootSettingKeyExists();
inline constexpr const char* kShootCountName = "shootcount";
// The interval's value name for the key in use.
std::string_view ShootIntervalName();

// What the snapshot operations reach outside the engine; each may be left empty.
struct TSnapshotHooks {
  // Shows (creating on first use) the snapshot list window.
  std::function<void()> ShowSnapshotList;
};
extern TSnapshotHooks SnapshotHooks;

// Into the list; on success the list window is shown, else warning 1008.
bool TakeSnapshot();
// Into the named file, its folder made (one level) when missing; failure shows warning 1008.
bool SaveSnapshotToFile(std::string_view name);
// Starts a burst of the registry's count (its first shot at once).
bool StartSnapshotBurst();
// One step of a running burst: a shot, the timer set to the registry's interval, the
// progress on the OSD and one turn of the message loop. Outside live view the burst ends.
bool ContinueSnapshotBurst();
