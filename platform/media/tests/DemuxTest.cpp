#include <gtest/gtest.h>

#include "media/FilterGraphManager.h"
#include "media/Mpeg2Demultiplexer.h"
#include "media/PtsTimeline.h"
#include "media/TransportInformationFilter.h"
#include "media/tests/TestFilters.h"
#include "media/tests/TsBuilder.h"

namespace platform::media {
namespace {

using namespace testing;

// A byte sink that keeps what it receives, one entry per Receive.
class TCollectingPin : public TBasePin {
 public:
  using TBasePin::TBasePin;
  std::vector<std::vector<uint8_t>> Units;

 protected:
  HRESULT OnReceive(std::span<const uint8_t> data) override {
    Units.emplace_back(data.begin(), data.end());
    return S_OK;
  }
};

class TCollector : public TBaseFilter {
 public:
  explicit TCollector(const AM_MEDIA_TYPE& accepts) : TBaseFilter(kTestFilterClsid) {
    pin_ = &static_cast<TCollectingPin&>(
        AddPin(std::make_unique<TCollectingPin>(*this, PINDIR_INPUT, "In", std::vector<AM_MEDIA_TYPE>{accepts})));
  }
  std::vector<std::vector<uint8_t>>& Units() { return pin_->Units; }

 private:
  TCollectingPin* pin_;
};

// Source (byte push) -> Demux with the pins "Video" (MPEG-2 video) and "Audio".
class DemuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    source->PinAt(0).SetMediaTypes({MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_TRANSPORT)});
    graph->AddFilter(source, "Source");
    graph->AddFilter(demux, "Demux");
    ASSERT_EQ(graph->ConnectDirect(source->Pin(0), demux->Pins()[0], nullptr), S_OK);
    ASSERT_EQ(demux->CreateOutputPin(MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO), "Video", video), S_OK);
    ASSERT_EQ(demux->CreateOutputPin(MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_MPEG2_AUDIO), "Audio", audio), S_OK);
    graph->AddFilter(videoSink, "VideoSink");
    graph->AddFilter(audioSink, "AudioSink");
    ASSERT_EQ(graph->ConnectDirect(video, videoSink->Pins()[0], nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(audio, audioSink->Pins()[0], nullptr), S_OK);
  }
  void Map(const std::shared_ptr<IPin>& pin, uint32_t pid, MEDIA_SAMPLE_CONTENT content = MEDIA_ELEMENTARY_STREAM) {
    auto map = QueryInterface<IMPEG2PIDMap>(pin);
    ASSERT_NE(map, nullptr);
    ASSERT_EQ(map->MapPID({&pid, 1}, content), S_OK);
  }
  void Push(const std::vector<uint8_t>& bytes, size_t chunk = 1000) {
    for (size_t i = 0; i < bytes.size(); i += chunk)
      ASSERT_EQ(source->PinAt(0).Deliver({bytes.data() + i, std::min(chunk, bytes.size() - i)}), S_OK);
  }

  std::shared_ptr<TFilterGraphManager> graph = TFilterGraphManager::Create();
  std::shared_ptr<TTestFilter> source = MakeSource(MEDIATYPE_Stream);
  std::shared_ptr<TMpeg2Demultiplexer> demux = std::make_shared<TMpeg2Demultiplexer>();
  std::shared_ptr<IPin> video, audio;
  std::shared_ptr<TCollector> videoSink = std::make_shared<TCollector>(MakeMediaType(MEDIATYPE_Video));
  std::shared_ptr<TCollector> audioSink = std::make_shared<TCollector>(MakeMediaType(MEDIATYPE_Audio));
};

TEST_F(DemuxTest, InputConnectionMakesTheTablePinAndPinsKeepTheirOrder) {
  std::vector<std::string> names;
  for (const auto& pin : demux->Pins()) {
    std::string id;
    pin->QueryId(id);
    names.push_back(id);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"MPEG-2 Stream", "PSI", "Video", "Audio"}));
  std::shared_ptr<IPin> again;
  EXPECT_EQ(demux->CreateOutputPin(MakeMediaType(MEDIATYPE_Video), "Video", again), E_INVALIDARG);
  std::vector<PID_MAP> map;
  QueryInterface<IMPEG2PIDMap>(demux->Pins()[1])->EnumPIDMap(map);
  EXPECT_EQ(map, (std::vector<PID_MAP>{{0, MEDIA_MPEG2_PSI}}));
  EXPECT_EQ(demux->DeleteOutputPin("Video"), VFW_E_ALREADY_CONNECTED);
  EXPECT_EQ(demux->DeleteOutputPin("Nothing"), VFW_E_NOT_FOUND);
}

