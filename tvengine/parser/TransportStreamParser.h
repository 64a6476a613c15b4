#pragma once
// The transport-stream parser of the live graph (the "TA Parser" filter's core): fed the
// tuner's transport stream on the tuner's thread, it builds the service table for channel
// scans, delivers guide and now/next events and subtitle pages to callbacks, writes
// teletext pages as files and dumps the stream to a file. Plain C++, no media framework:
// the media layer wraps it as a filter and passes every buffer to Receive.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "CallbackSlot.h"
#include "ITAParserFilter.h"
#include "PesAssembler.h"
#include "PsiTables.h"
#include "SectionAssembler.h"
#include "ServiceTable.h"
#include "SubtitleDecoder.h"
#include "TeletextDecoder.h"
#include "TransportStreamDump.h"

class TTransportStreamParser final : public ITAParserFilter {
 public:
  static constexpr size_t kPacketSize = 188;

  struct TStatistics {
    uint64_t Packets = 0;           // whole packets processed
    uint64_t SyncLosses = 0;        // times the 0x47 sync was lost and searched for again
    uint64_t ContinuityErrors = 0;  // on the PIDs the parser reads
    uint64_t CrcErrors = 0;         // sections dropped for a failing CRC
    uint64_t TeletextPagesWritten = 0;
    uint64_t TeletextPagesUnchanged = 0;  // finished pages whose file already held them
    uint64_t TeletextWriteFailures = 0;
  };

  // dataFolder: where "Teletext/" page folders are made (a trailing "/" is added).
  explicit TTransportStreamParser(std::string_view dataFolder = {});
  ~TTransportStreamParser() override;
  TTransportStreamParser(const TTransportStreamParser&) = delete;
  TTransportStreamParser& operator=(const TTransportStreamParser&) = delete;

  void SetDataFolder(std::string_view dataFolder);

  // Bytes of the transport stream in any chunking; packets are found by their 0x47 sync
  // byte and the stream is resynchronised after a loss. Called on one thread at a time.
  void Receive(std::span<const uint8_t> bytes);

  // The graph stops: every output ends (callbacks, teletext, dump closed, table hook
  // dropped) and partial data is forgotten. Parsing resumes with the next Receive.
  void Stop();

  // A consistent copy of the service table (entries and the end mark).
  std::vector<uint8_t> SnapshotServiceTable() const { return table_.Snapshot(); }
  TStatistics Statistics() const;

  // ITAParserFilter
  bool GetServiceTable(TTablesCompleteHook hook, const uint8_t*& table) override;
  bool SetEPGCallback(TEPGEventCallback callback) override;
  bool StartEPG() override;
  bool StopEPG() override;
  bool SetTableParsing(int32_t on) override;
  bool SetScanMode(int32_t on) override;
  bool StartDump(std::string_view path, int32_t& result) override;
  bool PauseDump(int32_t pause) override;
  bool StopDump() override;
  bool SetTeletextService(int32_t frequencyMHz, int32_t pid) override;
  bool StartTeletextOutput() override;
  bool StopTeletextOutput() override;
  bool SetNowNextCallback(TEPGEventCallback callback) override;
  bool StartNowNext() override;
  bool StopNowNext() override;
  bool SetSubtitleCallback(TSubtitleCallback callback, int32_t frequencyMHz, int32_t pid) override;
  bool StartSubtitles() override;
  bool StopSubtitles() override;

 private:
  struct TPidState {
    bool NeedsReset = false;  // set when the PID stops being read; done before its next packet
    int8_t LastContinuity = -1;
    TSectionAssembler Sections;
    TPesAssembler Pes;
  };
  struct TProgram {
    uint16_t Number = 0;
    uint16_t PmtPid = 0;
    std::optional<TPmtSection> Pmt;
    std::vector<uint8_t> RawPmt;  // the last programme map section, for the dump
  };

  size_t ProcessBuffer(std::span<const uint8_t> bytes);
  void ProcessPacket(const uint8_t* packet);
  TPidState& PidState(uint16_t pid);
  void UpdateRoles();
  void ResetStream();

  void OnSection(uint16_t pid, std::span<const uint8_t> section);
  void OnPat(std::span<const uint8_t> section);
  void OnPmt(uint16_t pid, std::span<const uint8_t> section);
  void OnSdt(std::span<const uint8_t> section);
  void OnEit(std::span<const uint8_t> section);
  void ResetTables();
  void RebuildTable();
  void CheckTablesComplete();
  ServiceTableEntry::TBytes BuildEntry(const TProgram& program) const;

  std::string TeletextFolder() const;
  void ResetTeletext();
  void WriteTeletextPage(int32_t page, int32_t subpage, const TTeletextDecoder::TPage& data, bool repeated);
  void WriteDumpHeader();
  void DumpPacket(const uint8_t* packet);
  void FlushDump();

  mutable std::recursive_mutex lock_;  // everything below, against the control calls

  std::string dataFolder_;
  std::vector<uint8_t> carry_;  // bytes of a packet not yet complete
  bool synced_ = false;
  bool receiving_ = false;     // inside Receive (a callback may call back in)
  bool resetPending_ = false;  // Stop was called from a callback: reset when Receive ends
  TStatistics stats_;
  std::array<uint8_t, 8192> roles_{};
  std::vector<std::unique_ptr<TPidState>> pids_;

  // Programme association, maps and service descriptions.
  bool tableParsing_ = true;
  bool scanMode_ = false;
  std::optional<TSectionHeader> patHeader_;  // version and stream id being collected
  std::array<std::optional<TPatSection>, 256> patSections_;
  std::array<std::vector<uint8_t>, 256> rawPat_;
  bool patComplete_ = false;
  std::vector<TProgram> programs_;
  std::optional<TSectionHeader> sdtHeader_;
  std::array<bool, 256> sdtReceived_{};
  bool sdtComplete_ = false;
  std::unordered_map<uint16_t, TSdtService> descriptions_;
  TServiceTable table_;
  TTablesCompleteHook tablesComplete_;
  bool tablesCompleteRaised_ = false;

  // Guide and now/next: the section versions already delivered since each start.
  std::unordered_map<uint32_t, uint8_t> guideSeen_;
  std::unordered_map<uint32_t, uint8_t> nowNextSeen_;
  std::atomic<bool> guideSeenReset_{false};    // set by StartEPG, done on the feeding thread
  std::atomic<bool> nowNextSeenReset_{false};  // set by StartNowNext
  TCallbackSlot<TEPGEventCallback> guide_;
  TCallbackSlot<TEPGEventCallback> nowNext_;

  // Teletext output.
  int32_t teletextFrequency_ = 0;
  int32_t teletextPid_ = 0;
  bool teletextRunning_ = false;
  std::string teletextFolder_;
  TTeletextDecoder teletext_;
  std::unordered_set<int32_t> teletextUnwritten_;  // pages whose last write failed

  // Subtitles.
  int32_t subtitlePid_ = 0;
  TCallbackSlot<TSubtitleCallback> subtitles_;
  TSubtitleDecoder subtitleDecoder_;

  // Dump.
  TTransportStreamDump dump_;
  bool dumpPaused_ = false;
  bool dumpWaitsForPat_ = false;
  const uint8_t* dumpRun_ = nullptr;  // packets read but not yet written, in the buffer being read
  size_t dumpRunSize_ = 0;
};
