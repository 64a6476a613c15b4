// Guide and now/next events: the record bytes, which sections are delivered and when.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "ParserFixture.h"

namespace {

using B = TStreamBuilder;

constexpr uint16_t kMjd = 0xEFCB;  // 13 December 2026

// Start and duration are BCD, so 0x201500 is 20:15:00 and 0x013000 lasts one hour thirty; every
// event falls on kMjd.
B::TEitEvent Event(uint16_t id, uint32_t startBcd, uint32_t durationBcd, std::string_view name, std::string_view text) {
  return {id, kMjd, startBcd, durationBcd, B::ShortEventDescriptor("eng", name, text)};
}

// Keeps guide and now/next records in separate vectors so each test can count each callback. The
// callbacks are set in the constructor, but delivery still needs StartEPG or StartNowNext.
struct TGuide {
  TTransportStreamParser parser;
  TStreamBuilder stream;
  std::vector<TEPGEventRecord> guide, nowNext;

  TGuide() {
    parser.SetEPGCallback([this](const TEPGEventRecord& r) { guide.push_back(r); });
    parser.SetNowNextCallback([this](const TEPGEventRecord& r) { nowNext.push_back(r); });
  }
  // The builder keeps its continuity counters across Clear, so repeated sends stay continuous on
  // PID 0x12.
  void Send(const TBytes& section) {
    stream.Clear();
    stream.AddSection(0x12, section);
    stream.AddFiller(0x101, 2);
    parser.Receive(stream.Bytes());
  }
};

TEST(ParserGuide, RecordBytesOfAKnownEvent) {
  TGuide g;
  ASSERT_TRUE(g.parser.StartEPG());
  g.Send(B::Eit(0x4E, 101, 0, 0, 1, {Event(1, 0x201500, 0x013000, "News", "The day's news")}));
  ASSERT_EQ(g.guide.size(), 1u);

  // The record is checked byte by byte: a little-endian service id at 0, two zero bytes, then
  // date, start and duration as nine-byte zero-ended strings at 4, 15 and 24, the name at 33 and
  // the text at 288.
  uint8_t raw[544];
  std::memcpy(raw, &g.guide[0], sizeof raw);
  EXPECT_EQ(raw[0] | (raw[1] << 8), 101);
  EXPECT_EQ(raw[2], 0);
  EXPECT_EQ(raw[3], 0);
  EXPECT_EQ(std::memcmp(raw + 4, "12/13/26\0", 9), 0);
  EXPECT_EQ(std::memcmp(raw + 15, "20:15:00\0", 9), 0);
  EXPECT_EQ(std::memcmp(raw + 24, "01:30:00\0", 9), 0);
  EXPECT_STREQ(reinterpret_cast<const char*>(raw + 33), "News");
  EXPECT_STREQ(reinterpret_cast<const char*>(raw + 288), "The day's news");
}

TEST(ParserGuide, TextsAreCleanedAndCutToTheirFields) {
  TGuide g;
  g.parser.StartEPG();
  // A long description comes in extended event descriptors when the short text is empty.
  B::TEitEvent longEvent = Event(2, 0x070000, 0x003000, std::string(250, 'N'), "");
  // The two extended descriptors add 200 'A' and 200 'B'. The text field keeps 255 characters, so
  // the expectation is 200 'A' followed by 55 'B'.
  for (uint8_t i = 0; i < 2; ++i) {
    const auto more = B::ExtendedEventDescriptor(i, 1, std::string(200, static_cast<char>('A' + i)));
    longEvent.Descriptors.insert(longEvent.Descriptors.end(), more.begin(), more.end());
  }
  g.Send(B::Eit(0x50, 5, 0, 0, 0,
                {Event(1, 0x060000, 0x003000, "Line\x8A" "break\r\nand\x86 emphasis\x87", "a\x0D\x0A" "b"), longEvent}));
  ASSERT_EQ(g.guide.size(), 2u);
  // The broadcast break becomes a space, CR and LF each become one (hence two spaces), and the
  // emphasis codes are dropped.
  EXPECT_STREQ(g.guide[0].EventName, "Line break  and emphasis");
  EXPECT_STREQ(g.guide[0].EventText, "a  b");
  EXPECT_EQ(std::string(g.guide[1].EventName), std::string(250, 'N'));
  EXPECT_EQ(std::string(g.guide[1].EventText), std::string(200, 'A') + std::string(55, 'B'));
}

TEST(ParserGuide, EventsWithoutAUsableStartAreLeftOut) {
  TGuide g;
  g.parser.StartEPG();
  B::TEitEvent noStart = Event(1, 0xFFFFFF, 0x010000, "Reference", "");
  // An all-ones date and time, hour 24 and the digit A each leave the start unusable and the event
  // out. An all-ones duration only turns into 00:00:00.
  noStart.StartMjd = 0xFFFF;
  g.Send(B::Eit(0x50, 5, 0, 0, 0,
                {noStart, Event(2, 0x240000, 0x010000, "Bad hour", ""), Event(3, 0x1A0000, 0x010000, "Bad digit", ""),
                 Event(4, 0x235959, 0xFFFFFF, "Open end", "")}));
  ASSERT_EQ(g.guide.size(), 1u);
  EXPECT_STREQ(g.guide[0].EventName, "Open end");
  EXPECT_STREQ(g.guide[0].StartTime, "23:59:59");
  EXPECT_STREQ(g.guide[0].Duration, "00:00:00");
}

TEST(ParserGuide, EachSectionVersionIsDeliveredOncePerStart) {
  TGuide g;
  g.parser.StartEPG();
  const auto v0 = B::Eit(0x50, 5, 0, 0, 0, {Event(1, 0x060000, 0x003000, "Early", "")});
  const auto v1 = B::Eit(0x50, 5, 1, 0, 0, {Event(1, 0x060000, 0x003000, "Early (changed)", "")});
  g.Send(v0);
  // Sending v0 a second time repeats the same version and is not delivered again.
  g.Send(v0);
  EXPECT_EQ(g.guide.size(), 1u);
  g.Send(v1);
  EXPECT_EQ(g.guide.size(), 2u);
  g.parser.StopEPG();
  g.Send(B::Eit(0x51, 5, 0, 0, 0, {Event(9, 0x060000, 0x003000, "Later", "")}));
  EXPECT_EQ(g.guide.size(), 2u) << "nothing after StopEPG";
  // Starting again forgets which versions were seen, so v1 is delivered anew.
  g.parser.StartEPG();
  g.Send(v1);
  EXPECT_EQ(g.guide.size(), 3u) << "a new start delivers again";
}

// The guide and now/next each remember what they were given: a section one of them has
// already had still reaches the other, decoded the same.
TEST(ParserGuide, GuideAndNowNextKeepTheirOwnRecordOfSections) {
  TGuide g;
  const auto present = B::Eit(0x4E, 5, 0, 0, 1, {Event(1, 0x060000, 0x003000, "Now", "On air")});
  g.parser.StartEPG();
  g.Send(present);
  g.parser.StartNowNext();
  g.Send(present);
  ASSERT_EQ(g.guide.size(), 1u);
  ASSERT_EQ(g.nowNext.size(), 1u);
  // Both paths are compared as whole records, so they must decode the section to identical bytes.
  EXPECT_EQ(std::memcmp(&g.guide[0], &g.nowNext[0], sizeof(TEPGEventRecord)), 0);

  g.parser.StartEPG();  // the guide starts again: it gets the section, now/next does not
  g.Send(present);
  EXPECT_EQ(g.guide.size(), 2u);
  EXPECT_EQ(g.nowNext.size(), 1u);
  // After the restart a second send is a repeat for both paths.
  g.Send(present);
  EXPECT_EQ(g.guide.size(), 2u);
  EXPECT_EQ(g.nowNext.size(), 1u);
}

TEST(ParserGuide, OnlyThisTransportStreamsTablesAreRead) {
  TGuide g;
  g.parser.StartEPG();
  g.parser.StartNowNext();
  // Table ids 0x4F and 0x60 are not read, so neither callback gets anything.
  g.Send(B::Eit(0x4F, 5, 0, 0, 0, {Event(1, 0x060000, 0x003000, "Other p/f", "")}));
  g.Send(B::Eit(0x60, 5, 0, 0, 0, {Event(1, 0x060000, 0x003000, "Other schedule", "")}));
  EXPECT_TRUE(g.guide.empty());
  EXPECT_TRUE(g.nowNext.empty());
}

TEST(ParserGuide, NowNextDeliversThePresentEventBeforeTheFollowingOne) {
  TGuide g;
  ASSERT_TRUE(g.parser.StartNowNext());
  const auto following = B::Eit(0x4E, 101, 0, 1, 1, {Event(2, 0x214500, 0x010000, "Film", "")});
  const auto present = B::Eit(0x4E, 101, 0, 0, 1, {Event(1, 0x201500, 0x013000, "News", "")});
  // A following section that comes before any present section is not delivered; only its repeat
  // after the present one is.
  g.Send(following);
  EXPECT_TRUE(g.nowNext.empty());
  g.Send(present);
  g.Send(following);
  ASSERT_EQ(g.nowNext.size(), 2u);
  EXPECT_STREQ(g.nowNext[0].EventName, "News");
  EXPECT_STREQ(g.nowNext[1].EventName, "Film");
  // Schedule tables are not now/next.
  g.Send(B::Eit(0x50, 101, 0, 0, 0, {Event(3, 0x230000, 0x010000, "Late", "")}));
  EXPECT_EQ(g.nowNext.size(), 2u);
}

TEST(ParserGuide, StartWithoutCallbackFailsAndStopEndsDelivery) {
  TTransportStreamParser parser;
  EXPECT_FALSE(parser.StartEPG());
  EXPECT_FALSE(parser.StartNowNext());
  EXPECT_FALSE(parser.SetNowNextCallback(nullptr));

  int32_t calls = 0;
  EXPECT_TRUE(parser.SetNowNextCallback([&](const TEPGEventRecord&) {
    ++calls;
    parser.StopNowNext();  // one request shows one event
  }));
  EXPECT_TRUE(parser.StartNowNext());
  TStreamBuilder b;
  // Stopping inside the first callback must hold back both the second event of this section and
  // the section of service 2.
  b.AddSection(0x12, B::Eit(0x4E, 1, 0, 0, 1, {Event(1, 0x100000, 0x010000, "A", ""), Event(2, 0x110000, 0x010000, "B", "")}));
  b.AddSection(0x12, B::Eit(0x4E, 2, 0, 0, 1, {Event(3, 0x100000, 0x010000, "C", "")}));
  b.AddFiller(0x101, 1);
  parser.Receive(b.Bytes());
  EXPECT_EQ(calls, 1);
}

}  // namespace

