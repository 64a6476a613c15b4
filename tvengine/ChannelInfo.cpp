/*
 * Keeps two channel lists, all channels and favourites, each with a 1-based current and previous
 * position, and tunes through an optional IChannelTuning. Every change to the lists, positions or
 * list choice is followed by PublishCurrent, which copies the current entry of the list in use
 * into current_ under currentLock_. CurrentChannel can then hand other threads a consistent
 * snapshot without touching the lists. Selection runs Select or SelectFavourite, then SelectIn,
 * which moves the positions, then TuneEntry, then the two events. Loading reads a file into one
 * list, and saving writes one list, optionally filtered by satellite.
 */
#include "ChannelInfo.h"

#include "Folders.h"
#include "MainInfo.h"
#include "Registry.h"
#include "StreamIO.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>

std::unique_ptr<TChannelInfo> TheChannelInfo;

namespace {

// 1-based check: n = 0 or any negative n is outside, and so is n = count + 1.
bool InRange(int32_t n, size_t count) { return n >= 1 && static_cast<size_t>(n) <= count; }

// ASCII only: bytes outside 'a'..'z', including every non-ASCII byte, pass unchanged, so names
// compare case-blind only in their ASCII letters.
char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Comparing as unsigned char sorts bytes of 0x80 and above after all ASCII. For example, "abc"
// sorts before "ABD" because 'C' < 'D' after folding.
bool NameLess(const TChannelRecord& a, const TChannelRecord& b) {
  return std::lexicographical_compare(a.Name.begin(), a.Name.end(), b.Name.begin(), b.Name.end(),
                                      [](char x, char y) {
                                        return static_cast<unsigned char>(FoldCase(x)) <
                                               static_cast<unsigned char>(FoldCase(y));
                                      });
}

// The path with its extension replaced by ".bak".
std::string BackupPathOf(std::string_view path) {
  // For example, "/x/list.dat" becomes "/x/list.bak"; a path with no extension gets ".bak"
  // appended.
  std::filesystem::path p{std::string(path)};
  p.replace_extension(".bak");
  return p.string();
}

}  // namespace

TChannelInfo::TChannelInfo() { ResetPositions(); }

void TChannelInfo::ResetPositions() {
  // Also turns AllowSameFrequency back on, which is why reset sets it here and not only at
  // construction.
  currentAll_ = previousAll_ = currentFavourite_ = previousFavourite_ = 1;
  useFavourites_ = false;
  AllowSameFrequency = true;
  PublishCurrent();
}

// No range check: an n outside the list is stored as given, and the published entry then has Valid
// false.
void TChannelInfo::SetCurrent(int32_t n) {
  currentAll_ = n;
  PublishCurrent();
}

void TChannelInfo::SetCurrentFavourite(int32_t n) {
  currentFavourite_ = n;
  PublishCurrent();
}

void TChannelInfo::SetUseFavourites(bool useFavourites) {
  useFavourites_ = useFavourites;
  PublishCurrent();
}

// Turns the 1-based n into index n - 1; nullptr outside 1..count, which is how every caller
// rejects bad positions.
const TChannelRecord* TChannelInfo::Entry(int32_t n, bool fav) const {
  const auto& list = List(fav);
  return InRange(n, list.size()) ? &list[static_cast<size_t>(n - 1)] : nullptr;
}

bool TChannelInfo::GetChannel(int32_t n, TChannelRecord& out, bool fav) const {
  const TChannelRecord* entry = Entry(n, fav);
  if (!entry) return false;
  out = *entry;
  return true;
}

void TChannelInfo::PutChannel(int32_t n, const TChannelRecord& record, bool fav) {
  auto& list = List(fav);
  if (!InRange(n, list.size())) return;
  list[static_cast<size_t>(n - 1)] = record;
  PublishCurrent();
}

void TChannelInfo::AddChannel(const TChannelRecord& record, bool sort, bool fav) {
  List(fav).push_back(record);
  if (sort) SortByName();
  PublishCurrent();
}

void TChannelInfo::DeleteChannel(int32_t n, bool fav, bool reselect) {
  auto& list = List(fav);
  if (!InRange(n, list.size())) return;
  int32_t& current = fav ? currentFavourite_ : currentAll_;
  int32_t& previous = fav ? previousFavourite_ : previousAll_;
  const bool currentRemoved = current == n;
  // The positions are fixed up after the erase so they keep pointing at the same records.
  list.erase(list.begin() + (n - 1));
  // The entries behind the removed one move up, and their positions with them: the
  // current entry stays the one that is tuned.
  for (int32_t* position : {&current, &previous})
    if (*position > n) --*position;
  PublishCurrent();
  if (!reselect || !currentRemoved) return;
  // The removed entry was tuned: its neighbour before it is, or the first entry when it was
  // the last or the first.
  const int32_t count = static_cast<int32_t>(list.size());
  // For example, with five entries, current 3 and entry 3 deleted, count becomes 4 and the entry
  // at 2 is selected. If the last entry (5) is deleted, current 5 exceeds count 4 and entry 1 is
  // selected.
  const int32_t next = current > count || current <= 1 ? 1 : current - 1;
  if (fav) SelectFavourite(next);
  else Select(next);
}

