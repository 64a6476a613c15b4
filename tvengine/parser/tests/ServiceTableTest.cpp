// The service table a channel scan reads: fields, order, end mark, completion hook.
#include <atomic>
#include <thread>

#include "ParserFixture.h"

namespace {

using E = ServiceTableEntry;

// Slices entry i out of the flat table, which starts i * E::kSize bytes in, so entry 2 spans bytes
// 2*kSize up to 3*kSize. Nothing checks i against the table's size.
std::span<const uint8_t> Entry(const uint8_t* table, size_t i) { return {table + i * E::kSize, E::kSize}; }

struct TScan {
  TTransportStreamParser parser;
  // GetServiceTable sets this in the constructor, and the tests read it after each Receive, so the
  // parser is expected to fill that same memory.
  const uint8_t* table = nullptr;
  // Counts calls of the completion hook; each completed transponder is expected to raise it
  // exactly once.
  int32_t raised = 0;

  TScan() {
    parser.SetTableParsing(1);
    parser.SetScanMode(1);
    // The hook captures this, so a TScan has to stay where it was built; a copy or move would
    // leave the hook counting into the original object.
    parser.GetServiceTable([this] { ++raised; }, table);
  }
};

TEST(ParserServiceTable, HoldsEveryServiceOfTheTransponderInAssociationOrder) {
  TScan scan;
  TStreamBuilder b;
  transponder::AddTables(b);
  scan.parser.Receive(b.Bytes());

  ASSERT_EQ(scan.raised, 1);
  const uint8_t* t = scan.table;
  // Five services in association-table order, then a zero programme number marking the end of the
  // table.
  const uint16_t expectedNumbers[] = {101, 102, 103, 104, 105, 0};
  for (size_t i = 0; i < 6; ++i) EXPECT_EQ(E::Get16(Entry(t, i), E::kProgramNumber), expectedNumbers[i]) << i;

  const auto news = Entry(t, 0);
  // Both flags are set once the service's map has been read and the SDT has described it.
  EXPECT_EQ(news[E::kFlags], E::kFlagPmtRead | E::kFlagDescribed);
  EXPECT_EQ(news[E::kServiceType], 1);
  EXPECT_EQ(E::Get16(news, E::kScrambled), 0);
  EXPECT_EQ(E::Get16(news, E::kPmtPid), 0x100);
  EXPECT_EQ(E::Get16(news, E::kVideoPid), 0x101);
  EXPECT_EQ(E::Get16(news, E::kAc3Pid), 0x104);
  EXPECT_EQ(E::Get16(news, E::kTeletextPid), 0x105);
  EXPECT_EQ(E::Get16(news, E::kSubtitlePid), 0x106);
  EXPECT_EQ(E::Get16(news, E::kAudioCount), 2);
  EXPECT_EQ(E::Get16(news, E::kAudioPids), 0x102);
  EXPECT_EQ(E::Get16(news, E::kAudioPids + 2), 0x103);
  // Language codes sit in 5-byte slots, so the second track's code starts at kAudioLanguages + 5.
  EXPECT_EQ(E::GetText(news, E::kAudioLanguages, 5), "deu");
  EXPECT_EQ(E::GetText(news, E::kAudioLanguages + 5, 5), "eng");
  // The two bytes after a three-letter code stay zero.
  EXPECT_EQ(news[E::kAudioLanguages + 3], 0);
  EXPECT_EQ(news[E::kAudioLanguages + 4], 0);
  EXPECT_EQ(E::GetText(news, E::kServiceName, 255), "News 24");
  EXPECT_EQ(E::GetText(news, E::kProviderName, 255), "Provider One");

  const auto radio = Entry(t, 1);
  EXPECT_EQ(radio[E::kServiceType], 2);
  // A service whose map lists no video stream keeps video PID 0.
  EXPECT_EQ(E::Get16(radio, E::kVideoPid), 0);
  EXPECT_EQ(E::Get16(radio, E::kAudioPids), 0x201);
  EXPECT_EQ(E::GetText(radio, E::kAudioLanguages, 5), "fra");
  EXPECT_EQ(E::GetText(radio, E::kServiceName, 255), "Classic FM");
}

TEST(ParserServiceTable, NamelessScrambledDataAndManyTrackServices) {
  TScan scan;
  TStreamBuilder b;
  transponder::AddTables(b);
  scan.parser.Receive(b.Bytes());
  const uint8_t* t = scan.table;

  const auto nameless = Entry(t, 2);
  // Only bit 0 of the scrambled field is checked; its other bits are not constrained.
  EXPECT_EQ(E::Get16(nameless, E::kScrambled) & 1, 1);
  EXPECT_EQ(E::GetText(nameless, E::kServiceName, 255), "");
  EXPECT_EQ(E::GetText(nameless, E::kProviderName, 255), "");
  EXPECT_EQ(E::Get16(nameless, E::kVideoPid), 0x301);

  // The data service stays in the table with neither video nor audio, so a scan skips it.
  const auto data = Entry(t, 3);
  EXPECT_EQ(data[E::kServiceType], 0x0C);
  EXPECT_EQ(E::Get16(data, E::kVideoPid), 0);
  EXPECT_EQ(E::Get16(data, E::kAudioCount), 0);
  EXPECT_EQ(E::Get16(data, E::kAudioPids), 0);

  // Twelve tracks: the first ten are kept and the count says ten.
  const auto many = Entry(t, 4);
  EXPECT_EQ(E::Get16(many, E::kAudioCount), 10);
  // Track i's PID sits at kAudioPids + 2 * i, and the fixture numbers these PIDs from 0x510.
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(E::Get16(many, E::kAudioPids + 2 * i), 0x510 + i);
  // Slot 9 starts at 9 * 5 = 45, so this reads the language of the tenth and last kept track.
  EXPECT_EQ(E::GetText(many, E::kAudioLanguages + 45, 5), "a09");
  EXPECT_EQ(E::GetText(many, E::kServiceName, 255), "Many Tracks");
}

TEST(ParserServiceTable, ScrambledBySdtFlagOrByConditionalAccessDescriptor) {
  using B = TStreamBuilder;
  TScan scan;
  TStreamBuilder b;
  // Service 1 is marked scrambled only by the SDT's free-CA flag, service 2 only by the CA
  // descriptor on its stream, and service 3 by neither.
  b.AddSection(0, B::Pat(7, 0, {{1, 0x100}, {2, 0x200}, {3, 0x300}}));
  b.AddSection(0x100, B::Pmt(1, 0, 0x101, {{0x02, 0x101, {}}}));
  b.AddSection(0x200, B::Pmt(2, 0, 0x201, {{0x02, 0x201, B::CaDescriptor()}}));  // on a stream
  b.AddSection(0x300, B::Pmt(3, 0, 0x301, {{0x02, 0x301, {}}}));
  b.AddSection(0x11, B::Sdt(7, 0, {{1, true, {}}, {2, false, {}}, {3, false, {}}}));
  scan.parser.Receive(b.Bytes());
  EXPECT_EQ(E::Get16(Entry(scan.table, 0), E::kScrambled), 1);
  EXPECT_EQ(E::Get16(Entry(scan.table, 1), E::kScrambled), 1);
  // Neither source applies to service 3, so its field stays 0.
  EXPECT_EQ(E::Get16(Entry(scan.table, 2), E::kScrambled), 0);
  // Described without a service descriptor: flagged as described, no name, type 0.
  EXPECT_EQ(Entry(scan.table, 0)[E::kFlags], E::kFlagPmtRead | E::kFlagDescribed);
  // The SDT entries carry no descriptors, so nothing sets a type or a name.
  EXPECT_EQ(Entry(scan.table, 0)[E::kServiceType], 0);
}

TEST(ParserServiceTable, NamesAreConvertedToWindows1252) {
  using B = TStreamBuilder;
  TScan scan;
  TStreamBuilder b;
  b.AddSection(0, B::Pat(7, 0, {{1, 0x100}}));
  b.AddSection(0x100, B::Pmt(1, 0, 0x101, {{0x02, 0x101, {}}}));
  // Default table: diaeresis mark before "a", emphasis codes around "TV"; ISO 8859-15 provider.
  const std::string name = "Kan\xC8" "al \x86TV\x87";
  // The leading byte selects the provider's character table and does not appear in the stored
  // name, as the expectation below shows.
  const std::string provider = "\x0B" "Caf\xE9 \xA4";
  b.AddSection(0x11, B::Sdt(7, 0, {{1, false, B::ServiceDescriptor(1, provider, name)}}));
  scan.parser.Receive(b.Bytes());
  EXPECT_EQ(E::GetText(Entry(scan.table, 0), E::kServiceName, 255), "Kan\xE4l TV");
  EXPECT_EQ(E::GetText(Entry(scan.table, 0), E::kProviderName, 255), "Caf\xE9 \x80");
}

TEST(ParserServiceTable, CompletionWaitsForEveryMapAndTheDescriptions) {
  TScan scan;
  TStreamBuilder b;
  b.AddSection(0, transponder::Pat());
  const auto pmts = transponder::Pmts();
  // The condition i + 1 < size sends every map but the last, without the underflow that size() - 1
  // would cause on an empty list.
  for (size_t i = 0; i + 1 < pmts.size(); ++i) b.AddSection(pmts[i].first, pmts[i].second);
  b.AddSection(0x11, transponder::Sdt());
  b.AddFiller(0x101, 2);
  scan.parser.Receive(b.Bytes());
  EXPECT_EQ(scan.raised, 0) << "the last map is missing";
  // What the table holds so far is readable: the last service has no map read yet.
  EXPECT_EQ(Entry(scan.table, 4)[E::kFlags], E::kFlagDescribed);
  EXPECT_EQ(E::GetText(Entry(scan.table, 0), E::kServiceName, 255), "News 24");

  b.Clear();
  b.AddSection(pmts.back().first, pmts.back().second);
  b.AddFiller(0x101, 2);
  scan.parser.Receive(b.Bytes());
  // The last map completes the set, and the hook fires once.
  EXPECT_EQ(scan.raised, 1);

  // Repetitions of the tables do not raise it again.
  b.Clear();
  transponder::AddTables(b);
  scan.parser.Receive(b.Bytes());
  // Completion is remembered, so a full repeat of every table leaves the count unchanged.
  EXPECT_EQ(scan.raised, 1);
}

TEST(ParserServiceTable, WithoutDescriptionsTheHookStaysQuietButTheServicesAreThere) {
  TScan scan;
  TStreamBuilder b;
  transponder::AddTables(b, /*withSdt=*/false);
  scan.parser.Receive(b.Bytes());
  // Every map arrives but the SDT never does, so completion is not reached.
  EXPECT_EQ(scan.raised, 0);
  const auto first = Entry(scan.table, 0);
  EXPECT_EQ(E::Get16(first, E::kProgramNumber), 101);
  EXPECT_EQ(first[E::kFlags] & E::kFlagDescribed, 0) << "a scan waits longer on this bit";
  EXPECT_EQ(E::Get16(first, E::kVideoPid), 0x101);
  EXPECT_EQ(E::GetText(first, E::kServiceName, 255), "");
  // The end mark still follows the last service.
  EXPECT_EQ(E::Get16(Entry(scan.table, 5), E::kProgramNumber), 0);
}

// No table parsing or scan mode is set here, yet the table still completes. A hook handed over
// afterwards runs inside GetServiceTable, which then returns true.
TEST(ParserServiceTable, HookGivenAfterCompletionIsRaisedAtOnce) {
  TTransportStreamParser parser;
  TStreamBuilder b;
  transponder::AddTables(b);
  parser.Receive(b.Bytes());
  int32_t raised = 0;
  const uint8_t* table = nullptr;
  EXPECT_TRUE(parser.GetServiceTable([&] { ++raised; }, table));
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(E::Get16(Entry(table, 0), E::kProgramNumber), 101);
}

TEST(ParserServiceTable, StartingAScanForgetsThePreviousTransponder) {
  TScan scan;
  TStreamBuilder b;
  transponder::AddTables(b);
  scan.parser.Receive(b.Bytes());
  ASSERT_EQ(E::Get16(Entry(scan.table, 0), E::kProgramNumber), 101);
  // Restarting table parsing clears the table in place, so the pointer taken earlier now reads an
  // empty first entry.
  scan.parser.SetTableParsing(1);
  EXPECT_EQ(E::Get16(Entry(scan.table, 0), E::kProgramNumber), 0);

  b.Clear();
  transponder::AddTables(b);
  scan.parser.Receive(b.Bytes());
  EXPECT_EQ(E::Get16(Entry(scan.table, 0), E::kProgramNumber), 101);

  // Another transport stream id in the association table also starts over.
  b.Clear();
  // Transport stream id 0x0002 differs from the fixture's, so the table restarts with programme 7
  // alone. Its map is never sent, which is why its flags stay 0.
  b.AddSection(0, TStreamBuilder::Pat(0x0002, 0, {{7, 0x700}}));
  b.AddFiller(0x101, 1);
  scan.parser.Receive(b.Bytes());
  EXPECT_EQ(E::Get16(Entry(scan.table, 0), E::kProgramNumber), 7);
  EXPECT_EQ(E::Get16(Entry(scan.table, 1), E::kProgramNumber), 0);
  EXPECT_EQ(Entry(scan.table, 0)[E::kFlags], 0);
}

TEST(ParserServiceTable, KeepsAtMost256ServicesFromAMultiSectionAssociationTable) {
  TScan scan;
  std::vector<std::pair<uint16_t, uint16_t>> first, second;
  for (uint16_t i = 0; i < 150; ++i) first.push_back({static_cast<uint16_t>(1 + i), static_cast<uint16_t>(0x100 + i)});
  for (uint16_t i = 150; i < 300; ++i) second.push_back({static_cast<uint16_t>(1 + i), static_cast<uint16_t>(0x100 + i)});
  TStreamBuilder b;
  // Section 0 of a two-section association table (last section 1) with programmes 1 to 150.
  b.AddSection(0, TStreamBuilder::Pat(9, 0, first, 0, 1));
  scan.parser.Receive(b.Bytes());
  EXPECT_EQ(E::Get16(Entry(scan.table, 0), E::kProgramNumber), 0) << "half an association table fills nothing";
  b.Clear();
  b.AddSection(0, TStreamBuilder::Pat(9, 0, second, 1, 1));
  b.AddFiller(0x100, 2);
  scan.parser.Receive(b.Bytes());
  // Of the 300 programmes, the table keeps the first 256 (numbers 1 to 256 in entries 0 to 255),
  // and entry 256 holds the zero end mark.
  EXPECT_EQ(E::Get16(Entry(scan.table, 255), E::kProgramNumber), 256);
  EXPECT_EQ(E::Get16(Entry(scan.table, 256), E::kProgramNumber), 0);
  // The snapshot covers the 256 entries plus the end mark, which is 257 * kSize bytes.
  EXPECT_EQ(scan.parser.SnapshotServiceTable().size(), 257 * E::kSize);
}

TEST(ParserServiceTable, AnotherThreadReadsOnlyWholeEntriesWhileItFills) {
  // Every entry that shows a programme number also shows that programme's map PID.
  TScan scan;
  std::atomic<bool> done = false;
  std::atomic<int32_t> mismatches = 0;
  // The reader copies the table with SnapshotServiceTable while the main thread keeps feeding the
  // parser. A torn entry would pair a programme number with a map PID from another entry.
  std::thread reader([&] {
    while (!done) {
      const auto snapshot = scan.parser.SnapshotServiceTable();
      // Steps over whole entries only and ignores any tail shorter than kSize.
      for (size_t i = 0; i + E::kSize <= snapshot.size(); i += E::kSize) {
        const std::span<const uint8_t> e(snapshot.data() + i, E::kSize);
        const uint16_t number = E::Get16(e, E::kProgramNumber);
        // The map PIDs are built as 0x100 + number below, so any other PID beside a nonzero number
        // counts as a mismatch.
        if (number != 0 && E::Get16(e, E::kPmtPid) != 0x100 + number) ++mismatches;
      }
      std::this_thread::yield();
    }
  });
  for (int round = 0; round < 20; ++round) {
    std::vector<std::pair<uint16_t, uint16_t>> programs;
    for (uint16_t i = 1; i <= 200; ++i) programs.push_back({i, static_cast<uint16_t>(0x100 + i)});
    TStreamBuilder b;
    // Each round uses a new transport stream id (round + 1), so each association table restarts
    // the table and refills 200 entries while the reader runs.
    b.AddSection(0, TStreamBuilder::Pat(static_cast<uint16_t>(round + 1), 0, programs));
    b.AddFiller(0x20, 1);
    scan.parser.Receive(b.Bytes());
  }
  // Set only after all rounds. The join comes before mismatches is read, so the reader's last
  // count is included.
  done = true;
  reader.join();
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
