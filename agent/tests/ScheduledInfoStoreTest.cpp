/*
 * Checks how TScheduledInfo stores its settings and its log. The settings file is built byte by
 * byte with AgentFile, loaded, saved and compared. Damaged variants must be moved aside with one
 * warning while keeping everything read before the damage. Other tests cover the auto-start Run
 * value in the registry, the output-folder length limit, the log's texts and file, bounds checks
 * on item access, and which items today's list shows. Each step gets a fresh engine from
 * MakeEngine over the fixture's data folder, clock and message list `shown`, so a file left by one
 * step is what the next step loads.
 */
#include "AgentTestSupport.h"
#include "ScheduledInfo.h"

#include "IsolatedEnvironment.h"
#include "MultiLangInfo.h"
#include "Registry.h"
#include "StreamIO.h"

#include <cmath>
#include <filesystem>

using platform::Registry;
using platform::RootKey;

namespace {

class ScheduledInfoStoreTest : public TAgentTest {
 protected:
  // Each engine gets its own manual timer, so nothing here runs on a real clock. ExecutablePath is
  // the text that auto-start writes as the Run value, as AutoStartValue checks.
  std::unique_ptr<TScheduledInfo> MakeEngine() {
    auto engine = std::make_unique<TScheduledInfo>(dataFolder, clock, std::make_unique<platform::TManualTimer>());
    engine->ExecutablePath = "/opt/tavelo/Scheduled";
    return engine;
  }
  // Every load and save in these tests goes through this path. The damaged copy is this path plus
  // ".damaged".
  std::string CfgPath() const { return dataFolder + "TAgent.cfg"; }

