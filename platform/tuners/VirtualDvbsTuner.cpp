#include "VirtualDvbsTuner.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string_view>
#include <utility>

#include "Folders.h"
#include "ProfileStrings.h"
#include "StreamDateShift.h"
#include "TeletextHeaderClock.h"
#include "TsLoopPlayer.h"

namespace platform::tuners {

namespace {
using Clock = std::chrono::steady_clock;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

TVirtualSky LoadSky(const std::string& file, std::vector<std::string>& notes) {
  std::string text;
  if (!platform::ReadProfileFile(file, text)) {
    notes.push_back("Sky file missing: " + file);
    return {};
  }
  return ParseVirtualSky(text);
}

// TAVELO_VIRTUAL_STREAM_DATE=generated keeps the date the streams were generated with, for
// tests that name the streams' exact dates.
bool KeepGeneratedDate() {
  const char* setting = std::getenv("TAVELO_VIRTUAL_STREAM_DATE");
  return setting && std::string_view(setting) == "generated";
}

// The days by which a stream's time tables and guide move so that it plays on today's date
// (UTC); the generated streams carry a fixed date.
int32_t DaysToToday(std::optional<uint16_t> streamMjd) {
  if (!streamMjd || KeepGeneratedDate()) return 0;
  return int32_t{TStreamDateShift::TodayMjd()} - *streamMjd;
}

// The teletext headers of a stream show the local date and time they go out at, unless the
// generated date is kept.
void KeepTeletextClock(TTsLoopPlayer& player) {
  if (KeepGeneratedDate()) return;
  auto clock = std::make_shared<const TTeletextHeaderClock>(player.Packets());
  if (clock->FieldCount() == 0) return;
  player.SetChunkStamp([clock](std::span<uint8_t> packets, size_t first, size_t end) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) clock->Stamp(packets, first, end, local);
  });
}
}  // namespace

TVirtualDvbsTuner::TVirtualDvbsTuner(const std::string& definitionFile) : streamFolder_(FolderOf(definitionFile)) {
  std::vector<std::string> notes;
  sky_ = LoadSky(definitionFile, notes);
  for (const auto& note : notes) Log().Add(note);
  for (const auto& problem : sky_.Problems) Log().Add("Sky problem: " + problem);
}

TVirtualDvbsTuner::TVirtualDvbsTuner(TVirtualSky sky, std::string streamFolder)
    : sky_(std::move(sky)), streamFolder_(platform::IncludeTrailingSlash(streamFolder)) {
  for (const auto& problem : sky_.Problems) Log().Add("Sky problem: " + problem);
}

TVirtualDvbsTuner::~TVirtualDvbsTuner() { StopStreaming(); }

namespace {
std::mutex reportMutex;
std::function<void(const std::string&)> missingStreamReport;
}  // namespace

void TVirtualDvbsTuner::SetMissingStreamReport(std::function<void(const std::string& text)> report) {
  std::lock_guard lock(reportMutex);
  missingStreamReport = std::move(report);
}

void TVirtualDvbsTuner::ReportMissingStream() {
  std::string folder;
  {
    std::lock_guard lock(stateMutex_);
    folder = std::exchange(missingToReport_, {});
  }
  if (folder.empty()) return;
  std::function<void(const std::string&)> report;
  {
    std::lock_guard lock(reportMutex);
    report = missingStreamReport;
  }
  if (report) report(MissingStreamsText(folder));
}

bool TVirtualDvbsTuner::Apply(const TTuneValues& values) {
  {
    std::lock_guard lock(stateMutex_);
    tuned_ = values;
    tuneCommitted_ = true;
    tone_ = ChooseBand(values).HighBand;
    Evaluate();
  }
  ReportMissingStream();
  return true;
}

bool TVirtualDvbsTuner::SendDiseqc(std::span<const uint8_t> message) {
  Log().Add("DiSEqC " + HexBytes(message));
  // Framing E0..E3, address 1x (LNB, switcher), then the command.
  if (message.size() < 3 || (message[0] & 0xFC) != 0xE0 || (message[1] & 0xF0) != 0x10) {
    Log().Add("DiSEqC ignored: not a switch command");
    return true;  // the bus carried it; no device answered
  }
  int32_t port = 0;
  if (message[2] == 0x22) port = 1;       // position A
  else if (message[2] == 0x26) port = 2;  // position B
  else if (message[2] == 0x38 && message.size() >= 4) port = ((message[3] >> 2) & 3) + 1;  // committed switch
  if (port == 0) {
    Log().Add("DiSEqC ignored: unknown command");
    return true;
  }
  {
    std::lock_guard lock(stateMutex_);
    port_ = port;
    Log().Add("Port " + std::to_string(port));
    if (tuneCommitted_) Evaluate();
  }
  ReportMissingStream();
  return true;
}

