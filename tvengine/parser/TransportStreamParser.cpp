/*
 * Splits a byte stream into 188-byte transport packets, regaining sync where needed, and routes
 * each packet by its PID's role. Association, programme-map and service sections build the service
 * table; guide sections feed the guide and now/next callbacks; and PES packets go to the teletext
 * and subtitle decoders. Each PID's continuity counter is checked before its payload reaches the
 * section or PES assembler. Packets may also be copied to a dump file, which starts with the
 * association and map sections already read, repacketized, or waits for the next association
 * table. A Stop while Receive runs defers the stream reset until Receive ends.
 */
#include "TransportStreamParser.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "DvbTime.h"
#include "Folders.h"

static_assert(kSubtitlePageSize == TSubtitleDecoder::kPageSize);

namespace {

constexpr uint8_t kSync = 0x47;
constexpr uint16_t kPidPat = 0x0000;
constexpr uint16_t kPidSdt = 0x0011;
constexpr uint16_t kPidEit = 0x0012;
constexpr size_t kPidCount = 8192;

// Role bits per PID as held in roles_; kRoleSections marks the roles whose payload goes through
// the section assembler.
constexpr uint8_t kRolePat = 0x01;
constexpr uint8_t kRolePmt = 0x02;
constexpr uint8_t kRoleSdt = 0x04;
constexpr uint8_t kRoleEit = 0x08;
constexpr uint8_t kRoleTeletext = 0x10;
constexpr uint8_t kRoleSubtitle = 0x20;
constexpr uint8_t kRoleSections = kRolePat | kRolePmt | kRoleSdt | kRoleEit;

// Bound on the remembered guide section versions; past it they are forgotten and
// sections are delivered again (their receivers drop duplicates).
constexpr size_t kMaxSeenSections = 100000;

// A PID that may carry programme maps, teletext or subtitles.
bool IsElementaryPid(int32_t pid) { return pid >= 0x0010 && pid <= 0x1FFE; }

// Only the present/following table and the schedule tables of the actual stream count as guide
// tables.
bool IsGuideTable(uint8_t tableId) {
  return tableId == kTableIdEitPresentFollowingActual ||
         (tableId >= kTableIdEitScheduleActualFirst && tableId <= kTableIdEitScheduleActualLast);
}

// "AA?BB?CC" from three numbers of 0 to 99, zero-terminated.
template <size_t N>
void PutTriple(char (&field)[N], int32_t a, int32_t b, int32_t c, char separator) {
  // Each value is clamped before printing; e.g. 9, 5 and 30 with ':' give "09:05:30", and 123
  // prints as 99.
  static_assert(N >= 9);
  const int32_t values[3] = {a, b, c};
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t v = std::clamp(values[i], 0, 99);
    field[i * 3] = static_cast<char>('0' + v / 10);
    field[i * 3 + 1] = static_cast<char>('0' + v % 10);
    if (i < 2) field[i * 3 + 2] = separator;
  }
  field[8] = '\0';
}

// Copies text into a zero-terminated field of size bytes.
template <size_t N>
void PutField(char (&field)[N], const std::string& text) {
  // Longer text is cut to N - 1 bytes so the terminator always fits.
  const size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

std::optional<TEPGEventRecord> MakeRecord(uint16_t serviceId, const TEitEvent& event) {
  if (event.StartMjd == 0xFFFF) return std::nullopt;  // no start time (a reference event)
  const auto start = DecodeBcdTime(event.StartBcd[0], event.StartBcd[1], event.StartBcd[2]);
  if (!start || start->Hours > 23) return std::nullopt;
  // An unreadable duration is written as zero instead of dropping the event.
  const TTimeOfDay duration =
      DecodeBcdTime(event.DurationBcd[0], event.DurationBcd[1], event.DurationBcd[2]).value_or(TTimeOfDay{0, 0, 0});
  const TCivilDate date = MjdToDate(event.StartMjd);
  TEPGEventRecord r{};
  r.ServiceId = serviceId;
  // Only the last two digits of the year are kept.
  PutTriple(r.EventDate, date.Month, date.Day, date.Year % 100, '/');
  PutTriple(r.StartTime, start->Hours, start->Minutes, start->Seconds, ':');
  PutTriple(r.Duration, duration.Hours, duration.Minutes, duration.Seconds, ':');
  PutField(r.EventName, event.Name);
  PutField(r.EventText, event.Text);
  return r;
}

// Packets carrying one section from its start, continuity counters counting up from cc.
void Packetize(uint16_t pid, std::span<const uint8_t> section, uint8_t& cc, std::vector<uint8_t>& out) {
  // The first packet carries the unit-start flag and a zero pointer field so the section begins
  // right after it; every packet is payload-only, the unused tail stays 0xFF, and an empty section
  // still yields one packet.
  size_t pos = 0;
  bool first = true;
  while (first || pos < section.size()) {
    uint8_t packet[188];
    std::memset(packet, 0xFF, sizeof packet);
    packet[0] = kSync;
    packet[1] = static_cast<uint8_t>((first ? 0x40 : 0x00) | (pid >> 8));
    packet[2] = static_cast<uint8_t>(pid);
    packet[3] = static_cast<uint8_t>(0x10 | (cc & 0x0F));
    size_t at = 4;
    if (first) packet[at++] = 0;  // pointer field
    // The first packet holds 183 section bytes and each later one holds 184.
    const size_t n = std::min(section.size() - pos, sizeof packet - at);
    std::memcpy(packet + at, section.data() + pos, n);
    pos += n;
    out.insert(out.end(), packet, packet + sizeof packet);
    cc = static_cast<uint8_t>((cc + 1) & 0x0F);
    first = false;
  }
}

// Matches Packetize: one pointer byte plus the section in 184-byte payloads; e.g. a 183-byte
// section needs (183 + 1 + 183) / 184 = 1 packet, and a 184-byte one needs 2.
size_t PacketsFor(size_t sectionSize) { return (sectionSize + 1 + 183) / 184; }

}  // namespace

