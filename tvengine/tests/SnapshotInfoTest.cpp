// The snapshot store and the engine's snapshots without a live picture: file names, the
// burst settings' limits, which files come out as JPEG or BMP, SaveAll's names and order,
// the decoder's bitmap behind its file header, the black stand-in picture, warning 1008
// and the pacing of a burst on the engine's timer.
#include <gtest/gtest.h>

#include <filesystem>

#include "DVBSInfo.h"
#include "LiveGraphTestSupport.h"
#include "Registry.h"
#include "SnapshotTestSupport.h"
#include "media/BaseFilter.h"
#include "media/Guids.h"

using namespace snapshottest;
using namespace livetest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// A solid-colour RGB888 picture, 8 x 6 by default, so a saved file can be checked by one pixel or
// by its mean colour.
QImage Filled(QColor colour, int width = 8, int height = 6) {
  QImage image(width, height, QImage::Format_RGB888);
  image.fill(colour);
  return image;
}

struct TNameCase {
  int Millisecond;
  uint8_t Format;
  const char* Expected;
};

// The name is SaveFolder + "Snapshot_" + date + "_" + time + milliseconds. Milliseconds below 100
// take two digits (45 gives "45", 5 gives "05"), and 123 gives three. Format 1 gives ".jpg", and
// both 0 and 7 give ".bmp".
TEST(SnapshotInfo, FileNameCarriesTheTimeAndTheFormatsExtension) {
  const TNameCase cases[] = {
      {45, 1, "/p/Snapshot_20260305_07080945.jpg"},
      {123, 1, "/p/Snapshot_20260305_070809123.jpg"},
      {5, 1, "/p/Snapshot_20260305_07080905.jpg"},
      {45, 0, "/p/Snapshot_20260305_07080945.bmp"},
      {45, 7, "/p/Snapshot_20260305_07080945.bmp"},
  };
  TSnapshotInfo info;
  info.SaveFolder = "/p/";
  for (const TNameCase& c : cases) {
    info.Format = c.Format;
    const QDateTime now(QDate(2026, 3, 5), QTime(7, 8, 9, c.Millisecond));
    EXPECT_EQ(info.MakeSnapshotFileName(now), c.Expected) << c.Millisecond << " ms, format " << int(c.Format);
  }
}

// A new store starts at format 0, one shot and a 200 ms interval. SaveFolder always ends in '/' so
// a file name can be appended to it directly.
TEST(SnapshotInfo, CreationValuesAndBurstLimits) {
  TSnapshotInfo info;
  EXPECT_EQ(info.Format, 0);
  EXPECT_EQ(info.ShotCount, 1);
  EXPECT_EQ(info.ShotInterval, 200);
  EXPECT_FALSE(info.IsContinuousRunning());
  ASSERT_FALSE(info.SaveFolder.empty());
  EXPECT_EQ(info.SaveFolder.back(), '/');

  // The count is clamped to 1..100, so 0 and -3 become 1 and 101 becomes 100.
  const std::pair<int32_t, int32_t> counts[] = {{0, 1}, {-3, 1}, {1, 1}, {37, 37}, {100, 100}, {101, 100}};
  for (auto [n, expected] : counts) {
    info.SetShotCount(n);
    EXPECT_EQ(info.ShotCount, expected) << n;
  }
  // The interval is clamped to 200..10000 ms, so 150 becomes 200 and 20000 becomes 10000.
  const std::pair<int32_t, int32_t> intervals[] = {{150, 200}, {200, 200}, {750, 750}, {10000, 10000}, {20000, 10000}};
  for (auto [ms, expected] : intervals) {
    info.SetShotInterval(ms);
    EXPECT_EQ(info.ShotInterval, expected) << ms;
  }
}

// Each test writes into its own isolated root, so the file checks never see another test's files.
class SnapshotFiles : public ::testing::Test {
 protected:
  testsupport::TIsolatedEnvironment env;
  fs::path Path(const std::string& name) const { return fs::path(env.Root()) / name; }
};

