// Time shift: the step and seek rules of the player, its timer at the end of the buffer,
// and the buffer recording with its play item, player, save choice and undo on the virtual
// satellites.
#include <QWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "CaptureRecording.h"
#include "FakeSeeking.h"
#include "Folders.h"
#include "LauncherLink.h"
#include "LiveGraphTestSupport.h"
#include "OEMInfo.h"
#include "PictureSequence.h"
#include "RecordedFileReader.h"
#include "TimeShiftInfo.h"

namespace {

using namespace livetest;
using namespace platform::media;
using namespace std::chrono_literals;

TEST(TimeShiftStep, FollowsTheBufferLength) {
  const std::vector<std::pair<int64_t, int32_t>> cases = {{5, 33},   {9, 33},    {10, 20},   {99, 20},  {100, 10},
                                                          {500, 5},  {1999, 5},  {2000, 3},  {3600, 3}, {0, 33}};
  for (const auto& [seconds, step] : cases) EXPECT_EQ(TimeShiftStep(seconds, 100), step) << seconds << " s";
}

TEST(TimeShiftSeekTarget, LiveBufferKeepsTheDelayBeforeItsEnd) {
  struct TCase {
    int64_t Stop;
    int32_t Percent;
    bool Live;
    int64_t Target;
  };
  for (const TCase& c : {TCase{6'000'000'000, 100, true, 5'970'000'000}, TCase{6'000'000'000, 50, true, 3'000'000'000},
                         TCase{6'000'000'000, 99, true, 5'940'000'000}, TCase{6'000'000'000, 100, false, 6'000'000'000},
                         TCase{6'000'000'000, 0, true, 0}, TCase{20'000'000, 100, true, -10'000'000}}) {
    EXPECT_EQ(TimeShiftSeekTarget(c.Stop, c.Percent, 100, c.Live, 3), c.Target) << c.Stop << " " << c.Percent;
  }
}

class TimeShiftPlayer : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineTestApplication();
    TheOEMInfo = std::make_unique<TOEMInfo>();
    TheOEMInfo->TimeShiftDelay = 3;
    savedTimers = TCaptureInfo::TimerFactory;
    TCaptureInfo::TimerFactory = [] { return std::make_unique<platform::TManualTimer>(); };
    player = std::make_unique<TTimeShiftPlaybackProject>(nullptr, true, false);
    player->Seeking = seeking;
    player->RecordedSeconds = [this] { return recorded; };
    player->PauseRetryMs = 0;
    player->OnPosition = [this](TTimeShiftPlaybackProject&, int32_t percent, int32_t position, int32_t duration) {
      reports.push_back({percent, position, duration});
    };
  }
  void TearDown() override {
    player.reset();
    TCaptureInfo::TimerFactory = savedTimers;
    TheOEMInfo.reset();
  }
  struct TReport {
    int32_t Percent, Position, Duration;
    bool operator==(const TReport&) const = default;
  };
  std::shared_ptr<TFakeSeeking> seeking = std::make_shared<TFakeSeeking>();
  std::unique_ptr<TTimeShiftPlaybackProject> player;
  int64_t recorded = 600;
  std::vector<TReport> reports;

 private:
  std::function<std::unique_ptr<platform::ITimer>()> savedTimers;
};

TEST_F(TimeShiftPlayer, SeeksOfALiveBufferStayTheDelayBehindItsEnd) {
  player->SeekPercent(100);
  EXPECT_EQ(seeking->Targets, std::vector<REFERENCE_TIME>{5'970'000'000});
  EXPECT_EQ(reports, (std::vector<TReport>{{100, 597, 600}}));
  player->SeekPercent(-1);
  player->SeekPercent(101);
  EXPECT_EQ(reports.size(), 1u) << "out of range: nothing, not even the report";
  EXPECT_EQ(seeking->Targets.size(), 1u);
}

TEST_F(TimeShiftPlayer, StepIsComputedOnceAndKeptWhileTheBufferGrows) {
  recorded = 5;
  seeking->Current = 0;
  EXPECT_EQ(player->GetPositionPercent(), 0);
  EXPECT_EQ(player->Step, 33);
  recorded = 3600;
  seeking->Current = 1800 * 10'000'000LL;
  EXPECT_EQ(player->GetPositionPercent(), 50);
  EXPECT_EQ(player->Step, 33);
  player->Forward();
  EXPECT_EQ(seeking->Targets.back(), 3600LL * 83 / 100 * 10'000'000);
  seeking->Current = 100 * 10'000'000LL;
  player->Backward();  // 2 % - 33 %: from the start
  EXPECT_EQ(seeking->Targets.back(), 0);
}

TEST_F(TimeShiftPlayer, UnreadablePositionGivesTheLastKnownPercentage) {
  recorded = 100;
  seeking->Current = 40 * 10'000'000LL;
  EXPECT_EQ(player->GetPositionPercent(), 40);
  seeking->Readable = false;
  EXPECT_EQ(player->GetPositionPercent(), 40);
  player->Seeking = nullptr;
  EXPECT_EQ(player->GetPositionPercent(), 0);
}

TEST_F(TimeShiftPlayer, RefusedSeekShowsItsTextAndStillReports) {
  std::vector<std::string> warnings;
  auto saved = SetWarningPresenter(std::make_unique<TRecordedWarnings>(warnings));
  SetWarningAppModeSource([] { return 2; });
  seeking->Refuse = true;
  player->Live = false;
  seeking->Stop = 1'000'000'000;
  player->SeekPercent(50);
  SetWarningPresenter(std::move(saved));
  SetWarningAppModeSource({});
  EXPECT_EQ(warnings, std::vector<std::string>{"Cannot set video position500000000 and 1000000000"});
  EXPECT_EQ(reports, (std::vector<TReport>{{50, 0, 100}}));
}

TEST_F(TimeShiftPlayer, TimerPausesAtTheEndAndPlaysOnWhenTheBufferGrew) {
  ASSERT_TRUE(player->Play());
  recorded = 10;
  seeking->Current = 10 * 10'000'000LL;
  player->TimerTick();
  EXPECT_TRUE(player->AtEnd);
  EXPECT_FALSE(player->Playing);
  EXPECT_EQ(reports.back(), (TReport{100, 9, 10}));
  EXPECT_TRUE(player->Timer->Active()) << "a live buffer's timer goes on during the pause";
  player->TimerTick();
  EXPECT_TRUE(player->AtEnd) << "the buffer has not grown";
  recorded = 12;
  seeking->Current = 10 * 10'000'000LL + 1;
  player->TimerTick();
  EXPECT_FALSE(player->AtEnd);
  EXPECT_TRUE(player->Playing);
  EXPECT_EQ(reports.back(), (TReport{83, 10, 12}));
}

TEST_F(TimeShiftPlayer, FinishedBufferStaysPausedAtItsEndWithTheTimerStopped) {
  player->Live = false;
  seeking->Stop = 30 * 10'000'000LL;
  ASSERT_TRUE(player->Play());
  seeking->Current = seeking->Stop;
  player->TimerTick();
  EXPECT_FALSE(player->Playing);
  EXPECT_FALSE(player->Timer->Active());
  EXPECT_EQ(reports.back(), (TReport{100, 29, 30}));
}

TEST_F(TimeShiftPlayer, UsersPauseInALiveBufferHoldsAcrossTicks) {
  recorded = 60;
  seeking->Current = 20 * 10'000'000LL;
  ASSERT_TRUE(player->Play());
  ASSERT_TRUE(player->Pause());
  for (int i = 0; i < 3; ++i) {
    recorded += 1;
    player->TimerTick();
    EXPECT_FALSE(player->Playing);
  }
}

}  // namespace

namespace {

// The buffer recording and its player on the virtual satellites; the engine's and the
// player's one-second timers follow the wall clock.
class TimeShiftLive : public LiveGraphFixture {
 protected:
  void SetUp() override {
    LiveGraphFixture::SetUp();
    // The play-item file lies in the program folder, which tests running side by side share;
    // the virtual satellites were found above, so each test now gets a program folder of its own.
    const std::string programFolder = env.Root() + "/program";
    std::filesystem::create_directories(programFolder);
    env.Set("TAVELO_PROGRAM_DIR", programFolder);
    TheOEMInfo = std::make_unique<TOEMInfo>();
    TheOEMInfo->TimeShiftDelay = 3;
    folder = env.Root() + "/recordings/";
    std::filesystem::create_directories(folder);
    TheMainInfo->RecordFolder = folder;
    TheMainInfo->DevicePrefix = "DVBS_";
    TheMainInfo->UseVMR = false;
    CaptureInfoRecord = TCaptureInfoRecord{};
    TheCaptureInfo = engine.get();
    std::filesystem::remove(TimeShiftPlayItemPath());
  }
  void TearDown() override {
    TheTimeShiftPlayback.reset();
    SaveTimeShiftDialog = nullptr;
    CaptureInfoRecord = TCaptureInfoRecord{};
    std::filesystem::remove(TimeShiftPlayItemPath());
    TheOEMInfo.reset();
    LiveGraphFixture::TearDown();
  }
  // Pumps until done or the (scaled) limit, the timers ticking once a second as in the
  // program: the player plays on from the end of the buffer on its timer's tick.
  template <class Predicate>
  bool RunUntil(Predicate done, std::chrono::milliseconds limit) {
    auto ticked = std::chrono::steady_clock::now();
    return WaitFor(
        [&] {
          const auto now = std::chrono::steady_clock::now();
          if (now - ticked >= 1s) {
            ticked += 1s;
            if (auto* t = dynamic_cast<platform::TManualTimer*>(engine->CaptureTimer.get())) t->Advance(1000);
            if (TheTimeShiftPlayback)
              if (auto* t = dynamic_cast<platform::TManualTimer*>(TheTimeShiftPlayback->Timer.get())) t->Advance(1000);
          }
          return done();
        },
        limit);
  }
  // Pumps for the time, the timers ticking once a second.
  void Run(std::chrono::milliseconds length) {
    const auto start = std::chrono::steady_clock::now();
    RunUntil([&] { return std::chrono::steady_clock::now() - start >= length; }, length + 1s);
  }
  uint32_t PlayerColour() {
    return MeanColour(TheTimeShiftPlayback->VideoWindow->Grab(), kSampleArea);
  }

  std::string folder;
};

TEST_F(TimeShiftLive, BufferRecordsPlaysBehindLiveAndIsDeletedWithoutTheNamedFileOption) {
  CaptureInfoRecord.TimeShiftNamedFile = false;
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(ShowsColour(kAlphaOne.Rgb, 3s));
  ASSERT_TRUE(engine->StopLive());  // as leaving Live does
  ASSERT_TRUE(StartTimeShift()) << (warnings.empty() ? "" : warnings.back());
  EXPECT_TRUE(engine->Recording);
  EXPECT_EQ(engine->OutputPath, folder + "ts0.mpg");
  EXPECT_FALSE(engine->AudioOn) << "the live sound is off while the buffer records";

  // The play item of the running buffer in the program folder.
  std::ifstream item(TimeShiftPlayItemPath(), std::ios::binary);
  ASSERT_TRUE(item);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(item)), {});
  EXPECT_EQ(bytes.size(), 52u + engine->OutputPath.size());
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 24, bytes.begin() + 40),
            (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}));

  Run(6s);
  EXPECT_TRUE(engine->TimeShiftPlayable);
  ASSERT_TRUE(StartTimeShiftPlayback());
  ASSERT_NE(TheTimeShiftPlayback, nullptr);
  TTimeShiftPlaybackProject& player = *TheTimeShiftPlayback;
  EXPECT_TRUE(player.Live);
  EXPECT_EQ(player.FileName, folder + "ts0.mpg");
  EXPECT_TRUE(WaitFor([&] { return player.VideoWindow->FrameCount() >= 10; }, 5s)) << "the player shows the buffer";
  EXPECT_TRUE(CloseColour(PlayerColour(), kAlphaOne.Rgb)) << std::hex << PlayerColour();

  // Paused for ten seconds, the player goes on ten seconds behind the recording.
  ASSERT_TRUE(PauseTimeShiftPlayback());
  const int32_t pausedAt = player.PositionSeconds;
  Run(10s);
  EXPECT_FALSE(player.Playing) << "a user's pause holds";
  ASSERT_TRUE(ResumeTimeShiftPlayback());
  Run(3s);
  player.GetPositionPercent();
  EXPECT_GE(engine->ElapsedSeconds - player.PositionSeconds, 9) << "paused at " << pausedAt;
  const uint64_t frames = player.VideoWindow->FrameCount();
  EXPECT_TRUE(RunUntil([&] { return player.VideoWindow->FrameCount() > frames + 25; }, 3s)) << "playing on";

  // Half way back, then on with the growing buffer.
  EXPECT_TRUE(TimeShiftSeekPercent(50));
  const int32_t half = static_cast<int32_t>(engine->ElapsedSeconds / 2);
  EXPECT_NEAR(player.PositionSeconds, half, 1);
  const uint64_t afterSeek = player.VideoWindow->FrameCount();
  EXPECT_TRUE(RunUntil([&] { return player.VideoWindow->FrameCount() > afterSeek + 10; }, 3s));

  ASSERT_TRUE(StopTimeShift());
  EXPECT_EQ(TheTimeShiftPlayback, nullptr);
  EXPECT_FALSE(engine->Recording);
  EXPECT_FALSE(engine->TimeShiftPlayable);
  EXPECT_FALSE(std::filesystem::exists(folder + "ts0.mpg")) << "the buffer is deleted";
  ASSERT_TRUE(engine->RestartLive());
  EXPECT_TRUE(engine->AudioOn) << "the live sound is back";
  EXPECT_TRUE(ShowsColour(kAlphaOne.Rgb, 3s));
  EXPECT_TRUE(engine->StopLive());
}

