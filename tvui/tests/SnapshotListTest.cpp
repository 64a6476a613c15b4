// The snapshot list and viewer: paging and selection on their own, then the windows
// headless with the store behind them (buttons, keys, frame, saving, the viewer's size,
// saving and copying).
#include <gtest/gtest.h>

#include <QApplication>

#include "WidgetTestApplication.h"
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "IsolatedEnvironment.h"
#include "ShowSnapShotForm.h"
#include "SnapShotForm.h"
#include "SnapshotFileName.h"
#include "SnapshotInfo.h"
#include "SnapshotPager.h"

namespace fs = std::filesystem;

namespace {

// Every test that builds widgets calls this first, so a QApplication exists before any window is
// made.
QApplication& App() {
  return testsupport::WidgetTestApplication();
}

// Reads at most n bytes and shrinks the string to what was read, so a short or missing file gives
// a shorter or empty string, not trailing zeros. The tests compare these bytes with format
// signatures: "BM" opens a BMP file and FF D8 opens a JPEG.
std::string FirstBytes(const fs::path& path, size_t n) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(n, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(n));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

// --- Paging and selection --------------------------------------------------------------

TEST(SnapshotPager, EmptyStoreShowsPageOneOfNoneWithEverythingClosed) {
  // The selection and the frame are set first so the test can see UpdatePageCount(0) reset them to
  // picture 0 with no frame. The moves that follow must then leave the empty list as it was.
  TSnapshotPager pager;
  pager.SelectedPicture = 3;
  pager.FrameShown = true;
  pager.UpdatePageCount(0);
  EXPECT_EQ(pager.Indicator(), "1/0");
  EXPECT_EQ(pager.SelectedPicture, 0);
  EXPECT_FALSE(pager.FrameShown);
  const TSnapshotListControls c = pager.Controls(0);
  EXPECT_FALSE(c.View || c.Save || c.SaveAll || c.Delete || c.DeleteAll || c.Previous || c.Next);
  pager.MoveLeft(0);
  pager.MoveRight(0);
  pager.NextPage(0);
  EXPECT_EQ(pager.SelectedPicture, 0);
}

// Move points to a pager member that takes the picture count. Pages hold five pictures and the
// indicator reads "page/pages". For example, 12 pictures give three pages, and picture 8 is the
// fourth place of page 2.
struct TPageCase {
  const char* Name;
  int32_t Count;
  int32_t Selected;
  void (TSnapshotPager::*Move)(int32_t);
  int32_t ExpectedSelected;
  const char* ExpectedIndicator;
};

TEST(SnapshotPager, MovesOfTheButtonsAndKeys) {
  const TPageCase cases[] = {
      {"next from 2 of 6", 6, 2, &TSnapshotPager::NextPage, 5, "2/2"},
      {"previous from 5 of 6", 6, 5, &TSnapshotPager::PreviousPage, 0, "1/2"},
      {"previous keeps the position", 12, 8, &TSnapshotPager::PreviousPage, 3, "1/3"},
      {"next selects the page's first", 12, 3, &TSnapshotPager::NextPage, 5, "2/3"},
      {"next stops at the last picture", 12, 8, &TSnapshotPager::NextPage, 10, "3/3"},
      {"right wraps on the filled part", 7, 6, &TSnapshotPager::MoveRight, 5, "2/2"},
      {"right moves on", 7, 5, &TSnapshotPager::MoveRight, 6, "2/2"},
      {"left wraps to the last filled", 7, 5, &TSnapshotPager::MoveLeft, 6, "2/2"},
      {"left moves back", 5, 3, &TSnapshotPager::MoveLeft, 2, "1/1"},
      {"right on a full page wraps", 5, 4, &TSnapshotPager::MoveRight, 0, "1/1"},
      {"deleting the last page's only picture", 5, 5, &TSnapshotPager::AfterDelete, 4, "1/1"},
      {"deleting the page's last picture", 4, 4, &TSnapshotPager::AfterDelete, 3, "1/1"},
      {"deleting in the middle keeps the place", 5, 2, &TSnapshotPager::AfterDelete, 2, "1/1"},
  };
  for (const TPageCase& c : cases) {
    TSnapshotPager pager;
    pager.SelectedPicture = c.Selected;
    // AfterDelete is given the count after the delete, so the pager first learns the count from
    // before it, Count + 1. In "deleting the last page's only picture", six pictures make two
    // pages with picture 5 alone on page 2. Once it is gone, five remain on one page, and the
    // selection falls back to 4.
    pager.UpdatePageCount(c.Count + (c.Move == &TSnapshotPager::AfterDelete ? 1 : 0));
    (pager.*c.Move)(c.Count);
    EXPECT_EQ(pager.SelectedPicture, c.ExpectedSelected) << c.Name;
    EXPECT_EQ(pager.Indicator(), c.ExpectedIndicator) << c.Name;
  }
}

// Previous and Next follow the page of the selection. With six pictures, NextPage moves to page 2
// of 2, which closes Next and opens Previous. Dropping to five pictures leaves one page, so Next
// stays closed.
TEST(SnapshotPager, PreviousAndNextOpenByTheSelectedPage) {
  TSnapshotPager pager;
  pager.UpdatePageCount(6);
  EXPECT_TRUE(pager.Controls(6).Next);
  EXPECT_FALSE(pager.Controls(6).Previous);
  pager.NextPage(6);
  EXPECT_FALSE(pager.Controls(6).Next);
  EXPECT_TRUE(pager.Controls(6).Previous);
  pager.UpdatePageCount(5);
  EXPECT_FALSE(pager.Controls(5).Next);
}

// Of seven pictures, page 2 holds pictures 5 and 6 in thumbnails 0 and 1. Thumbnail 2 would be
// picture 7, so SelectThumbnail returns false and the selection stays on 5.
TEST(SnapshotPager, ClickOnAnEmptyThumbnailChangesNothing) {
  TSnapshotPager pager;
  pager.UpdatePageCount(7);
  ASSERT_TRUE(pager.SelectThumbnail(1, 7));
  pager.NextPage(7);
  EXPECT_FALSE(pager.SelectThumbnail(2, 7));
  EXPECT_EQ(pager.SelectedPicture, 5);
  EXPECT_TRUE(pager.SelectThumbnail(1, 7));
  EXPECT_EQ(pager.SelectedPicture, 6);
}

// The proposed name ends in _YYYYMMDD_HHMMSS, and the milliseconds (45) are dropped. Each case is
// (name, JPEG chosen, add extension, expected). An extension already there is kept whatever its
// case. A dot in a folder name does not count as an extension. An empty name stays empty.
TEST(SnapshotFileName, ProposedNameAndAddedExtension) {
  const std::string proposed = ProposedSnapshotFileName(QDateTime(QDate(2026, 3, 5), QTime(7, 8, 9, 45)));
  EXPECT_EQ(proposed.substr(proposed.size() - 16), "_20260305_070809");
  const std::tuple<const char*, bool, bool, const char*> cases[] = {
      {"/p/a", true, true, "/p/a.jpg"},   {"/p/a", false, true, "/p/a.bmp"}, {"/p/a.JPG", false, true, "/p/a.JPG"},
      {"/p.d/a", true, true, "/p.d/a.jpg"}, {"/p/a", true, false, "/p/a"},   {"", true, true, ""}};
  for (auto [name, jpeg, add, expected] : cases) EXPECT_EQ(CompleteSnapshotFileName(name, jpeg, add), expected) << name;
}

// --- The windows -----------------------------------------------------------------------

QImage Filled(QColor colour, int width = 64, int height = 48) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(colour);
  return image;
}

