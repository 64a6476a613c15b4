// The live graph on the virtual satellites: what the graph build makes and in which order,
// the picture and sound of a tuned service, channel changes, the two decoder families, the
// AC-3 output, the audio switch and the build's refusals.
#include "DirectShowUtils.h"
#include "LiveGraphTestSupport.h"
#include "media/MpegVideoDecoder.h"
#include "OEMInfo.h"
#include "media/BasePin.h"
#include "media/FilterRegistry.h"
#include "media/StreamOnOffFilter.h"

using namespace livetest;
using namespace std::chrono_literals;

namespace {

// How long a test waits for a picture or sound: generous, for a loaded machine and the
// sanitizers; how fast they come is measured by the live benchmark.
constexpr auto kPatience = 20s;

struct TFamilyCase {
  const char* Vendor;
  uint8_t Family;
  const char* VideoName;
  TGUID VideoClsid;
  const char* AudioName;
  TGUID AudioClsid;
  const char* MuxName;
  TGUID MuxClsid;
  TGUID DumpClsid;
};

const TFamilyCase kFamilies[] = {
    {"cyberlink", 0, "CyberLink Video/SP Decoder(Tavelo)", CLSID_CLVideoDecoder, "CyberLink Audio Decoder(Tavelo)",
     CLSID_CLAudioDecoder, "CyberLink MPEG Muxer", CLSID_CLMuxer, CLSID_CLDump},
    {"qd", 2, "QD MPEG Video Decoder (DTV)", CLSID_QDVideoDecoder, "QD MPEG Audio Decoder (DTV)", CLSID_QDAudioDecoder,
     "QD MPEG Multiplex (DTV)", CLSID_QDMuxer, CLSID_QDDump},
    {"CyberLink", 2, "QD MPEG Video Decoder (DTV)", CLSID_QDVideoDecoder, "QD MPEG Audio Decoder (DTV)",
     CLSID_QDAudioDecoder, "QD MPEG Multiplex (DTV)", CLSID_QDMuxer, CLSID_QDDump},
};

TGUID ClassOf(const std::shared_ptr<IBaseFilter>& filter) {
  TGUID clsid;
  if (filter) filter->GetClassID(clsid);
  return clsid;
}

// Restores the decoder vendor word and the filter registry after a test.
class VendorScope {
 public:
  explicit VendorScope(const char* vendor) : saved_(DecoderVendor), registry_(TFilterRegistry::Instance().Save()) {
    DecoderVendor = vendor;
  }
  ~VendorScope() {
    DecoderVendor = saved_;
    TFilterRegistry::Instance().Restore(registry_);
  }

 private:
  std::string saved_;
  std::shared_ptr<const TFilterRegistry::TSnapshot> registry_;
};

class LiveGraph : public LiveGraphFixture {};

class LivePlayback : public LiveGraphFixture, public ::testing::WithParamInterface<TFamilyCase> {};

}  // namespace

// --- Decoder families. ------------------------------------------------------------------

class DecoderFamilies : public LiveGraphFixture, public ::testing::WithParamInterface<TFamilyCase> {};

TEST_P(DecoderFamilies, VendorWordChoosesTheFamilyAndItsDecoders) {
  const TFamilyCase c = GetParam();
  VendorScope vendor(c.Vendor);
  engine->LoadDefaults();
  EXPECT_EQ(engine->DecoderFamily, c.Family);
  EXPECT_EQ(engine->VideoDecoderName, c.VideoName);
  EXPECT_EQ(engine->VideoDecoderClsid, c.VideoClsid);
  EXPECT_EQ(engine->AudioDecoderName, c.AudioName);
  EXPECT_EQ(engine->AudioDecoderClsid, c.AudioClsid);
  EXPECT_EQ(engine->MuxName, c.MuxName);
  EXPECT_EQ(engine->MuxClsid, c.MuxClsid);
  EXPECT_EQ(engine->DumpClsid, c.DumpClsid);

  TheMainInfo->UseVMR = true;
  TheMainInfo->UseHardwareAcceleration = true;
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->BuildGraph());
  EXPECT_EQ(ClassOf(engine->VideoDecoder), c.VideoClsid);
  EXPECT_EQ(ClassOf(engine->AudioDecoder), c.AudioClsid);
  // The decoder's display mode, renderer and acceleration switches, where it has them.
  std::vector<std::string> calls;
  for (const TVendorCall& call : std::dynamic_pointer_cast<TBaseFilter>(engine->VideoDecoder)->VendorCalls()) {
    std::string text = call.Iid.ToString() + "#" + std::to_string(call.Method);
    for (const auto& arg : call.Args)
      if (const auto* v = std::get_if<int32_t>(&arg)) text += " " + std::to_string(*v);
    calls.push_back(text);
  }
  std::vector<std::string> expected{IID_IVideoSet.ToString() + "#8 2"};
  if (c.Family == 0) {
    expected.push_back(IID_IDecoderProperty.ToString() + "#16 4098 1 4 0 0 0");
    expected.push_back(IID_IDecoderAcceleration.ToString() + "#2 1");
  }
  EXPECT_EQ(calls, expected);
}

