// Recordings of the services on the virtual satellites, read back by GStreamer's own
// demultiplexer and decoders: the program stream with MPEG audio and with AC-3, the
// transport-stream dump, and the audio-only recording of a radio service; and recordings
// whose file is removed while they record.
#include <filesystem>
#include <fstream>

#include "CaptureRecording.h"
#include "DataFolder.h"
#include "LauncherLink.h"
#include "LiveGraphTestSupport.h"
#include "Messaging.h"
#include "RecordedFileReader.h"
#include "TimeShiftInfo.h"

namespace {

using namespace livetest;
using namespace std::chrono_literals;
using recordingtest::ReadRecording;

inline constexpr TService kAlphaRadio{"Alpha Radio", 10744, 1, 22000, 192, 0, 289, 0, 0};
inline constexpr uint32_t kAlphaCinemaTone = 330;

class RecordingLive : public LiveGraphFixture {
 protected:
  void SetUp() override {
    LiveGraphFixture::SetUp();
    folder = env.Root() + "/recordings/";
    std::filesystem::create_directories(folder);
    TheMainInfo->RecordFolder = folder;
    TheMainInfo->DevicePrefix = "DVBS_";
    TheMainInfo->DeviceNumber = 1;
    CaptureInfoRecord = TCaptureInfoRecord{};
    TheCaptureInfo = engine.get();
  }
  void TearDown() override {
    CaptureInfoRecord = TCaptureInfoRecord{};
    CurrentPlayItem.reset();
    LiveGraphFixture::TearDown();
  }
  // Records for the time, wall clock, then stops; the file's path.
  std::string Record(std::chrono::milliseconds length) {
    EXPECT_TRUE(StartCaptureRecording()) << (warnings.empty() ? "" : warnings.back());
    EXPECT_TRUE(engine->Recording);
    // The time counts from the first bytes in the file: on a busy machine the stream comes late.
    EXPECT_TRUE(WaitFor([&] {
      std::error_code error;
      return std::filesystem::file_size(engine->OutputPath, error) > 0 && !error;
    }, 10s)) << engine->OutputPath;
    const auto first = std::chrono::steady_clock::now();
    const auto end = first + length;
    WaitFor([&] { return std::chrono::steady_clock::now() >= end; }, length + 1s);
    EXPECT_TRUE(StopCaptureRecording());
    EXPECT_FALSE(engine->Recording);
    recordedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - first).count();
    return engine->OutputPath;
  }

  std::string folder;
  // Wall-clock time from the first bytes in the file to the end of the stop: a busy machine
  // stops late, and the file rightly holds what came until then.
  double recordedSeconds = 0;
};

struct TProgramCase {
  const char* Title;
  TService Service;
  bool Ac3;
  const char* AudioCaps;
  double ToneHz;
};

class ProgramStreamRecording : public RecordingLive, public ::testing::WithParamInterface<TProgramCase> {};

TEST_P(ProgramStreamRecording, TwentySecondsPlayInAnIndependentPlayer) {
  const TProgramCase& c = GetParam();
  TheMainInfo->AC3Mode = c.Ac3;
  AddChannels({c.Service});
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(ShowsColour(c.Service.Rgb, 3s));
  const std::string file = Record(20s);
  EXPECT_EQ(std::filesystem::path(file).parent_path(), std::filesystem::path(folder).parent_path());
  EXPECT_EQ(std::filesystem::path(file).extension(), ".mpg");
  EXPECT_EQ(std::filesystem::path(file).filename().string().rfind(std::string(c.Service.Name) + "_DVBS_", 0), 0u) << file;

  // Live view comes back without the recording branch.
  ASSERT_TRUE(engine->RestartLive());
  EXPECT_EQ(PeerName(engine->VideoTeeRecordPin), "");
  EXPECT_TRUE(ShowsColour(c.Service.Rgb, 3s)) << "live picture after the recording";
  ASSERT_TRUE(engine->StopLive());

  const auto media = ReadRecording(file);
  EXPECT_TRUE(media.PackHeaderFirst) << "an MPEG program stream";
  EXPECT_TRUE(media.Ended) << media.Error;
  EXPECT_TRUE(media.HasStream("video/mpeg, mpegversion=(int)2")) << ::testing::PrintToString(media.StreamCaps);
  EXPECT_TRUE(media.HasStream(c.AudioCaps)) << ::testing::PrintToString(media.StreamCaps);
  for (const double seconds : {media.VideoSeconds, media.AudioSeconds}) {
    EXPECT_GE(seconds, 19.0);
    EXPECT_LE(seconds, recordedSeconds + 1.0);
  }
  EXPECT_TRUE(CloseColour(media.MiddleColour(), c.Service.Rgb)) << std::hex << media.MiddleColour();
  EXPECT_NEAR(media.ToneHz(), c.ToneHz, 5.0);
}