namespace {

TEST(ParserGuide, NoCallbackAfterStopReturnsWhileAnotherThreadFeeds) {
  TTransportStreamParser parser;
  std::atomic<bool> stopped = false, done = false;
  std::atomic<int32_t> calls = 0, late = 0;
  parser.SetNowNextCallback([&](const TEPGEventRecord&) {
    ++calls;
    if (stopped) ++late;
  });
  std::thread feeder([&] {
    TStreamBuilder b;
    // The version cycles through 0 to 31, so each pass brings new versions that keep producing
    // callbacks.
    for (uint8_t version = 0; !done; version = static_cast<uint8_t>((version + 1) & 0x1F)) {
      b.Clear();
      for (uint16_t service = 1; service <= 20; ++service)
        b.AddSection(0x12, B::Eit(0x4E, service, version, 0, 1, {Event(1, 0x100000, 0x010000, "A", "")}));
      parser.Receive(b.Bytes());
    }
  });
  // Each round starts now/next, waits up to 50 ms for a callback, then stops. stopped is set only
  // after StopNowNext returns, so any callback that sees it true ran after the stop.
  for (int32_t round = 0; round < 200; ++round) {
    stopped = false;
    const int32_t before = calls;
    parser.StartNowNext();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    while (calls == before && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    parser.StopNowNext();
    stopped = true;
    std::this_thread::yield();
  }
  done = true;
  feeder.join();
  EXPECT_GT(calls, 0);
  EXPECT_EQ(late, 0);
}

}  // namespace
