#pragma once
// The channel database: all channels and the favourites, the current and previous entry of
// each, which list is in use, selection (tune and announce), stepping with wrap-around,
// recall, a copy of both lists for a dialog's Cancel, the service scan's result table and
// the channel files. Positions are 1-based; 0 means no entry and selects nothing.
//
// Everything runs on the user-interface thread except CurrentChannel(), which the parser
// filter's callbacks call on their own thread: it returns a copy of the current entry that
// the database publishes under a lock after every change.
#include "ChannelRecord.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

inline constexpr int32_t kScanResultCapacity = 151;
// The longest channel file that is read: some 100000 channels of the sizes scans give.
inline constexpr size_t kMaxChannelFileBytes = size_t{64} << 20;
inline constexpr const char* kChannelCountKey = "\\Software\\Tavelo Multimedia\\CV\\Norvale";

// What a tune needs from the rest of the engine: the snapshot burst, the guide gatherer and
// the engine's channel change. Every member has a harmless default.
class IChannelTuning {
 public:
  virtual ~IChannelTuning() = default;
  virtual void StopSnapshotBurst() {}
  virtual bool IsGuideGathering() { return false; }
  // True when gathering stopped.
  virtual bool StopGuideGathering() { return false; }
  virtual void StartGuideGathering() {}
  virtual bool ChangeChannel(const TChannelRecord& record) { return false; }
};

// The current entry of the list in use, as the parser filter's threads read it.
struct TCurrentChannel {
  bool Valid = false;  // false when the list in use has no entry at its position
  int32_t Index = 0;
  bool IsFavourite = false;
  int32_t ServiceId = 0;
  int32_t Frequency = 0;  // MHz
  TChannelRecord Record;
};

class TChannelInfo {
 public:
  TChannelInfo();
  TChannelInfo(const TChannelInfo&) = delete;
  TChannelInfo& operator=(const TChannelInfo&) = delete;

  void SetTuning(IChannelTuning* tuning) { tuning_ = tuning; }

  void ResetPositions();
  // CurrentAll := n without tuning or checks ("TDVBS2.cfg").
  void SetCurrent(int32_t n);
  void SetCurrentFavourite(int32_t n);
  void SetUseFavourites(bool useFavourites);

  int32_t CurrentAll() const { return currentAll_; }
  int32_t PreviousAll() const { return previousAll_; }
  int32_t CurrentFavourite() const { return currentFavourite_; }
  int32_t PreviousFavourite() const { return previousFavourite_; }
  bool UseFavourites() const { return useFavourites_; }
  const std::vector<TChannelRecord>& Channels() const { return channels_; }
  const std::vector<TChannelRecord>& Favourites() const { return favourites_; }

  // Entry n of a list; false (out left as it was) outside 1..count.
  bool GetChannel(int32_t n, TChannelRecord& out, bool fav) const;
  void PutChannel(int32_t n, const TChannelRecord& record, bool fav);
  void AddChannel(const TChannelRecord& record, bool sort, bool fav);
  // The positions behind entry n move up with their entries. With reselect, when n was
  // the current entry, the entry before it is selected (the first when n was the first or
  // the last).
  void DeleteChannel(int32_t n, bool fav, bool reselect);
  void ClearChannels(bool fav);

  // Select entry n: the previous position is kept for recall, the entry is tuned and
  // OnChannelText and OnChannelChanged follow. Outside 1..count nothing happens.
  void Select(int32_t n);
  void SelectFavourite(int32_t n);
  // Tunes entry n without changing positions or raising events; nothing outside 1..count.
  void TuneEntry(int32_t n, bool fav);
  void SelectNext();
  void SelectPrevious();
  int32_t NextIndex(int32_t n) const;
  int32_t PreviousIndex(int32_t n) const;
  // Selects the previous entry of the list in use; returns CurrentAll.
  int32_t SelectRecall();