void TChannelInfo::ClearChannels(bool fav) {
  List(fav).clear();
  PublishCurrent();
}

void TChannelInfo::Select(int32_t n) {
  // Only all-channel selection stops the snapshot burst; SelectFavourite goes straight to
  // SelectIn.
  if (tuning_) tuning_->StopSnapshotBurst();
  SelectIn(n, false);
}

void TChannelInfo::SelectFavourite(int32_t n) { SelectIn(n, true); }

void TChannelInfo::SelectIn(int32_t n, bool fav) {
  if (!Entry(n, fav)) return;
  if (fav) {
    previousFavourite_ = currentFavourite_;
    currentFavourite_ = n;
  } else {
    previousAll_ = currentAll_;
    currentAll_ = n;
  }
  // Published before tuning, so the parser filter's threads already see the new entry while the
  // tune runs.
  PublishCurrent();
  TuneEntry(n, fav);
  // The tune may have pumped messages that changed the list.
  const TChannelRecord* entry = Entry(n, fav);
  if (!entry) return;
  // The handlers receive a copy, so a handler that edits the list cannot leave record dangling.
  const TChannelRecord record = *entry;
  if (OnChannelText) OnChannelText(*this, n, DescribeChannel(n, fav));
  if (OnChannelChanged) OnChannelChanged(*this, n, fav, record);
}

void TChannelInfo::TuneEntry(int32_t n, bool fav) {
  const TChannelRecord* entry = Entry(n, fav);
  if (!entry) return;
  const TChannelRecord record = *entry;
  if (!tuning_) return;
  // Gathering is restarted only if it was running and actually stopped. The channel change itself
  // happens only for a DVB device kind, with kind 1 assumed when TheMainInfo is missing.
  const bool paused = tuning_->IsGuideGathering() && tuning_->StopGuideGathering();
  if (IsDvbDeviceKind(TheMainInfo ? TheMainInfo->DeviceKind : 1)) tuning_->ChangeChannel(record);
  if (paused) tuning_->StartGuideGathering();
}

void TChannelInfo::SelectNext() {
  if (useFavourites_) SelectFavourite(NextIndex(currentFavourite_));
  else Select(NextIndex(currentAll_));
}

void TChannelInfo::SelectPrevious() {
  if (useFavourites_) SelectFavourite(PreviousIndex(currentFavourite_));
  else Select(PreviousIndex(currentAll_));
}

int32_t TChannelInfo::NextIndex(int32_t n) const {
  const int32_t count = useFavourites_ ? FavouriteCount() : Count();
  // Wraps forward: with 5 entries, n = 5 gives 1. On an empty list the result is 1, which Select
  // then ignores.
  return n < count ? n + 1 : 1;
}

int32_t TChannelInfo::PreviousIndex(int32_t n) const {
  const int32_t count = useFavourites_ ? FavouriteCount() : Count();
  // Wraps backward: n = 1 gives count. On an empty list that is 0, which selects nothing.
  return n > 1 ? n - 1 : count;
}

int32_t TChannelInfo::SelectRecall() {
  if (useFavourites_) SelectFavourite(previousFavourite_);
  else Select(previousAll_);
  // Returns the all-channel position even when favourites are in use.
  return currentAll_;
}

int32_t TChannelInfo::ScrambledCount() const {
  // Counts only the all-channel list, as IsScrambled also reads it.
  return static_cast<int32_t>(std::count_if(channels_.begin(), channels_.end(), [](const auto& r) { return r.Scrambled; }));
}

bool TChannelInfo::IsScrambled(int32_t n) const {
  const TChannelRecord* entry = Entry(n, false);
  return entry && entry->Scrambled;
}

bool TChannelInfo::IsRadio(int32_t n, bool fav) const {
  const TChannelRecord* entry = Entry(n, fav);
  return entry && entry->IsRadio();
}

bool TChannelInfo::IsCurrentRadio(bool fav) const { return IsRadio(fav ? currentFavourite_ : currentAll_, fav); }

bool TChannelInfo::HasAC3(int32_t n, bool fav) const {
  const TChannelRecord* entry = Entry(n, fav);
  return entry && entry->Ac3Pid != 0;
}

bool TChannelInfo::CurrentHasAC3(bool fav) const { return HasAC3(fav ? currentFavourite_ : currentAll_, fav); }