  // A file as the agent writes it, with room to spoil each part.
  static std::string AgentFile(bool autoStart, const std::string& folder, const std::vector<TScheduleRecord>& items,
                               int32_t lead = 4500, int32_t trail = 4500, std::optional<int32_t> count = {}) {
    // The layout, in order: a leading 32-bit magic, the auto-start flag, the folder string, the
    // item count, the records as ToBytes gives them, and a trailing magic. The tests take 4500 as
    // the accepted magic at both ends. count lets the stored count differ from the records that
    // follow, so a file can claim more items than it holds.
    TStreamWriter w;
    WriteInt32(w, lead);
    WriteBool32(w, autoStart);
    WriteString(w, folder);
    WriteInt32(w, count.value_or(static_cast<int32_t>(items.size())));
    for (const TScheduleRecord& item : items) w.Write(item.ToBytes());
    WriteInt32(w, trail);
    return std::string(w.View());
  }
  // As the tests use it, Item takes a start, a length in seconds, a weekday mask, a capture source
  // and a device. a is a once-only item on source 8. b runs Monday to Friday (mask 62) on source 5
  // and device 1, with Naming set.
  static std::vector<TScheduleRecord> SampleItems() {
    TScheduleRecord a = Item(EncodeDateTime(2025, 3, 6, 20, 15, 0), 3600, 0, 8);
    a.SetPath("/home/u/Videos/news.mpg");
    a.Reserved = {1, 2, 3, 4};  // kept as they stand
    TScheduleRecord b = Item(EncodeDateTime(2025, 3, 5, 21, 0, 0), 1800, 62, 5, 1);
    b.Naming = 1;
    b.Path[200] = 'x';  // bytes after the text's end survive a round trip
    return {a, b};
  }
};

TEST_F(ScheduledInfoStoreTest, FileRoundTripIsByteExact) {
  // The same bytes are the input and also the expected output of the save below, so any field the
  // loader drops or rewrites shows as a mismatch.
  const std::string file = AgentFile(true, "/home/u/Videos/", SampleItems());
  testsupport::WriteFile(CfgPath(), file);
  auto engine = MakeEngine();
  engine->LoadSettings();
  EXPECT_TRUE(engine->AutoExecuteAtStartup());
  EXPECT_EQ(engine->OutputFolder, "/home/u/Videos/");
  ASSERT_EQ(engine->GetItemCount(), 2);
  TScheduleRecord second;
  ASSERT_TRUE(engine->GetItem(&second, 1));
  EXPECT_EQ(second, SampleItems()[1]);
  // Removing the file first means the final comparison sees only what SaveSettings writes.
  std::filesystem::remove(CfgPath());
  engine->SaveSettings();
  EXPECT_EQ(testsupport::ReadFile(CfgPath()), file);
  EXPECT_TRUE(shown->empty());
}

TEST_F(ScheduledInfoStoreTest, DamagedFilesAreKeptAsideAndKeepWhatWasRead) {
  const auto items = SampleItems();
  std::string shortRecord = AgentFile(false, "/out/", items);
  // Cutting the 4-byte trailer and 100 more bytes leaves the second record incomplete, so only the
  // first can be kept.
  shortRecord.resize(shortRecord.size() - 4 - 100);
  // The second item's times outside what the clock conversion takes (damaged, or written
  // by hand).
  const auto farOff = [&](double start, double end) {
    // Only the second item's times change, so the header and the first item still read; that is
    // why every one of these cases keeps one item.
    auto spoilt = items;
    spoilt[1].StartTime = start;
    spoilt[1].EndTime = end;
    return AgentFile(false, "/out/", spoilt);
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool autoStart;
    std::string folder;
    int32_t itemsKept;
  };
  // Each case names what survives: the flag and the folder as far as they were read before the
  // damage, and itemsKept records from the start of the list. A bad trailing magic keeps all of
  // it, yet the file still counts as damaged. A bad leading magic keeps nothing. A count of 1000
  // keeps the two records present. The 14-byte cut stops inside the folder string, after the flag.
  // "DEFAULT" stands for the folder a fresh engine starts with.
  const std::vector<Case> cases = {
      {"trailing magic 4501", AgentFile(true, "/out/", items, 4500, 4501), true, "/out/", 2},
      {"leading magic", AgentFile(true, "/out/", items, 4501), false, "DEFAULT", 0},
      {"short second record", shortRecord, false, "/out/", 1},
      {"count beyond the records", AgentFile(false, "/out/", items, 4500, 4500, 1000), false, "/out/", 2},
      {"cut inside the string", AgentFile(true, "/output/folder/", {}).substr(0, 14), true, "DEFAULT", 0},
      {"three bytes", std::string("\x94\x11\x00", 3), false, "DEFAULT", 0},
      {"start 3.0e6 days", farOff(3.0e6, 3.0e6 + 0.02), false, "/out/", 1},
      {"start -1.0e300 days", farOff(-1.0e300, items[1].EndTime), false, "/out/", 1},
      {"end 1.0e300 days", farOff(items[1].StartTime, 1.0e300), false, "/out/", 1},
      {"start not a number", farOff(std::nan(""), std::nan("")), false, "/out/", 1},
  };
  for (const Case& c : cases) {
    shown->clear();
    // This removes a .damaged copy left by the previous case, so the check below sees this case's
    // bytes.
    std::filesystem::remove(CfgPath() + ".damaged");
    testsupport::WriteFile(CfgPath(), c.bytes);
    auto engine = MakeEngine();
    // The folder is read before loading, for the cases that expect the one a fresh engine starts
    // with.
    const std::string defaultFolder = engine->OutputFolder;
    engine->LoadSettings();
    // Every kind of damage gives the same single warning. The file is renamed aside with its bytes
    // unchanged rather than left in place.
    EXPECT_EQ(Warnings(), std::vector<QString>{"(2006)"}) << c.what;
    EXPECT_FALSE(std::filesystem::exists(CfgPath())) << c.what;
    EXPECT_EQ(testsupport::ReadFile(CfgPath() + ".damaged"), c.bytes) << c.what;
    EXPECT_EQ(engine->AutoExecuteAtStartup(), c.autoStart) << c.what;
    EXPECT_EQ(engine->OutputFolder, c.folder == "DEFAULT" ? defaultFolder : c.folder) << c.what;
    EXPECT_EQ(engine->GetItemCount(), c.itemsKept) << c.what;
    for (int32_t i = 0; i < c.itemsKept; ++i) {
      TScheduleRecord item;
      ASSERT_TRUE(engine->GetItem(&item, i));
      EXPECT_EQ(item, items[static_cast<size_t>(i)]) << c.what;
    }
    // The next save writes a sound file that loads without a warning.
    engine->SaveSettings();
    shown->clear();
    // The warning list was cleared just before, so any message here comes from loading what was
    // just saved.
    auto again = MakeEngine();
    again->LoadSettings();
    EXPECT_TRUE(shown->empty()) << c.what;
    EXPECT_EQ(again->GetItemCount(), c.itemsKept) << c.what;
  }
}

TEST_F(ScheduledInfoStoreTest, MinimalAndMissingFiles) {
  auto engine = MakeEngine();
  engine->LoadSettings();  // missing: defaults, no message
  EXPECT_TRUE(shown->empty());
  EXPECT_FALSE(engine->AutoExecuteAtStartup());
  EXPECT_FALSE(engine->OutputFolder.empty());
  EXPECT_EQ(engine->OutputFolder.back(), '/');

  // A sound file with an empty folder is taken as it stands: the empty folder replaces the
  // default, unlike a folder too long to store.
  testsupport::WriteFile(CfgPath(), AgentFile(true, "", {}));
  engine->LoadSettings();
  EXPECT_TRUE(shown->empty());
  EXPECT_TRUE(engine->AutoExecuteAtStartup());
  EXPECT_EQ(engine->OutputFolder, "");
  EXPECT_EQ(engine->GetItemCount(), 0);
}

TEST_F(ScheduledInfoStoreTest, AutoStartValue) {
  // The Run key exists here beforehand; the end of this test deletes it to show that it is created
  // when missing.
  Registry::CreateKey(RootKey::CurrentUser, kRunKey);
  testsupport::WriteFile(CfgPath(), "");
  auto engine = MakeEngine();
  engine->LoadSettings();  // an empty file switches auto-start on
  EXPECT_TRUE(engine->AutoExecuteAtStartup());
  EXPECT_EQ(Registry::ReadString(RootKey::CurrentUser, kRunKey, kRunValueName), "/opt/tavelo/Scheduled");
  // A zero-byte file is not damage and stays in place, whereas the three-byte file in the damage
  // cases is moved aside.
  EXPECT_TRUE(std::filesystem::exists(CfgPath()));

  // The same value again touches nothing.
  Registry::WriteString(RootKey::CurrentUser, kRunKey, kRunValueName, "changed by hand");
  engine->SetAutoExecuteAtStartup(true);
  EXPECT_EQ(Registry::ReadString(RootKey::CurrentUser, kRunKey, kRunValueName), "changed by hand");
  // Switching off deletes the value rather than writing an empty one.
  engine->SetAutoExecuteAtStartup(false);
  EXPECT_FALSE(Registry::ValueExists(RootKey::CurrentUser, kRunKey, kRunValueName));

  // A Run key that does not exist is made: auto-start must take effect for a fresh user.
  Registry::DeleteKey(RootKey::CurrentUser, kRunKey);
  engine->SetAutoExecuteAtStartup(true);
  EXPECT_TRUE(engine->AutoExecuteAtStartup());
  EXPECT_EQ(Registry::ReadString(RootKey::CurrentUser, kRunKey, kRunValueName), "/opt/tavelo/Scheduled");
}

TEST_F(ScheduledInfoStoreTest, AnOutputFolderThatCannotBeStoredIsRefused) {
  // 512 characters are accepted even though they form no path, and 602 are refused; where the
  // limit lies between the two is not pinned down here.
  const std::string longest(512, 'a');
  const std::string tooLong = "/" + std::string(600, 'b') + "/";
  auto engine = MakeEngine();
  const std::string defaultFolder = engine->OutputFolder;
  EXPECT_TRUE(engine->SetOutputFolder(longest));
  EXPECT_FALSE(engine->SetOutputFolder(tooLong)) << "the editor refuses it";
  // A refused folder leaves the previous one in place.
  EXPECT_EQ(engine->OutputFolder, longest);

  // A file holding such a folder (from an older version): the folder is refused, the items
  // after it read as they stand, no warning, nothing deleted.
  const auto items = SampleItems();
  testsupport::WriteFile(CfgPath(), AgentFile(true, tooLong, items));
  shown->clear();
  auto loaded = MakeEngine();
  loaded->LoadSettings();
  EXPECT_TRUE(shown->empty());
  EXPECT_TRUE(std::filesystem::exists(CfgPath()));
  // The refused folder falls back to the default, while the records after it still load.
  EXPECT_EQ(loaded->OutputFolder, defaultFolder);
  ASSERT_EQ(loaded->GetItemCount(), 2);
  TScheduleRecord second;
  ASSERT_TRUE(loaded->GetItem(&second, 1));
  EXPECT_EQ(second, items[1]);

  // Nothing that cannot be read back is ever written, whatever the field holds.
  loaded->OutputFolder = tooLong;
  loaded->SaveSettings();
  auto again = MakeEngine();
  again->LoadSettings();
  EXPECT_TRUE(shown->empty());
  EXPECT_EQ(again->GetItemCount(), 2);
  // The saved file equals one built with the default folder, so SaveSettings replaced the folder
  // it could not store instead of writing it.
  EXPECT_EQ(testsupport::ReadFile(CfgPath()), AgentFile(true, defaultFolder, items));

  // A length beyond the file is damage, as before.
  testsupport::WriteFile(CfgPath(), AgentFile(true, tooLong, {}).substr(0, 300));
  auto cut = MakeEngine();
  cut->LoadSettings();
  EXPECT_EQ(Warnings(), std::vector<QString>{"(2006)"});
}

TEST_F(ScheduledInfoStoreTest, LogLinesAndFile) {
  auto engine = MakeEngine();
  int changed = 0;
  // OnLogIsChanged fires once per AddLog, eight times for eight calls.
  engine->OnLogIsChanged = [&] { ++changed; };
  clock.Set(EncodeDateTime(2025, 3, 5, 0, 0, 0));
  const QString midnight = DateTimeText(clock.Now());
  // Statuses 0 to 4 each have their own text. 9 has none and gives the unknown-error text.
  for (uint8_t status : {0, 1, 2, 3, 4, 9}) engine->AddLog(status);
  // The language text for DiskFull replaces the built-in text of status 2 only; status 0 keeps its
  // English text afterwards.
  UseLanguage("DiskFull=Kein Platz\n");
  engine->AddLog(2);
  engine->AddLog(0);
  const std::vector<QString> expected = {
      midnight + " : Out of Date, remove this item...",
      midnight + " : File writing error...",
      midnight + " : Disk is full...",
      midnight + " : PVR can not be executed...",
      midnight + " : This capture option (FM or TV mode) is not supported...",
      midnight + " : Unknown error...",
      midnight + " : Kein Platz",
      midnight + " : Out of Date, remove this item...",
  };
  EXPECT_EQ(engine->LogLines(), expected);
  EXPECT_EQ(changed, 8);
  EXPECT_FALSE(midnight.contains(':'));  // no time part at exactly midnight
  EXPECT_FALSE(std::filesystem::exists(dataFolder + "slog.txt"));  // saving is the caller's

  engine->SaveLog();
  // Each line is written with CR LF, in the order the lines were added.
  EXPECT_TRUE(testsupport::ReadFile(dataFolder + "slog.txt").ends_with("Kein Platz\r\n" + midnight.toStdString() +
                                                                       " : Out of Date, remove this item...\r\n"));
  // A fresh engine reads back the very lines saved, the translated one included.
  auto again = MakeEngine();
  again->LoadLog();
  EXPECT_EQ(again->LogLines(), expected);

  // Lines with either line end are read; a missing file leaves the log empty.
  testsupport::WriteFile(dataFolder + "slog.txt", "one\ntwo\r\n\r\nfour");
  again->LoadLog();
  // An empty line between two line ends is kept, and a last line with no line end is read too.
  EXPECT_EQ(again->LogLines(), (std::vector<QString>{"one", "two", "", "four"}));
  std::filesystem::remove(dataFolder + "slog.txt");
  auto fresh = MakeEngine();
  fresh->LoadLog();
  EXPECT_TRUE(fresh->LogLines().empty());
}

// Neither a FIFO nor a device in place of the log is waited for or read: the log starts
// empty, as without a file.
TEST_F(ScheduledInfoStoreTest, LogThatIsNoFileIsNotWaitedFor) {
  // For the FIFO and for /dev/zero at the log path, ReadsOfNoFile holds a value only if the lambda
  // came back. That value is true if the log stayed empty.
  const auto reads = testsupport::ReadsOfNoFile(dataFolder + "slog.txt", [this] {
    auto engine = MakeEngine();
    engine->LoadLog();
    return engine->LogLines().empty();
  });
  ASSERT_TRUE(reads.Fifo.has_value()) << "a FIFO in place of the log was waited for";
  ASSERT_TRUE(reads.ZeroDevice.has_value()) << "the read of /dev/zero in place of the log did not end";
  EXPECT_TRUE(*reads.Fifo);
  EXPECT_TRUE(*reads.ZeroDevice);
}

TEST_F(ScheduledInfoStoreTest, ItemAccessChecksIndexes) {
  auto engine = MakeEngine();
  int listChanged = 0;
  // The counter grows only for changes that happened: the two inserts and the one successful
  // delete, not the refused calls.
  engine->OnListIsChanged = [&] { ++listChanged; };
  ASSERT_TRUE(engine->InsertItem(Item(EncodeDateTime(2025, 3, 5, 13, 0, 0), 600)));
  ASSERT_TRUE(engine->InsertItem(Item(EncodeDateTime(2025, 3, 5, 14, 0, 0), 600)));
  TScheduleRecord item;
  // A null target, or an index outside 0 to count − 1, gives false without touching the list.
  EXPECT_FALSE(engine->GetItem(nullptr, 0));
  EXPECT_FALSE(engine->GetItem(&item, 2));
  EXPECT_FALSE(engine->GetItem(&item, -1));
  EXPECT_FALSE(engine->DeleteItem(2));
  EXPECT_FALSE(engine->DeleteItem(-1));
  // An index past the end gives an empty description.
  EXPECT_EQ(engine->DescribeItem(5), "");
  EXPECT_EQ(listChanged, 2);
  EXPECT_TRUE(engine->DeleteItem(0));
  EXPECT_EQ(listChanged, 3);
  EXPECT_TRUE(engine->DeleteAllItems());
  EXPECT_EQ(engine->GetItemCount(), 0);
}

TEST_F(ScheduledInfoStoreTest, TodaysList) {
  // Now: Wednesday 5 March 2025, 12:00.
  auto engine = MakeEngine();
  struct Case {
    const char* what;
    TScheduleRecord item;
    bool listed;
  };
  // Once-only items are listed only when dated today and still ahead of 12:00. Recurring items
  // count by weekday whatever their stored date, and only if their time of day is still ahead.
  const std::vector<Case> cases = {
      {"once, later today", Item(EncodeDateTime(2025, 3, 5, 12, 30, 0), 60), true},
      {"once, passed today", Item(EncodeDateTime(2025, 3, 5, 11, 0, 0), 60), false},
      {"once, tomorrow", Item(EncodeDateTime(2025, 3, 6, 12, 30, 0), 60), false},
      {"Wednesday, dated last week", Item(EncodeDateTime(2025, 2, 26, 18, 0, 0), 60, 8), true},
      {"Monday to Friday", Item(EncodeDateTime(2025, 3, 1, 19, 0, 0), 60, 62), true},
      {"Thursday only", Item(EncodeDateTime(2025, 3, 5, 19, 0, 0), 60, 16), false},
      {"daily, earlier time", Item(EncodeDateTime(2025, 3, 5, 9, 0, 0), 60, 127), false},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty list, so TodayList can hold only the item just inserted.
    engine->DeleteAllItems();
    ASSERT_TRUE(engine->InsertItem(c.item)) << c.what;
    EXPECT_EQ(engine->TodayList().size(), c.listed ? 1u : 0u) << c.what;
    if (c.listed) {
      // A listed item is shown in the same text that DescribeItem gives for it.
      EXPECT_EQ(engine->TodayList()[0], engine->DescribeItem(0)) << c.what;
    }
  }
}

}  // namespace
