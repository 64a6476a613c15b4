// The transponder table, the satellite editors and the channel editor, headless.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QTableWidget>

#include "AddSatelliteForm.h"
#include "ChannelEditor.h"
#include "ChannelInfo.h"
#include "DishInfo.h"
#include "EditChannelForm.h"
#include "EditSatelliteForm.h"
#include "Folders.h"
#include "IsolatedEnvironment.h"
#include "SatelliteInfo.h"
#include "TransponderForm.h"
#include "TransponderTable.h"
#include "WarningInfo.h"
#include "ProfileStrings.h"
#include "WizardTestSupport.h"

#include <string_view>
#include <sys/inotify.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::TIsolatedEnvironment;
using testsupport::WriteFile;

namespace {


// Frequency text, polarisation letter and symbol-rate text, in the order a row holds them.
TTransponderRow Row(const char* f, char p, const char* s) { return {f, p, s}; }

// Each test gets TSat.ini in its own isolated folder.
class TransponderTableTest : public ::testing::Test {
 protected:
  void SetUp() override { file = env.Root() + "/TSat.ini"; }
  TIsolatedEnvironment env;
  std::string file;
};

TEST_F(TransponderTableTest, ReadsAndWritesASection) {
  WriteFile(file,
            "; tables\r\n[(0130E)Beta]\r\nNote=x\r\nCount=4\r\nP1=abc\r\nP2=11000,L,27500\r\nP3=11100,R,0,27500\r\n"
            "P4=11200,H,22000\r\n[(0192E)Alpha]\r\nCount=1\r\nP1=10714,H,22000\r\n");
  TTransponderTable table;
  // The section name is matched regardless of case.
  table.Load(file, "(0130e)beta");
  // A value with no "," reads as an empty frequency, 'V' and an empty rate. After the second comma
  // everything, commas included, is the rate text.
  const std::vector<TTransponderRow> read{Row("", 'V', ""), Row("11000", 'L', "27500"), Row("11100", 'R', "0,27500"),
                                          Row("11200", 'H', "22000")};
  EXPECT_EQ(table.Rows(), read);
  EXPECT_EQ(PolarisationName('L'), "Circular left");
  // Deleting index 3 drops the fourth row, so the save must leave no P4 and write Count 3.
  table.Delete(3);
  ASSERT_TRUE(table.Save(file, "(0130E)Beta"));
  const std::string text = ReadFile(file);
  // Rows keep their letters; a row without "," goes back empty with "V"; other keys and
  // sections survive.
  EXPECT_NE(text.find("P1=,V,\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("P2=11000,L,27500\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("P3=11100,R,0,27500\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("P4="), std::string::npos) << text;
  EXPECT_NE(text.find("Count=3\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Note=x\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("; tables\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("[(0192E)Alpha]\r\nCount=1\r\nP1=10714,H,22000\r\n"), std::string::npos) << text;
}

// The table reads the file once and goes only over the entries that exist, whatever the
// count says: a count of 2147483647 opens at once, with the rows the section holds.
TEST_F(TransponderTableTest, ACountFarBeyondTheEntriesReadsOnlyTheEntries) {
  WriteFile(file, "[(0130E)Beta]\r\nCount=2147483647\r\nP2=11000,H,27500\r\nP1=10700,V,22000\r\np7=12000,H,1\r\n"
                  "P07=1,H,1\r\nP0=1,H,1\r\nP99999999999999999999=1,H,1\r\n");
  TTransponderTable table;
  table.Load(file, "(0130E)Beta");
  // Entries are taken in the order of their number, gaps allowed: P1, P2, then p7, whose
  // lower-case key still counts. P07, P0 and the twenty-digit number are not entries.
  EXPECT_EQ(table.Rows(), (std::vector<TTransponderRow>{Row("10700", 'V', "22000"), Row("11000", 'H', "27500"),
                                                        Row("12000", 'H', "1")}));
  table.Delete(0);
  // The kept keys stay where they were, and the new P1 and P2 follow them at the end of the
  // section.
  ASSERT_TRUE(table.Save(file, "(0130E)Beta"));
  // The entries read are replaced; keys that are no entries stay.
  EXPECT_EQ(ReadFile(file), "[(0130E)Beta]\r\nCount=2\r\nP07=1,H,1\r\nP0=1,H,1\r\nP99999999999999999999=1,H,1\r\n"
                            "P1=11000,H,27500\r\nP2=12000,H,1\r\n");
  // Entries beyond the count are not the table's.
  WriteFile(file, "[S]\r\nCount=1\r\nP1=10700,V,22000\r\nP2=11000,H,27500\r\n");
  // With Count 1 only P1 is read, though P2 exists.
  table.Load(file, "S");
  EXPECT_EQ(table.Rows().size(), 1u);
}

TEST_F(TransponderTableTest, SortedInsertionIntoAnEmptySection) {
  WriteFile(file, "[(0192E)Alpha]\r\nCount=1\r\nP1=10714,H,22000\r\n");
  TTransponderTable table;
  // A section the file lacks loads as an empty table.
  table.Load(file, "(0130E)Beta");
  EXPECT_TRUE(table.Rows().empty());
  EXPECT_EQ(table.InsertSorted(Row("11000", 'H', "1")), 0u);
  EXPECT_EQ(table.InsertSorted(Row("10000", 'H', "2")), 0u);
  EXPECT_EQ(table.InsertSorted(Row("11000", 'V', "3")), 2u);  // after the equal one
  EXPECT_EQ(table.InsertSorted(Row("12000", 'H', "4")), 3u);
  // 11000 R goes after both 11000 rows, at 3, which pushes 12000 to 4.
  EXPECT_EQ(table.InsertSorted(Row("11000", 'R', "5")), 3u);
  // Replace takes row 0 (10000) out and sorts the new row in. 11500 follows the three 11000 rows,
  // at index 3.
  EXPECT_EQ(table.Replace(0, Row("11500", 'H', "2")), 3u);
  std::vector<std::string> order;
  for (const auto& r : table.Rows()) order.push_back(r.SymbolRate);
  EXPECT_EQ(order, (std::vector<std::string>{"1", "3", "5", "2", "4"}));
  // The section the file lacked is written after Alpha, whose text stays as it was.
  ASSERT_TRUE(table.Save(file, "(0130E)Beta"));
  EXPECT_EQ(ReadFile(file),
            "[(0192E)Alpha]\r\nCount=1\r\nP1=10714,H,22000\r\n[(0130E)Beta]\r\nCount=5\r\nP1=11000,H,1\r\n"
            "P2=11000,V,3\r\nP3=11000,R,5\r\nP4=11500,H,2\r\nP5=12000,H,4\r\n");
}

// A shipped-size table is saved with one replacement of the file (a reader never finds the
// section half written), and the file ends as the key-by-key writes of the table left it.
TEST_F(TransponderTableTest, ALargeTableIsSavedInOneReplacementOfTheFile) {
  std::string text = "; tables\r\n[(0130E)Beta]\r\nCount=1\r\nP1=11000,L,27500\r\n\r\n[(0192E)Alpha]\r\nNote=x\r\n";
  text += "Count=209\r\n";
  // Alpha's rows are P1 to P209, from 10705 up to 11745 in steps of 5.
  for (int i = 1; i <= 209; ++i) text += "P" + std::to_string(i) + "=" + std::to_string(10700 + 5 * i) + ",H,22000\r\n";
  text += "\r\n[(0235E)Gamma]\r\nCount=0\r\n";
  WriteFile(file, text);
  TTransponderTable table;
  table.Load(file, "(0192E)Alpha");
  ASSERT_EQ(table.Rows().size(), 209u);
  // Index 7 is P8 at 10740. The two inserts then sort in 11111 and 12999, leaving 210 rows.
  table.Delete(7);
  table.InsertSorted(Row("11111", 'V', "27500"));
  table.InsertSorted(Row("12999", 'R', "30000"));

  // What the table's rows written key by key make of the file.
  const std::string reference = env.Root() + "/reference.ini";
  WriteFile(reference, text);
  // The reference removes every old key, then writes Count and each row, one file write per key.
  // Save must reach the same text with a single replacement.
  for (int i = 1; i <= 209; ++i)
    platform::WritePrivateProfileString("(0192E)Alpha", "P" + std::to_string(i), std::nullopt, reference);
  platform::WritePrivateProfileString("(0192E)Alpha", "Count", std::to_string(table.Rows().size()), reference);
  for (size_t i = 0; i < table.Rows().size(); ++i)
    platform::WritePrivateProfileString("(0192E)Alpha", "P" + std::to_string(i + 1),
                                        TTransponderTable::FormatRow(table.Rows()[i]), reference);

  // Non-blocking, so the read loop below ends once the queued events are read instead of waiting
  // for more.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  // A close after writing TSat.ini and a rename onto it are both counted, while a temporary file
  // under another name is not. A count of one therefore means TSat.ini changed in a single step.
  ASSERT_GE(inotify_add_watch(watch, env.Root().c_str(), IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  ASSERT_TRUE(table.Save(file, "(0192E)Alpha"));
  int replaced = 0;
  alignas(inotify_event) char events[64 * 1024];
  for (ssize_t n; (n = ::read(watch, events, sizeof events)) > 0;)
    for (char* p = events; p < events + n;) {
      // Each record is the fixed header plus len bytes of zero-padded name, so the next record
      // starts sizeof(inotify_event) + len further on.
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->len > 0 && std::string_view(event->name) == "TSat.ini") ++replaced;
      p += sizeof(inotify_event) + event->len;
    }
  ::close(watch);
  EXPECT_EQ(replaced, 1);
  EXPECT_EQ(ReadFile(file), ReadFile(reference));
}

// LNB 1 carries satellite 192 and LNB 2 satellite 130, the ids in "(0192E)Alpha" and
// "(0130E)Beta". The channel tests read the oscillators from these.
class EditorsTest : public TWizardTestBase {
 protected:
  void SetUp() override {
    TWizardTestBase::SetUp();
    TheDishInfo->SetDiseqcMode(1);
    TheDishInfo->SetLNB(1, {192, 0, true, 9750, 10600, 11700, true});
    TheDishInfo->SetLNB(2, {130, 1, true, 5150, 5750, 11700, true});
  }
  static std::vector<std::string> Satellites() {
    std::vector<std::string> texts;
    TheSatelliteInfo->FillStrings(texts, false);
    return texts;  // "(0130E)Beta", "(0192E)Alpha"
  }
};

TEST_F(EditorsTest, NewChannelDefaultsAndStore) {
  for (int i = 0; i < 7; ++i) {
    TChannelRecord r;
    r.Name = "C" + std::to_string(i);
    TheChannelInfo->AddChannel(r, false, false);
  }
  TChannelEditor editor(*TheChannelInfo, 0, false, Satellites());
  TChannelEditValues v = editor.Initial();
  // The default name numbers one past the list's count: seven channels give Channel8, and the
  // empty favourites give Channel1.
  EXPECT_EQ(v.Name, "Channel8");
  EXPECT_EQ(v.Frequency, 5150);
  EXPECT_EQ(v.SymbolRate, 1000);
  EXPECT_EQ(v.VideoPid, 1);
  EXPECT_EQ(v.AudioPid, 2);
  EXPECT_EQ(v.PolarisationIndex, 0);
  EXPECT_EQ(v.SatelliteIndex, 0);
  EXPECT_EQ(TChannelEditor(*TheChannelInfo, 0, true, Satellites()).Initial().Name, "Channel1");

  v.Name.clear();
  // An empty name is refused before anything is stored.
  EXPECT_EQ(editor.Apply(v), TChannelEditor::TResult::EmptyName);
  EXPECT_EQ(TheChannelInfo->Count(), 7);
  v.Name = "Channel8";
  v.SatelliteIndex = 0;  // Beta on LNB 2
  v.Classification = 1;
  ASSERT_EQ(editor.Apply(v), TChannelEditor::TResult::Stored);
  ASSERT_EQ(TheChannelInfo->Count(), 8);
  TChannelRecord stored;
  ASSERT_TRUE(TheChannelInfo->GetChannel(8, stored, false));
  EXPECT_EQ(stored.Name, "Channel8");
  // Satellite index 0 is Beta, so its id 130 and LNB 2's oscillators 5150 and 5750 are stored.
  EXPECT_EQ(stored.SatelliteId, 130);
  // The stored polarisation is the index plus one. Index 0 stores 1, and the -1 of a circular
  // channel stores 0.
  EXPECT_EQ(stored.Polarisation, 1);
  EXPECT_EQ(stored.LowOscillator, 5150);
  EXPECT_EQ(stored.HighOscillator, 5750);
  // Classification 1 stores the channel as scrambled.
  EXPECT_TRUE(stored.Scrambled);
  EXPECT_EQ(stored.VideoPid, 1);
  EXPECT_EQ(stored.AudioPid, 2);

  // A satellite text without an id stores nothing.
  TChannelEditor broken(*TheChannelInfo, 0, false, {"no id"});
  // The only satellite text carries no id, so Apply reports NoSatellite and the count stays 8.
  EXPECT_EQ(broken.Apply(broken.Initial()), TChannelEditor::TResult::NoSatellite);
  EXPECT_EQ(TheChannelInfo->Count(), 8);
}

TEST_F(EditorsTest, EditingACircularChannel) {
  TChannelRecord r;
  r.Name = "Circ";
  r.SatelliteId = 192;
  r.Polarisation = 3;
  r.Frequency = 11000;
  r.ServiceId = 77;
  TheChannelInfo->AddChannel(r, false, false);
  TChannelEditor editor(*TheChannelInfo, 1, false, Satellites());
  TChannelEditValues v = editor.Initial();
  // Polarisation 3 has no index and shows as -1; saving the channel then stores 0.
  EXPECT_EQ(v.PolarisationIndex, -1);
  EXPECT_EQ(v.LNBIndex, 1);
  EXPECT_EQ(v.SatelliteIndex, 1);
  v.AddToFavourites = true;
  ASSERT_EQ(editor.Apply(v), TChannelEditor::TResult::Stored);
  TChannelRecord stored;
  ASSERT_TRUE(TheChannelInfo->GetChannel(1, stored, false));
  EXPECT_EQ(stored.Polarisation, 0);
  EXPECT_EQ(stored.ServiceId, 77);  // fields the editor does not show are kept
  // AddToFavourites copies the edited channel into the favourites as well.
  EXPECT_EQ(TheChannelInfo->FavouriteCount(), 1);
}

// An OK that reaches the editor again after it stored its values (two clicks queued while
// the program was busy) changes nothing more: not the entry that the store sorted into the
// edited position, and no second copy of an added channel or favourite.
TEST_F(EditorsTest, ASecondOKChangesNothing) {
  struct TCase {
    const char* Title;
    int32_t ChannelNumber;  // 0 adds
    bool Favourites;
    const char* Name;
    bool AddToFavourites;
    std::vector<std::string> All;         // the names afterwards, in list order
    std::vector<std::string> Favourite;
  };
  const TCase cases[] = {
      {"renamed to the end", 1, false, "Zulu TV", false, {"Alpha Radio", "Alpha Two", "Zulu TV"}, {"Fav"}},
      {"renamed and copied to the favourites", 1, false, "Zulu TV", true,
       {"Alpha Radio", "Alpha Two", "Zulu TV"}, {"Fav", "Zulu TV"}},
      {"added to the list", 0, false, "Aaa", true, {"Aaa", "Alpha One", "Alpha Radio", "Alpha Two"}, {"Fav", "Aaa"}},
      {"added to the favourites", 0, true, "Aaa", false, {"Alpha One", "Alpha Radio", "Alpha Two"}, {"Fav", "Aaa"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    // Both lists are cleared, so each case starts from the same three channels and one favourite.
    TheChannelInfo->ClearChannels(false);
    TheChannelInfo->ClearChannels(true);
    int32_t frequency = 11001;
    for (const char* name : {"Alpha One", "Alpha Radio", "Alpha Two"}) {
      TChannelRecord r;
      r.Name = name;
      r.SatelliteId = 192;
      // Each channel gets its own frequency, 11001 to 11003.
      r.Frequency = frequency++;
      TheChannelInfo->AddChannel(r, true, false);
    }
    TChannelRecord favourite;
    favourite.Name = "Fav";
    TheChannelInfo->AddChannel(favourite, false, true);

    // Channel 1 is Alpha One. Renamed Zulu TV, it is sorted to the end, so position 1 then holds
    // Alpha Radio, which the second Apply must leave alone.
    TChannelEditor editor(*TheChannelInfo, c.ChannelNumber, c.Favourites, Satellites());
    TChannelEditValues v = editor.Initial();
    v.Name = c.Name;
    v.AddToFavourites = c.AddToFavourites;
    ASSERT_EQ(editor.Apply(v), TChannelEditor::TResult::Stored);
    // The repeated Apply still reports Stored; the lists below show that it changed nothing.
    EXPECT_EQ(editor.Apply(v), TChannelEditor::TResult::Stored);
    std::vector<std::string> all, favourites;
    for (const TChannelRecord& r : TheChannelInfo->Channels()) all.push_back(r.Name);
    for (const TChannelRecord& r : TheChannelInfo->Favourites()) favourites.push_back(r.Name);
    EXPECT_EQ(all, c.All);
    EXPECT_EQ(favourites, c.Favourite);
  }
}

TEST_F(EditorsTest, TestTuneRestoresTheChannel) {
  for (int i = 0; i < 3; ++i) {
    TChannelRecord r;
    r.Name = "C" + std::to_string(i);
    r.SatelliteId = 192;
    TheChannelInfo->AddChannel(r, false, false);
  }
  TheChannelInfo->Select(2);
  TChannelEditor editor(*TheChannelInfo, 0, false, Satellites());
  TChannelEditValues v = editor.Initial();
  v.SatelliteIndex = 1;  // Alpha on LNB 1
  std::vector<TChannelRecord> tuned;
  const auto tune = [&](const TChannelRecord& r) {
    tuned.push_back(r);
    return 130;
  };
  // The tune callback reports 130, and the result is capped at 100.
  EXPECT_EQ(editor.TestTune(v, tune), 100);  // clamped
  ASSERT_EQ(tuned.size(), 1u);
  // Alpha is on LNB 1, so the tuned record carries that LNB's low oscillator, 9750.
  EXPECT_EQ(tuned[0].LowOscillator, 9750);
  EXPECT_EQ(tuned[0].Frequency, 5150);
  // Channel 2, selected before, is back as both current and previous after the test tune.
  EXPECT_EQ(TheChannelInfo->CurrentAll(), 2);
  EXPECT_EQ(TheChannelInfo->PreviousAll(), 2);
  TheDishInfo->SetLNB(1, {});
  // The callback is not called, so tuned keeps its single entry.
  EXPECT_EQ(editor.TestTune(v, tune), 0);  // no position carries the satellite
  EXPECT_EQ(tuned.size(), 1u);
}

TEST_F(EditorsTest, ChannelEditorForm) {
  TFormEditChannel form(nullptr, 0, false);
  EXPECT_EQ(form.EditChannelName->text(), "Channel1");
  EXPECT_TRUE(form.CheckBoxAddToFavChannel->isVisibleTo(&form));
  form.EditChannelName->clear();
  // An empty name warns and keeps the dialog open. With a name the dialog then closes accepted and
  // stores one channel.
  form.BitBtnOKClick();
  EXPECT_NE(form.result(), QDialog::Accepted);
  EXPECT_TRUE(Warned("Channel name must be input..."));
  form.EditChannelName->setText("Mine");
  form.BitBtnOKClick();
  EXPECT_EQ(form.result(), QDialog::Accepted);
  EXPECT_EQ(TheChannelInfo->Count(), 1);
  TFormEditChannel favourite(nullptr, 0, true);
  // For the favourites list the add-to-favourites box is hidden.
  EXPECT_FALSE(favourite.CheckBoxAddToFavChannel->isVisibleTo(&favourite));
}

TEST_F(EditorsTest, ChannelAndSatelliteNamesAreStoredAsSingleByteText) {
  // Typed with an accented letter, a name is stored as Windows-1252 (0xE9) and shown again
  // as typed.
  TFormEditChannel form(nullptr, 0, false);
  form.EditChannelName->setText(QString::fromUtf8("Caf\u00E9"));
  form.BitBtnOKClick();
  ASSERT_EQ(TheChannelInfo->Count(), 1);
  TChannelRecord stored;
  ASSERT_TRUE(TheChannelInfo->GetChannel(1, stored, false));
  EXPECT_EQ(stored.Name, "Caf\xE9");
  TFormEditChannel edit(nullptr, 1, false);
  EXPECT_EQ(edit.EditChannelName->text(), QString::fromUtf8("Caf\u00E9"));

  TFormSatelliteSetup list(nullptr);
  TFormAddSatelliteName add(&list, false, -1);
  add.EditSatelliteName->setText(QString::fromUtf8("G\u00E4mma"));
  add.MaskEditLongitude->setText("235");
  add.BitBtnOKClick();
  TSatelliteRecord record;
  // The new satellite is read back at position 2, after Beta and Alpha.
  ASSERT_TRUE(TheSatelliteInfo->Get(2, record));
  EXPECT_EQ(record.SatelliteName, "G\xE4mma");
  list.RefreshSatelliteList();
  ASSERT_EQ(list.ListBoxSatellite->count(), 3);
  // The typed longitude 235 becomes the id 0235E, which leads the listed text.
  EXPECT_EQ(list.ListBoxSatellite->item(2)->text(), QString::fromUtf8("(0235E)G\u00E4mma"));
}

TEST_F(EditorsTest, SatelliteListEditor) {
  TFormSatelliteSetup form(nullptr);
  ASSERT_EQ(form.ListBoxSatellite->count(), 2);
  EXPECT_EQ(form.ListBoxSatellite->item(0)->text(), "(0130E)Beta");
  TheSatelliteInfo->Add({"0235E", "Gamma"});
  // The list shows the catalogue as of its last refresh.
  EXPECT_EQ(form.ListBoxSatellite->count(), 2);  // until the change notification
  form.RefreshSatelliteList();
  ASSERT_EQ(form.ListBoxSatellite->count(), 3);
  form.ListBoxSatellite->item(0)->setSelected(true);
  form.ListBoxSatellite->item(2)->setSelected(true);
  // Both selected entries, Beta and Gamma, are deleted, leaving Alpha.
  form.BitBtnDeleteClick();
  ASSERT_EQ(TheSatelliteInfo->Count(), 1);
  EXPECT_EQ(form.ListBoxSatellite->item(0)->text(), "(0192E)Alpha");
}

TEST_F(EditorsTest, TransponderTableForm) {
  // The form looks for TSat.ini in the folder named by TAVELO_PROGRAM_DIR.
  env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/program/");
  WriteFile(env.Root() + "/program/TSat.ini", "[(0192E)Alpha]\r\nCount=2\r\nP1=10714,H,22000\r\nP2=10744,L,22000\r\n");
  TFormTransponder form(nullptr, "(0192E)Alpha");
  ASSERT_EQ(form.Grid->rowCount(), 2);
  // Column 2 shows the polarisation name, so L reads "Circular left".
  EXPECT_EQ(form.Grid->item(1, 2)->text(), "Circular left");
  EXPECT_TRUE(form.windowTitle().endsWith("-(0192E)Alpha"));
  form.Grid->selectRow(0);
  form.BitBtnDeleteClick();
  // OK saves the grid. With the first row deleted, P1 becomes 10744 and Count 1.
  form.BitBtnOKClick();
  EXPECT_EQ(ReadFile(env.Root() + "/program/TSat.ini"), "[(0192E)Alpha]\r\nCount=1\r\nP1=10744,L,22000\r\n");

  // Without the file the table opens empty and OK creates nothing.
  env.Set("TAVELO_PROGRAM_DIR", env.Root() + "/other/");
  TFormTransponder empty(nullptr, "(0192E)Alpha");
  EXPECT_EQ(empty.Grid->rowCount(), 0);
  empty.BitBtnOKClick();
  EXPECT_FALSE(platform::FileExists(env.Root() + "/other/TSat.ini"));
}

}  // namespace

namespace {

TEST_F(EditorsTest, SatelliteNameDialog) {
  TFormSatelliteSetup list(nullptr);
  TFormAddSatelliteName add(&list, false, -1);
  // With no name the dialog warns and stays open.
  add.BitBtnOKClick();  // no name
  EXPECT_TRUE(Warned("Satellite name must be input..."));
  EXPECT_NE(add.result(), QDialog::Accepted);
  add.EditSatelliteName->setText("Gamma");
  add.MaskEditLongitude->setText("235");
  add.BitBtnOKClick();
  EXPECT_EQ(add.result(), QDialog::Accepted);
  TSatelliteRecord record;
  ASSERT_TRUE(TheSatelliteInfo->Get(2, record));
  // The longitude 235 is stored as the id 0235E next to the name.
  EXPECT_EQ(record, (TSatelliteRecord{"0235E", "Gamma"}));

  // Renaming with no satellite chosen opens empty and changes nothing.
  TFormAddSatelliteName rename(&list, true, -1);
  EXPECT_TRUE(rename.EditSatelliteName->text().isEmpty());
  rename.EditSatelliteName->setText("Delta");
  rename.BitBtnOKClick();
  EXPECT_EQ(rename.result(), QDialog::Accepted);
  EXPECT_EQ(TheSatelliteInfo->Count(), 3);
  TFormAddSatelliteName edit(&list, true, 0);
  EXPECT_EQ(edit.EditSatelliteName->text(), "Beta");
  // Editing entry 0 shows Beta's name and its longitude as 0130, without the E.
  EXPECT_EQ(edit.MaskEditLongitude->text(), "0130");
}

TEST_F(EditorsTest, CancelRestoresTheCatalogue) {
  // A zero-delay timer fires only from an event loop, so these steps run while ShowSatelliteSetup
  // waits with the dialog open.
  QTimer::singleShot(0, [] {
    TheSatelliteInfo->Add({"0235E", "Gamma"});
    FormSatelliteSetup->BitBtnDeleteClick();  // the selected first entry
    FormSatelliteSetup->reject();
  });
  // Rejecting returns false, clears FormSatelliteSetup and puts back the catalogue as it was
  // before the dialog.
  EXPECT_FALSE(ShowSatelliteSetup(nullptr));
  EXPECT_EQ(FormSatelliteSetup, nullptr);
  std::vector<std::string> texts;
  TheSatelliteInfo->FillStrings(texts, false);
  EXPECT_EQ(texts, (std::vector<std::string>{"(0130E)Beta", "(0192E)Alpha"}));
}

TEST_F(EditorsTest, TransponderDialogStopsAtTheFirstTextThatIsNoNumber) {
  TFormTransponder table(nullptr, "");
  struct Case {
    const char* frequency;
    const char* symbolRate;
    int polarisation;
    int32_t expectFrequency, expectSymbolRate, expectPolarisation;
  } cases[] = {
      {"11000", "27500", 2, 11000, 27500, 2},
      {"abc", "27500", 1, 7, 8, 0},
      {"11000", "x", 1, 11000, 8, 0},
  };
  for (const auto& c : cases) {
    // Each case resets the table's edited values to 7, 8 and 0, so a field the dialog does not
    // store keeps them.
    table.EditedFrequency = 7;
    table.EditedSymbolRate = 8;
    table.EditedPolarization = 0;
    TFormEditTransponder edit(table);
    edit.EditFrequency->setText(c.frequency);
    edit.EditSymbolRate->setText(c.symbolRate);
    edit.ComboBoxPolarization->setCurrentIndex(c.polarisation);
    // Frequency, symbol rate and polarisation are taken in that order. A frequency that is not a
    // number stores none of the three, and a symbol rate that is not a number stores only the
    // frequency. The dialog closes accepted either way.
    edit.BitBtnOKClick();
    EXPECT_EQ(edit.result(), QDialog::Accepted) << c.frequency;
    EXPECT_EQ(table.EditedFrequency, c.expectFrequency) << c.frequency;
    EXPECT_EQ(table.EditedSymbolRate, c.expectSymbolRate) << c.frequency;
    EXPECT_EQ(table.EditedPolarization, c.expectPolarisation) << c.frequency;
  }
}

TEST_F(EditorsTest, TheLastSatelliteWithTheIdIsShown) {
  TChannelRecord r;
  r.Name = "X";
  r.SatelliteId = 192;
  r.Polarisation = 2;
  TheChannelInfo->AddChannel(r, false, false);
  // Two texts carry id 192, and the later one, index 2, is chosen.
  TChannelEditor editor(*TheChannelInfo, 1, false, {"(0130E)Beta", "(0192E)Alpha", "(0192E)Alpha West"});
  EXPECT_EQ(editor.Initial().SatelliteIndex, 2);
  // The stored polarisation 2 shows as index 1.
  EXPECT_EQ(editor.Initial().PolarisationIndex, 1);
}

}  // namespace