TEST_F(TimeShiftLive, NamedBufferIsRenamedOrDeletedAsTheDialogChose) {
  AddChannels({kAlphaOne});
  // The name typed: another file ("typed.mpg", made beforehand when it is to exist) or one
  // in a folder that does not exist. A buffer that cannot take the name keeps its own, the
  // user is told, and a file of the user's is never replaced.
  enum class TTarget { Own, Free, Existing, MissingFolder };
  struct TCase {
    const char* Title;
    bool Keep;
    TTarget Target;
  };
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(engine->StopLive());
  for (const TCase& c : {TCase{"kept under its name", true, TTarget::Own}, TCase{"renamed", true, TTarget::Free},
                         TCase{"deleted", false, TTarget::Existing},
                         TCase{"an existing file is never replaced", true, TTarget::Existing},
                         TCase{"a folder that does not exist", true, TTarget::MissingFolder}}) {
    SCOPED_TRACE(c.Title);
    warnings.clear();
    ASSERT_TRUE(StartTimeShift());
    const std::string buffer = engine->OutputPath;
    EXPECT_EQ(std::filesystem::path(buffer).filename().string().rfind("Alpha One_DVBS_", 0), 0u) << buffer;
    Run(2s);
    const std::string typed = c.Target == TTarget::MissingFolder ? folder + "missing/typed.mpg" : folder + "typed.mpg";
    SaveTimeShiftDialog = [&] {
      engine->SetTimeShiftNamedFile(c.Keep);
      if (c.Target != TTarget::Own) engine->OutputPath = typed;
      return true;
    };
    if (c.Target == TTarget::Existing) std::ofstream(typed) << "not the buffer";
    ASSERT_TRUE(StopTimeShift());
    const bool moved = c.Keep && c.Target == TTarget::Free;
    const bool refused = c.Keep && (c.Target == TTarget::Existing || c.Target == TTarget::MissingFolder);
    EXPECT_EQ(std::filesystem::exists(buffer), c.Keep && !moved);
    if (moved) EXPECT_GT(std::filesystem::file_size(typed), 100000u) << "the buffer under its new name";
    if (c.Target == TTarget::Existing) EXPECT_TRUE(testsupport::ReadFile(typed) == "not the buffer") << "left alone";
    if (refused) {
      EXPECT_GT(std::filesystem::file_size(buffer), 100000u);
      EXPECT_EQ(engine->OutputPath, buffer) << "the buffer keeps its built name";
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(buffer), std::string::npos) << warnings[0];
    } else {
      EXPECT_TRUE(warnings.empty()) << warnings.front();
    }
    EXPECT_TRUE(engine->GetTimeShiftNamedFile() == c.Keep);
    engine->SetTimeShiftNamedFile(true);
    std::filesystem::remove(typed);
    if (refused) std::filesystem::remove(buffer);
    ASSERT_TRUE(engine->RestartLive());
    ASSERT_TRUE(engine->StopLive());
  }
}

