// The parser filter's services of the engine: the service scan of the tuned transponder,
// the now/next display of the current channel, subtitle pages over the video and teletext
// output into page files.
//
// Everything runs on the user-interface thread except ParserNowNextCallback and
// ParserSubtitleCallback, which the parser calls on its feeding thread. Now/next is a
// one-slot mailbox: the callback fills NowNextBuffer only while NowNextReady is clear and
// then sets it; the timer reads the buffer only after seeing the flag and clears it after
// taking its copy. A subtitle page is handed over by exchanging the owning pointer under
// SubtitleLock, so neither side ever frees a page the other one is using.
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "AppModeInfo.h"
#include "ChannelInfo.h"
#include "DVBSInfo.h"
#include "DataFolder.h"
#include "EPGDataGatherer.h"
#include "LauncherLink.h"
#include "Messaging.h"
#include "ServiceTable.h"
#include "TAParserFilter.h"

namespace {

constexpr uint32_t kTableWaitMs = 15000;
constexpr uint32_t kUndescribedWaitMs = 3000;
constexpr uint32_t kAfterScanMs = 1000;
constexpr uint32_t kServiceTimerMs = 500;
constexpr int32_t kSubtitleHideTicks = 9;  // more empty ticks than this hide the page
constexpr char kNoDescription[] = "No description available.";

using TEntry = ServiceTableEntry;

// The parser fills the table on its own thread with atomic byte stores: an entry's
// programme number is written last, after a release fence. One entry is read the same
// way: the number first, then, when it is not 0, the rest behind an acquire fence.
bool ReadEntry(const uint8_t* table, size_t index, TEntry::TBytes& entry) {
  auto* bytes = const_cast<uint8_t*>(table + index * TEntry::kSize);
  const auto load = [bytes](size_t offset) { return std::atomic_ref<uint8_t>(bytes[offset]).load(std::memory_order_relaxed); };
  const uint16_t number = static_cast<uint16_t>(load(TEntry::kProgramNumber) | (load(TEntry::kProgramNumber + 1) << 8));
  if (number == 0) return false;
  std::atomic_thread_fence(std::memory_order_acquire);
  for (size_t i = 0; i < TEntry::kSize; ++i) entry[i] = load(i);
  return true;
}

// A zero-terminated text field of a guide event, never longer than its field.
std::string_view FieldText(const char* field, size_t size) { return {field, strnlen(field, size)}; }

bool CenterMode() { return TheAppModeInfo && TheAppModeInfo->IsCenterMode(); }

void ShowOSD(std::string_view text) {
  if (EngineHooks.ShowOSDText) EngineHooks.ShowOSDText(text, 1);
}

TCurrentChannel CurrentEntry() { return TheChannelInfo ? TheChannelInfo->CurrentChannel() : TCurrentChannel{}; }

}  // namespace

void TDVBSInfo::ResetParserServices() {
  NowNextReady = false;
  NowNextBuffer = {};
  SubtitleBusy = false;
  SubtitleEmptyTicks = 0;
  std::unique_ptr<TSubtitlePage> waiting;
  const std::lock_guard guard(SubtitleLock);
  waiting = std::move(SubtitleBuffer);
}

// ---------------------------------------------------------------------------------------
// The service scan.