INSTANTIATE_TEST_SUITE_P(Vendors, DecoderFamilies, ::testing::ValuesIn(kFamilies),
                         [](const auto& info) { return std::string(info.param.Vendor) + std::to_string(info.index); });

TEST_F(LiveGraph, FamilyFilterNeedsItsNameAndItsClassId) {
  VendorScope vendor("qd");
  engine->LoadDefaults();
  auto& registry = TFilterRegistry::Instance();
  // A filter with the family's name but another class id is listed first.
  registry.UnregisterFilter(CLSID_LegacyAmFilterCategory, "QD MPEG Video Decoder (DTV)");
  registry.RegisterFilter(
      {CLSID_LegacyAmFilterCategory, "QD MPEG Video Decoder (DTV)", "", CLSID_CLVideoDecoder, MERIT_NORMAL, {}});
  engine->ActivateGraph();
  engine->AddVideoDecoder();
  EXPECT_EQ(engine->VideoDecoder, nullptr) << "the name alone is not enough";

  registry.RegisterFilter(
      {CLSID_LegacyAmFilterCategory, "qd mpeg video decoder (dtv) v2", "", CLSID_QDVideoDecoder, MERIT_NORMAL, {}});
  engine->AddVideoDecoder();
  ASSERT_NE(engine->VideoDecoder, nullptr) << "the name compares without regard to case";
  EXPECT_EQ(ClassOf(engine->VideoDecoder), CLSID_QDVideoDecoder);
  std::shared_ptr<IBaseFilter> inGraph;
  ASSERT_EQ(engine->Graph->FindFilterByName("MPEGVideo", inGraph), S_OK);
  EXPECT_EQ(inGraph, engine->VideoDecoder);

  // A second search replaces the first decoder in the graph.
  const auto first = engine->VideoDecoder;
  engine->AddVideoDecoder();
  EXPECT_NE(engine->VideoDecoder, first);
  EXPECT_EQ(FilterNames(), std::vector<std::string>{"MPEGVideo"});
}

// --- Live playback. ---------------------------------------------------------------------