TEST_F(TimeShiftLive, FailedStartIsUndone) {
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(engine->StopLive());
  CaptureInfoRecord.TransportStream = true;
  CaptureInfoRecord.TimeLimitSeconds = 99;
  const auto savedFree = TCaptureInfo::FreeBytesOf;
  TCaptureInfo::FreeBytesOf = [](std::string_view) { return int64_t{1000}; };
  EXPECT_FALSE(StartTimeShift());
  TCaptureInfo::FreeBytesOf = savedFree;
  EXPECT_FALSE(engine->TimeShift);
  EXPECT_FALSE(engine->Recording);
  EXPECT_TRUE(CaptureInfoRecord.TransportStream) << "the user's settings are back";
  EXPECT_EQ(CaptureInfoRecord.TimeLimitSeconds, 99);
  EXPECT_FALSE(std::filesystem::exists(TimeShiftPlayItemPath()));
  EXPECT_TRUE(ShowsColour(kAlphaOne.Rgb, 3s)) << "live view is back";
  EXPECT_TRUE(engine->StopLive());
}

// A recording and a time shift re-tune the service as they start, and its stream stops for
// a moment: live view and the file go on after that gap from a picture that stands alone,
// as after a channel change, and show no picture predicted from one that never arrived.
// Read from the test pictures' moving square: live view during the start, the file as
// GStreamer's own decoders read it, and, for the time shift, playback from the buffer's
// start.
TEST_F(TimeShiftLive, TheStartOfARecordingOrTimeShiftShowsAndWritesNoDamagedPicture) {
  using picturesequence::TPictureSequence;
  // The tuner's and driver's waits last as in the program, while the stream goes on.
  engine->Sleep = [](uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
  CaptureInfoRecord.TimeShiftNamedFile = false;
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(ShowsColour(kAlphaOne.Rgb, 3s));
  const auto text = [](int64_t pictures, int64_t skipped, int64_t damaged) {
    return std::to_string(pictures) + " pictures, " + std::to_string(skipped) + " skipped, " +
           std::to_string(damaged) + " damaged";
  };
  struct TCase {
    const char* Name;
    bool TimeShift;
  } const cases[] = {{"recording", false}, {"time shift", true}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    ASSERT_TRUE(engine->StopLive());  // as leaving Live does
    TPictureSequence live;
    live.Watch(*engine->VideoWindow);
    ASSERT_TRUE(c.TimeShift ? StartTimeShift() : StartCaptureRecording()) << (warnings.empty() ? "" : warnings.back());
    // The start and what follows it; a loaded machine takes longer to start and to show
    // some 2 s of pictures after it.
    Run(5s);
    RunUntil([&] { return live.Result().Frames > 50; }, 10s);
    const TPictureSequence::TResult seen = live.Result();
    EXPECT_GT(seen.Frames, 50) << "live view: " << text(seen.Frames, seen.Skipped, seen.Damaged);
    EXPECT_EQ(seen.Damaged, 0) << "live view: " << text(seen.Frames, seen.Skipped, seen.Damaged);

    // What the file holds so far, read from a copy (the buffer grows meanwhile).
    const std::string copy = folder + "start-copy.mpg";
    std::filesystem::copy_file(engine->OutputPath, copy, std::filesystem::copy_options::overwrite_existing);
    const recordingtest::TRecordedMedia media = recordingtest::ReadRecording(copy);
    const picturesequence::TPlaceCount file = media.Pictures(1);
    EXPECT_GT(file.Pictures, 50) << "the file: " << text(file.Pictures, file.Skipped, file.Damaged);
    EXPECT_EQ(file.Damaged, 0) << "the file: " << text(file.Pictures, file.Skipped, file.Damaged) << "; places "
                               << ::testing::PrintToString(media.PicturePlaces);
    std::filesystem::remove(copy);

    if (c.TimeShift) {
      ASSERT_TRUE(StartTimeShiftPlayback());
      TPictureSequence playback;
      playback.Watch(*TheTimeShiftPlayback->VideoWindow);
      Run(4s);
      RunUntil([&] { return playback.Result().Frames > 50; }, 10s);
      const TPictureSequence::TResult played = playback.Result();
      EXPECT_GT(played.Frames, 50) << "playback: " << text(played.Frames, played.Skipped, played.Damaged);
      EXPECT_EQ(played.Damaged, 0) << "playback: " << text(played.Frames, played.Skipped, played.Damaged);
      ASSERT_TRUE(StopTimeShift());
    } else {
      ASSERT_TRUE(StopCaptureRecording());
    }
    ASSERT_TRUE(engine->RestartLive());
    ASSERT_TRUE(ShowsColour(kAlphaOne.Rgb, 3s));
  }
  EXPECT_TRUE(engine->StopLive());
}

}  // namespace

