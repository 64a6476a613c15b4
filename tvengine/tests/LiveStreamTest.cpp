/*
 * Builds a two-second transport stream in memory and writes it as a.ts under the environment root.
 * The stream has a PCR PID, two video PIDs and one audio PID, and each payload is filled with its
 * own marker byte. After the graph is built, the demultiplexer's video pin is rewired to a sink
 * filter that collects the bytes it receives under a mutex. The test polls the sink and checks, by
 * marker byte, which PID's data got through: first for the tuned channel, then after a channel
 * change on the same transponder.
 */
#include <chrono>
#include <mutex>
#include <thread>

#include "DirectShowUtils.h"
#include "EngineTestSupport.h"
#include "media/BaseFilter.h"
#include "media/BasePin.h"

using namespace enginetest;
using namespace platform::media;

namespace {

// The three markers differ from each other, so finding one in the sink's bytes shows which PID's
// packets passed the demultiplexer.
constexpr uint16_t kPcrPid = 0x50;
constexpr uint16_t kVideoA = 0x100, kVideoB = 0x200, kAudio = 0x101;
constexpr uint8_t kMarkA = 0x11, kMarkB = 0x22, kMarkAudio = 0x33;

// One packet that starts a PES of the stream id, its payload filled with the marker.
std::string PesPacket(uint16_t pid, uint8_t cc, uint8_t streamId, uint8_t marker, int64_t pts) {
  // The whole packet starts out as the marker, and the TS and PES headers then overwrite its first
  // 18 bytes, so the rest of the payload is marker bytes.
  std::string p(188, static_cast<char>(marker));
  p[0] = 0x47;
  // 0x40 sets payload_unit_start; the low bits carry the PID's top five bits, so 0x200 gives bytes
  // 0x42, 0x00.
  p[1] = static_cast<char>(0x40 | (pid >> 8));
  p[2] = static_cast<char>(pid & 0xFF);
  // 0x10 means payload only with no adaptation field; the continuity counter keeps the low four
  // bits, so it wraps every 16 packets.
  p[3] = static_cast<char>(0x10 | (cc & 15));
  // PES start code, stream id, then a length of 178, which is 184 payload bytes minus the 6-byte
  // PES prefix; then the PTS-only flags, a 5-byte header, and the 33-bit PTS split around marker
  // bits.
  const uint8_t header[] = {0x00, 0x00, 0x01, streamId, 0x00, 178, 0x80, 0x80, 0x05,
                            static_cast<uint8_t>(0x21 | ((pts >> 29) & 0x0E)), static_cast<uint8_t>(pts >> 22),
                            static_cast<uint8_t>(0x01 | ((pts >> 14) & 0xFE)), static_cast<uint8_t>(pts >> 7),
                            static_cast<uint8_t>(0x01 | ((pts << 1) & 0xFE))};
  // The PES header follows the 4-byte TS header directly.
  for (size_t i = 0; i < sizeof header; ++i) p[4 + i] = static_cast<char>(header[i]);
  return p;
}

std::string PcrPacket(uint8_t cc, int64_t pcr) {
  // 0xFF stuffing fills the adaptation field after the PCR.
  std::string p(188, '\xFF');
  p[0] = 0x47;
  p[1] = static_cast<char>(kPcrPid >> 8);
  p[2] = static_cast<char>(kPcrPid & 0xFF);
  // 0x20 means adaptation field only, so the packet carries no payload.
  p[3] = static_cast<char>(0x20 | (cc & 15));
  // An adaptation length of 183 (188 - 4 - 1) takes up the rest of the packet.
  p[4] = static_cast<char>(183);
  p[5] = 0x10;
  // The PCR is given in 27 MHz ticks, and its 90 kHz base is pcr / 300; for i = 1, 1,080,000 gives
  // 3600. The 9-bit extension is written as zero.
  const int64_t base = pcr / 300;
  p[6] = static_cast<char>(base >> 25);
  p[7] = static_cast<char>(base >> 17);
  p[8] = static_cast<char>(base >> 9);
  p[9] = static_cast<char>(base >> 1);
  p[10] = static_cast<char>(((base & 1) << 7) | 0x7E);
  p[11] = 0;
  return p;
}

// Two seconds of a transponder: two video streams and one audio stream, 40 ms apart.
std::string TwoServiceStream() {
  std::string s;
  // 50 rounds at 40 ms each make two seconds; every packet of a round shares the counter i.
  for (int i = 0; i < 50; ++i) {
    // 3600 ticks of 90 kHz are 40 ms, and the 90000 offset puts each PTS one second ahead of its
    // PCR.
    const int64_t pts = 90 * 40 * i + 90000;
    s += PcrPacket(static_cast<uint8_t>(i), int64_t{27000} * 40 * i);
    s += PesPacket(kVideoA, static_cast<uint8_t>(i), 0xE0, kMarkA, pts);
    s += PesPacket(kVideoB, static_cast<uint8_t>(i), 0xE0, kMarkB, pts);
    s += PesPacket(kAudio, static_cast<uint8_t>(i), 0xC0, kMarkAudio, pts);
  }
  return s;
}

// Keeps what reaches its input.
class TSinkFilter : public TBaseFilter {
 public:
  // One input pin, "In", which Pins()[0] refers to.
  TSinkFilter() : TBaseFilter(GUID_NULL) { AddPin(std::make_unique<TSinkPin>(*this)); }
  std::vector<uint8_t> Take() {
    std::lock_guard lock(mutex_);
    // Hands back everything gathered so far and leaves the buffer empty, so successive calls
    // return disjoint data.
    return std::exchange(bytes_, {});
  }

