#pragma once
// A transport-stream file played in an endless loop at the pace of its PCR, as a
// transponder would send it. Each loop continues the clock; the first packet of every PID
// after the wrap that carries an adaptation field gets its discontinuity_indicator set,
// and so does the first packet after the wrap that carries a PCR, so the continuity-counter
// jump and the PCR restart are announced (a PID whose first packet has no adaptation
// field is left to the demultiplexer's continuity handling).
#include <bitset>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace platform::tuners {

inline constexpr size_t kTsPacketSize = 188;

class TTsLoopPlayer {
 public:
  // Bytes before the first sync byte and a trailing partial packet are dropped, and so
  // is a packet that does not begin with 0x47.
  explicit TTsLoopPlayer(std::span<const uint8_t> file);

  bool Empty() const { return packets_.empty(); }
  size_t PacketCount() const { return packets_.size() / kTsPacketSize; }
  // Length of one pass through the file, microseconds.
  int64_t LoopMicroseconds() const { return loopMicroseconds_; }

  // Starts again at the first packet with the clock at zero, as a new player of the file.
  void Rewind();

  // Appends the next run of packets to out and returns the time, in microseconds from the
  // start of play, at which they are due. Empty players append nothing and return 0.
  int64_t NextChunk(std::vector<uint8_t>& out);

  // The packets as they are played (whole packets from the first).
  std::span<const uint8_t> Packets() const { return packets_; }
  // Called with the packets and a chunk's range of packet indexes [first, end) just before
  // the chunk is appended; it may rewrite packets of the chunk and after it, which then go
  // out as rewritten.
  using TChunkStamp = std::function<void(std::span<uint8_t> packets, size_t first, size_t end)>;
  void SetChunkStamp(TChunkStamp stamp) { stamp_ = std::move(stamp); }

  // The PCR of a packet in 27 MHz units, or -1.
  static int64_t PacketPcr(std::span<const uint8_t> packet);

 private:
  std::vector<uint8_t> packets_;
  std::vector<int64_t> dueMicroseconds_;  // per packet, within one pass
  std::vector<bool> chunkEnd_;            // a chunk ends after this packet
  int64_t loopMicroseconds_ = 0;
  size_t next_ = 0;
  int64_t loopOffset_ = 0;
  bool wrapped_ = false;
  std::bitset<8192> seen_;     // PIDs whose first packet after the wrap went out
  std::bitset<8192> pcrSeen_;  // PIDs whose first PCR after the wrap went out
  TChunkStamp stamp_;
};

}  // namespace platform::tuners