TEST_F(SnapshotFiles, ExtensionDecidesJpegOrBitmapWithItsLetterCase) {
  TSnapshotInfo info;
  info.Pictures.push_back(Filled(Qt::red));
  // FF D8 opens a JPEG file and "BM" opens a bitmap. The extension check is case-sensitive: only
  // lower-case ".jpg" and ".jpeg" give JPEG, and everything else, including no extension, gives a
  // bitmap.
  const std::pair<const char*, const char*> cases[] = {
      {"a.jpg", "\xFF\xD8"}, {"a.jpeg", "\xFF\xD8"}, {"a.JPG", "BM"}, {"a.Jpeg", "BM"}, {"a.bmp", "BM"}, {"a", "BM"}};
  for (auto [name, magic] : cases) {
    EXPECT_TRUE(info.SaveToFile(0, Path(name).string())) << name;
    EXPECT_EQ(FirstBytes(Path(name), 2), magic) << name;
  }
  // The bitmap holds the picture itself.
  const QImage back(QString::fromStdString(Path("a.bmp").string()));
  EXPECT_EQ(back.size(), QSize(8, 6));
  EXPECT_EQ(back.pixelColor(3, 3), QColor(Qt::red));
  // No picture at the index: nothing is written.
  EXPECT_FALSE(info.SaveToFile(1, Path("none.bmp").string()));
  EXPECT_FALSE(info.SaveToFile(-1, Path("none.bmp").string()));
  EXPECT_FALSE(fs::exists(Path("none.bmp")));
}

// SaveAll puts the index before the extension, so "a.jpg" becomes a0.jpg, a1.jpg and a2.jpg, and
// the plain name is never written. Index 0 holds the newest picture and is written last, so the
// write times rise from a2 to a0.
TEST_F(SnapshotFiles, SaveAllNumbersThePicturesAndWritesTheNewestLast) {
  TSnapshotInfo info;
  info.Pictures = {Filled(Qt::blue), Filled(Qt::green), Filled(Qt::red)};  // blue is the newest
  EXPECT_TRUE(info.SaveAll(Path("a.jpg").string()));
  ASSERT_TRUE(fs::exists(Path("a0.jpg")) && fs::exists(Path("a1.jpg")) && fs::exists(Path("a2.jpg")));
  EXPECT_FALSE(fs::exists(Path("a.jpg")));
  EXPECT_LE(fs::last_write_time(Path("a2.jpg")), fs::last_write_time(Path("a1.jpg")));
  EXPECT_LE(fs::last_write_time(Path("a1.jpg")), fs::last_write_time(Path("a0.jpg")));
  // a0 decodes to blue, the first entry, and a2 to red, the last entry, within the JPEG's
  // tolerance.
  EXPECT_TRUE(CloseColour(MeanColour(DecodeJpeg(Path("a0.jpg")), QRect(0, 0, 8, 6)), 0x0000FF));
  EXPECT_TRUE(CloseColour(MeanColour(DecodeJpeg(Path("a2.jpg")), QRect(0, 0, 8, 6)), 0xFF0000));

  // Without an extension the number ends the name; a dot in a folder is not an extension.
  fs::create_directories(Path("d.x"));
  // The ".x" belongs to the folder, so "b" has no extension: the files are b0, b1 and b2, and they
  // are bitmaps.
  EXPECT_TRUE(info.SaveAll(Path("d.x/b").string()));
  EXPECT_TRUE(fs::exists(Path("d.x/b0")) && fs::exists(Path("d.x/b2")));
  EXPECT_EQ(FirstBytes(Path("d.x/b1"), 2), "BM");
}