TEST_F(DemuxTest, DeliversTheElementaryStreamsOfMappedPidsAcrossChunking) {
  Map(video, 0x100);
  Map(audio, 0x101);
  TTsBuilder ts;
  std::vector<uint8_t> big(1000);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i);
  ts.AddPes(0x100, 0xE0, 90000, big);
  ts.AddPes(0x101, 0xC0, 90000, {1, 2, 3});
  ts.AddPes(0x102, 0xC1, 90000, {9, 9, 9});  // not mapped
  ts.AddPes(0x100, 0xE0, 93600, {7});
  ASSERT_EQ(graph->Run(), S_OK);
  Push(ts.Bytes(), 77);  // chunks that cut packets
  graph->Stop();
  ASSERT_EQ(videoSink->Units().size(), 2u);
  EXPECT_EQ(videoSink->Units()[0], big);
  EXPECT_EQ(videoSink->Units()[1], std::vector<uint8_t>{7});
  ASSERT_EQ(audioSink->Units().size(), 1u);
  EXPECT_EQ(audioSink->Units()[0], (std::vector<uint8_t>{1, 2, 3}));
}

TEST_F(DemuxTest, AfterARemapOnlyTheNewPidReachesThePin) {
  Map(video, 0x100);
  ASSERT_EQ(graph->Run(), S_OK);
  TTsBuilder before;
  before.AddPes(0x100, 0xE0, 0, {1});
  before.AddPes(0x200, 0xE0, 0, {2});
  Push(before.Bytes());
  const uint32_t old = 0x100, fresh = 0x200;
  auto map = QueryInterface<IMPEG2PIDMap>(video);
  ASSERT_EQ(map->UnmapPID({&old, 1}), S_OK);
  ASSERT_EQ(map->MapPID({&fresh, 1}, MEDIA_ELEMENTARY_STREAM), S_OK);
  TTsBuilder after;
  after.AddPes(0x100, 0xE0, 0, {3});
  after.AddPes(0x200, 0xE0, 0, {4});
  Push(after.Bytes());
  EXPECT_EQ(videoSink->Units(), (std::vector<std::vector<uint8_t>>{{1}, {4}}));
  std::vector<PID_MAP> pids;
  map->EnumPIDMap(pids);
  EXPECT_EQ(pids, (std::vector<PID_MAP>{{0x200, MEDIA_ELEMENTARY_STREAM}}));
  const uint32_t bad = 0x2000;
  EXPECT_EQ(map->MapPID({&bad, 1}, MEDIA_ELEMENTARY_STREAM), E_INVALIDARG);
}