  int32_t Count() const { return static_cast<int32_t>(channels_.size()); }
  int32_t FavouriteCount() const { return static_cast<int32_t>(favourites_.size()); }
  int32_t ScrambledCount() const;
  bool IsScrambled(int32_t n) const;
  bool IsRadio(int32_t n, bool fav) const;
  bool IsCurrentRadio(bool fav) const;
  bool HasAC3(int32_t n, bool fav) const;
  bool CurrentHasAC3(bool fav) const;
  bool IsCurrentAC3Only(bool fav) const;

  // "DTV", "Radio", "Teletext" or "FM Radio", then " - " and the language of the current
  // audio track from the second track on; empty outside the list. The first form describes
  // the list in use.
  std::string DescribeChannel(int32_t n) const;
  std::string DescribeChannel(int32_t n, bool fav) const;

  void BackupLists();
  void RestoreLists();

  // False for a missing, empty or damaged file, which leaves the list empty. With
  // keepBadAside an empty file is deleted, and a damaged one (or one that cannot be read)
  // is renamed beside it (platform::KeepDamagedFile) and announced by OnDamagedFileKept,
  // so the next save writes a fresh file and the user's channels are not lost.
  bool LoadFromFile(std::string_view path, bool fav, bool keepBadAside);
  // LoadFromFile for a file the user picked: a file that does not load leaves the list and
  // its position as they were (false).
  bool ImportFromFile(std::string_view path, bool fav);
  // satelliteFilter: a satellite id in decimal, or empty for every entry. Written through a
  // temporary file, so a failed save leaves the previous file whole.
  bool SaveToFile(std::string_view path, std::string_view satelliteFilter, bool fav);

  // One channel-panel line per entry: name "#" position(0-based, %4d) scrambled radio.
  void FillPanelStrings(std::vector<std::string>& lines, bool fav) const;
  void CopyToFavourites(int32_t n);
  // Both keep the all-channel list's current and previous position on their entries.
  void SortByName();
  void SortAndRemoveDuplicates(bool keepDuplicates);

  // Thread-safe: a copy of the current entry of the list in use.
  TCurrentChannel CurrentChannel() const;

  bool ScanByDefaultTable = true;
  bool Scanning = false;
  bool AbortScan = false;
  bool AllowSameFrequency = true;
  int32_t ScanResultCount = 0;
  std::array<TChannelRecord, kScanResultCapacity> ScanResults{};

  std::function<void(TChannelInfo& sender, int32_t index, bool isFavourite, const TChannelRecord& record)>
      OnChannelChanged;
  std::function<void(TChannelInfo& sender, int32_t index, const std::string& text)> OnChannelText;
  // A save failed; the channel panel rebuilds its lists.
  std::function<void()> OnSaveFailed;
  // A damaged channel file was found and renamed to keptAs (empty when it could not be).
  std::function<void(const std::string& keptAs)> OnDamagedFileKept;

 private:
  std::vector<TChannelRecord>& List(bool fav) { return fav ? favourites_ : channels_; }
  const std::vector<TChannelRecord>& List(bool fav) const { return fav ? favourites_ : channels_; }
  const TChannelRecord* Entry(int32_t n, bool fav) const;
  void SelectIn(int32_t n, bool fav);
  // Sorts the all-channel list by name, without neighbours of the same name and
  // frequency when dropDuplicates.
  void ArrangeAll(bool dropDuplicates);
  void PublishCurrent();

  int32_t currentAll_ = 1;
  int32_t previousAll_ = 1;
  int32_t currentFavourite_ = 1;
  int32_t previousFavourite_ = 1;
  bool useFavourites_ = false;
  std::vector<TChannelRecord> channels_;
  std::vector<TChannelRecord> favourites_;
  std::vector<TChannelRecord> channelsBackup_;
  std::vector<TChannelRecord> favouritesBackup_;
  IChannelTuning* tuning_ = nullptr;

  mutable std::mutex currentLock_;
  TCurrentChannel current_;
};

extern std::unique_ptr<TChannelInfo> TheChannelInfo;

// TuneEntry on TheChannelInfo, when it exists.
void TuneChannelQuiet(int32_t n, bool fav);
// The DWORD count under kChannelCountKey, named "Total" when the name is empty or "0".
void WriteChannelCount(std::string_view valueName, int32_t count);