// The decoders' sinks call back into the parser: teletext pages go to WriteTeletextPage, and
// subtitle pages go to the subtitle slot. carry_ is reserved for three packets, the most the sync
// search across buffers gathers.
TTransportStreamParser::TTransportStreamParser(std::string_view dataFolder)
    : pids_(kPidCount),
      teletext_([this](int32_t page, int32_t subpage, const TTeletextDecoder::TPage& data, bool repeated) {
        WriteTeletextPage(page, subpage, data, repeated);
      }),
      subtitleDecoder_([this](std::span<const uint8_t, TSubtitleDecoder::kPageSize> page) { subtitles_.Invoke(page); }) {
  SetDataFolder(dataFolder);
  carry_.reserve(3 * kPacketSize);
  UpdateRoles();
}

TTransportStreamParser::~TTransportStreamParser() {
  const std::lock_guard guard(lock_);
  // The last run of dump packets is written before the file closes.
  FlushDump();
  dump_.Close();
}

void TTransportStreamParser::SetDataFolder(std::string_view dataFolder) {
  const std::lock_guard guard(lock_);
  // An empty folder stays empty, which makes StartTeletextOutput refuse.
  dataFolder_ = dataFolder.empty() ? std::string() : platform::IncludeTrailingSlash(dataFolder);
}

TTransportStreamParser::TStatistics TTransportStreamParser::Statistics() const {
  const std::lock_guard guard(lock_);
  TStatistics s = stats_;
  // CRC errors are counted in each PID's section assembler and summed when read; PIDs never seen
  // have no state.
  for (const auto& state : pids_)
    if (state) s.CrcErrors += state->Sections.CrcErrors();
  return s;
}

// ---- Packets ----

void TTransportStreamParser::Receive(std::span<const uint8_t> bytes) {
  const std::lock_guard guard(lock_);
  // receiving_ lets Stop know that a buffer is being delivered, so it defers ResetStream.
  receiving_ = true;
  while (!bytes.empty()) {
    // With nothing carried, the buffer is parsed in place, and its unparsed tail (a partial
    // packet, or the last 188 bytes when no sync was found) is kept for the next call.
    if (carry_.empty()) {
      const size_t used = ProcessBuffer(bytes);
      carry_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(used), bytes.end());
      break;
    }
    // A carry that starts with a sync byte while synced is a packet cut by the previous buffer's
    // end. It is completed and parsed from carry_, and the dump run is written at once because it
    // may point into carry_, which is about to be cleared.
    if (synced_ && carry_[0] == kSync && carry_.size() < kPacketSize) {
      // The rest of a packet that the previous buffer began.
      const size_t take = std::min(kPacketSize - carry_.size(), bytes.size());
      carry_.insert(carry_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
      bytes = bytes.subspan(take);
      if (carry_.size() < kPacketSize) break;
      ProcessPacket(carry_.data());
      FlushDump();
      carry_.clear();
      continue;
    }
    // Searching for the sync across the buffer boundary.
    const size_t take = std::min(3 * kPacketSize - carry_.size(), bytes.size());
    carry_.insert(carry_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(take));
    bytes = bytes.subspan(take);
    const size_t used = ProcessBuffer(carry_);
    carry_.erase(carry_.begin(), carry_.begin() + static_cast<std::ptrdiff_t>(used));
  }
  receiving_ = false;
  // The deferred reset runs only here, once the loop no longer uses carry_ or the PID states.
  if (resetPending_) ResetStream();
}

