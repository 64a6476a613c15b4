#pragma once
// A constant-rate transport-stream multiplexer. Units (whole PES packets or PSI sections)
// are queued per PID with a sending window; every packet slot goes to a PCR that is due,
// else to the eligible unit with the earliest deadline, else to a null packet.
#include "SiTables.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>

namespace streamgen {

constexpr int64_t kClock = 27'000'000;  // ticks per second of the system clock
constexpr uint16_t kNullPid = 0x1FFF;

struct TMuxUnit {
  uint16_t Pid = 0;
  TBytes Data;
  bool IsSection = false;     // starts with pointer_field 0, the packet tail is 0xFF
  bool Scrambled = false;     // transport_scrambling_control '10', payload as given
  bool RandomAccess = false;  // random_access_indicator on its first packet
  int64_t Earliest = 0;       // ticks from the file's first byte
  int64_t Deadline = 0;       // its last byte must be sent by then
};

struct TMuxResult {
  TBytes Stream;
  int64_t MissedDeadlines = 0;
  int64_t Packets = 0;
};

class TTsMuxer {
 public:
  // `pcrBase` is the PCR (27 MHz) of the file's first byte.
  TTsMuxer(int64_t muxRate, int64_t pcrBase);

  void AddPcrPid(uint16_t pid);
  void Add(TMuxUnit unit);
  // One pass of a stream that is played in a loop, `duration` ticks long: a unit must be
  // wholly sent inside the pass, so a deadline beyond its end counts as the end. Runs on
  // past the end only while units are left (each a missed deadline). Throws when a unit's
  // window opens at or after its deadline.
  TMuxResult Run(int64_t duration);

  int64_t QueuedPackets() const;
  size_t PidCount() const { return pids_.size(); }

  static constexpr int64_t kPcrInterval = kClock * 30 / 1000;

 private:
  struct TPidState {
    std::deque<TMuxUnit> Queue;
    size_t Offset = 0;       // bytes of the head unit already sent
    uint8_t Counter = 0;     // continuity counter of the next payload packet
    bool Started = false;    // a packet of this PID was written
    bool IsPcrPid = false;
    int64_t NextPcr = 0;
  };

  int64_t SlotTime(int64_t slot, int64_t byteOffset) const;
  void WritePacket(TBytes& out, uint16_t pid, TPidState& state, int64_t slot, bool withPcr, TMuxResult& result);

  int64_t muxRate_;
  int64_t pcrBase_;
  std::map<uint16_t, TPidState> pids_;
};

}  // namespace streamgen