// A newly mapped video stream starts at a picture that decodes on its own: pictures that
// need an earlier one are dropped until then (they would be built on what the previous
// stream left in the decoder); sound and video of other kinds pass from the start.
TEST_F(DemuxTest, ANewlyMappedVideoStreamStartsAtAPictureThatStandsAlone) {
  const std::vector<uint8_t> p = {0, 0, 1, 0x00, 0x00, 2 << 3}, b = {0, 0, 1, 0x00, 0x00, 3 << 3},
                             i = {0, 0, 1, 0x00, 0x00, 1 << 3}, sequence = {0, 0, 1, 0xB3, 0x2D, 0x02},
                             gop = {0, 0, 1, 0xB8, 0x00, 0x08}, h264 = {0, 0, 0, 1, 0x09, 0xF0};
  struct TCase {
    const char* Name;
    std::vector<std::vector<uint8_t>> Units, Delivered;
  } const cases[] = {
      {"P and B pictures before an I picture", {p, b, i, p, b}, {i, p, b}},
      {"a sequence header", {p, sequence, p}, {sequence, p}},
      {"a group of pictures", {b, gop, b}, {gop, b}},
      {"an I picture first", {i, p}, {i, p}},
      {"another kind of video", {h264, p}, {h264, p}},
  };
  ASSERT_EQ(graph->Run(), S_OK);
  uint32_t pid = 0x100;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Map(video, pid);
    Map(audio, pid + 1);
    TTsBuilder ts;
    for (size_t n = 0; n < c.Units.size(); ++n) {
      ts.AddPes(static_cast<uint16_t>(pid), 0xE0, 3600 * n, c.Units[n]);
      ts.AddPes(static_cast<uint16_t>(pid + 1), 0xC0, 3600 * n, {static_cast<uint8_t>(n)});
    }
    ts.AddPes(static_cast<uint16_t>(pid), 0xE0, 0, {});  // the unit start that ends the last picture
    Push(ts.Bytes());
    EXPECT_EQ(videoSink->Units(), c.Delivered);
    EXPECT_EQ(audioSink->Units().size(), c.Units.size()) << "sound is not held back";
    const uint32_t pids[] = {pid, pid + 1};
    QueryInterface<IMPEG2PIDMap>(video)->UnmapPID({&pids[0], 1});
    QueryInterface<IMPEG2PIDMap>(audio)->UnmapPID({&pids[1], 1});
    videoSink->Units().clear();
    audioSink->Units().clear();
    pid += 0x10;
  }
  // The PID just unmapped, mapped again, goes on as it was.
  Map(video, pid);
  TTsBuilder before;
  before.AddPes(static_cast<uint16_t>(pid), 0xE0, 0, i);
  Push(before.Bytes());
  QueryInterface<IMPEG2PIDMap>(video)->UnmapPID({&pid, 1});
  Map(video, pid);
  TTsBuilder after;
  after.AddPes(static_cast<uint16_t>(pid), 0xE0, 3600, p);
  Push(after.Bytes());
  EXPECT_EQ(videoSink->Units(), (std::vector<std::vector<uint8_t>>{i, p}));
}

// A video PID unmapped and mapped again (a re-tune at a recording's start) goes on as it was
// only when nothing of its stream passed in between; when its stream went on meanwhile,
// the pictures after the gap are predicted from pictures that never arrived, and it starts
// again at a picture that stands alone, as another stream does.
TEST_F(DemuxTest, AVideoPidMappedAgainAfterItsStreamWentOnStartsAtAPictureThatStandsAlone) {
  const std::vector<uint8_t> p = {0, 0, 1, 0x00, 0x00, 2 << 3}, i = {0, 0, 1, 0x00, 0x00, 1 << 3};
  struct TCase {
    const char* Name;
    std::vector<std::vector<uint8_t>> WhileUnmapped, Delivered;
  } const cases[] = {
      {"nothing passed", {}, {i, p, p, i}},
      {"pictures passed", {p, p}, {i, i}},
  };
  ASSERT_EQ(graph->Run(), S_OK);
  uint16_t pid = 0x100;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const uint32_t mapped = pid;
    Map(video, mapped);
    TTsBuilder before;
    before.AddPes(pid, 0xE0, 0, i);
    Push(before.Bytes());
    QueryInterface<IMPEG2PIDMap>(video)->UnmapPID({&mapped, 1});
    TTsBuilder gap;
    for (size_t n = 0; n < c.WhileUnmapped.size(); ++n) gap.AddPes(pid, 0xE0, 3600 * (n + 1), c.WhileUnmapped[n]);
    Push(gap.Bytes());
    Map(video, mapped);
    TTsBuilder after;
    after.AddPes(pid, 0xE0, 3600 * 3, p);
    after.AddPes(pid, 0xE0, 3600 * 4, p);
    after.AddPes(pid, 0xE0, 3600 * 5, i);
    Push(after.Bytes());
    EXPECT_EQ(videoSink->Units(), c.Delivered);
    QueryInterface<IMPEG2PIDMap>(video)->UnmapPID({&mapped, 1});
    videoSink->Units().clear();
    pid += 0x10;
  }
}