TEST_P(LivePlayback, TunedServicePlaysWithPictureAndSoundAndFollowsAChannelChange) {
  VendorScope vendor(GetParam().Vendor);
  engine->LoadDefaults();
  TheMainInfo->UseVMR = true;
  AddChannels({kAlphaOne, kBetaOne});

  ASSERT_TRUE(engine->StartLive());
  ASSERT_NE(engine->VideoWindow, nullptr);
  const std::string window = engine->VideoWindow->objectName().toStdString();
  EXPECT_EQ(FilterNames(), (std::vector<std::string>{"Network Provider", "Tavelo Virtual DVB-S Tuner",
                                                     "Tavelo Virtual DVB-S Receiver", "Demux", "SmartTeeVideo",
                                                     "TA Parser", "BDA MPEG2 Transport Information Filter",
                                                     "MPEGVideo", "MPEGAudio", window, "Stream OnOff Control",
                                                     "Audio Render"}));
  EXPECT_EQ(NextAfter("TA Parser"), "Demux");
  EXPECT_EQ(PeerName(engine->DemuxVideoPin), "SmartTeeVideo");
  EXPECT_EQ(NextAfter("SmartTeeVideo"), "MPEGVideo");
  EXPECT_EQ(NextAfter("MPEGVideo"), window);
  EXPECT_EQ(PeerName(engine->DemuxAudioPin), "MPEGAudio");
  EXPECT_EQ(NextAfter("MPEGAudio"), "Stream OnOff Control");
  EXPECT_EQ(NextAfter("Stream OnOff Control"), "Audio Render");
  EXPECT_EQ(engine->DemuxAC3Pin, nullptr);
  // The audio renderer's clock is the graph's.
  std::shared_ptr<IReferenceClock> clock;
  ASSERT_EQ(engine->Graph->GetSyncSource(clock), S_OK);
  ASSERT_NE(AudioRender(), nullptr);
  EXPECT_EQ(QueryInterface<IBaseFilter>(clock), std::static_pointer_cast<IBaseFilter>(AudioRender()));
  EXPECT_EQ(engine->Graph->State(), State_Running);
  EXPECT_EQ(engine->GraphBuildCount, 1);

  EXPECT_TRUE(ShowsColour(kAlphaOne.Rgb, kPatience))
      << std::hex << "Alpha One's picture, got " << last;
  int32_t width = 0, height = 0;
  EXPECT_TRUE(engine->GetVideoSize(width, height));
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 576);

  // The sound: buffers reach the sink as fast as the clock runs, beside the pictures. A
  // busy machine may hold the sink back for a while, after which it drops what came late
  // and runs ahead until it is back at the clock: the pace is the median of the last five
  // one-second slices, taken until it is the clock's or the load's time is up.
  ASSERT_TRUE(WaitFor([&] { return AudioRender()->Statistics().Buffers >= 4; }, kPatience));
  std::vector<double> paces;
  auto medianPace = [&] {
    std::vector<double> last(paces.end() - std::min<std::ptrdiff_t>(5, std::ssize(paces)), paces.end());
    std::nth_element(last.begin(), last.begin() + std::ssize(last) / 2, last.end());
    return last[last.size() / 2];
  };
  const auto paceDeadline = std::chrono::steady_clock::now() + testsupport::Scaled(10s);
  do {
    const auto before = AudioRender()->Statistics();
    const auto wallBefore = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(1s);
    const auto after = AudioRender()->Statistics();
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallBefore).count();
    ASSERT_GT(after.Buffers, before.Buffers) << "the sound goes on";
    paces.push_back((static_cast<double>(after.Latest) - static_cast<double>(before.Latest)) / 1e9 / wall);
  } while ((paces.size() < 5 || std::abs(medianPace() - 1.0) > 0.3) && std::chrono::steady_clock::now() < paceDeadline);
  EXPECT_NEAR(medianPace(), 1.0, 0.3) << "audio runs at the pace of the clock; seconds of sound a second: "
                                      << ::testing::PrintToString(paces);
  // Picture and sound keep together. A busy machine may hold the picture back for a moment
  // (the decoder of the second family fell 0.6 s behind the sound on a loaded machine, then
  // caught up): it is given the load's time to come back beside the sound. A decoder that
  // cannot keep up at all leaves pictures out rather than fall ever further behind.
  double apart = 0;
  EXPECT_TRUE(WaitFor([&] {
    const auto frame = VideoRender()->LastFrame();
    const auto sound = AudioRender()->Statistics();
    if (!frame || sound.Latest == UINT64_MAX) return false;
    apart = std::abs(static_cast<double>(frame->Timestamp) - static_cast<double>(sound.Latest)) / 1e9;
    return apart <= 0.5;
  }, 5s)) << "picture and sound keep together: " << apart << " s apart";

  // Another satellite's transponder.
  EXPECT_TRUE(engine->ChangeChannel(Record(kBetaOne)));
  EXPECT_EQ(engine->GetVideoPID(), kBetaOne.VideoPid);
  EXPECT_TRUE(ShowsColour(kBetaOne.Rgb, kPatience)) << std::hex << "Beta One's picture, got " << last;
  const uint64_t buffers = AudioRender()->Statistics().Buffers;
  EXPECT_TRUE(WaitFor([&] { return AudioRender()->Statistics().Buffers > buffers + 10; }, kPatience));
  EXPECT_TRUE(engine->StopLive());
}