bool TVirtualDvbsTuner::SetLnbPower(bool on) {
  std::lock_guard lock(stateMutex_);
  lnbPower_ = on;
  Log().Add(std::string("LnbPower ") + (on ? "1" : "0"));
  if (tuneCommitted_) Evaluate();
  return true;
}

void TVirtualDvbsTuner::Evaluate() {
  const TLock before = lock_;
  lock_ = TLock{};
  const TBandChoice band = ChooseBand(tuned_);
  char line[200];
  if (!lnbPower_) {
    // A dark LNB gives no signal at all.
    std::snprintf(line, sizeof line, "NoLock LNB power off");
  } else if (band.Intermediate < 950000 || band.Intermediate > 2150000) {
    std::snprintf(line, sizeof line, "NoLock intermediate frequency %d kHz outside 950..2150 MHz", band.Intermediate);
  } else {
    const int64_t sky = int64_t{band.HighBand ? kVirtualLnbHighOscillator : kVirtualLnbLowOscillator} + band.Intermediate;
    const char polarisation = IsHighVoltagePolarisation(tuned_.Polarisation) ? 'H' : 'V';
    // The LNB's band filter: 10.70-11.70 GHz without the tone, 11.70-12.75 GHz with it.
    const bool inBand = band.HighBand ? (sky >= 11700000 - kLockToleranceKHz && sky <= 12750000 + kLockToleranceKHz)
                                      : (sky >= 10700000 - kLockToleranceKHz && sky <= 11700000 + kLockToleranceKHz);
    int64_t bestError = inBand ? kLockToleranceKHz + 1 : 0;
    for (size_t s = 0; s < sky_.Satellites.size(); ++s) {
      const auto& satellite = sky_.Satellites[s];
      if (satellite.Port != port_) continue;
      for (size_t t = 0; t < satellite.Transponders.size(); ++t) {
        const auto& tp = satellite.Transponders[t];
        const int64_t error = std::llabs(sky - int64_t{tp.FrequencyMHz} * 1000);
        const bool rateOk = std::llabs(int64_t{tuned_.SymbolRate} - tp.SymbolRate) * 20 <= tp.SymbolRate;
        if (tp.Polarisation == polarisation && rateOk && error < bestError) {
          bestError = error;
          lock_.satellite = static_cast<int>(s);
          lock_.transponder = static_cast<int>(t);
        }
      }
    }
    if (lock_.satellite >= 0) {
      const int32_t err = static_cast<int32_t>(bestError);
      lock_.statistics.Locked = true;
      lock_.statistics.Quality = std::max(0, 100 - err / 50);
      lock_.statistics.Strength = std::max(0, 90 - err / 100);
      const auto& tp = sky_.Satellites[lock_.satellite].Transponders[lock_.transponder];
      std::snprintf(line, sizeof line, "Lock port %d %d %c %d %s quality %d strength %d", port_, tp.FrequencyMHz,
                    tp.Polarisation, tp.SymbolRate, tp.StreamFile.c_str(), lock_.statistics.Quality,
                    lock_.statistics.Strength);
    } else {
      std::snprintf(line, sizeof line, "NoLock port %d band %s sky %lld kHz %c symbol rate %d", port_,
                    band.HighBand ? "high" : "low", static_cast<long long>(sky), polarisation, tuned_.SymbolRate);
    }
  }
  Log().Add(line);
  if (lock_.satellite >= 0) {
    const std::string& file = sky_.Satellites[lock_.satellite].Transponders[lock_.transponder].StreamFile;
    // The streaming thread logs it when it finds no stream to play.
    if (!platform::FileExists(streamFolder_ + file) && reportedMissing_.insert(file).second) {
      const size_t slash = (streamFolder_ + file).find_last_of('/');
      missingToReport_ = (streamFolder_ + file).substr(0, slash == std::string::npos ? 0 : slash + 1);
    }
  }
  if (before.satellite != lock_.satellite || before.transponder != lock_.transponder) {
    ++lockGeneration_;
    changed_.notify_all();
  }
}