// The graph may stand while the tuner's stream goes on: paused (a recording's pause, or the
// start of a graph, whose pipeline is built and started while the tuner already streams)
// or stopped. What arrives meanwhile is not handed on: it would reach the pipeline on a
// running time that stands still, ahead of what comes once the graph runs. After it the
// video goes on from a picture that stands alone, as after a channel change, and the sound
// at its next frame; a graph that stood while nothing arrived goes on as it was.
TEST_F(DemuxTest, WhatArrivesWhileTheGraphStandsIsDroppedAndVideoGoesOnFromAPictureThatStandsAlone) {
  const std::vector<uint8_t> p = {0, 0, 1, 0x00, 0x00, 2 << 3}, i = {0, 0, 1, 0x00, 0x00, 1 << 3};
  struct TCase {
    const char* Name;
    bool Stop;  // else pause
    std::vector<std::vector<uint8_t>> WhileStanding, Delivered;
  } const cases[] = {
      {"paused, nothing arrived", false, {}, {i, p, p, i}},
      {"paused while pictures arrived", false, {p, p}, {i, i}},
      {"stopped while pictures went by", true, {p, p}, {i, i}},
  };
  uint16_t pid = 0x100;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const uint32_t mapped[] = {pid, static_cast<uint32_t>(pid + 1)};
    const auto audioPid = static_cast<uint16_t>(pid + 1);
    Map(video, mapped[0]);
    Map(audio, mapped[1]);
    ASSERT_EQ(graph->Run(), S_OK);
    TTsBuilder before;
    before.AddPes(pid, 0xE0, 0, i);
    before.AddPes(audioPid, 0xC0, 0, {1});
    Push(before.Bytes());
    ASSERT_EQ(c.Stop ? graph->Stop() : graph->Pause(), S_OK);
    TTsBuilder gap;
    for (size_t n = 0; n < c.WhileStanding.size(); ++n) {
      gap.AddPes(pid, 0xE0, 3600 * (n + 1), c.WhileStanding[n]);
      gap.AddPes(audioPid, 0xC0, 3600 * (n + 1), {2});
    }
    if (!c.Stop) Push(gap.Bytes());  // a stopped graph refuses it
    ASSERT_EQ(graph->Run(), S_OK);
    TTsBuilder after;
    for (uint8_t n = 3; n <= 5; ++n) {
      after.AddPes(pid, 0xE0, 3600 * n, n == 5 ? i : p);
      after.AddPes(audioPid, 0xC0, 3600 * n, {n});
    }
    after.AddPes(pid, 0xE0, 0, {});  // the unit start that ends the last picture
    Push(after.Bytes());
    EXPECT_EQ(videoSink->Units(), c.Delivered);
    EXPECT_EQ(audioSink->Units(), (std::vector<std::vector<uint8_t>>{{1}, {3}, {4}, {5}}));
    QueryInterface<IMPEG2PIDMap>(video)->UnmapPID({&mapped[0], 1});
    QueryInterface<IMPEG2PIDMap>(audio)->UnmapPID({&mapped[1], 1});
    videoSink->Units().clear();
    audioSink->Units().clear();
    pid += 0x10;
  }
}

TEST_F(DemuxTest, TablePinFeedsTheTransportInformationFilterWholeSections) {
  auto tif = std::make_shared<TTransportInformationFilter>();
  graph->AddFilter(tif, "TIF");
  ASSERT_EQ(graph->ConnectDirect(demux->Pins()[1], tif->Pins()[0], nullptr), S_OK);
  ASSERT_EQ(graph->Run(), S_OK);
  TTsBuilder ts;
  std::vector<uint8_t> pat = {0x00, 0xB0, 0x0D, 0x03, 0xE9, 0xC1, 0x00, 0x00, 0x00, 0x65, 0xE1, 0x00, 0, 0, 0, 0};
  ts.AddSection(0, pat);
  ts.AddSection(0, pat);
  Push(ts.Bytes(), 188);
  EXPECT_EQ(tif->SectionCount(0x00), 2u);
  EXPECT_EQ(tif->SectionCount(), 2u);
}

TEST_F(DemuxTest, DataIsDroppedWhileStoppedAndGarbageIsSkipped) {
  Map(audio, 0x101);
  TTsBuilder ts;
  ts.AddPes(0x101, 0xC0, 0, {5});
  ts.AddPes(0x101, 0xC0, 0, {6});
  std::vector<uint8_t> noisy = {0x12, 0x47, 0x00};  // junk before the first sync byte
  noisy.insert(noisy.end(), ts.Bytes().begin(), ts.Bytes().end());
  EXPECT_EQ(source->PinAt(0).Deliver(noisy), VFW_E_WRONG_STATE);
  ASSERT_EQ(graph->Run(), S_OK);
  Push(noisy);
  EXPECT_EQ(audioSink->Units(), (std::vector<std::vector<uint8_t>>{{5}, {6}}));
}