// A machine too busy to show every picture: each picture takes 60 ms on its way to the
// window, while 25 come a second. The picture stays beside the sound, leaving pictures out,
// instead of falling ever further behind.
TEST_P(LivePlayback, APictureTooSlowToShowStaysBesideTheSound) {
  VendorScope vendor(GetParam().Vendor);
  engine->LoadDefaults();
  TheMainInfo->UseVMR = true;
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(ShowsColour(kAlphaOne.Rgb, kPatience)) << std::hex << "Alpha One's picture, got " << last;
  const auto renderer = VideoRender();
  ASSERT_NE(renderer, nullptr);
  renderer->SetFrameCallback([](const TVideoFrame&) { std::this_thread::sleep_for(60ms); });
  auto apart = [&] {
    const auto frame = renderer->LastFrame();
    const auto sound = AudioRender()->Statistics();
    if (!frame || sound.Latest == UINT64_MAX) return 0.0;
    return (static_cast<double>(sound.Latest) - static_cast<double>(frame->Timestamp)) / 1e9;
  };
  // Behind by a third of each second, a picture shown in turn would stand 3 s behind the
  // sound after 9 s.
  const auto begin = std::chrono::steady_clock::now();
  WaitFor([&] { return std::chrono::steady_clock::now() - begin >= 4s; }, 4s);
  const uint64_t shown = renderer->FrameCount();
  double furthest = 0;
  while (std::chrono::steady_clock::now() - begin < 9s) {
    furthest = std::max(furthest, apart());
    WaitFor([] { return false; }, 50ms);
  }
  EXPECT_LT(furthest, 1.5) << "the picture stood up to " << furthest << " s behind the sound";
  EXPECT_GT(renderer->FrameCount(), shown + 10) << "the picture goes on";
  renderer->SetFrameCallback({});
  EXPECT_TRUE(engine->StopLive());
}

INSTANTIATE_TEST_SUITE_P(Families, LivePlayback, ::testing::Values(kFamilies[0], kFamilies[1]),
                         [](const auto& info) { return "Family" + std::to_string(info.param.Family); });

// --- AC-3. ------------------------------------------------------------------------------

class Ac3Output : public LiveGraphFixture, public ::testing::WithParamInterface<bool> {};

TEST_P(Ac3Output, AnAc3OnlyServiceRebuildsTheGraphOnTheAc3Pin) {
  const bool spdif = GetParam();
  TheMainInfo->UseVMR = true;
  TheMainInfo->AC3OverSPDIF = spdif;
  AddChannels({kAlphaOne, kAlphaCinema});
  ASSERT_TRUE(engine->StartLive());
  ASSERT_FALSE(engine->AC3Enabled);
  const auto firstGraph = engine->Graph;

  TheChannelInfo->SetCurrent(2);
  EXPECT_TRUE(engine->ChangeChannel(Record(kAlphaCinema)));
  EXPECT_NE(engine->Graph, firstGraph) << "the whole graph is built again";
  EXPECT_TRUE(engine->AC3Enabled);
  EXPECT_TRUE(TheMainInfo->AC3Mode);
  ASSERT_NE(engine->DemuxAC3Pin, nullptr);
  std::vector<AM_MEDIA_TYPE> types;
  ASSERT_EQ(engine->DemuxAC3Pin->EnumMediaTypes(types), S_OK);
  ASSERT_EQ(types.size(), 1u);
  const AM_MEDIA_TYPE& type = types.front();
  EXPECT_EQ(type.majortype, MEDIATYPE_Audio);
  EXPECT_EQ(type.subtype, spdif ? MEDIASUBTYPE_DOLBY_AC3_SPDIF : MEDIASUBTYPE_DOLBY_AC3);
  EXPECT_TRUE(type.bFixedSizeSamples);
  EXPECT_FALSE(type.bTemporalCompression);
  EXPECT_EQ(type.lSampleSize, 0u);
  EXPECT_EQ(type.formattype, FORMAT_WaveFormatEx);
  std::vector<uint8_t> format(40, 0);
  const uint8_t head[] = {0x92, 0x00, 0x06, 0x00, 0x80, 0xBB, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0x10, 0x00, 0x16, 0x00};
  std::copy(std::begin(head), std::end(head), format.begin());
  EXPECT_EQ(type.pbFormat, format);
  std::string id;
  engine->DemuxAC3Pin->QueryId(id);
  EXPECT_EQ(id, "AC3");

  EXPECT_EQ(PeerName(engine->DemuxAC3Pin), "MPEGAudio");
  EXPECT_EQ(PeerName(engine->DemuxAudioPin), "") << "the MPEG audio pin stays free";
  EXPECT_EQ(NextAfter("MPEGAudio"), "Stream OnOff Control");
  EXPECT_EQ(NextAfter("Stream OnOff Control"), "Audio Render");
  EXPECT_EQ(engine->GetAC3PID(), kAlphaCinema.Ac3Pid);
  EXPECT_TRUE(ShowsColour(kAlphaCinema.Rgb, kPatience)) << std::hex << "Alpha Cinema's picture, got " << last;
  EXPECT_TRUE(WaitFor([&] { return AudioRender() && AudioRender()->Statistics().Buffers >= 20; }, kPatience))
      << "the AC-3 track plays";

  // A service with MPEG audio switches AC-3 off again.
  TheChannelInfo->SetCurrent(1);
  EXPECT_TRUE(engine->ChangeChannel(Record(kAlphaOne)));
  EXPECT_FALSE(engine->AC3Enabled);
  EXPECT_FALSE(TheMainInfo->AC3Mode);
  EXPECT_EQ(engine->DemuxAC3Pin, nullptr);
  EXPECT_EQ(PeerName(engine->DemuxAudioPin), "MPEGAudio");
}

