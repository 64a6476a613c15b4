// The parser filter's services on the virtual satellites: the services of a transponder
// as the scan reads them, now/next from the stream's present/following table, subtitle
// pages over the video and teletext page files (data/streams/TestStreams.json says what
// the streams carry).
#include <filesystem>

#include "DataFolder.h"
#include "LiveGraphTestSupport.h"
#include "OverlayPanel.h"
#include "ParserServicesTestSupport.h"

using namespace livetest;
using namespace servicestest;
using namespace std::chrono_literals;

namespace {

// Alpha One with what its programme map carries.
TChannelRecord AlphaOne() {
  // Adds what the programme map carries, matching the first expected scan line: service 101,
  // teletext 261, subtitles 262.
  TChannelRecord r = Record(kAlphaOne);
  r.ServiceId = 101;
  r.TeletextPid = 261;
  r.SubtitlePid = 262;
  return r;
}

class ParserServicesLive : public LiveGraphFixture {
 protected:
  void SetUp() override {
    LiveGraphFixture::SetUp();
    // Built after the base SetUp because it needs the engine, and reset before the base TearDown
    // so it never outlives that engine.
    output = std::make_unique<TEngineOutput>(*engine);
  }
  void TearDown() override {
    output.reset();
    LiveGraphFixture::TearDown();
  }

  void UseChannel(const TChannelRecord& record) {
    TheChannelInfo->AddChannel(record, false, false);
    TheChannelInfo->SetCurrent(1);
  }

  std::unique_ptr<TEngineOutput> output;
};

// Puts every field the scan fills into one line. Each audio track adds " pid:language" after
// "tracks", so a service with no tracks reads "tracks @...".
std::string Describe(const TChannelRecord& r) {
  std::string text = r.Name + " / " + r.Provider + " sid " + std::to_string(r.ServiceId) + " type " +
                     std::to_string(r.ServiceType) + " pmt " + std::to_string(r.PmtPid) + " video " +
                     std::to_string(r.VideoPid) + " audio " + std::to_string(r.AudioPid) + " ac3 " +
                     std::to_string(r.Ac3Pid) + " teletext " + std::to_string(r.TeletextPid) + " subtitles " +
                     std::to_string(r.SubtitlePid) + (r.Scrambled ? " scrambled" : "") + " tracks";
  for (int32_t k = 0; k < r.AudioCount; ++k) text += " " + std::to_string(r.Audio[k].Pid) + ":" + r.Audio[k].LanguageCode;
  return text + " @" + std::to_string(r.Frequency) + "/" + std::to_string(r.Polarisation) + "/" +
         std::to_string(r.SymbolRate);
}

}  // namespace

TEST_F(ParserServicesLive, ScanReadsTheServicesOfTheTunedTransponder) {
  struct TCase {
    TService Tuned;
    std::vector<std::string> Services;
  };
  const TCase cases[] = {
      {kAlphaOne,
       {"Alpha One / Tavelo Test sid 101 type 1 pmt 256 video 257 audio 258 ac3 260 teletext 261 subtitles 262 tracks "
        "258:eng 259:deu @10744/1/22000",
        "Alpha Two / Tavelo Test sid 102 type 1 pmt 272 video 273 audio 274 ac3 0 teletext 0 subtitles 0 tracks "
        "274:eng @10744/1/22000",
        "Alpha Radio / Tavelo Test sid 103 type 2 pmt 288 video 0 audio 289 ac3 0 teletext 0 subtitles 0 tracks "
        "289:eng @10744/1/22000"}},
      // The nameless scrambled service with twelve audio tracks keeps ten; the data
      // service has neither video nor audio.
      {kAlphaCinema,
       {"Alpha Cinema / Tavelo Test sid 201 type 1 pmt 512 video 513 audio 0 ac3 516 teletext 0 subtitles 0 tracks "
        "@11222/2/27500",
        "CH11222-1 / 11222 sid 202 type 1 pmt 528 video 529 audio 530 ac3 0 teletext 0 subtitles 0 scrambled tracks "
        "530:eng 531:deu 532:fra 533:ita 534:spa 535:nld 536:por 537:pol 538:ces 539:swe @11222/2/27500"}},
  };
  // Live starts on the first case's transponder; each case then tunes with ChangeChannel, which
  // for the first case is the same transponder.
  UseChannel(Record(cases[0].Tuned));
  ASSERT_TRUE(engine->StartLive());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Tuned.Name);
    ASSERT_TRUE(engine->ChangeChannel(Record(c.Tuned)));
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(engine->ScanServices({}));
    // Well under ten seconds means the service table arriving ended the wait, not a timeout.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s) << "the table event ended the wait";
    std::vector<std::string> found;
    for (int32_t i = 0; i < TheChannelInfo->ScanResultCount; ++i) found.push_back(Describe(TheChannelInfo->ScanResults[i]));
    EXPECT_EQ(found, c.Services);
  }
  EXPECT_TRUE(engine->StopLive());
}