// However a stream is cut into chunks (inside a packet, at a boundary, just past one), the
// same units come out as from the whole.
TEST_F(DemuxTest, ChunksCutAnywhereGiveTheSameUnits) {
  Map(audio, 0x101);
  TTsBuilder ts;
  ts.AddPes(0x101, 0xC0, 0, {5});
  ts.AddPes(0x101, 0xC0, 0, {6});
  std::vector<uint8_t> stream = ts.Bytes();
  TTsBuilder more;
  more.AddPes(0x101, 0xC0, 0, {7});
  more.AddPes(0x101, 0xC0, 0, {8});
  stream.insert(stream.end(), more.Bytes().begin(), more.Bytes().end());
  const auto run = [&](size_t chunk) {
    const size_t before = audioSink->Units().size();
    EXPECT_EQ(graph->Run(), S_OK);
    Push(stream, chunk);
    graph->Stop();
    const auto units = audioSink->Units();
    return std::vector<std::vector<uint8_t>>(units.begin() + static_cast<std::ptrdiff_t>(before), units.end());
  };
  run(stream.size());
  const auto whole = run(stream.size());
  ASSERT_FALSE(whole.empty());
  for (const size_t chunk : {size_t{1}, size_t{77}, size_t{187}, size_t{188}, size_t{189}, size_t{376}, size_t{377},
                             size_t{500}})
    EXPECT_EQ(run(chunk), whole) << "chunks of " << chunk;
}

TEST(PtsTimelineTest, StreamsShareEraAndJumpsStartANewOne) {
  TPtsTimeline timeline(1000);
  TPtsTimeline::TStream video, audio;
  uint64_t now = 5'000'000'000;
  auto clock = [&] { return now; };
  EXPECT_EQ(timeline.Map(video, 900000, clock), 5'000'001'000u);
  EXPECT_EQ(timeline.Map(audio, 900000 + 9000, clock), 5'100'001'000u);
  // The 33-bit stamp wraps without a jump.
  TPtsTimeline::TStream wrap;
  TPtsTimeline t2(0);
  EXPECT_EQ(t2.Map(wrap, (uint64_t{1} << 33) - 90000, clock), now);
  EXPECT_EQ(t2.Map(wrap, 0, clock), now + 1'000'000'000);
  // The source loops: video jumps back first, then audio follows into the same era.
  now = 20'000'000'000;
  const uint64_t v = timeline.Map(video, 0, clock);
  EXPECT_EQ(v, 20'000'001'000u);
  EXPECT_EQ(timeline.Map(audio, 4500, clock), v + 50'000'000);
}

// The stream's clock places each stream by its own lead: audio sent shortly before its time
// never lands behind now because the video before it was sent far ahead; and after the
// clock changed (another transponder) no stream joins an era of the old clock, however near
// its stamps happen to lie.
TEST(PtsTimelineTest, TheStreamClockKeepsEachStreamsLeadAndAChangedClockStartsAfresh) {
  uint64_t wall = 1'000'000'000, now = 5'000'000'000;
  TPtsTimeline timeline(400'000'000, [&] { return wall; });
  auto clock = [&] { return now; };
  timeline.ClockReference(0x100, 900000);                      // clock at 10 s
  TPtsTimeline::TStream video, audio;
  const uint64_t v = timeline.Map(video, 900000 + 63000, clock);  // video 0.7 s ahead
  EXPECT_EQ(v, now + 150'000'000 + 700'000'000);
  const uint64_t a = timeline.Map(audio, 900000 + 9000, clock);   // audio 0.1 s ahead
  EXPECT_EQ(a, now + 150'000'000 + 100'000'000);
  EXPECT_GT(a, now) << "audio lies ahead of now";

  // Another transponder: its clock stands 1 s from where the old one would be; its stamps lie
  // within the jump limit of the old era.
  wall += 1'000'000'000, now += 1'000'000'000;
  timeline.ClockReference(0x200, 900000 + 90000 + 90000);
  TPtsTimeline::TStream video2, audio2;
  const uint64_t v2 = timeline.Map(video2, 900000 + 90000 + 90000 + 45000, clock);
  EXPECT_EQ(v2, now + 150'000'000 + 500'000'000) << "a new era on the new clock";
  const uint64_t a2 = timeline.Map(audio2, 900000 + 90000 + 90000 + 4500, clock);
  EXPECT_EQ(a2, v2 - 450'000'000) << "the audio joins the new era";
  // The old video stream, if still mapped, moves to the new clock's era too.
  EXPECT_NE(timeline.Map(video, 900000 + 63000 + 90000, clock), v + 1'000'000'000);
}

}  // namespace
}  // namespace platform::media