INSTANTIATE_TEST_SUITE_P(Spdif, Ac3Output, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "OverSpdif" : "Dolby"; });

// --- Audio switch, AC-3 switch, refusals. -----------------------------------------------

TEST_F(LiveGraph, MutingBeforeARestartKeepsTheNewSwitchMuted) {
  engine->SetAudioOn(false);
  EXPECT_TRUE(engine->AudioOn) << "without a stream switch nothing changes";
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  auto onOff = std::dynamic_pointer_cast<TStreamOnOffFilter>(engine->StreamOnOffFilter);
  ASSERT_NE(onOff, nullptr);
  EXPECT_TRUE(onOff->IsOn());

  engine->SetAudioOn(false);
  EXPECT_FALSE(engine->AudioOn);
  EXPECT_FALSE(onOff->IsOn());

  ASSERT_TRUE(engine->Restart());
  auto renewed = std::dynamic_pointer_cast<TStreamOnOffFilter>(engine->StreamOnOffFilter);
  ASSERT_NE(renewed, nullptr);
  EXPECT_NE(renewed, onOff);
  EXPECT_FALSE(renewed->IsOn()) << "the new switch starts muted";
  ASSERT_FALSE(renewed->VendorCalls().empty());
  EXPECT_EQ(renewed->VendorCalls().front().Args, std::vector<TVendorValue>{int32_t{0}});

  engine->SetAudioOn(true);
  EXPECT_TRUE(engine->AudioOn);
  EXPECT_TRUE(renewed->IsOn());
}

TEST_F(LiveGraph, RestartKeepsTheRecordingSettings) {
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  // A scheduled job's settings, as the job hands them over before its channel is tuned.
  CaptureInfoRecord.TimeLimitOn = true;
  CaptureInfoRecord.TimeLimitSeconds = 20;
  CaptureInfoRecord.AutoFileName = false;
  CaptureInfoRecord.FileBaseName = "/tmp/Job";
  engine->MpegType = 3;
  ASSERT_TRUE(engine->Restart());
  EXPECT_TRUE(CaptureInfoRecord.TimeLimitOn);
  EXPECT_EQ(CaptureInfoRecord.TimeLimitSeconds, 20);
  EXPECT_FALSE(CaptureInfoRecord.AutoFileName);
  EXPECT_EQ(CaptureInfoRecord.FileBaseName, "/tmp/Job");
  EXPECT_EQ(engine->MpegType, 3);
}

TEST_F(LiveGraph, Ac3SwitchToTheCurrentValueLeavesTheGraphRunning) {
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  const auto graph = engine->Graph;
  engine->SetAC3Audio(false);
  EXPECT_EQ(engine->Graph, graph);
  EXPECT_EQ(engine->Graph->State(), State_Running);
  EXPECT_EQ(engine->GraphBuildCount, 1);
}

TEST_F(LiveGraph, BuildWhileRecordingLeavesTheRunningGraphAlone) {
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  const auto names = FilterNames();
  engine->Recording = true;
  EXPECT_FALSE(engine->BuildGraph());
  EXPECT_EQ(FilterNames(), names);
  EXPECT_EQ(engine->Graph->State(), State_Running);
  EXPECT_EQ(engine->GraphBuildCount, 1);
}