INSTANTIATE_TEST_SUITE_P(Services, ProgramStreamRecording,
                         ::testing::Values(TProgramCase{"MpegAudio", kAlphaOne, false, "audio/mpeg", 440},
                                           TProgramCase{"Ac3", kAlphaCinema, true, "audio/x-private1-ac3", kAlphaCinemaTone}),
                         [](const auto& info) { return std::string(info.param.Title); });

TEST_F(RecordingLive, PlayItemNamesTheFileAndTheChannel) {
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  const std::string file = Record(3s);
  const std::string list = GetDataFolder() + "PLAYITEM1.LST";
  std::ifstream in(list, std::ios::binary);
  ASSERT_TRUE(in) << list;
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  EXPECT_NE(bytes.find(file), std::string::npos) << "the play item carries the recording's path";
  EXPECT_EQ(CurrentPlayItem, nullptr);
  EXPECT_TRUE(engine->StopLive());
}

TEST_F(RecordingLive, TransportStreamDumpIsWholePacketsFromPatAndPmtWhileLiveGoesOn) {
  CaptureInfoRecord.TransportStream = true;
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(ShowsColour(kAlphaOne.Rgb, 3s));
  ASSERT_TRUE(StartCaptureRecording());
  const auto names = FilterNames();
  EXPECT_EQ(std::count(names.begin(), names.end(), "Mux"), 0) << "no multiplexer";
  const auto renderer = VideoRender();
  ASSERT_NE(renderer, nullptr);
  const uint64_t frames = renderer->FrameCount();
  EXPECT_TRUE(WaitFor([&] { return renderer->FrameCount() > frames + 50; }, 5s)) << "the live picture goes on";
  ASSERT_TRUE(StopCaptureRecording());
  EXPECT_EQ(engine->Graph->State(), platform::media::State_Running) << "the dump's stop leaves the graph running";
  const std::string file = engine->OutputPath;
  EXPECT_EQ(std::filesystem::path(file).extension(), ".ts");
  std::ifstream in(file, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  ASSERT_GT(bytes.size(), 188u * 100);
  EXPECT_EQ(bytes.size() % 188, 0u);
  for (size_t at = 0; at < bytes.size(); at += 188) ASSERT_EQ(bytes[at], 0x47) << "packet at " << at;
  const auto pid = [&](size_t packet) { return ((bytes[packet * 188 + 1] & 0x1F) << 8) | bytes[packet * 188 + 2]; };
  EXPECT_EQ(pid(0), 0) << "PAT first";
  EXPECT_EQ(pid(1), 256) << "then the service's PMT";
  EXPECT_TRUE(engine->StopLive());
}

TEST_F(RecordingLive, RadioServiceRecordsAudioOnlyIntoAnMpaFile) {
  AddChannels({kAlphaRadio});
  ASSERT_TRUE(engine->StartLive());
  const std::string file = Record(6s);
  EXPECT_EQ(std::filesystem::path(file).extension(), ".mpa");
  EXPECT_EQ(PeerName(engine->VideoTeeRecordPin), "") << "no video into the multiplexer";
  EXPECT_TRUE(engine->StopLive());
  const auto media = ReadRecording(file);
  EXPECT_TRUE(media.Ended) << media.Error;
  EXPECT_FALSE(media.HasStream("video/")) << ::testing::PrintToString(media.StreamCaps);
  EXPECT_TRUE(media.HasStream("audio/mpeg")) << ::testing::PrintToString(media.StreamCaps);
  EXPECT_NEAR(media.ToneHz(), 770, 5.0);
}

// A recording (program stream or transport stream) or a time shift whose file name is
// longer than the file system takes, from the name of the channel, cannot open its file:
// the start is refused with warning 1020, or, for a scheduled recording, with 3028/1 to
// the agent, and live view goes on.
TEST_F(RecordingLive, AFileThatCannotBeOpenedRefusesTheStartAsAFailedWrite) {
  struct TCase {
    const char* Title;
    bool TransportStream;
    bool TimeShift;
    bool Scheduled;
  };
  std::vector<int32_t> statuses;
  // The scheduler's window of either application mode.
  const auto record = [&](platform::UINT message, platform::WPARAM w, platform::LPARAM) {
    if (message == MsgAgentStatus) statuses.push_back(static_cast<int32_t>(w));
    return platform::LRESULT{0};
  };
  const platform::TWindowHandle agent(kAgentWindowClass, record), centreAgent(kCenterScheduleWindowClass, record);
  TChannelRecord euros = livetest::Record(kAlphaOne);
  euros.Name = std::string(200, '\x80');  // 600 bytes in a file name
  TheChannelInfo->AddChannel(euros, false, false);
  TheChannelInfo->SetCurrent(1);
  ASSERT_TRUE(engine->StartLive());
  for (const TCase& c : {TCase{"program stream", false, false, false}, TCase{"transport stream", true, false, false},
                         TCase{"time shift", false, true, false}, TCase{"scheduled", false, false, true}}) {
    SCOPED_TRACE(c.Title);
    warnings.clear();
    statuses.clear();
    CaptureInfoRecord.TransportStream = c.TransportStream;
    if (c.Scheduled) {
      CaptureInfoRecord.FileBaseName = folder + "Job";
      EXPECT_FALSE(StartScheduledRecording());
    } else if (c.TimeShift) {
      EXPECT_FALSE(StartTimeShift());
    } else {
      EXPECT_FALSE(StartCaptureRecording());
    }
    EXPECT_FALSE(engine->Recording);
    EXPECT_EQ(engine->WriteFault, TCaptureInfo::TWriteFault::Failed);
    if (c.Scheduled) {
      EXPECT_TRUE(warnings.empty()) << warnings.front();
      EXPECT_TRUE(WaitFor([&] {
        platform::ProcessMessages();
        return !statuses.empty();
      }, 5s));
      EXPECT_EQ(statuses, std::vector<int32_t>{kAgentStatusFileError});
    } else {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find("Cannot write file..."), std::string::npos) << warnings[0];
    }
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    CaptureInfoRecord = TCaptureInfoRecord{};
  }
  EXPECT_TRUE(engine->StopLive());
}