TEST(SnapshotInfo, DeleteAndClearKeepTheOthersInOrder) {
  TSnapshotInfo info;
  info.Pictures = {Filled(Qt::blue), Filled(Qt::green), Filled(Qt::red)};
  // Index 3 and index -1 are out of range and change nothing. Deleting 1 moves red from index 2 to
  // index 1. Delete on an empty store is harmless.
  info.Delete(3);
  info.Delete(-1);
  EXPECT_EQ(info.Count(), 3);
  info.Delete(1);
  ASSERT_EQ(info.Count(), 2);
  EXPECT_EQ(info.Pictures[1].pixelColor(0, 0), QColor(Qt::red));
  info.Clear();
  EXPECT_EQ(info.Count(), 0);
  info.Delete(0);
  EXPECT_EQ(info.Count(), 0);
}

// --- The engine's snapshots ------------------------------------------------------------

class EngineSnapshot : public livetest::LiveGraphFixture {
 protected:
  // The engine hooks are saved here and restored in TearDown. OSD calls are recorded as
  // "text#kind", and each showing of the snapshot list is counted. TheCaptureInfo points at the
  // engine so that SaveSnapshotToFile, TakeSnapshot and StartSnapshotBurst act on it.
  void SetUp() override {
    LiveGraphFixture::SetUp();
    savedHooks = EngineHooks;
    EngineHooks.ShowOSDText = [this](std::string_view text, uint8_t kind) {
      osd.push_back(std::string(text) + "#" + std::to_string(kind));
    };
    SnapshotHooks.ShowSnapshotList = [this] { ++listShown; };
    TheMainInfo->SetActivityEngine(&activity);
    TheCaptureInfo = engine.get();
  }
  // TheCaptureInfo is cleared before the base teardown releases the engine, so the global never
  // points at a destroyed engine.
  void TearDown() override {
    TheCaptureInfo = nullptr;
    EngineHooks = savedHooks;
    LiveGraphFixture::TearDown();
  }
  fs::path Path(const std::string& name) const { return fs::path(env.Root()) / name; }
  // In this fixture the engine's snapshot timer is a manual timer, so the tests move time with
  // Advance instead of waiting.
  platform::TManualTimer& Timer() { return static_cast<platform::TManualTimer&>(*engine->SnapshotTimer); }

  // Built with the fixture, it gives every test a fresh TheSnapshotInfo and app mode 2. Its
  // destructor also clears SnapshotHooks.
  TSnapshotScope scope{2};
  TAllowingActivity activity;
  TEngineHooks savedHooks;
  std::vector<std::string> osd;
  int listShown = 0;
};

// No decoder is attached, so GrabFrame fails. A 640 x 480 black picture is saved in its place,
// with each channel within 4 of zero after JPEG.
TEST_F(EngineSnapshot, WithoutAPictureABlackStandInIsSavedOrListed) {
  engine->Init();
  EXPECT_FALSE(engine->GrabFrame());
  ASSERT_TRUE(engine->SnapshotToFile(Path("s.jpg").string()));
  const QImage jpeg = DecodeJpeg(Path("s.jpg"));
  EXPECT_EQ(jpeg.size(), QSize(640, 480));
  EXPECT_TRUE(CloseColour(MeanColour(jpeg, QRect(0, 0, 640, 480)), 0x000000, 4));
  // Only ".jpg" makes JPEG here.
  for (const char* name : {"s.jpeg", "s.JPG"}) {
    ASSERT_TRUE(engine->SnapshotToFile(Path(name).string()));
    EXPECT_EQ(FirstBytes(Path(name), 2), "BM") << name;
  }
  ASSERT_TRUE(engine->SnapshotToList());
  ASSERT_EQ(TheSnapshotInfo->Count(), 1);
  EXPECT_EQ(TheSnapshotInfo->Pictures[0].size(), QSize(640, 480));
}