// Returns the number of bytes consumed. Packets are parsed in place while each starts with a sync
// byte; a missing sync ends the dump run and starts a search.
size_t TTransportStreamParser::ProcessBuffer(std::span<const uint8_t> bytes) {
  size_t pos = 0;
  while (bytes.size() - pos >= kPacketSize) {
    if (synced_ && bytes[pos] == kSync) {
      ProcessPacket(bytes.data() + pos);
      pos += kPacketSize;
      continue;
    }
    // The run is written before the search so that it never continues across the loss of sync.
    FlushDump();
    if (synced_) {
      synced_ = false;
      ++stats_.SyncLosses;
    }
    // Sync again where two sync bytes stand one packet apart.
    size_t i = pos;
    while (i + kPacketSize < bytes.size() && !(bytes[i] == kSync && bytes[i + kPacketSize] == kSync)) ++i;
    if (i + kPacketSize < bytes.size()) {
      pos = i;
      synced_ = true;
      continue;
    }
    // Without a pair, all but the last 188 bytes are dropped, since any of those could still pair
    // with bytes of the next buffer.
    return bytes.size() - kPacketSize;  // keep the last packet's worth to search on
  }
  // Runs in this buffer are written before the caller releases or reuses it.
  FlushDump();
  return pos;
}

// Packets for the dump that follow each other in the buffer being read are written with
// one call; the run is written out before anything else touches the dump.
void TTransportStreamParser::DumpPacket(const uint8_t* packet) {
  // A packet that directly follows the run in memory only lengthens it; any other packet writes
  // the old run and starts a new one. The run points into the caller's buffer, so it must be
  // flushed before that buffer goes away.
  if (dumpRun_ != nullptr && dumpRun_ + dumpRunSize_ == packet) {
    dumpRunSize_ += kPacketSize;
    return;
  }
  FlushDump();
  dumpRun_ = packet;
  dumpRunSize_ = kPacketSize;
}

void TTransportStreamParser::FlushDump() {
  if (dumpRunSize_ == 0) return;
  const std::span<const uint8_t> run(dumpRun_, dumpRunSize_);
  dumpRun_ = nullptr;
  dumpRunSize_ = 0;
  dump_.Write(run);
}

TTransportStreamParser::TPidState& TTransportStreamParser::PidState(uint16_t pid) {
  auto& state = pids_[pid];
  // A state is made on a PID's first read packet and then lives as long as the parser.
  if (!state) state = std::make_unique<TPidState>();
  return *state;
}

void TTransportStreamParser::ProcessPacket(const uint8_t* packet) {
  ++stats_.Packets;
  const uint16_t pid = static_cast<uint16_t>(((packet[1] & 0x1F) << 8) | packet[2]);
  const bool unitStart = (packet[1] & 0x40) != 0;

  // A dump waiting for the association table begins at the first packet that starts a PAT section,
  // so the file opens on a table boundary.
  if (dump_.IsOpen() && !dumpPaused_) {
    if (dumpWaitsForPat_ && pid == kPidPat && unitStart) dumpWaitsForPat_ = false;
    if (!dumpWaitsForPat_) DumpPacket(packet);
  }

  uint8_t role = roles_[pid];
  // The guide PID is read only while a guide or now/next receiver runs, and the subtitle PID keeps
  // its role but is skipped while its slot is stopped.
  if (pid == kPidEit && (guide_.Running() || nowNext_.Running())) role |= kRoleEit;
  if ((role & kRoleSubtitle) && !subtitles_.Running()) role &= ~kRoleSubtitle;
  if (role == 0 || (packet[1] & 0x80)) return;  // not read, or flagged as damaged

  // Bit 0 of the adaptation control means a payload follows, and value 3 means an adaptation field
  // comes first. The field's length byte counts the bytes after it; e.g. length 7 puts the payload
  // at byte 12, 176 bytes long.
  const uint8_t adaptation = (packet[3] >> 4) & 0x03;
  if ((adaptation & 0x01) == 0) return;  // no payload
  size_t start = 4;
  bool discontinuity = false;
  if (adaptation == 0x03) {
    const size_t length = packet[4];
    if (length > 183) return;
    discontinuity = length > 0 && (packet[5] & 0x80) != 0;
    start = 5 + length;
  }

  TPidState& state = PidState(pid);
  // A role change or stream reset clears the PID's assemblers here, on its next packet.
  if (state.NeedsReset) {
    state.NeedsReset = false;
    state.LastContinuity = -1;
    state.Sections.Reset();
    state.Pes.Reset();
  }
  const int8_t cc = static_cast<int8_t>(packet[3] & 0x0F);
  // A first packet or a discontinuity flag accepts any counter. An equal counter marks a
  // duplicate, which is dropped; any other jump drops the partial section and PES, e.g. 2 after 15
  // where 0 was due counts one error.
  if (state.LastContinuity >= 0 && !discontinuity) {
    if (cc == state.LastContinuity) return;  // a repeated packet
    if (cc != ((state.LastContinuity + 1) & 0x0F)) {
      ++stats_.ContinuityErrors;
      state.Sections.Reset();
      state.Pes.Reset();
    }
  }
  state.LastContinuity = cc;

  const std::span<const uint8_t> payload(packet + start, kPacketSize - start);
  // One PID can feed sections and PES at once; when it has both the teletext and subtitle roles,
  // teletext wins.
  if (role & kRoleSections)
    state.Sections.Feed(payload, unitStart, [this, pid](std::span<const uint8_t> s) { OnSection(pid, s); });
  if (role & kRoleTeletext)
    state.Pes.Feed(payload, unitStart, [this](std::span<const uint8_t> pes) { teletext_.DecodePes(pes); });
  else if (role & kRoleSubtitle)
    state.Pes.Feed(payload, unitStart, [this](std::span<const uint8_t> pes) { subtitleDecoder_.DecodePes(pes); });
}