TEST_F(LiveGraph, MissingParserFilterFailsWithItsWarningEvenInAScheduledRecording) {
  auto& registry = TFilterRegistry::Instance();
  const auto saved = registry.Save();
  registry.UnregisterClass(CLSID_TAParserFilter);
  AddChannels({kAlphaOne});
  engine->ScheduledRecording = true;
  EXPECT_FALSE(engine->BuildGraph());
  registry.Restore(saved);
  EXPECT_EQ(warnings, std::vector<std::string>{"Cannot create TA filter..."});
  EXPECT_TRUE(boxes->Shown.empty()) << "no message box during a scheduled recording";
  EXPECT_TRUE(FilterNames().empty()) << "the failed build empties the graph";
  EXPECT_EQ(engine->DemuxVideoPin, nullptr);

  // Outside a scheduled recording the render failure is also reported in a box.
  engine->ScheduledRecording = false;
  registry.UnregisterClass(CLSID_TAParserFilter);
  EXPECT_FALSE(engine->BuildGraph());
  registry.Restore(saved);
  EXPECT_EQ(boxes->Shown, std::vector<std::string>{"Cannot render MPEG2 Demux filter..."});
  ASSERT_EQ(warnings.size(), 2u);
}

TEST_F(LiveGraph, AudioPathIsRebuiltThroughTheAudioTeeAndBack) {
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  engine->SetAudioOn(false);
  const auto firstSwitch = engine->StreamOnOffFilter;
  ASSERT_TRUE(engine->StopLive());
  engine->AudioTeeLivePin = engine->DemuxVideoPin;
  engine->AudioTeeRecordPin = engine->DemuxVideoPin;
  EXPECT_FALSE(engine->RebuildAudioPath(true, true)) << "there is no AC-3 pin";

  ASSERT_TRUE(engine->RebuildAudioPath(false, true));
  EXPECT_EQ(engine->AudioTeeLivePin, nullptr);
  EXPECT_EQ(engine->AudioTeeRecordPin, nullptr);
  EXPECT_EQ(PeerName(engine->DemuxAudioPin), "SmartTeeAudio");
  EXPECT_EQ(NextAfter("SmartTeeAudio"), "MPEGAudio");
  EXPECT_EQ(NextAfter("MPEGAudio"), "Stream OnOff Control");
  EXPECT_EQ(NextAfter("Stream OnOff Control"), "Audio Render");
  const auto names = FilterNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Audio Render"), 1) << "the old chain left the graph";
  EXPECT_EQ(std::count(names.begin(), names.end(), "MPEGAudio"), 1);
  auto renewed = std::dynamic_pointer_cast<TStreamOnOffFilter>(engine->StreamOnOffFilter);
  ASSERT_NE(renewed, nullptr);
  EXPECT_NE(engine->StreamOnOffFilter, firstSwitch);
  EXPECT_FALSE(renewed->IsOn()) << "the new switch keeps the mute";
  std::shared_ptr<IPin> free;
  ASSERT_TRUE(TDVBSInfo::FindOutputPin(engine->AudioTee, free));
  EXPECT_EQ(PeerName(free), "") << "the tee offers an output for the recording";

  ASSERT_EQ(engine->MediaControl->Run(), S_OK);
  EXPECT_TRUE(WaitFor([&] { return AudioRender()->Statistics().Buffers >= 10; }, kPatience)) << "sound through the tee";
  ASSERT_TRUE(engine->StopLive());

  // And back without the tee.
  ASSERT_TRUE(engine->RebuildAudioPath(false, false));
  EXPECT_EQ(PeerName(engine->DemuxAudioPin), "MPEGAudio");
  const auto after = FilterNames();
  EXPECT_EQ(std::count(after.begin(), after.end(), "SmartTeeAudio"), 0);
  EXPECT_EQ(std::count(after.begin(), after.end(), "Audio Render"), 1);
}

// --- The plain window mode. -------------------------------------------------------------

// A video decoder of family 0 that takes no input.
class TRefusingDecoder : public TBaseFilter {
 public:
  TRefusingDecoder() : TBaseFilter(CLSID_CLVideoDecoder) {
    AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "In", std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2DATA)}));
    AddPin(std::make_unique<TBasePin>(*this, PINDIR_OUTPUT, "Out", std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2DATA)}));
  }
};