bool TDVBSInfo::ScanServices(const TChannelRecord&) {
  if (!ITAParserFilter || !TheChannelInfo) return false;
  const auto event = platform::TNamedEvent::Create(platform::media::kParsePatEventName);
  event->Reset();
  const auto wait = [this, &event](uint32_t ms) { return WaitEvent ? WaitEvent(*event, ms) : event->Wait(ms); };

  const uint8_t* table = nullptr;
  ITAParserFilter->SetTableParsing(1);
  ITAParserFilter->SetScanMode(1);
  ITAParserFilter->GetServiceTable([event] { event->Set(); }, table);

  if (!wait(kTableWaitMs) && table) {
    TEntry::TBytes first{};
    if (ReadEntry(table, 0, first) && (first[TEntry::kFlags] & TEntry::kFlagDescribed) == 0) wait(kUndescribedWaitMs);
  }

  int32_t filled = 0;
  int32_t nameless = 0;
  TEntry::TBytes entry{};
  for (size_t i = 0; table && i < TServiceTable::kCapacity && ReadEntry(table, i, entry); ++i) {
    const uint16_t videoPid = TEntry::Get16(entry, TEntry::kVideoPid);
    const uint16_t firstAudioPid = TEntry::Get16(entry, TEntry::kAudioPids);
    if (videoPid == 0 && firstAudioPid == 0) continue;
    if (filled >= kScanResultCapacity) break;
    TChannelRecord& r = TheChannelInfo->ScanResults[static_cast<size_t>(filled++)];
    r.Frequency = TuneFrequency;
    r.SymbolRate = TuneSymbolRate;
    r.Polarisation = TunePolarisation;
    r.LowOscillator = TuneLowOscillator;
    r.HighOscillator = TuneHighOscillator;
    r.SwitchFrequency = TuneLnbSwitch;
    r.PmtPid = TEntry::Get16(entry, TEntry::kPmtPid);
    r.VideoPid = videoPid;
    r.ServiceId = TEntry::Get16(entry, TEntry::kProgramNumber);
    r.TeletextPid = TEntry::Get16(entry, TEntry::kTeletextPid);
    r.Ac3Pid = TEntry::Get16(entry, TEntry::kAc3Pid);
    // The first DVB subtitle PID: without it a scanned channel could never show subtitles.
    r.SubtitlePid = TEntry::Get16(entry, TEntry::kSubtitlePid);
    r.AudioCount = std::min<int32_t>(TEntry::Get16(entry, TEntry::kAudioCount), TEntry::kMaxAudio);
    for (size_t k = 0; k < static_cast<size_t>(r.AudioCount); ++k) {
      r.Audio[k].Pid = TEntry::Get16(entry, TEntry::kAudioPids + 2 * k);
      r.Audio[k].LanguageCode =
          TEntry::GetText(entry, TEntry::kAudioLanguages + TEntry::kLanguageSize * k, TEntry::kLanguageSize);
    }
    r.AudioPid = firstAudioPid;
    r.Name = TEntry::GetText(entry, TEntry::kServiceName, TEntry::kNameSize);
    r.Provider = TEntry::GetText(entry, TEntry::kProviderName, TEntry::kNameSize);
    if (r.Name.empty()) {
      ++nameless;
      char name[32];
      std::snprintf(name, sizeof name, "CH%d-%d", TuneFrequency, nameless);
      r.Name = name;
      r.Provider = std::to_string(TuneFrequency);
    }
    r.ServiceType = entry[TEntry::kServiceType];
    r.Scrambled = (TEntry::Get16(entry, TEntry::kScrambled) & 1) != 0;
  }
  TheChannelInfo->ScanResultCount = filled;

  ITAParserFilter->SetTableParsing(0);
  if (Sleep) Sleep(kAfterScanMs);
  return true;
}

// ---------------------------------------------------------------------------------------
// Now/next.

void TDVBSInfo::RequestNowNext() {
  NowNextTimer->Stop();
  NowNextReady = false;
  const int32_t mode = CurrentAppMode();
  if (mode != 4 && mode != 5) {
    if (ITAParserFilter &&
        ITAParserFilter->SetNowNextCallback([this](const TEPGEventRecord& event) { ParserNowNextCallback(event); }) &&
        ITAParserFilter->StartNowNext())
      NowNextTimer->Start(kServiceTimerMs);
    return;
  }
  // The guide gatherer already knows what runs now on the current channel.
  std::string date, start, duration, title, description;
  if (TheEPGDataGatherer && TheEPGDataGatherer->GetCurrentEvent(date, start, duration, title, description) &&
      OnShowDescription)
    OnShowDescription(date, start, duration, title, description);
}

void TDVBSInfo::ParserNowNextCallback(const TEPGEventRecord& event) {
  if (NowNextReady.load(std::memory_order_acquire)) return;
  const TCurrentChannel current = CurrentEntry();
  if (!current.Valid || event.ServiceId != current.Record.ServiceId) return;
  NowNextBuffer = event;
  NowNextReady.store(true, std::memory_order_release);
}

void TDVBSInfo::NowNextTimerTick() {
  if (!NowNextReady.load(std::memory_order_acquire)) return;
  TEPGEventRecord event = NowNextBuffer;
  if (FieldText(event.EventText, sizeof event.EventText).empty())
    std::memcpy(event.EventText, kNoDescription, sizeof kNoDescription);
  if (ITAParserFilter) ITAParserFilter->StopNowNext();
  NowNextTimer->Stop();
  NowNextReady.store(false, std::memory_order_release);
  ShowDescription(event);
}