class SnapshotWindows : public ::testing::Test {
 protected:
  // The file-name asker returns whatever answer holds. An empty answer acts as a cancelled dialog.
  // TearDown frees the list window before it drops the store that the window shows.
  void SetUp() override {
    App();
    TheSnapshotInfo = std::make_unique<TSnapshotInfo>();
    SnapshotFileNameAsker = [this](QWidget*, bool) { return answer; };
  }
  void TearDown() override {
    FreeSnapshotList();
    SnapshotFileNameAsker = nullptr;
    TheSnapshotInfo.reset();
  }
  void AddPictures(int n) {
    // Each picture goes in at the front, so the one added last ends up first. The hue step of 40
    // gives every picture its own colour.
    for (int i = 0; i < n; ++i) TheSnapshotInfo->Pictures.insert(TheSnapshotInfo->Pictures.begin(), Filled(QColor::fromHsv(i * 40, 255, 255)));
  }
  // Keys reach the list as bare key-release events sent straight to the widget.
  static void Release(QWidget* w, int key) {
    QKeyEvent event(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
  }
  fs::path Path(const std::string& name) const { return fs::path(env.Root()) / name; }

  testsupport::TIsolatedEnvironment env;
  std::string answer;
};

TEST_F(SnapshotWindows, ListShowsFivePerPageWithFrameAndFollowsItsActions) {
  ShowSnapshotList();
  TFormSnapshotList* list = SnapshotListForm();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->size(), QSize(640, 165));
  EXPECT_EQ(list->LabelPageIndicator->text(), "1/0");
  EXPECT_FALSE(list->SpeedButtonViewDetail->isEnabled());
  EXPECT_FALSE(list->itemDeleteAll->isEnabled());