struct TPlainCase {
  const char* Name;
  bool DecoderRefuses;
  bool Scheduled;
  bool TeeRegistered;
};

class PlainWindow : public LiveGraphFixture, public ::testing::WithParamInterface<TPlainCase> {};

TEST_P(PlainWindow, VideoPassesTheTeeAndTheDecoderToTheWindow) {
  const TPlainCase c = GetParam();
  VendorScope vendor("cyberlink");
  engine->LoadDefaults();
  auto& registry = TFilterRegistry::Instance();
  if (c.DecoderRefuses) registry.RegisterClass(CLSID_CLVideoDecoder, [] { return std::make_shared<TRefusingDecoder>(); });
  if (!c.TeeRegistered) registry.UnregisterFilter(CLSID_LegacyAmFilterCategory, "Infinite Pin Tee Filter");
  TheMainInfo->UseVMR = false;
  AddChannels({kAlphaOne});
  engine->ScheduledRecording = c.Scheduled;
  ASSERT_TRUE(engine->StartLive());
  ASSERT_EQ(engine->VideoWindow->Mode, TVideoMode::Normal);
  TGUID renderer;
  engine->VideoWindow->Renderer()->GetClassID(renderer);
  EXPECT_EQ(renderer, CLSID_VideoRenderer);

  const std::string window = engine->VideoWindow->objectName().toStdString();
  if (c.TeeRegistered) {
    EXPECT_EQ(PeerName(engine->DemuxVideoPin), "SmartTeeVideo");
    EXPECT_EQ(NextAfter("SmartTeeVideo"), c.DecoderRefuses ? "QD MPEG Video Decoder (DTV)" : "MPEGVideo");
  } else {
    EXPECT_EQ(PeerName(engine->DemuxVideoPin), "MPEGVideo");
  }
  if (!c.DecoderRefuses) EXPECT_EQ(NextAfter("MPEGVideo"), window);
  const bool warned = std::any_of(warnings.begin(), warnings.end(),
                                  [](const std::string& w) { return w.find("1008") != std::string::npos; });
  EXPECT_EQ(warned, c.DecoderRefuses && !c.Scheduled);
  EXPECT_TRUE(ShowsColour(kAlphaOne.Rgb, kPatience)) << std::hex << "the picture, got " << last;
}

INSTANTIATE_TEST_SUITE_P(Cases, PlainWindow,
                         ::testing::Values(TPlainCase{"Decoder", false, false, true},
                                           TPlainCase{"RefusingDecoder", true, false, true},
                                           TPlainCase{"RefusingDecoderScheduled", true, true, true},
                                           TPlainCase{"NoTee", false, false, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A service whose video is H.264 or HEVC: the decoder finds out from the stream and the
// user sees the decoder's warning instead of a black window without a word (none during a
// scheduled recording); the next service is looked at afresh.
TEST_F(LiveGraph, AVideoStreamTheDecoderCannotTakeShowsTheDecoderWarning) {
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(ShowsColour(kAlphaOne.Rgb, 3000ms)) << "the MPEG-2 service plays without a warning";
  const auto count1008 = [&] {
    QCoreApplication::processEvents();
    return std::count_if(warnings.begin(), warnings.end(), [](const std::string& w) { return w.find("1008") != std::string::npos; });
  };
  EXPECT_EQ(count1008(), 0);
  const auto decoder = std::dynamic_pointer_cast<platform::media::TMpegVideoDecoder>(engine->VideoDecoder);
  ASSERT_NE(decoder, nullptr);

  // Another service, on a PID this stream does not carry: the H.264 bytes stand for its video.
  const uint8_t h264[] = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0, 0x00, 0x00, 0x00, 0x01, 0x67, 0x64, 0x00, 0x28, 0xAC};
  const auto tune = [&] {
    engine->UnmapPIDs(engine->GetVideoPID(), engine->GetAudioPID(), 0);
    engine->MapPIDs(0x1FF0, 0x1FF1, 0);
  };
  tune();
  decoder->CheckStream(h264);
  decoder->CheckStream(h264);
  EXPECT_EQ(count1008(), 1) << "one warning per service";

  engine->ScheduledRecording = true;
  tune();
  decoder->CheckStream(h264);
  EXPECT_EQ(count1008(), 1) << "no warning during a scheduled recording";
}