// A decoder whose frame method answers with a 2 x 2 bottom-up bitmap: red, green on the top
// row, blue, white below.
class TBitmapDecoder : public platform::media::TBaseFilter {
 public:
  // Only method 15 is answered. It always stores the bitmap's size, treats an empty buffer as a
  // size query, and rejects a buffer shorter than the bitmap with E_INVALIDARG.
  TBitmapDecoder() : TBaseFilter(platform::media::CLSID_CLVideoDecoder) {
    AddVendorInterface(platform::media::IID_IVideoSet, [this](int32_t method, std::span<const platform::media::TVendorArg> args) {
      if (method != 15) return E_NOTIMPL;
      auto* size = std::get<int32_t*>(args[0]);
      const auto buffer = std::get<std::span<uint8_t>>(args[1]);
      *size = static_cast<int32_t>(dib.size());
      if (buffer.empty()) return S_OK;
      if (buffer.size() < dib.size()) return E_INVALIDARG;
      std::copy(dib.begin(), dib.end(), buffer.begin());
      return S_OK;
    });
    // 40 header bytes plus 16 pixel bytes make 56 in all. put32 writes each field lowest byte
    // first.
    dib.assign(40, 0);
    auto put32 = [this](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) dib[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, 40), put32(4, 2), put32(8, 2), put32(12, 1 | (24 << 16));
    // Rows of 6 bytes padded to 8, bottom row first, pixels B, G, R.
    const uint8_t rows[16] = {0xFF, 0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0, 0xFF, 0, 0, 0};
    dib.insert(dib.end(), std::begin(rows), std::end(rows));
  }
  std::vector<uint8_t> dib;
};

// The engine asks the decoder for its bitmap and reads it as a picture. The first row stored
// (blue, white) becomes image row 1, because the rows run bottom-up.
TEST_F(EngineSnapshot, DecodersBitmapIsReadBehindAFileHeader) {
  engine->Init();
  engine->VideoDecoder = std::make_shared<TBitmapDecoder>();
  ASSERT_TRUE(engine->GrabFrame());
  ASSERT_NE(engine->SnapshotImage, nullptr);
  const QImage& image = *engine->SnapshotImage;
  ASSERT_EQ(image.size(), QSize(2, 2));
  EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
  EXPECT_EQ(image.pixelColor(1, 0), QColor(Qt::green));
  EXPECT_EQ(image.pixelColor(0, 1), QColor(Qt::blue));
  EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white));
  // A bitmap that does not read gives no picture.
  static_cast<TBitmapDecoder&>(*engine->VideoDecoder).dib.assign(40, 0);
  EXPECT_FALSE(engine->GrabFrame());
}

// Two failures each add one warning. The save fails when the folder cannot be made, and
// TakeSnapshot fails with no store after the reset, without showing the list.
TEST_F(EngineSnapshot, FailedShotShowsWarning1008) {
  engine->Init();
  // A missing snapshot folder is made; one whose parent is gone too cannot be.
  EXPECT_FALSE(SaveSnapshotToFile(Path("missing-parent/missing-folder/s.jpg").string()));
  TheSnapshotInfo.reset();
  EXPECT_FALSE(TakeSnapshot());
  EXPECT_EQ(listShown, 0);
  ASSERT_EQ(warnings.size(), 2u);
  for (const std::string& w : warnings) EXPECT_NE(w.find("Cannot do snapshot any more"), std::string::npos) << w;
}

// Nothing is written yet, so the key is missing and the count reads 0. Once any value exists under
// mode 2's key, the count defaults to 1 and the interval to 500. Mode 4 reads the interval from
// the second key under its own value name.
TEST_F(EngineSnapshot, ShootSettingsComeFromTheKeyOfTheMode) {
  using platform::Registry;
  using platform::RootKey;
  EXPECT_FALSE(ShootSettingKeyExists());
  EXPECT_EQ(ReadShootSetting(kShootCountName), 0);
  ASSERT_TRUE(Registry::WriteString(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\CV\\Norvale", "Other", "x"));
  EXPECT_TRUE(ShootSettingKeyExists());
  EXPECT_EQ(ReadShootSetting(kShootCountName), 1);
  EXPECT_EQ(ReadShootSetting(ShootIntervalName()), 500);
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\CV\\Norvale", "ShootInterval", 700));
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, "\\SOFTWARE\\Tavelo Multimedia\\CVC", "shotinterval", 900));
  EXPECT_EQ(ReadShootSetting(ShootIntervalName()), 700);
  TheAppModeInfo->AppMode = 4;
  EXPECT_EQ(ReadShootSetting(ShootIntervalName()), 900);
}