// Recomputes roles from the settings: the PAT always, the SDT while table parsing, each
// programme's map PID, the teletext PID while output runs, and the subtitle PID whenever it is
// set. A PID whose role changes is reset on its next packet, so nothing assembled under the old
// role carries into the new one.
void TTransportStreamParser::UpdateRoles() {
  std::array<uint8_t, kPidCount> roles{};
  roles[kPidPat] |= kRolePat;
  if (tableParsing_) roles[kPidSdt] |= kRoleSdt;
  for (const auto& program : programs_) roles[program.PmtPid] |= kRolePmt;
  if (teletextRunning_ && IsElementaryPid(teletextPid_)) roles[teletextPid_] |= kRoleTeletext;
  if (IsElementaryPid(subtitlePid_)) roles[subtitlePid_] |= kRoleSubtitle;
  for (size_t pid = 0; pid < kPidCount; ++pid)
    if (roles[pid] != roles_[pid] && pids_[pid]) pids_[pid]->NeedsReset = true;
  roles_ = roles;
}

void TTransportStreamParser::ResetStream() {
  // Drops carried bytes and sync and marks every PID for reset on its next packet; it runs only
  // when Receive is not in the middle of a buffer.
  resetPending_ = false;
  carry_.clear();
  synced_ = false;
  for (auto& state : pids_)
    if (state) state->NeedsReset = true;
}

void TTransportStreamParser::Stop() {
  const std::lock_guard guard(lock_);
  guide_.Stop();
  nowNext_.Stop();
  subtitles_.Stop();
  teletextRunning_ = false;
  FlushDump();
  dump_.Close();
  dumpPaused_ = false;
  // Clearing the hook keeps it from firing after Stop; table parsing and the table itself stay as
  // they were.
  tablesComplete_ = nullptr;
  UpdateRoles();
  if (receiving_) resetPending_ = true;
  else ResetStream();
}

// ---- Sections ----

void TTransportStreamParser::OnSection(uint16_t pid, std::span<const uint8_t> section) {
  const uint8_t tableId = section[0];
  const uint8_t role = roles_[pid];
  // The PAT is read only on PID 0, maps only on PIDs with the map role, the SDT only on its PID
  // while table parsing, and guide tables only on the EIT PID.
  if (tableId == kTableIdPat && pid == kPidPat) OnPat(section);
  else if (tableId == kTableIdPmt && (role & kRolePmt)) OnPmt(pid, section);
  else if (tableId == kTableIdSdtActual && pid == kPidSdt && tableParsing_) OnSdt(section);
  else if (IsGuideTable(tableId) && pid == kPidEit) OnEit(section);
}

void TTransportStreamParser::ResetTables() {
  patHeader_.reset();
  for (auto& s : patSections_) s.reset();
  for (auto& r : rawPat_) r.clear();
  patComplete_ = false;
  programs_.clear();
  sdtHeader_.reset();
  sdtReceived_.fill(false);
  sdtComplete_ = false;
  descriptions_.clear();
  // Emptying programs_ and then calling UpdateRoles also drops every map role.
  table_.Truncate(0);
  tablesCompleteRaised_ = false;
  UpdateRoles();
}

