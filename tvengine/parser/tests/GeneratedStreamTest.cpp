// The parser on the transport streams that the build generates for the virtual
// satellites, checked against the layout those streams are made from. Skipped when the
// streams have not been generated.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "ParserFixture.h"

namespace {

using E = ServiceTableEntry;

// Reads the JSON layout named by PARSER_STREAM_LAYOUT. A file that cannot be opened gives an empty
// object, and so does malformed JSON, because fromJson then returns a null document whose object()
// is empty; SetUp skips on either.
QJsonObject Layout() {
  QFile file(QString::fromUtf8(PARSER_STREAM_LAYOUT));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QJsonDocument::fromJson(file.readAll()).object();
}

// Stream file names in the layout are appended directly to this folder; with TAVELO_PROGRAM_DIR
// unset the prefix is empty and the names resolve against the working directory.
std::string ProgramFolder() {
  const char* dir = std::getenv("TAVELO_PROGRAM_DIR");
  return dir ? platform::IncludeTrailingSlash(dir) : std::string();
}

// Sizes the buffer from the file before reading it; when the size cannot be found the result is
// empty, so the parser is simply given nothing.
TBytes ReadStream(const QJsonObject& stream) {
  const std::string path = ProgramFolder() + stream["file"].toString().toStdString();
  std::error_code error;
  TBytes bytes(std::filesystem::file_size(path, error));
  if (error) return {};
  std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
  return bytes;
}

// Sends whole packets in groups of 348, so the parser sees several Receive calls. For example, a
// 100000-byte stream goes in as 65424 bytes, then 34576.
void Feed(TTransportStreamParser& parser, const TBytes& stream) {
  constexpr size_t kChunk = 188 * 348;
  for (size_t pos = 0; pos < stream.size(); pos += kChunk)
    parser.Receive(std::span(stream).subspan(pos, std::min(kChunk, stream.size() - pos)));
}

// "2026-12-31T23:00:00Z" as the record's "12/31/26" and "23:00:00".
std::pair<std::string, std::string> RecordDateTime(const QString& iso) {
  // Cuts fixed character positions, so it relies on a four-digit year and zero-padded fields. The
  // month comes first and only the year's last two digits are kept.
  const std::string s = iso.toStdString();
  return {s.substr(5, 2) + "/" + s.substr(8, 2) + "/" + s.substr(2, 2), s.substr(11, 8)};
}

class ParserGeneratedStreams : public testing::Test {
 protected:
  // Skips the fixture when the layout is missing or any stream it lists is absent, so a partial
  // generation gives skipped tests rather than failures. GTEST_SKIP in SetUp also skips the test
  // body.
  void SetUp() override {
    layout_ = Layout();
    if (layout_.isEmpty()) GTEST_SKIP() << "no stream layout";
    for (const auto& s : layout_["streams"].toArray())
      if (!std::filesystem::exists(ProgramFolder() + s.toObject()["file"].toString().toStdString()))
        GTEST_SKIP() << "the test streams have not been generated";
  }
  // Matches on the end of the file name, so layout entries may carry folders. Returns an empty
  // object when nothing matches, which the tests reject with ASSERT_FALSE(isEmpty()).
  QJsonObject Stream(const char* file) const {
    for (const auto& s : layout_["streams"].toArray())
      if (s.toObject()["file"].toString().endsWith(QString::fromUtf8(file))) return s.toObject();
    return {};
  }
  QJsonObject layout_;
};

TEST_F(ParserGeneratedStreams, ServiceTablesMatchTheLayout) {
  for (const auto& value : layout_["streams"].toArray()) {
    const QJsonObject stream = value.toObject();
    const std::string file = stream["file"].toString().toStdString();
    TTransportStreamParser parser;
    int32_t raised = 0;
    const uint8_t* table = nullptr;
    // The callback and the table pointer are registered before any data arrives. table is read
    // below as the first entry, so it must be set by the time the feed ends.
    parser.GetServiceTable([&] { ++raised; }, table);
    Feed(parser, ReadStream(stream));

    const auto stats = parser.Statistics();
    EXPECT_EQ(stats.CrcErrors, 0u) << file;
    EXPECT_EQ(stats.ContinuityErrors, 0u) << file;
    EXPECT_EQ(stats.SyncLosses, 0u) << file;
    const bool pat = stream["pat"].toBool(), sdt = stream["sdt"].toBool();
    // The table is reported once, and only when the stream carries both the association table and
    // the service descriptions.
    EXPECT_EQ(raised, pat && sdt ? 1 : 0) << file;

    const QJsonArray services = stream["services"].toArray();
    // Without a PAT no entries are expected, so the loop is skipped and only the end-of-table
    // check below runs.
    const size_t expected = pat ? services.size() : 0;
    for (size_t i = 0; i < expected; ++i) {
      const QJsonObject service = services[int(i)].toObject();
      // Entries are fixed-size records laid end to end, so entry i starts at i * kSize.
      const std::span<const uint8_t> e(table + i * E::kSize, E::kSize);
      const std::string where = file + " service " + std::to_string(service["serviceId"].toInt());
      EXPECT_EQ(E::Get16(e, E::kProgramNumber), service["serviceId"].toInt()) << where;
      EXPECT_EQ(E::Get16(e, E::kPmtPid), service["pmtPid"].toInt()) << where;
      // toInt(0) makes a service without video, teletext or subtitles expect a PID of 0 in its
      // entry.
      EXPECT_EQ(E::Get16(e, E::kVideoPid), service["video"].toObject()["pid"].toInt(0)) << where;
      EXPECT_EQ(E::Get16(e, E::kTeletextPid), service["teletext"].toObject()["pid"].toInt(0)) << where;
      EXPECT_EQ(E::Get16(e, E::kSubtitlePid), service["subtitles"].toObject()["pid"].toInt(0)) << where;
      // Only the low bit of the scrambled field is compared.
      EXPECT_EQ(E::Get16(e, E::kScrambled) & 1, service["scrambled"].toBool() ? 1 : 0) << where;
      std::vector<QJsonObject> mpeg;
      int32_t ac3 = 0;
      // MP2 tracks are kept in order for the PID list. Of the other tracks, only the first one's
      // PID is expected in the AC-3 field.
      for (const auto& a : service["audio"].toArray()) {
        if (a.toObject()["codec"].toString() == "mp2") mpeg.push_back(a.toObject());
        else if (ac3 == 0) ac3 = a.toObject()["pid"].toInt();
      }
      EXPECT_EQ(E::Get16(e, E::kAc3Pid), ac3) << where;
      // At most ten MPEG tracks fit, so a service with 12 expects a count of 10 and only the first
      // ten PIDs. Each PID takes 2 bytes and each language 5.
      EXPECT_EQ(E::Get16(e, E::kAudioCount), std::min<size_t>(mpeg.size(), 10)) << where;
      for (size_t k = 0; k < std::min<size_t>(mpeg.size(), 10); ++k) {
        EXPECT_EQ(E::Get16(e, E::kAudioPids + 2 * k), mpeg[k]["pid"].toInt()) << where;
        EXPECT_EQ(E::GetText(e, E::kAudioLanguages + 5 * k, 5), mpeg[k]["language"].toString().toStdString()) << where;
      }
      // Name, provider and type come only from the SDT; without one they stay empty or zero.
      EXPECT_EQ(E::GetText(e, E::kServiceName, 255), sdt ? service["name"].toString().toStdString() : "") << where;
      EXPECT_EQ(E::GetText(e, E::kProviderName, 255), sdt ? service["provider"].toString().toStdString() : "") << where;
      EXPECT_EQ(e[E::kServiceType], sdt ? service["serviceType"].toInt() : 0) << where;
      // Every listed entry must have its map read, and the described flag is added only when an
      // SDT was present.
      EXPECT_EQ(e[E::kFlags], E::kFlagPmtRead | (sdt ? E::kFlagDescribed : 0)) << where;
    }
    // The entry after the last expected one must carry programme number 0; with no PAT that is
    // entry 0.
    EXPECT_EQ(E::Get16({table + expected * E::kSize, E::kSize}, E::kProgramNumber), 0) << file;
  }
}

TEST_F(ParserGeneratedStreams, NowNextGivesThePresentThenTheFollowingEvent) {
  for (const auto& value : layout_["streams"].toArray()) {
    const QJsonObject stream = value.toObject();
    if (!stream["eit"].toBool()) continue;
    TTransportStreamParser parser;
    std::map<uint16_t, std::vector<TEPGEventRecord>> events;
    // Events are grouped per service in arrival order, so each list can be matched against that
    // service's present-then-following entries.
    parser.SetNowNextCallback([&](const TEPGEventRecord& r) { events[r.ServiceId].push_back(r); });
    parser.StartNowNext();
    Feed(parser, ReadStream(stream));
    for (const auto& s : stream["services"].toArray()) {
      const QJsonObject service = s.toObject();
      const QJsonArray pf = service["epg"].toObject()["presentFollowing"].toArray();
      const auto& got = events[static_cast<uint16_t>(service["serviceId"].toInt())];
      size_t expected = 0;
      for (const auto& entry : pf) {
        const QJsonObject event = entry.toObject();
        if (event["start"].isNull()) continue;  // an undefined start is not delivered
        // ASSERT ends the test at the first service with too few events, so got[expected] is never
        // read past the end.
        ASSERT_GT(got.size(), expected) << service["name"].toString().toStdString();
        const auto& r = got[expected++];
        const auto [date, time] = RecordDateTime(event["start"].toString());
        EXPECT_STREQ(r.EventDate, date.c_str());
        EXPECT_STREQ(r.StartTime, time.c_str());
        EXPECT_STREQ(r.Duration, event["duration"].toString().toStdString().c_str());
        EXPECT_STREQ(r.EventName, event["title"].toString().toStdString().c_str());
        EXPECT_STREQ(r.EventText, event["text"].toString().toStdString().c_str());
      }
      // Equality also catches extra deliveries, such as the same section delivered twice.
      EXPECT_EQ(got.size(), expected) << "each present and following section once";
    }
  }
}

TEST_F(ParserGeneratedStreams, GuideHoldsTheScheduleEvents) {
  // This stream must carry schedule events for services 101 and 102.
  const QJsonObject stream = Stream("A1_10744H.ts");
  ASSERT_FALSE(stream.isEmpty());
  TTransportStreamParser parser;
  std::vector<TEPGEventRecord> events;
  parser.SetEPGCallback([&](const TEPGEventRecord& r) { events.push_back(r); });
  parser.StartEPG();
  Feed(parser, ReadStream(stream));
  const auto marathon = std::find_if(events.begin(), events.end(), [](const TEPGEventRecord& r) {
    return r.ServiceId == 101 && std::string(r.EventName) == "Marathon 25 Hours";
  });
  ASSERT_NE(marathon, events.end());
  // The 25-hour event keeps its full duration instead of wrapping at 24 hours.
  EXPECT_STREQ(marathon->EventDate, "01/02/27");
  EXPECT_STREQ(marathon->StartTime, "00:00:00");
  EXPECT_STREQ(marathon->Duration, "25:00:00");
  // More than 100 events for service 102 shows that the schedule was read across many sections.
  EXPECT_GT(std::count_if(events.begin(), events.end(), [](const TEPGEventRecord& r) { return r.ServiceId == 102; }), 100);
}

TEST_F(ParserGeneratedStreams, TeletextPagesAndSubtitleSets) {
  const QJsonObject stream = Stream("A1_10744H.ts");
  ASSERT_FALSE(stream.isEmpty());
  // Uses the first service of this stream; its teletext and subtitle PIDs come from the layout.
  const QJsonObject service = stream["services"].toArray()[0].toObject();
  const int32_t teletextPid = service["teletext"].toObject()["pid"].toInt();
  const int32_t subtitlePid = service["subtitles"].toObject()["pid"].toInt();
  TTempFolder data;
  // The parser writes its data below the temporary folder, which is removed with the folder at the
  // end of the test.
  TTransportStreamParser parser(data.Path());
  std::vector<uint16_t> lastBands;
  ASSERT_TRUE(parser.SetTeletextService(10744, teletextPid));
  ASSERT_TRUE(parser.StartTeletextOutput());
  ASSERT_TRUE(parser.SetSubtitleCallback(
      [&](std::span<const uint8_t, kSubtitlePageSize> page) { lastBands.push_back(uint16_t(page[144000] | (page[144001] << 8))); },
      10744, subtitlePid));
  ASSERT_TRUE(parser.StartSubtitles());
  Feed(parser, ReadStream(stream));

  char folder[32];
  // %.6d and %.4d zero-pad the transponder and PID; for example, PID 261 gives
  // Teletext/010744_0261/.
  std::snprintf(folder, sizeof folder, "Teletext/%.6d_%.4d/", 10744, teletextPid);
  for (const char* name : {"100_000.dtx", "101_001.dtx", "101_002.dtx"})
    EXPECT_EQ(std::filesystem::file_size(data.Path() + folder + name), 972u) << name;
  // A set of two lines, then one of six lines; the empty set shows nothing.
  EXPECT_EQ(lastBands, (std::vector<uint16_t>{1, 4}));
}

}  // namespace