void TDVBSInfo::ShowDescription(const TEPGEventRecord& event) {
  if (!OnShowDescription) return;
  OnShowDescription(FieldText(event.EventDate, sizeof event.EventDate), FieldText(event.StartTime, sizeof event.StartTime),
                    FieldText(event.Duration, sizeof event.Duration), FieldText(event.EventName, sizeof event.EventName),
                    FieldText(event.EventText, sizeof event.EventText - 1));
}

// ---------------------------------------------------------------------------------------
// Subtitles.

bool TDVBSInfo::SubtitleOn() {
  if (!ITAParserFilter) return false;
  const TCurrentChannel current = CurrentEntry();
  if (current.Record.SubtitlePid == 0) {
    ShowOSD("No Subtitle.");
    return false;
  }
  const bool started =
      ITAParserFilter->SetSubtitleCallback(
          [this](std::span<const uint8_t, kSubtitlePageSize> page) { ParserSubtitleCallback(page); },
          current.Record.Frequency, current.Record.SubtitlePid) &&
      ITAParserFilter->StartSubtitles();
  if (!started) return false;
  if (CenterMode()) NotifyLauncher(MsgTVStatus, lsSubtitles, 1);
  ShowOSD("Subtitle on.");
  SubtitleTimer->Start(kServiceTimerMs);
  return true;
}

bool TDVBSInfo::SubtitleOff() {
  if (!ITAParserFilter) return false;
  ITAParserFilter->StopSubtitles();
  if (CenterMode()) NotifyLauncher(MsgTVStatus, lsSubtitles, 0);
  SubtitleTimer->Stop();
  HideSubtitlePage();
  // A page of this run that the timer has not shown yet must not appear at the next start.
  std::unique_ptr<TSubtitlePage> waiting;
  {
    const std::lock_guard guard(SubtitleLock);
    waiting = std::move(SubtitleBuffer);
  }
  ShowOSD("Subtitle off.");
  return true;
}

void TDVBSInfo::ParserSubtitleCallback(std::span<const uint8_t, kSubtitlePageSize> page) {
  if (SubtitleBusy.load(std::memory_order_acquire)) return;
  auto fresh = std::make_unique<TSubtitlePage>();
  std::copy(page.begin(), page.end(), fresh->begin());
  {
    const std::lock_guard guard(SubtitleLock);
    std::swap(SubtitleBuffer, fresh);
  }
  // fresh now holds the page that was still waiting, released here outside the lock.
}

bool TDVBSInfo::SubtitlePageWaiting() const {
  const std::lock_guard guard(SubtitleLock);
  return SubtitleBuffer != nullptr;
}

void TDVBSInfo::SubtitleTimerTick() {
  std::unique_ptr<TSubtitlePage> page;
  if (SubtitlePageWaiting()) {
    SubtitleEmptyTicks = 0;
    SubtitleBusy = true;
    {
      const std::lock_guard guard(SubtitleLock);
      page = std::move(SubtitleBuffer);
    }
    if (page) ShowSubtitlePage(*page);
    page.reset();
  } else if (++SubtitleEmptyTicks > kSubtitleHideTicks) {
    HideSubtitlePage();
    SubtitleEmptyTicks = 0;
  }
  SubtitleBusy = false;
}

// ---------------------------------------------------------------------------------------
// Teletext output.

bool TDVBSInfo::StartTeletext() {
  if (!ITAParserFilter) return false;
  const TCurrentChannel current = CurrentEntry();
  const int32_t frequency = current.Record.Frequency;
  const int32_t pid = current.Record.TeletextPid;
  if (pid == 0) {
    ShowOSD("No Teletext.");
    return false;
  }
  // The page files go to the data folder, where the teletext reader looks for them.
  if (const auto filter = std::dynamic_pointer_cast<platform::media::TTAParserFilter>(ParserFilter))
    filter->SetDataFolder(GetDataFolder());
  if (!ITAParserFilter->SetTeletextService(frequency, pid) || !ITAParserFilter->StartTeletextOutput()) return false;
  if (OnTeletextStarted) OnTeletextStarted(*this, frequency, pid);
  return true;
}

bool TDVBSInfo::StopTeletext() {
  if (!ITAParserFilter) return false;
  ITAParserFilter->StopTeletextOutput();
  if (OnTeletextStopped) OnTeletextStopped(*this);
  return true;
}

bool TDVBSInfo::CloseTeletext() {
  if (!ITAParserFilter) return false;
  ITAParserFilter->StopTeletextOutput();
  return true;
}