// The recording's file removed while it records, alone or with its folder: the writer goes
// on into a file without a name, and everything recorded would be lost at the stop. The
// next tick stops the recording as a failed write does, whichever writer has the file.
TEST_F(RecordingLive, RemovedFileStopsTheRecordingAsAFailedWrite) {
  struct TCase {
    const char* Title;
    bool TransportStream;
    bool WholeFolder;
  };
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  std::vector<bool> stops;
  engine->OnCaptureProgress = [&](TCaptureInfo& e) { stops.push_back(e.ProgressStop); };
  for (const TCase& c : {TCase{"transport stream, file removed", true, false},
                         TCase{"transport stream, folder removed", true, true},
                         TCase{"program stream, file removed", false, false},
                         TCase{"program stream, folder removed", false, true}}) {
    SCOPED_TRACE(c.Title);
    std::filesystem::create_directories(folder);
    CaptureInfoRecord.TransportStream = c.TransportStream;
    ASSERT_TRUE(StartCaptureRecording()) << (warnings.empty() ? "" : warnings.back());
    const std::string file = engine->OutputPath;
    std::error_code error;
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::file_size(file, error) > 0 && !error; }, 10s)) << file;
    stops.clear();
    engine->CaptureTimerTick();
    engine->CaptureTimerTick();
    EXPECT_EQ(stops, (std::vector<bool>{false, false}));
    std::filesystem::remove_all(c.WholeFolder ? folder : file);
    engine->CaptureTimerTick();
    EXPECT_EQ(stops, (std::vector<bool>{false, false, true}));
    EXPECT_EQ(engine->WriteFault, TCaptureInfo::TWriteFault::Failed);
    ASSERT_TRUE(StopCaptureRecording());
    if (!c.TransportStream) {
      ASSERT_TRUE(engine->RestartLive());
    }
  }
  EXPECT_TRUE(engine->StopLive());
}

}  // namespace