namespace {

// A time shift of Alpha One into an unnamed buffer, played from 5 s in: the player runs 5 s
// behind the recording, so it reaches the end of the buffer it opened every few seconds.
class TimeShiftNearTheLiveEnd : public TimeShiftLive {
 protected:
  void SetUp() override {
    TimeShiftLive::SetUp();
    CaptureInfoRecord.TimeShiftNamedFile = false;
    AddChannels({kAlphaOne});
    ASSERT_TRUE(engine->StartLive());
    ASSERT_TRUE(engine->StopLive());
    ASSERT_TRUE(StartTimeShift());
    Run(5s);
    // A busy machine writes the first of the buffer late: the player opens it once it holds
    // about two seconds of Alpha One.
    std::error_code error;
    ASSERT_TRUE(RunUntil([&] { return std::filesystem::file_size(engine->OutputPath, error) >= 1000000 && !error; }, 10s))
        << "the buffer holds " << std::filesystem::file_size(engine->OutputPath, error) << " bytes";
    ASSERT_TRUE(StartTimeShiftPlayback());
  }
  void TearDown() override {
    if (engine->TimeShift) EXPECT_TRUE(StopTimeShift());
    TimeShiftLive::TearDown();
  }
};

// The player plays on through a minute of the growing buffer. Its stills and skipped
// pictures against live view are measured below and by recording_bench.
TEST_F(TimeShiftNearTheLiveEnd, PlayerFollowsTheGrowingBufferForAMinute) {
  TTimeShiftPlaybackProject& player = *TheTimeShiftPlayback;
  const uint64_t frames = player.VideoWindow->FrameCount();
  Run(60s);
  player.GetPositionPercent();
  EXPECT_GT(player.VideoWindow->FrameCount(), frames);
  EXPECT_GE(player.PositionSeconds, 45) << "the position went on through the minute";
  EXPECT_LT(player.PositionSeconds, engine->ElapsedSeconds) << "behind the recording";
  EXPECT_TRUE(CloseColour(PlayerColour(), kAlphaOne.Rgb)) << std::hex << PlayerColour();
}

// The player's graph reads the buffer as it grows: it plays past the length the buffer had
// when it opened, without the one-second timer's help.
TEST_F(TimeShiftNearTheLiveEnd, PlayerPlaysPastWhatItOpenedWithoutItsTimer) {
  TTimeShiftPlaybackProject& player = *TheTimeShiftPlayback;
  player.Timer->OnTimer = [] {};
  // The graph opened about 5 s of the buffer: at 15 s the player has played past two ends.
  const auto position = [&] {
    player.GetPositionPercent();
    return player.PositionSeconds;
  };
  const auto end = std::chrono::steady_clock::now() + testsupport::Scaled(30s);
  while (std::chrono::steady_clock::now() < end && position() < 15) Run(1s);
  EXPECT_GE(position(), 15) << "the player stood at the end of the buffer it opened";
}

// A recording that stands still longer than the source's quiet time (the signal lost in
// rain, here the dish's LNB without power) ends the player's stream at the end of the
// buffer. Playback waits there and, once the recording goes on, plays on from where it
// stood: it never goes back.
TEST_F(TimeShiftNearTheLiveEnd, PlaybackNeverGoesBackWhileTheRecordingStandsStillAndGoesOn) {
  TTimeShiftPlaybackProject& player = *TheTimeShiftPlayback;
  const auto position = [&] {
    player.GetPositionPercent();
    return player.PositionSeconds;
  };
  Run(8s);
  const int32_t before = position();
  ASSERT_GE(before, 5) << "playback runs";
  std::vector<int32_t> seen;
  // The position once a second.
  const auto watch = [&](int32_t seconds) {
    for (int32_t i = 0; i < seconds; ++i) {
      Run(1s);
      seen.push_back(position());
    }
  };
  sky->SetLnbPower(false);
  watch(10);
  const uint64_t bytes = std::filesystem::file_size(engine->OutputPath);
  sky->SetLnbPower(true);
  ASSERT_TRUE(RunUntil([&] { return std::filesystem::file_size(engine->OutputPath) > bytes + 100'000; }, 10s))
      << "the recording did not go on";
  const int32_t stood = position();
  const uint64_t frames = player.VideoWindow->FrameCount();
  // Playback goes on: the position a few seconds on and some 2 s of pictures shown, however
  // slowly a loaded machine gets there; the positions on the way are kept.
  auto noted = std::chrono::steady_clock::now();
  const bool wentOn = RunUntil(
      [&] {
        if (std::chrono::steady_clock::now() - noted >= 1s) {
          noted += 1s;
          seen.push_back(position());
        }
        return position() > stood + 2 && player.VideoWindow->FrameCount() > frames + 50;
      },
      20s);
  seen.push_back(position());
  std::string positions;
  for (const int32_t p : seen) positions += " " + std::to_string(p);
  EXPECT_GE(*std::min_element(seen.begin(), seen.end()), before) << "from " << before << ":" << positions;
  EXPECT_TRUE(wentOn) << "playback did not go on from " << stood << " (" << player.VideoWindow->FrameCount() - frames
                      << " pictures shown):" << positions;
  EXPECT_TRUE(CloseColour(PlayerColour(), kAlphaOne.Rgb)) << std::hex << PlayerColour();
}

// In the program the live view and the player's picture lie in the main window: while the
// player shows the buffer, the live picture under it is not decoded, the buffer goes on
// recording, and the live picture is back at once when the player's picture goes away.
class TimeShiftInMainWindow : public TimeShiftLive {
 protected:
  void SetUp() override {
    TimeShiftLive::SetUp();
    mainWindow = std::make_unique<QWidget>();
    mainWindow->resize(720, 576);
    mainWindow->show();
    engine->Owner = mainWindow.get();
  }
  uint64_t LiveFrames() const { return engine->VideoWindow->FrameCount(); }
  // Buffers of the live sound that reached the live graph's sound output (heard or muted).
  uint64_t LiveSoundBuffers() const {
    const auto renderer = AudioRender();
    return renderer ? renderer->Statistics().Buffers : 0;
  }
  uint64_t BufferBytes() const {
    std::error_code error;
    return std::filesystem::file_size(folder + "ts0.mpg", error);
  }

  // Live view of Alpha One, then a time shift into an unnamed buffer.
  void StartBufferAfterLiveView() {
  CaptureInfoRecord.TimeShiftNamedFile = false;
  AddChannels({kAlphaOne});
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(ShowsColour(kAlphaOne.Rgb, 3s));
  ASSERT_TRUE(engine->StopLive());
  ASSERT_TRUE(StartTimeShift());
  }

  // The window's pictures for 3 s from when they come: the switch between live view and the
  // player's picture takes a moment that belongs to neither.
  picturesequence::TPictureSequence::TResult WatchTurn(TVideoWindow& window) {
    picturesequence::TPictureSequence coming, pictures;
    coming.Watch(window);
    EXPECT_TRUE(RunUntil([&] { return coming.Result().Frames >= 3; }, 5s)) << "no pictures come";
    pictures.Watch(window);
    Run(3s);
    return pictures.Result();
  }

  std::unique_ptr<QWidget> mainWindow;  // outlives the engine and player windows made in it
};

TEST_F(TimeShiftInMainWindow, LiveVideoRestsUnderThePlayersPictureAndComesBackAfter) {
  ASSERT_NO_FATAL_FAILURE(StartBufferAfterLiveView());
  Run(5s);
  ASSERT_TRUE(StartTimeShiftPlayback());
  TTimeShiftPlaybackProject& player = *TheTimeShiftPlayback;
  ASSERT_FALSE(player.IsVideoHidden());
  EXPECT_TRUE(WaitFor([&] { return player.VideoWindow->FrameCount() >= 10; }, 5s)) << "the player shows the buffer";

  // Under the player's picture: at most what was already in the branch still comes out.
  uint64_t live = LiveFrames();
  const uint64_t recorded = BufferBytes();
  Run(3s);
  EXPECT_LE(LiveFrames(), live + 3) << "live pictures decoded under the player's";
  EXPECT_GT(BufferBytes(), recorded + 100'000) << "the buffer records on";
  EXPECT_TRUE(CloseColour(PlayerColour(), kAlphaOne.Rgb)) << std::hex << PlayerColour();

  // The player's picture hidden, the live one shows; shown again, the live one rests.
  SetTimeShiftVideoHidden(true);
  live = LiveFrames();
  EXPECT_TRUE(WaitFor([&] { return LiveFrames() > live + 10; }, 3s)) << "live view under a hidden player";
  SetTimeShiftVideoHidden(false);
  Run(1s);
  live = LiveFrames();
  Run(2s);
  EXPECT_LE(LiveFrames(), live + 3) << "live pictures decoded under the player's";

  ASSERT_TRUE(StopTimeShift());
  ASSERT_TRUE(engine->RestartLive());
  live = LiveFrames();
  EXPECT_TRUE(WaitFor([&] { return LiveFrames() > live + 10; }, 3s)) << "live view is back";
  EXPECT_TRUE(ShowsColour(kAlphaOne.Rgb, 3s));
  EXPECT_TRUE(engine->StopLive());
}

// Playback 3 s behind the recording plays as live view does: every picture of the stream in
// turn, none cut off, and the picture stands no longer than live view's, while the player
// passes what was recorded after it started (the buffer held 5 s when it opened). The two are
// watched in turns over the same stretch of time, the player's picture hidden for live view's
// turns, so that whatever else loads the machine weighs on both alike: there the renderers
// drop late pictures, and playback may lose them at live view's rate, and a catch-up's few
// more.
TEST_F(TimeShiftInMainWindow, PlaybackNearTheLiveEndShowsEveryPictureAsLiveViewDoes) {
  using picturesequence::TPictureSequence;
  ASSERT_NO_FATAL_FAILURE(StartBufferAfterLiveView());
  Run(5s);
  ASSERT_TRUE(StartTimeShiftPlayback());
  Run(2s);
  TPictureSequence::TResult seen, reference;
  std::vector<double> seenStills, referenceStills;  // each turn's longest still
  for (int turn = 0; turn < 6; ++turn) {
    const TPictureSequence::TResult played = WatchTurn(*TheTimeShiftPlayback->VideoWindow);
    seen.Add(played);
    seenStills.push_back(played.LongestStillMs);
    SetTimeShiftVideoHidden(true);
    const TPictureSequence::TResult shown = WatchTurn(*engine->VideoWindow);
    reference.Add(shown);
    referenceStills.push_back(shown.LongestStillMs);
    SetTimeShiftVideoHidden(false);
  }
  // The longest still of every turn but the one that stood still longest.
  const auto stillButWorst = [](std::vector<double> stills) {
    std::sort(stills.rbegin(), stills.rend());
    return stills[1];
  };
  const auto text = [](const TPictureSequence::TResult& r) {
    return std::to_string(r.Frames) + " frames in " + std::to_string(r.Seconds) + " s, " + std::to_string(r.Skipped) +
           " skipped, " + std::to_string(r.Damaged) + " damaged, longest still " + std::to_string(r.LongestStillMs) +
           " ms";
  };
  std::printf("live view: %s\nplayback: %s\n", text(reference).c_str(), text(seen).c_str());
  ASSERT_GT(reference.Frames, 200) << text(reference);
  ASSERT_GT(seen.Frames, 200) << text(seen);
  // A catch-up that reopened the buffer lost about 6 pictures and cut one off.
  const auto atLiveRate = [&](int64_t lost, int64_t slack) {
    return lost * seen.Seconds / reference.Seconds + static_cast<double>(slack);
  };
  const std::string both = "playback " + text(seen) + "; live view " + text(reference);
  EXPECT_LE(seen.Skipped, atLiveRate(reference.Skipped, 2)) << both;
  EXPECT_LE(seen.Damaged, atLiveRate(reference.Damaged, 1)) << both;
  // A loaded machine stretches both; playback's stills stay within live view's and a frame.
  // A burst of load may fall on a single turn of either side: the stills are compared
  // without each side's worst turn, and even that turn of playback stands still no second
  // longer than live view ever did.
  const double seenStill = stillButWorst(seenStills), referenceStill = stillButWorst(referenceStills);
  EXPECT_LE(seenStill, std::max(2 * referenceStill, referenceStill + 40))
      << both << "; without each side's worst turn " << seenStill << " against " << referenceStill << " ms";
  EXPECT_LE(seen.LongestStillMs, reference.LongestStillMs + 1000) << both;
  TheTimeShiftPlayback->GetPositionPercent();
  EXPECT_GE(TheTimeShiftPlayback->PositionSeconds, 15) << "the position went on past what the player opened";
  ASSERT_TRUE(StopTimeShift());
}

// The live sound is off during a time shift; while the player plays it is not even decoded,
// unless the user switches it on.
TEST_F(TimeShiftInMainWindow, LiveSoundIsNotDecodedWhileThePlayerPlaysUnlessSwitchedOn) {
  ASSERT_NO_FATAL_FAILURE(StartBufferAfterLiveView());
  ASSERT_FALSE(engine->AudioOn);
  uint64_t sound = LiveSoundBuffers();
  EXPECT_TRUE(WaitFor([&] { return LiveSoundBuffers() > sound + 10; }, 5s)) << "the muted live sound before playback";
  ASSERT_TRUE(StartTimeShiftPlayback());
  Run(1s);
  sound = LiveSoundBuffers();
  Run(2s);
  EXPECT_LE(LiveSoundBuffers(), sound + 3) << "live sound decoded under the player's";

  engine->SetAudioOn(true);
  sound = LiveSoundBuffers();
  EXPECT_TRUE(WaitFor([&] { return LiveSoundBuffers() > sound + 10; }, 3s)) << "live sound switched on";
  engine->SetAudioOn(false);
  Run(1s);
  sound = LiveSoundBuffers();
  Run(2s);
  EXPECT_LE(LiveSoundBuffers(), sound + 3) << "live sound decoded after it was switched off again";

  ASSERT_TRUE(StopTimeShiftPlayback());
  sound = LiveSoundBuffers();
  EXPECT_TRUE(WaitFor([&] { return LiveSoundBuffers() > sound + 10; }, 3s)) << "after playback";
  ASSERT_TRUE(StopTimeShift());
}

}  // namespace