int32_t TVirtualDvbsTuner::CurrentPort() const {
  std::lock_guard lock(stateMutex_);
  return port_;
}

bool TVirtualDvbsTuner::ToneOn() const {
  std::lock_guard lock(stateMutex_);
  return tone_;
}

bool TVirtualDvbsTuner::LnbPowerOn() const {
  std::lock_guard lock(stateMutex_);
  return lnbPower_;
}

std::optional<TSkyTransponder> TVirtualDvbsTuner::LockedTransponder() const {
  std::lock_guard lock(stateMutex_);
  if (lock_.satellite < 0) return std::nullopt;
  return sky_.Satellites[lock_.satellite].Transponders[lock_.transponder];
}

TSignalStatistics TVirtualDvbsTuner::Statistics() {
  std::lock_guard lock(stateMutex_);
  return lock_.statistics;
}

bool TVirtualDvbsTuner::StartStreaming(TTransportStreamSink sink) {
  StopStreaming();
  std::lock_guard lock(stateMutex_);
  sink_ = std::move(sink);
  stop_ = false;
  thread_ = std::thread([this] { StreamLoop(); });
  Log().Add("StartStreaming");
  return true;
}

void TVirtualDvbsTuner::StopStreaming() {
  {
    std::lock_guard lock(stateMutex_);
    if (!thread_.joinable()) return;
    stop_ = true;
    changed_.notify_all();
  }
  thread_.join();
  std::lock_guard lock(stateMutex_);
  sink_ = nullptr;
  Log().Add("StopStreaming");
}

TTsLoopPlayer& TVirtualDvbsTuner::PlayerFor(const std::string& file) {
  // Only the stream of the locked transponder is kept, once (the player's packets): the
  // files are megabytes each, and a tour through the satellites would otherwise keep
  // every one of them.
  if (player_ && playerFile_ == file && playerShiftDays_ == DaysToToday(playerMjd_)) {
    player_->Rewind();
    return *player_;
  }
  player_ = nullptr;
  std::string bytes;
  if (!platform::ReadWholeFile(streamFolder_ + file, bytes)) {
    Log().Add("Stream missing: " + streamFolder_ + file);
    bytes.clear();
  }
  playerFile_ = file;
  const std::span<uint8_t> stream(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
  // The dates move once, here, before the packets are played; only the teletext headers'
  // clock is written as the chunks go out.
  playerMjd_ = TStreamDateShift::StreamMjd(stream);
  playerShiftDays_ = DaysToToday(playerMjd_);
  if (playerShiftDays_ != 0) TStreamDateShift(playerShiftDays_).Apply(stream);
  player_ = std::make_unique<TTsLoopPlayer>(stream);
  KeepTeletextClock(*player_);
  return *player_;
}

void TVirtualDvbsTuner::StreamLoop() {
  std::unique_lock lock(stateMutex_);
  while (!stop_) {
    if (lock_.satellite < 0) {
      changed_.wait(lock, [&] { return stop_ || lock_.satellite >= 0; });
      continue;
    }
    const uint64_t generation = lockGeneration_;
    const std::string file = sky_.Satellites[lock_.satellite].Transponders[lock_.transponder].StreamFile;
    // Reading a stream and preparing its packets takes a while: tuning commands go on
    // meanwhile (the player is this thread's alone).
    lock.unlock();
    TTsLoopPlayer& player = PlayerFor(file);
    lock.lock();
    if (stop_ || lockGeneration_ != generation) continue;
    if (player.Empty()) {
      changed_.wait(lock, [&] { return stop_ || lockGeneration_ != generation; });
      continue;
    }
    auto start = Clock::now();
    std::vector<uint8_t> chunk;
    while (!stop_ && lockGeneration_ == generation) {
      chunk.clear();
      const int64_t due = player.NextChunk(chunk);
      auto when = start + std::chrono::microseconds(due);
      // After a stall (or a long lock loss) the clock starts over rather than rushing.
      if (when + std::chrono::milliseconds(500) < Clock::now()) {
        start = Clock::now() - std::chrono::microseconds(due);
        when = Clock::now();
      }
      if (changed_.wait_until(lock, when, [&] { return stop_ || lockGeneration_ != generation; })) break;
      const TTransportStreamSink sink = sink_;
      lock.unlock();
      if (sink) sink(chunk);
      lock.lock();
    }
  }
}

}  // namespace platform::tuners