// The count is 10 and the interval 300. The first shot comes at once, with the list shown and OSD
// kind 1. Then 299 ms pass without a shot and 1 ms more brings the second.
TEST_F(EngineSnapshot, BurstShootsAtOnceThenEachIntervalAndEndsOutsideLive) {
  using platform::Registry;
  using platform::RootKey;
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\CV\\Norvale", "shootcount", 10));
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\CV\\Norvale", "ShootInterval", 300));
  engine->Init();
  TheMainInfo->SetMode(TActivityMode::Live);
  ASSERT_EQ(TheMainInfo->Mode(), TActivityMode::Live);

  EXPECT_TRUE(StartSnapshotBurst());
  EXPECT_EQ(TheSnapshotInfo->Count(), 1);
  EXPECT_EQ(listShown, 1);
  EXPECT_EQ(osd, std::vector<std::string>{"SnapShot count:1/10#1"});
  EXPECT_TRUE(TheSnapshotInfo->IsContinuousRunning());
  EXPECT_TRUE(Timer().Active());
  EXPECT_EQ(Timer().Interval(), 300u);

  Timer().Advance(299);
  EXPECT_EQ(TheSnapshotInfo->Count(), 1);
  Timer().Advance(1);
  EXPECT_EQ(TheSnapshotInfo->Count(), 2);
  EXPECT_EQ(osd.back(), "SnapShot count:2/10#1");

  // Leaving live view ends the burst at the next tick, without a shot.
  TheMainInfo->SetMode(TActivityMode::Idle);
  // The tick sees that the mode is no longer Live, so it stops the burst and the timer instead of
  // shooting.
  Timer().Advance(300);
  EXPECT_EQ(TheSnapshotInfo->Count(), 2);
  EXPECT_FALSE(TheSnapshotInfo->IsContinuousRunning());
  EXPECT_FALSE(Timer().Active());
}

// A count of 3 with no interval value gives the 500 ms default. After 5000 ms only three pictures
// exist, because the burst stops itself when its count runs out.
TEST_F(EngineSnapshot, BurstRunsOutAfterItsCountAndAStopDuringAShotHolds) {
  using platform::Registry;
  using platform::RootKey;
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, "\\Software\\Tavelo Multimedia\\CV\\Norvale", "shootcount", 3));
  engine->Init();
  TheMainInfo->SetMode(TActivityMode::Live);
  StartSnapshotBurst();
  Timer().Advance(5000);
  EXPECT_EQ(TheSnapshotInfo->Count(), 3);
  EXPECT_EQ(osd.back(), "SnapShot count:3/3#1");
  EXPECT_FALSE(TheSnapshotInfo->IsContinuousRunning());
  EXPECT_FALSE(Timer().Active());

  // The list window's message loop may stop the burst while a shot is taken: it stays
  // stopped instead of counting below zero.
  SnapshotHooks.ShowSnapshotList = [] { TheSnapshotInfo->StopContinuous(); };
  StartSnapshotBurst();
  EXPECT_EQ(TheSnapshotInfo->Count(), 4);
  EXPECT_EQ(TheSnapshotInfo->RemainingShots, 0);
  EXPECT_FALSE(TheSnapshotInfo->IsContinuousRunning());
}

TEST_F(EngineSnapshot, BurstStartedOutsideLiveTakesNoShot) {
  engine->Init();
  // After Init the mode is not Live, so the burst refuses to start and nothing is stored.
  EXPECT_FALSE(StartSnapshotBurst());
  EXPECT_EQ(TheSnapshotInfo->Count(), 0);
  EXPECT_FALSE(TheSnapshotInfo->IsContinuousRunning());
}

}  // namespace