bool TChannelInfo::IsCurrentAC3Only(bool fav) const {
  const TChannelRecord* entry = Entry(fav ? currentFavourite_ : currentAll_, fav);
  return entry && entry->Ac3Pid != 0 && entry->AudioPid == 0;
}

std::string TChannelInfo::DescribeChannel(int32_t n) const { return DescribeChannel(n, useFavourites_); }

std::string TChannelInfo::DescribeChannel(int32_t n, bool fav) const {
  const TChannelRecord* entry = Entry(n, fav);
  if (!entry) return {};
  std::string text;
  switch (entry->ServiceType) {
    case 1: text = "DTV"; break;
    case 2: text = "Radio"; break;
    case 3: text = "Teletext"; break;
    case 10: text = "FM Radio"; break;
    // Any other service type is named by its video PID: a positive PID means "DTV", otherwise
    // "Radio".
    default: text = entry->VideoPid > 0 ? "DTV" : "Radio"; break;
  }
  // CurrentAudio is 1-based. Track 1 adds no language; track 2 adds the language code of Audio[1],
  // if that code is not empty.
  if (entry->CurrentAudio > 1 && entry->CurrentAudio <= kAudioTrackCount) {
    const std::string& language = entry->Audio[static_cast<size_t>(entry->CurrentAudio - 1)].LanguageCode;
    if (!language.empty()) text += " - " + language;
  }
  return text;
}

void TChannelInfo::BackupLists() {
  channelsBackup_ = channels_;
  favouritesBackup_ = favourites_;
}

void TChannelInfo::RestoreLists() {
  channels_ = channelsBackup_;
  favourites_ = favouritesBackup_;
  // Positions are not restored, so they may now index different or no entries; publishing
  // refreshes the snapshot to match.
  PublishCurrent();
}

bool TChannelInfo::LoadFromFile(std::string_view path, bool fav, bool keepBadAside) {
  auto& list = List(fav);
  list.clear();
  // The list is emptied and published before reading, so every failure below leaves it empty.
  PublishCurrent();

  std::vector<uint8_t> bytes;
  std::optional<int32_t> count;
  bool ok = false;
  const bool exists = platform::FileExists(path);
  const bool read = exists && LoadFileBytes(path, bytes, kMaxChannelFileBytes);
  if (read && !bytes.empty()) {
    std::vector<TChannelRecord> records;
    const TChannelFileResult result = ReadChannelFile(bytes, records, count);
    // With BadEndMagic the records are taken, but ok stays false, so the failure branch below
    // empties the list again.
    if (result == TChannelFileResult::Ok || result == TChannelFileResult::BadEndMagic) {
      list = std::move(records);
      // A list read afresh: the stored positions are positions of the sorted list.
      std::stable_sort(channels_.begin(), channels_.end(), NameLess);
      ok = result == TChannelFileResult::Ok;
    }
  }
  if (!ok) {
    // A file that was read but held zero bytes is deleted; a file that exists but is unreadable or
    // damaged is renamed aside instead.
    if (keepBadAside && read && bytes.empty()) {
      std::error_code ec;
      std::filesystem::remove(std::string(path), ec);
    } else if (keepBadAside && exists) {
      const std::string keptAs = platform::KeepDamagedFile(path);
      if (OnDamagedFileKept) OnDamagedFileKept(keptAs);
    }
    list.clear();
  }
  // A file that declares zero entries empties the list and resets that list's current position to
  // 1.
  if (count && *count == 0) {
    list.clear();
    if (fav) currentFavourite_ = 1;
    else currentAll_ = 1;
  }
  PublishCurrent();
  return ok;
}

bool TChannelInfo::ImportFromFile(std::string_view path, bool fav) {
  TChannelInfo loaded;
  // Reads into a separate database with no tuning and no handlers, so a failed load leaves this
  // list untouched and raises no events.
  if (!loaded.LoadFromFile(path, fav, false)) return false;
  List(fav) = std::move(loaded.List(fav));
  // An empty list is only read from a file that holds no entry; its position starts over.
  if (List(fav).empty()) (fav ? currentFavourite_ : currentAll_) = 1;
  PublishCurrent();
  return true;
}

bool TChannelInfo::SaveToFile(std::string_view path, std::string_view satelliteFilter, bool fav) {
  std::vector<const TChannelRecord*> records;
  for (const TChannelRecord& r : List(fav)) {
    // The filter compares decimal text exactly: "19" matches SatelliteId 19, but "019" matches
    // nothing.
    if (satelliteFilter.empty() || std::to_string(r.SatelliteId) == satelliteFilter) records.push_back(&r);
  }
  TStreamWriter writer;
  WriteChannelFile(writer, records);
  if (writer.SaveTo(path)) return true;

  // The previous file is still whole; only when there is none does the backup stand in.
  const std::string backup = BackupPathOf(path);
  // The backup is copied into place only when no file remains at path.
  if (!platform::FileExists(path) && platform::FileExists(backup)) {
    std::string bytes;
    if (platform::ReadSmallRegularFile(backup, bytes, kMaxChannelFileBytes)) platform::WriteFileAtomically(path, bytes);
  }
  if (OnSaveFailed) OnSaveFailed();
  return false;
}