TEST_F(ParserServicesLive, NowNextShowsThePresentEventOfTheCurrentService) {
  struct TCase {
    int32_t ServiceId;
    const char* Description;
  };
  const TCase cases[] = {
      {101, "12/31/26|23:00:00|02:00:00|New Year Gala|Live from the square, across midnight into the new year."},
      {102, "12/31/26|23:00:00|01:00:00|Alpha Two Live|Studio show."},
  };
  // The events' dates as the streams were generated.
  env.Set("TAVELO_VIRTUAL_STREAM_DATE", "generated");
  UseChannel(AlphaOne());
  ASSERT_TRUE(engine->StartLive());
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.ServiceId);
    // Another service of the same transponder becomes the current channel.
    TChannelRecord record = AlphaOne();
    // Only the service id changes, and PutChannel replaces the current record, so the transponder
    // and its stream stay the same.
    record.ServiceId = c.ServiceId;
    TheChannelInfo->PutChannel(1, record, false);
    output->descriptions.clear();
    engine->RequestNowNext();
    // The request arms the now/next timer, which waits for the parser's ready flag.
    ASSERT_TRUE(engine->NowNextTimer->Active());
    ASSERT_TRUE(WaitFor([&] { return engine->NowNextReady.load(); }, 20s)) << "the present/following table repeats every 0.5 s";
    // Drives the timer by hand. One tick delivers the description and, per the next check, stops
    // the timer.
    Manual(engine->NowNextTimer).Advance(500);
    // The present event's fields are joined with '|'.
    EXPECT_EQ(output->descriptions, std::vector<std::string>{c.Description});
    EXPECT_FALSE(engine->NowNextTimer->Active());
  }
  EXPECT_TRUE(engine->StopLive());
}

TEST_F(ParserServicesLive, SubtitlePagesOfTheStreamAreDrawnOverTheVideo) {
  TAppModeScope appMode(5);
  TLauncherWindow launcher;
  TheMainInfo->UseVMR = false;  // the page is drawn on a panel whose place tells its bands
  UseChannel(AlphaOne());
  // Subtitles are on before the stream starts, so the first page is the set of two lines
  // at the start of the loop.
  ASSERT_TRUE(engine->BuildGraph());
  // Switching subtitles on reports through the output's OSD lines.
  ASSERT_TRUE(engine->SubtitleOn());
  EXPECT_EQ(output->osd, std::vector<std::string>{"Subtitle on./1"});
  ASSERT_TRUE(engine->ResumeLive());
  // Waits until the parser holds a page; the manual timer tick then puts it on screen.
  ASSERT_TRUE(WaitFor([&] { return engine->SubtitlePageWaiting(); }, 20s));
  Manual(engine->SubtitleTimer).Advance(500);
  ASSERT_TRUE(engine->SubtitleShown);
  ASSERT_NE(engine->SubtitleControl, nullptr);
  ASSERT_NE(engine->VideoWindow, nullptr);
  const QRect window = engine->VideoWindow->geometry();
  const QRect page = engine->SubtitleControl->geometry();
  // Twentieths of the window height, by integer division; for a height of 576 the page's top is
  // 460 and its bottom 547 below the window's top.
  EXPECT_EQ(page.top(), window.top() + window.height() * (17 - 1) / 20) << "two lines fill two bands";
  EXPECT_EQ(page.top() + page.height(), window.top() + window.height() * 19 / 20);
  // Hidden is accepted only for a page that has no parent widget.
  EXPECT_TRUE(engine->SubtitleControl->isVisible() || !engine->SubtitleControl->parentWidget());

  EXPECT_TRUE(engine->SubtitleOff());
  EXPECT_FALSE(engine->SubtitleShown);
  EXPECT_EQ(output->osd.back(), "Subtitle off./1");
  // The launcher receives one message when subtitles go on and one when they go off, in that
  // order.
  EXPECT_EQ(launcher.Delivered(), (std::vector<std::string>{"3007,1", "3007,0"}));
  EXPECT_TRUE(engine->StopLive());
}

TEST_F(ParserServicesLive, TeletextPagesOfTheServiceAreWrittenUnderTheDataFolder) {
  UseChannel(AlphaOne());
  std::vector<std::string> events;
  engine->OnTeletextStarted = [&](TCaptureInfo&, int32_t frequency, int32_t pid) {
    events.push_back("started " + std::to_string(frequency) + " " + std::to_string(pid));
  };
  engine->OnTeletextStopped = [&](TCaptureInfo&) { events.push_back("stopped"); };
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(engine->StartTeletext());
  // The folder name is the frequency padded to six digits and the PID padded to four: 10744 and
  // 261 give 010744_0261.
  const std::string folder = GetDataFolder() + "Teletext/010744_0261/";
  for (const char* name : {"100_000.dtx", "101_001.dtx", "101_002.dtx"}) {
    const std::string path = folder + name;
    EXPECT_TRUE(WaitFor(
        [&] {
          std::error_code error;
          // The error_code overload returns (uintmax_t)-1 for a missing file, so the wait keeps
          // going until each page file exists at 972 bytes.
          return std::filesystem::file_size(path, error) == 972;
        },
        4s))
        << path;
  }
  EXPECT_TRUE(engine->StopTeletext());
  // Exactly one start, carrying the service's frequency and teletext PID, and one stop.
  EXPECT_EQ(events, (std::vector<std::string>{"started 10744 261", "stopped"}));
  EXPECT_TRUE(engine->StopLive());
}