void TTransportStreamParser::OnPat(std::span<const uint8_t> section) {
  const auto pat = ParsePat(section);
  if (!pat || !pat->Header.CurrentNext) return;
  const TSectionHeader& h = pat->Header;
  if (patHeader_ && patHeader_->Extension != h.Extension) {
    ResetTables();  // another transport stream: nothing of the old one holds
  } else if (patHeader_ && (patHeader_->Version != h.Version || patHeader_->LastSectionNumber != h.LastSectionNumber)) {
    // A new version: collect it afresh; the services stay until it is complete.
    for (auto& s : patSections_) s.reset();
    for (auto& r : rawPat_) r.clear();
    patComplete_ = false;
  }
  patHeader_ = h;
  // A section number already held is a repeat and is ignored.
  if (patSections_[h.SectionNumber]) return;
  patSections_[h.SectionNumber] = *pat;
  rawPat_[h.SectionNumber].assign(section.begin(), section.end());
  for (int32_t n = 0; n <= h.LastSectionNumber; ++n)
    if (!patSections_[n]) return;

  patComplete_ = true;
  std::vector<TProgram> programs;
  for (int32_t n = 0; n <= h.LastSectionNumber; ++n) {
    for (const auto& p : patSections_[n]->Programs) {
      // The list stops at the table's capacity; PIDs outside the elementary range or equal to the
      // SDT or EIT PID are skipped, as are programme numbers already listed.
      if (programs.size() >= TServiceTable::kCapacity) break;
      if (!IsElementaryPid(p.PmtPid) || p.PmtPid == kPidSdt || p.PmtPid == kPidEit) continue;
      if (std::any_of(programs.begin(), programs.end(), [&](const TProgram& q) { return q.Number == p.ProgramNumber; }))
        continue;
      TProgram program;
      program.Number = p.ProgramNumber;
      program.PmtPid = p.PmtPid;
      // A programme map already read for the same programme and PID carries over.
      for (auto& old : programs_) {
        if (old.Number == p.ProgramNumber && old.PmtPid == p.PmtPid) {
          program.Pmt = std::move(old.Pmt);
          program.RawPmt = std::move(old.RawPmt);
        }
      }
      programs.push_back(std::move(program));
    }
  }
  // Programmes that left take their maps with them, and UpdateRoles moves the map roles to the new
  // PIDs.
  programs_ = std::move(programs);
  UpdateRoles();
  RebuildTable();
  CheckTablesComplete();
}

void TTransportStreamParser::OnPmt(uint16_t pid, std::span<const uint8_t> section) {
  // A repeat of the map already read is dropped on its header.
  if (const auto split = SplitLongSection(section)) {
    const TSectionHeader& h = split->Header;
    for (const auto& program : programs_)
      if (program.Number == h.Extension && program.PmtPid == pid && program.Pmt && program.Pmt->Header.Version == h.Version)
        return;
  }
  // Only a listed programme whose number and PID both match takes the map; any other map changes
  // nothing.
  auto pmt = ParsePmt(section);
  if (!pmt || !pmt->Header.CurrentNext) return;
  bool changed = false;
  for (auto& program : programs_) {
    if (program.Number != pmt->Header.Extension || program.PmtPid != pid) continue;
    if (program.Pmt && program.Pmt->Header.Version == pmt->Header.Version) return;
    program.Pmt = std::move(*pmt);
    // The raw section is kept for the dump header.
    program.RawPmt.assign(section.begin(), section.end());
    changed = true;
    break;
  }
  if (!changed) return;
  RebuildTable();
  CheckTablesComplete();
}

void TTransportStreamParser::OnSdt(std::span<const uint8_t> section) {
  // A repeat of a section already read is dropped on its header.
  if (const auto split = SplitLongSection(section); split && sdtHeader_) {
    const TSectionHeader& h = split->Header;
    if (h.CurrentNext && h.Extension == sdtHeader_->Extension && h.Version == sdtHeader_->Version &&
        h.LastSectionNumber == sdtHeader_->LastSectionNumber && sdtReceived_[h.SectionNumber])
      return;
  }
  auto sdt = ParseSdt(section);
  if (!sdt || !sdt->Header.CurrentNext) return;
  const TSectionHeader& h = sdt->Header;
  // A new stream, version or last section number starts the collection over; descriptions read
  // before stay and are overwritten service by service.
  if (sdtHeader_ && (sdtHeader_->Extension != h.Extension || sdtHeader_->Version != h.Version ||
                     sdtHeader_->LastSectionNumber != h.LastSectionNumber)) {
    sdtReceived_.fill(false);
    sdtComplete_ = false;
  }
  sdtHeader_ = h;
  if (sdtReceived_[h.SectionNumber]) return;
  sdtReceived_[h.SectionNumber] = true;
  for (auto& service : sdt->Services) descriptions_[service.ServiceId] = std::move(service);
  // The SDT is complete once every section from 0 to the last has been seen in this collection.
  sdtComplete_ = true;
  for (int32_t n = 0; n <= h.LastSectionNumber; ++n) sdtComplete_ = sdtComplete_ && sdtReceived_[n];
  RebuildTable();
  CheckTablesComplete();
}