 private:
  class TSinkPin : public TBasePin {
   public:
    explicit TSinkPin(TSinkFilter& f) : TBasePin(f, PINDIR_INPUT, "In"), sink_(f) {}
    // Runs on the streaming thread and appends under the same mutex that Take locks.
    HRESULT OnReceive(std::span<const uint8_t> data) override {
      std::lock_guard lock(sink_.mutex_);
      sink_.bytes_.insert(sink_.bytes_.end(), data.begin(), data.end());
      return S_OK;
    }
    TSinkFilter& sink_;
  };
  std::mutex mutex_;
  std::vector<uint8_t> bytes_;
};

bool Contains(const std::vector<uint8_t>& bytes, uint8_t value) {
  return std::find(bytes.begin(), bytes.end(), value) != bytes.end();
}

class LiveStream : public EngineFixture {};

}  // namespace

TEST_F(LiveStream, TunedStreamReachesParserAndDemultiplexerAndFollowsThePidMap) {
  testsupport::WriteFile(env.Root() + "/a.ts", TwoServiceStream());
  TheDishInfo->SetLNB(1, Universal(192));
  TheChannelInfo->AddChannel(Channel(11778, 2, 27500, 192, kVideoA, kAudio), false, false);

  ASSERT_TRUE(engine->BuildGraph());
  ASSERT_NE(engine->ParserFilter, nullptr);
  ASSERT_NE(engine->DemuxVideoPin, nullptr);
  // The build rendered the video pin; the test listens on the pin itself instead.
  DisconnectPinAndDownstream(engine->DemuxVideoPin, engine->Graph);
  auto sink = std::make_shared<TSinkFilter>();
  ASSERT_EQ(engine->Graph->AddFilter(sink, "Sink"), S_OK);
  // A direct connection, so no filter is inserted between the pin and the sink.
  ASSERT_EQ(engine->Graph->ConnectDirect(engine->DemuxVideoPin, sink->Pins()[0], nullptr), S_OK);
  ASSERT_EQ(engine->MediaControl->Run(), S_OK);

  engine->TuneCurrentChannel();
  ASSERT_TRUE(backend->LockedTransponder());
  EXPECT_EQ(engine->GetVideoPID(), kVideoA);
  std::vector<uint8_t> seen;
  // Polls for up to 300 × 10 ms, about three seconds, and stops early once marker A has been seen.
  for (int i = 0; i < 300 && !Contains(seen, kMarkA); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto more = sink->Take();
    seen.insert(seen.end(), more.begin(), more.end());
  }
  EXPECT_TRUE(Contains(seen, kMarkA)) << "the first service's video reaches the demultiplexer's pin";
  // Neither the other video PID nor the audio PID may reach the video pin.
  EXPECT_FALSE(Contains(seen, kMarkB));
  EXPECT_FALSE(Contains(seen, kMarkAudio));

  // The channel change on the same transponder remaps the demultiplexer.
  EXPECT_TRUE(engine->ChangeChannel(Channel(11778, 2, 27500, 192, kVideoB, kAudio)));
  EXPECT_EQ(engine->GetVideoPID(), kVideoB);
  // Data queued before the remap can still carry marker A, so it is drained and thrown away before
  // counting.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  sink->Take();
  seen.clear();
  // A fixed 600 ms window with no early exit, so the absence check for marker A covers the whole
  // span.
  for (int i = 0; i < 60; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto more = sink->Take();
    seen.insert(seen.end(), more.begin(), more.end());
  }
  EXPECT_TRUE(Contains(seen, kMarkB)) << "the new PID's data arrives";
  EXPECT_FALSE(Contains(seen, kMarkA)) << "the old PID's data is gone";
  engine->MediaControl->Stop();
}
