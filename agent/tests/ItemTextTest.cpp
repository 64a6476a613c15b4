/*
 * Checks the user-visible texts that TScheduledInfo's static describers build for a scheduled
 * item: English captions when no language is loaded, captions taken from a language's key=value
 * lines, and the whole line DescribeItem joins for items of each capture source. Each case holds a
 * deferred lambda, so the text is built inside Check after any UseLanguage call has taken effect.
 */
#include "AgentTestSupport.h"
#include "ScheduledInfo.h"

namespace {

using TText = std::function<QString()>;
using S = TScheduledInfo;

class ItemTextTest : public TAgentTest {
 protected:
  // One expectation: the label streamed on failure, the lambda that builds the text, and the text
  // it must equal.
  struct Case {
    const char* what;
    TText text;
    QString expected;
  };
  // Uses EXPECT rather than ASSERT, so every case runs and each failure carries its own label.
  void Check(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(c.text(), c.expected) << c.what;
  }
};

// Recording-rule masks give one bit per day from Sunday: 16 is bit 4, Thursday; 62 is bits 1 to 5,
// Monday to Friday; 65 is bits 0 and 6; 127 is all seven. 128|64|32 shows that bit 7 is dropped.
// The bare flag leaves out the caption prefix, and an out-of-range quality, source or format
// leaves an empty value after the caption. 3725 s is 1 h 2 min 5 s, so "1:02:05".
TEST_F(ItemTextTest, EnglishTextsWithoutALanguage) {
  Check({
      {"rule once", [] { return S::DescribeRecordingRule(0); }, "Recording rule: Once only"},
      {"rule Thursday", [] { return S::DescribeRecordingRule(16); }, "Recording rule: Every Thursday"},
      {"rule weekdays", [] { return S::DescribeRecordingRule(62); }, "Recording rule: Every Monday to Friday"},
      {"rule weekend", [] { return S::DescribeRecordingRule(65); }, "Recording rule: Every Saturday and Sunday"},
      {"rule daily", [] { return S::DescribeRecordingRule(127); }, "Recording rule: Everyday"},
      {"rule custom", [] { return S::DescribeRecordingRule(3); },
       "Recording rule: Customized (Every Sunday Every Monday )"},
      {"rule custom, bits beyond Saturday", [] { return S::DescribeRecordingRule(128 | 64 | 32); },
       "Recording rule: Customized (Every Friday Every Saturday )"},
      {"rule bare", [] { return S::DescribeRecordingRule(1, true); }, "Every Sunday"},
      {"quality 5", [] { return S::DescribeCaptureQuality(5); }, "Capture quality: Higher"},
      {"quality 0", [] { return S::DescribeCaptureQuality(0); }, "Capture quality: Fastest"},
      {"quality outside", [] { return S::DescribeCaptureQuality(7); }, "Capture quality: "},
      {"source TV antenna", [] { return S::DescribeCaptureSource(0); }, "Capture source: TV Tuner (Antenna)"},
      {"source TV memory bare", [] { return S::DescribeCaptureSource(2, true); }, "TV Tuner (Memory)"},
      {"source S-video", [] { return S::DescribeCaptureSource(4); }, "Capture source: S-Video"},
      {"source DVB-S", [] { return S::DescribeCaptureSource(8); }, "Capture source: DVBS"},
      {"source YPbPr", [] { return S::DescribeCaptureSource(9); }, "Capture source: YPBPR"},
      {"source outside", [] { return S::DescribeCaptureSource(12); }, "Capture source: "},
      {"channel", [] { return S::DescribeChannel(12); }, "Channel: 12"},
      {"format", [] { return S::DescribeCaptureFormat(1); }, "Capture format: MPEG 2"},
      {"format outside", [] { return S::DescribeCaptureFormat(-1); }, "Capture format: "},
      {"audio format", [] { return S::DescribeAudioFormat(1); }, "Capture format: WMA"},
      {"size", [] { return S::DescribeCaptureSize(720, 576); }, "Capture size: 720 x 576 "},
      {"size bare", [] { return S::DescribeCaptureSize(352, 288, true); }, "352 x 288 "},
      {"audio normal", [] { return S::DescribeAudioOption(0); }, "Audio: Normal"},
      {"audio SAP", [] { return S::DescribeAudioOption(1); }, "Audio: SAP"},
      {"audio none", [] { return S::DescribeAudioOption(2); }, "Audio:  None"},
      {"seconds", [] { return S::FormatSeconds(3725); }, "1:02:05"},
      {"seconds, many hours", [] { return S::FormatSeconds(36000 + 59); }, "10:00:59"},
  });
}

// Keys found in the language replace only their own caption. A missing key falls back to the
// English word for rule days and quality, but leaves empty parentheses for the TV kind of source
// 1. The composite caption follows "Quelle:" with no space.
TEST_F(ItemTextTest, LanguageCaptions) {
  UseLanguage(
      "RecordingRule=Regel\nCustomized=Eigene\nEverySun=So\nEveryDay=Taeglich\nCaptureQulaity=Qualitaet\n"
      "Higher=Besser\nCaptureSource=Quelle:\nTVTuner=Tuner\nAntenna=Antenne\nComposite=FBAS\nChannel=Kanal\n"
      "NoAudio=Stumm\n");
  Check({
      {"rule custom", [] { return S::DescribeRecordingRule(3); }, "Regel Eigene (So Every Monday )"},
      {"rule daily", [] { return S::DescribeRecordingRule(127); }, "Regel Taeglich"},
      {"rule without key", [] { return S::DescribeRecordingRule(2); }, "Regel Every Monday"},
      {"quality", [] { return S::DescribeCaptureQuality(5); }, "Qualitaet Besser"},
      {"quality without key", [] { return S::DescribeCaptureQuality(6); }, "Qualitaet Highest"},
      {"source TV", [] { return S::DescribeCaptureSource(0); }, "Quelle: Tuner (Antenne)"},
      {"source TV without the kind's key", [] { return S::DescribeCaptureSource(1); }, "Quelle: Tuner ()"},
      {"source composite", [] { return S::DescribeCaptureSource(3); }, "Quelle:FBAS"},
      {"channel", [] { return S::DescribeChannel(3); }, "Kanal: 3"},
      {"audio", [] { return S::DescribeAudioOption(2); }, "Audio: Stumm"},
      {"format prefix without key", [] { return S::DescribeCaptureFormat(0); }, "Capture format: MPEG 1"},
  });
  // With the key "Duration" the seconds are given plainly.
  UseLanguage("Duration=Dauer\n");
  // Dates are day counts, so both times go through the same DateTimeText the describer uses.
  const double start = EncodeDateTime(2025, 3, 5, 20, 15, 0);
  const double end = EncodeDateTime(2025, 3, 5, 21, 17, 5);
  EXPECT_EQ(S::DescribeTimes(start, end, 3725), DateTimeText(start) + " - " + DateTimeText(end) + " Dauer 3725 sec.");
}

TEST_F(ItemTextTest, ItemDescriptionPerSource) {
  // Owns a manual timer, so nothing fires during the test; only InsertItem and DescribeItem are
  // exercised.
  TScheduledInfo engine(dataFolder, clock, std::make_unique<platform::TManualTimer>());
  const double start = EncodeDateTime(2025, 3, 6, 20, 15, 0);
  // 3725 seconds divided by 86400 turns the duration into a fraction of a day, matching the
  // day-based start.
  const QString times = S::DescribeTimes(start, start + 3725 / 86400.0, 3725);
  EXPECT_TRUE(times.endsWith(", Duration: 1:02:05"));
  struct Case {
    int32_t source;
    QString middle;
  };
  const QString video = "Capture format: MPEG 2, Capture size: 720 x 480 , Capture quality: High, Audio: SAP, ";
  // Sources 8, 7 and 6 add nothing between the channel and the rule. Source 5 adds only the audio
  // format, and CaptureFormat 1 reads as WMA there. Sources 0, 4 and 9 add the video format, size,
  // quality 4 ("High") and audio option 1 ("SAP").
  const std::vector<Case> cases = {
      {8, ""}, {7, ""}, {6, ""}, {5, "Capture format: WMA, "}, {0, video}, {4, video}, {9, video}};
  for (const Case& c : cases) {
    // Emptying the list first makes index 0 the item just inserted.
    engine.DeleteAllItems();
    TScheduleRecord item = Item(start, 3725, 0, c.source);
    item.Channel = 7;
    item.CaptureFormat = 1;
    item.Width = 720;
    item.Height = 480;
    item.Quality = 4;
    item.AudioOption = 1;
    ASSERT_TRUE(engine.InsertItem(item));
    // The tail "Once only" is the same rule text that mask 0 gives in the first test.
    EXPECT_EQ(engine.DescribeItem(0), times + ", " + S::DescribeCaptureSource(c.source) + ", Channel: 7, " + c.middle +
                                          "Recording rule: Once only")
        << c.source;
  }
}

}  // namespace