// Either the map or the description may be missing, and the flags tell which were read; scrambled
// is set when either source says so, and audio streams past kMaxAudio are left out.
ServiceTableEntry::TBytes TTransportStreamParser::BuildEntry(const TProgram& program) const {
  using E = ServiceTableEntry;
  E::TBytes e{};
  const auto found = descriptions_.find(program.Number);
  const TSdtService* description = found == descriptions_.end() ? nullptr : &found->second;
  const TPmtSection* pmt = program.Pmt ? &*program.Pmt : nullptr;

  e[E::kFlags] = static_cast<uint8_t>((pmt ? E::kFlagPmtRead : 0) | (description ? E::kFlagDescribed : 0));
  e[E::kServiceType] = description ? description->ServiceType : 0;
  const bool scrambled = (description && description->FreeCaMode) || (pmt && pmt->Scrambled);
  E::Put16(e, E::kScrambled, scrambled ? 1 : 0);
  E::Put16(e, E::kProgramNumber, program.Number);
  E::Put16(e, E::kPmtPid, program.PmtPid);
  if (pmt) {
    E::Put16(e, E::kSubtitlePid, pmt->SubtitlePid);
    E::Put16(e, E::kVideoPid, pmt->VideoPid);
    E::Put16(e, E::kAc3Pid, pmt->Ac3Pid);
    E::Put16(e, E::kTeletextPid, pmt->TeletextPid);
    const size_t count = std::min(pmt->Audio.size(), E::kMaxAudio);
    E::Put16(e, E::kAudioCount, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
      E::Put16(e, E::kAudioPids + 2 * i, pmt->Audio[i].Pid);
      E::PutText(e, E::kAudioLanguages + E::kLanguageSize * i, E::kLanguageSize, pmt->Audio[i].Language);
    }
  }
  if (description) {
    E::PutText(e, E::kServiceName, E::kNameSize, description->ServiceName);
    E::PutText(e, E::kProviderName, E::kNameSize, description->ProviderName);
  }
  return e;
}

void TTransportStreamParser::RebuildTable() {
  if (!tableParsing_) return;
  // Entries are rewritten in programme order, and the table is then cut to the programme count, so
  // a programme that left the list leaves the table.
  for (size_t i = 0; i < programs_.size(); ++i) table_.Store(i, BuildEntry(programs_[i]));
  table_.Truncate(programs_.size());
}

void TTransportStreamParser::CheckTablesComplete() {
  // The hook fires at most once until GetServiceTable or ResetTables clears tablesCompleteRaised_,
  // and only when the PAT, the services and every programme's map are complete.
  if (!tableParsing_ || tablesCompleteRaised_ || !tablesComplete_) return;
  if (!patComplete_ || !sdtComplete_) return;
  if (std::any_of(programs_.begin(), programs_.end(), [](const TProgram& p) { return !p.Pmt; })) return;
  tablesCompleteRaised_ = true;
  const TTablesCompleteHook hook = tablesComplete_;  // the hook may replace itself
  hook();
}

void TTransportStreamParser::OnEit(std::span<const uint8_t> section) {
  // The header alone tells whether a receiver still wants the section: the broadcast
  // repeats every section many times, and only a new one is decoded (its text converted).
  const auto split = SplitLongSection(section);
  if (!split || !split->Header.CurrentNext) return;
  const TSectionHeader& h = split->Header;
  // The table id is in the top byte, the service id in the middle two and the section number at
  // the bottom; e.g. table 0x4E, service 0x1234 and section 1 give 0x4E123401.
  const uint32_t key = (uint32_t{h.TableId} << 24) | (uint32_t{h.Extension} << 8) | h.SectionNumber;

  // Past the bound every section counts as new, and the versions are forgotten as it is
  // remembered.
  const auto isNew = [&](const std::unordered_map<uint32_t, uint8_t>& seen) {
    if (seen.size() >= kMaxSeenSections) return true;
    const auto found = seen.find(key);
    return found == seen.end() || found->second != h.Version;
  };
  const auto remember = [&](std::unordered_map<uint32_t, uint8_t>& seen) {
    if (seen.size() >= kMaxSeenSections) seen.clear();
    seen[key] = h.Version;
  };

  // The start calls only raise these flags; the seen maps are cleared here, on the thread that
  // feeds sections.
  if (guideSeenReset_.exchange(false)) guideSeen_.clear();
  if (nowNextSeenReset_.exchange(false)) nowNextSeen_.clear();

  std::optional<std::vector<TEPGEventRecord>> records;  // decoded once, when first needed
  const auto decode = [&]() -> bool {
    if (records) return true;
    const auto eit = ParseEit(section);
    if (!eit) return false;
    records.emplace();
    for (const auto& event : eit->Events)
      if (const auto r = MakeRecord(h.Extension, event)) records->push_back(*r);
    return true;
  };

  // A section is remembered only after it decodes, so one that fails to parse is tried again on
  // its next repeat.
  if (guide_.Running() && isNew(guideSeen_)) {
    if (!decode()) return;
    remember(guideSeen_);
    for (const auto& r : *records) guide_.Invoke(r);
  }

  // Now/next: the present event of a service first, the following one after it.
  if (nowNext_.Running() && h.TableId == kTableIdEitPresentFollowingActual && h.SectionNumber <= 1) {
    // presentKey is the same key with section number 0; a service's section 1 is passed on only
    // once its section 0 has been.
    const uint32_t presentKey = key & ~uint32_t{0xFF};
    if (h.SectionNumber == 1 && !nowNextSeen_.contains(presentKey)) return;
    if (!isNew(nowNextSeen_) || !decode()) return;
    remember(nowNextSeen_);
    for (const auto& r : *records) nowNext_.Invoke(r);
  }
}