void TChannelInfo::FillPanelStrings(std::vector<std::string>& lines, bool fav) const {
  lines.clear();
  const auto& list = List(fav);
  lines.reserve(list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    const TChannelRecord& r = list[i];
    char tail[32];
    // For example, entry 7, scrambled and radio, becomes "   711", so a channel "News" gives the
    // line "News#   711".
    std::snprintf(tail, sizeof tail, "%4d%1d%1d", static_cast<int>(i), r.Scrambled ? 1 : 0, r.IsRadio() ? 1 : 0);
    lines.push_back(r.Name + "#" + tail);
  }
}

void TChannelInfo::CopyToFavourites(int32_t n) {
  const TChannelRecord* entry = Entry(n, false);
  if (!entry) return;
  favourites_.push_back(*entry);
  PublishCurrent();
}

void TChannelInfo::SortByName() { ArrangeAll(false); }

void TChannelInfo::ArrangeAll(bool dropDuplicates) {
  std::vector<size_t> order(channels_.size());
  std::iota(order.begin(), order.end(), size_t{0});
  // Sorts indices rather than records, so each record's old position is still known when building
  // positionOf.
  std::stable_sort(order.begin(), order.end(),
                   [this](size_t a, size_t b) { return NameLess(channels_[a], channels_[b]); });
  std::vector<TChannelRecord> arranged;
  arranged.reserve(channels_.size());
  std::vector<int32_t> positionOf(channels_.size());  // by old index, 1-based
  for (const size_t old : order) {
    const TChannelRecord& record = channels_[old];
    // Only neighbours after sorting are compared, and the name match is exact, not case-folded,
    // plus an equal Frequency.
    const bool duplicate = dropDuplicates && !arranged.empty() && arranged.back().Name == record.Name &&
                           arranged.back().Frequency == record.Frequency;
    if (!duplicate) arranged.push_back(record);
    // A dropped duplicate maps to the kept entry just before it. For example, names [C, A, B] with
    // current 1 (C) give order [1, 2, 0], and positionOf[0] = 3, so current becomes 3.
    positionOf[old] = static_cast<int32_t>(arranged.size());
  }
  // The current and the previous position follow their entries (a dropped duplicate's to
  // the entry it repeated): what is tuned stays the current entry.
  for (int32_t* position : {&currentAll_, &previousAll_})
    if (InRange(*position, positionOf.size())) *position = positionOf[static_cast<size_t>(*position - 1)];
  channels_ = std::move(arranged);
  PublishCurrent();
}

void TChannelInfo::SortAndRemoveDuplicates(bool keepDuplicates) {
  ArrangeAll(!keepDuplicates);
  if (channels_.empty()) return;
  // The count is stored under the first entry's satellite id, or under "Total" when duplicates are
  // kept or only one entry remains.
  const bool byTotal = keepDuplicates || channels_.size() == 1;
  WriteChannelCount(byTotal ? "" : std::to_string(channels_.front().SatelliteId), Count());
}

TCurrentChannel TChannelInfo::CurrentChannel() const {
  const std::lock_guard guard(currentLock_);
  return current_;
}

void TChannelInfo::PublishCurrent() {
  // The snapshot is built outside the lock, so the lock is held only for the move. Valid stays
  // false when the position has no entry.
  TCurrentChannel next;
  next.IsFavourite = useFavourites_;
  next.Index = useFavourites_ ? currentFavourite_ : currentAll_;
  if (const TChannelRecord* entry = Entry(next.Index, useFavourites_)) {
    next.Valid = true;
    next.ServiceId = entry->ServiceId;
    next.Frequency = entry->Frequency;
    next.Record = *entry;
  }
  const std::lock_guard guard(currentLock_);
  current_ = std::move(next);
}

void TuneChannelQuiet(int32_t n, bool fav) {
  // Does nothing before TheChannelInfo exists.
  if (TheChannelInfo) TheChannelInfo->TuneEntry(n, fav);
}

void WriteChannelCount(std::string_view valueName, int32_t count) {
  // Satellite id 0 arrives as "0" and is stored under "Total" as well.
  const std::string_view name = (valueName.empty() || valueName == "0") ? std::string_view("Total") : valueName;
  platform::Registry::WriteInteger(platform::RootKey::CurrentUser, kChannelCountKey, name, count);
}