  AddPictures(6);
  ShowSnapshotList();
  EXPECT_EQ(SnapshotListForm(), list) << "the same window again";
  EXPECT_EQ(list->LabelPageIndicator->text(), "1/2");
  EXPECT_TRUE(list->SpeedButtonNextPage->isEnabled());
  EXPECT_TRUE(list->itemNextPage->isEnabled());
  EXPECT_FALSE(list->SpeedButtonPreviousPage->isEnabled());
  EXPECT_TRUE(list->Pager().FrameShown);
  // The frame is 102 pixels square at x = 15 + 120 × place on the page. Place 2 gives 255 and
  // place 4 gives 495.
  EXPECT_EQ(list->FrameRect(), QRect(15, 7, 102, 102));

  // Right to the third thumbnail, then the next page: picture 5 alone.
  Release(list, Qt::Key_Right);
  Release(list, Qt::Key_Right);
  EXPECT_EQ(list->Pager().SelectedPicture, 2);
  EXPECT_EQ(list->FrameRect(), QRect(255, 7, 102, 102));
  list->SpeedButtonNextPage->click();
  EXPECT_EQ(list->Pager().SelectedPicture, 5);
  EXPECT_EQ(list->LabelPageIndicator->text(), "2/2");
  // Right on the only picture stays on it.
  Release(list, Qt::Key_Right);
  EXPECT_EQ(list->Pager().SelectedPicture, 5);

  // Delete (the key) removes it and shows the first page with its last thumbnail chosen.
  const QImage fifth = TheSnapshotInfo->Pictures[4];
  // The deleted picture was number 5, so picture 4 keeps its image while five pictures stay.
  Release(list, Qt::Key_Delete);
  EXPECT_EQ(TheSnapshotInfo->Count(), 5);
  EXPECT_EQ(list->Pager().SelectedPicture, 4);
  EXPECT_EQ(list->LabelPageIndicator->text(), "1/1");
  EXPECT_EQ(list->FrameRect(), QRect(495, 7, 102, 102));
  EXPECT_EQ(TheSnapshotInfo->Pictures[4], fifth);

  // Save and Save All through the asked name.
  answer = Path("one.JPG").string();
  // The format follows the extension exactly: only a lower-case ".jpg" writes JPEG, and "one.JPG"
  // comes out as BMP.
  list->SpeedButtonSave->click();
  EXPECT_EQ(FirstBytes(Path("one.JPG"), 2), "BM");
  answer = Path("one.jpg").string();
  list->itemSave->trigger();
  EXPECT_EQ(FirstBytes(Path("one.jpg"), 2), "\xFF\xD8");
  answer = Path("all.jpg").string();
  // Save All writes each picture under the given name, with its index put before the extension:
  // all0.jpg to all4.jpg.
  list->SpeedButtonSaveAll->click();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(fs::exists(Path("all" + std::to_string(i) + ".jpg"))) << i;
  answer.clear();
  list->SpeedButtonSave->click();  // cancelled: nothing

  // Delete All empties the store; every action closes.
  list->SpeedButtonDeleteAll->click();
  EXPECT_EQ(TheSnapshotInfo->Count(), 0);
  EXPECT_EQ(list->LabelPageIndicator->text(), "1/0");
  EXPECT_FALSE(list->SpeedButtonDelete->isEnabled());
  EXPECT_FALSE(list->Pager().FrameShown);

  // Exit only hides.
  list->SpeedButtonExit->click();
  EXPECT_FALSE(list->isVisible());
  ShowSnapshotList();
  EXPECT_EQ(SnapshotListForm(), list);
  EXPECT_TRUE(list->isVisible());
}

TEST_F(SnapshotWindows, ViewerTakesThePicturesSizeSavesByExtensionAndCopies) {
  const QImage picture = Filled(Qt::darkCyan, 720, 576);
  // The viewer is as wide as the picture and 49 pixels taller than it, and its title gives the
  // picture's size.
  TFormShowImage viewer(picture);
  EXPECT_EQ(viewer.windowTitle(), "720 X 576");
  EXPECT_EQ(viewer.size(), QSize(720, 625));

  answer = Path("a.JPG").string();
  viewer.BitBtnSave->click();
  EXPECT_EQ(FirstBytes(Path("a.JPG"), 2), "BM");
  answer = Path("a.jpg").string();
  viewer.BitBtnSave->click();
  EXPECT_EQ(FirstBytes(Path("a.jpg"), 2), "\xFF\xD8");

  // The clipboard gets the whole picture at its full size, unscaled, with its colour intact.
  viewer.BitBtnCopyToClipperBoard->click();
  const QImage copied = QApplication::clipboard()->image();
  ASSERT_FALSE(copied.isNull());
  EXPECT_EQ(copied.size(), QSize(720, 576));
  EXPECT_EQ(copied.pixelColor(100, 100), QColor(Qt::darkCyan));
}

}  // namespace