// ---- Control ----

bool TTransportStreamParser::GetServiceTable(TTablesCompleteHook hook, const uint8_t*& table) {
  const std::lock_guard guard(lock_);
  // The hook is stored and may fire again; it runs at once, under the lock, if the tables are
  // already complete.
  tablesComplete_ = std::move(hook);
  tablesCompleteRaised_ = false;
  table = table_.Data();
  CheckTablesComplete();
  return true;
}

bool TTransportStreamParser::SetTableParsing(int32_t on) {
  const std::lock_guard guard(lock_);
  tableParsing_ = on != 0;
  if (tableParsing_) ResetTables();  // a scan starts from nothing
  else UpdateRoles();
  return true;
}

bool TTransportStreamParser::SetScanMode(int32_t on) {
  const std::lock_guard guard(lock_);
  scanMode_ = on != 0;
  return true;
}

bool TTransportStreamParser::SetEPGCallback(TEPGEventCallback callback) {
  const bool set = static_cast<bool>(callback);
  guide_.Set(std::move(callback));
  return set;
}

// Starting and stopping guide and now/next delivery takes only the callback's slot, never
// the parser's lock, so a receiver that holds its own lock while it starts or stops does
// not wait for a whole buffer. The feeding thread forgets the delivered sections.
bool TTransportStreamParser::StartEPG() {
  // The flag makes OnEit forget the delivered sections, so every current section is delivered
  // again after a start.
  guideSeenReset_ = true;
  return guide_.Start();
}

bool TTransportStreamParser::StopEPG() {
  guide_.Stop();
  return true;
}

bool TTransportStreamParser::SetNowNextCallback(TEPGEventCallback callback) {
  const bool set = static_cast<bool>(callback);
  nowNext_.Set(std::move(callback));
  return set;
}

bool TTransportStreamParser::StartNowNext() {
  nowNextSeenReset_ = true;
  return nowNext_.Start();
}

bool TTransportStreamParser::StopNowNext() {
  nowNext_.Stop();
  return true;
}

bool TTransportStreamParser::SetSubtitleCallback(TSubtitleCallback callback, int32_t frequencyMHz, int32_t pid) {
  const std::lock_guard guard(lock_);
  const bool set = static_cast<bool>(callback);
  subtitles_.Set(std::move(callback));
  // The callback is stored even when the PID is rejected; a new PID resets the decoder and moves
  // the subtitle role.
  if (!IsElementaryPid(pid)) return false;
  if (pid != subtitlePid_) {
    subtitlePid_ = pid;
    subtitleDecoder_.Reset();
    UpdateRoles();
  }
  return set;
}

bool TTransportStreamParser::StartSubtitles() {
  const std::lock_guard guard(lock_);
  if (!IsElementaryPid(subtitlePid_)) return false;
  // Each start begins from an empty decoder, so nothing from an earlier run is composed.
  subtitleDecoder_.Reset();
  return subtitles_.Start();
}

bool TTransportStreamParser::StopSubtitles() {
  subtitles_.Stop();
  return true;
}

std::string TTransportStreamParser::TeletextFolder() const {
  char name[32];
  // Frequency and PID are zero-padded; e.g. 12345 and PID 101 give 012345_0101/.
  std::snprintf(name, sizeof name, "%.6d_%.4d/", teletextFrequency_, teletextPid_);
  return dataFolder_ + "Teletext/" + name;
}

bool TTransportStreamParser::SetTeletextService(int32_t frequencyMHz, int32_t pid) {
  const std::lock_guard guard(lock_);
  // The bound keeps the frequency to the six digits of the folder name.
  if (!IsElementaryPid(pid) || frequencyMHz < 0 || frequencyMHz > 999999) return false;
  if (pid == teletextPid_ && frequencyMHz == teletextFrequency_) return true;
  teletextFrequency_ = frequencyMHz;
  teletextPid_ = pid;
  ResetTeletext();
  if (teletextRunning_) {  // output goes on for the new service
    teletextFolder_ = TeletextFolder();
    platform::ForceDirectories(teletextFolder_);
    platform::RemoveStaleTemporaries(teletextFolder_);
    UpdateRoles();
  }
  return true;
}

bool TTransportStreamParser::StartTeletextOutput() {
  const std::lock_guard guard(lock_);
  if (dataFolder_.empty() || !IsElementaryPid(teletextPid_)) return false;
  teletextFolder_ = TeletextFolder();
  if (!platform::ForceDirectories(teletextFolder_)) return false;
  platform::RemoveStaleTemporaries(teletextFolder_);
  ResetTeletext();
  teletextRunning_ = true;
  UpdateRoles();
  return true;
}

bool TTransportStreamParser::StopTeletextOutput() {
  const std::lock_guard guard(lock_);
  teletextRunning_ = false;
  UpdateRoles();
  return true;
}

void TTransportStreamParser::ResetTeletext() {
  teletext_.Reset();
  // Failed writes recorded for the old service no longer apply.
  teletextUnwritten_.clear();
}

void TTransportStreamParser::WriteTeletextPage(int32_t page, int32_t subpage, const TTeletextDecoder::TPage& data,
                                               bool repeated) {
  // Pages that finish after StopTeletextOutput are dropped.
  if (!teletextRunning_) return;
  char name[32];
  // Page 100 with subpage 3 gives 100_003.dtx.
  std::snprintf(name, sizeof name, "%.3d_%.3d.dtx", std::max(page, 100), std::max(subpage, 0));
  const std::string path = teletextFolder_ + name;
  // The broadcast repeats its pages over and over: a page whose file already holds these
  // bytes is left alone. The file is still looked for, since the page cache may have been
  // deleted meanwhile.
  const int32_t key = page * 100 + subpage;
  // A repeat is skipped only when the page's last write succeeded and its file still exists, so a
  // failed page is written again on its next repeat.
  if (repeated && !teletextUnwritten_.contains(key) && platform::FileExists(path)) {
    ++stats_.TeletextPagesUnchanged;
    return;
  }
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  // The page folders may be deleted while output runs: make the folder again once.
  // Pages are renamed into place whole, not waited for on the disk.
  const bool written = platform::ReplaceFile(path, bytes) ||
                       (platform::ForceDirectories(teletextFolder_) && platform::ReplaceFile(path, bytes));
  // The key stays in teletextUnwritten_ until a write succeeds.
  ++(written ? stats_.TeletextPagesWritten : stats_.TeletextWriteFailures);
  if (written) teletextUnwritten_.erase(key);
  else teletextUnwritten_.insert(key);
}

// ---- Dump ----

bool TTransportStreamParser::StartDump(std::string_view path, int32_t& result) {
  const std::lock_guard guard(lock_);
  result = 0;
  if (path.empty()) {
    result = EINVAL;
    return false;
  }
  // Open closes any file still open, so its pending run is written there first.
  FlushDump();
  result = dump_.Open(std::string(path));
  if (result != 0) return false;
  dumpPaused_ = false;
  WriteDumpHeader();
  return true;
}

void TTransportStreamParser::WriteDumpHeader() {
  // Without a complete association table, the file waits for the stream's next PAT start in
  // ProcessPacket.
  dumpWaitsForPat_ = !patComplete_ || !patHeader_;
  if (dumpWaitsForPat_) return;  // the file starts with the next association table instead

  struct TItem {
    uint16_t Pid;
    std::span<const uint8_t> Section;
  };
  std::vector<TItem> items;
  for (int32_t n = 0; n <= patHeader_->LastSectionNumber; ++n) items.push_back({kPidPat, rawPat_[n]});
  for (const auto& program : programs_)
    if (!program.RawPmt.empty()) items.push_back({program.PmtPid, program.RawPmt});

  // Counters chosen so that the stream's next packet on each PID follows on without a gap.
  std::unordered_map<uint16_t, uint8_t> counters;
  // Each PID's packets are counted first, and its start counter is then chosen so that the
  // header's last packet sits just before the stream's next one; e.g. last counter 5 and 2 packets
  // give counters 4 and 5, and the stream continues at 6.
  for (const auto& item : items) counters[item.Pid] = static_cast<uint8_t>(counters[item.Pid] + PacketsFor(item.Section.size()));
  for (auto& [pid, count] : counters) {
    const int8_t last = pids_[pid] ? pids_[pid]->LastContinuity : -1;
    count = static_cast<uint8_t>((last + 1 - count) & 0x0F);
  }
  std::vector<uint8_t> packets;
  for (const auto& item : items) Packetize(item.Pid, item.Section, counters[item.Pid], packets);
  // The header goes to the file ahead of any stream packet.
  dump_.Write(packets);
}

bool TTransportStreamParser::PauseDump(int32_t pause) {
  const std::lock_guard guard(lock_);
  if (!dump_.IsOpen()) return false;
  // Writing the run first means the file holds exactly the packets received before the pause.
  FlushDump();
  dumpPaused_ = pause != 0;
  return true;
}

bool TTransportStreamParser::StopDump() {
  const std::lock_guard guard(lock_);
  FlushDump();
  dump_.Close();
  dumpPaused_ = false;
  return true;
}
