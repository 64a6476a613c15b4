// Snapshots of the live picture on the virtual satellites: a JPEG file that an independent
// decoder reads back as the service's colour at the stream's size, and a burst of five
// shots 200 ms apart into five files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "DVBSInfo.h"
#include "LiveGraphTestSupport.h"
#include "Registry.h"
#include "SnapshotTestSupport.h"

using namespace livetest;
using namespace snapshottest;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

class LiveSnapshot : public LiveGraphFixture {
 protected:
  void SetUp() override {
    LiveGraphFixture::SetUp();
    TheMainInfo->SetActivityEngine(&activity);
    engine->LoadDefaults();
    AddChannels({kAlphaOne});
    TheCaptureInfo = engine.get();
  }
  void TearDown() override {
    TheCaptureInfo = nullptr;
    LiveGraphFixture::TearDown();
  }
  fs::path Folder() const { return fs::path(env.Root()) / "pictures"; }

  TSnapshotScope scope{2};
  TAllowingActivity activity;
};

TEST_F(LiveSnapshot, JpegOfTheLivePictureDecodesToTheServicesColourAndSize) {
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(ShowsColour(kAlphaOne.Rgb, 3000ms)) << std::hex << last;
  fs::create_directories(Folder());
  const fs::path file = Folder() / "live.jpg";
  ASSERT_TRUE(SaveSnapshotToFile(file.string()));
  const QImage picture = DecodeJpeg(file);
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(720, 576));
  const uint32_t colour = MeanColour(picture, kSampleArea);
  EXPECT_TRUE(CloseColour(colour, kAlphaOne.Rgb)) << std::hex << colour;
  EXPECT_TRUE(engine->GrabFrame());
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(engine->StopLive());
}

TEST_F(LiveSnapshot, BurstInACentreModeWritesOneFilePerShot) {
  using platform::Registry;
  using platform::RootKey;
  TheAppModeInfo->AppMode = 3;
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, "\\SOFTWARE\\Tavelo Multimedia\\CVC", "shootcount", 5));
  ASSERT_TRUE(Registry::WriteInteger(RootKey::CurrentUser, "\\SOFTWARE\\Tavelo Multimedia\\CVC", "shotinterval", 200));
  fs::create_directories(Folder());
  TheSnapshotInfo->SaveFolder = Folder().string() + "/";
  TheSnapshotInfo->Format = 1;
  ASSERT_TRUE(engine->StartLive());
  TheMainInfo->SetMode(TActivityMode::Live);
  ASSERT_TRUE(ShowsColour(kAlphaOne.Rgb, 3000ms)) << std::hex << last;

  StartSnapshotBurst();
  auto& timer = static_cast<platform::TManualTimer&>(*engine->SnapshotTimer);
  for (int tick = 0; tick < 10 && TheSnapshotInfo->IsContinuousRunning(); ++tick) {
    EXPECT_EQ(timer.Interval(), 200u);
    std::this_thread::sleep_for(200ms);
    timer.Advance(timer.Interval());
  }
  EXPECT_FALSE(TheSnapshotInfo->IsContinuousRunning());
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(Folder())) {
    names.insert(entry.path().filename().string());
    const QImage picture = DecodeJpeg(entry.path());
    EXPECT_EQ(picture.size(), QSize(720, 576)) << entry.path();
    EXPECT_TRUE(CloseColour(MeanColour(picture, kSampleArea), kAlphaOne.Rgb)) << entry.path();
  }
  EXPECT_EQ(names.size(), 5u);
  for (const std::string& name : names) EXPECT_EQ(name.rfind("Snapshot_", 0), 0u) << name;
  EXPECT_EQ(TheSnapshotInfo->Count(), 0);  // files only, nothing in the list
  EXPECT_TRUE(warnings.empty());
  EXPECT_TRUE(engine->StopLive());
}

// The snapshot folder of the centre modes may not be there (a home without a pictures
// folder): a missing folder is made, one level as the recording folder is, and takes the
// picture; one whose parent is gone too is not made, and the shot fails with warning 1008.
TEST_F(LiveSnapshot, ACentreModeShotMakesAMissingSnapshotFolder) {
  TheAppModeInfo->AppMode = 3;
  TheSnapshotInfo->Format = 1;
  ASSERT_TRUE(engine->StartLive());
  ASSERT_TRUE(ShowsColour(kAlphaOne.Rgb, 3000ms)) << std::hex << last;
  const struct {
    const char* what;
    fs::path folder;
    bool written;
  } cases[] = {
      {"missing", fs::path(env.Root()) / "Pictures", true},
      {"its parent missing too", fs::path(env.Root()) / "gone" / "Pictures", false},
  };
  for (const auto& c : cases) {
    warnings.clear();
    TheSnapshotInfo->SaveFolder = c.folder.string() + "/";
    const std::string name = TheSnapshotInfo->MakeSnapshotFileName();
    EXPECT_EQ(SaveSnapshotToFile(name), c.written) << c.what;
    EXPECT_EQ(fs::is_directory(c.folder), c.written) << c.what;
    if (!c.written) {
      EXPECT_EQ(warnings.size(), 1u) << c.what;
      EXPECT_TRUE(!warnings.empty() && warnings.front().find("1008") != std::string::npos) << c.what;
      continue;
    }
    EXPECT_TRUE(warnings.empty()) << c.what << ": " << (warnings.empty() ? "" : warnings.front());
    const QImage picture = DecodeJpeg(name);
    EXPECT_EQ(picture.size(), QSize(720, 576)) << c.what;
    const uint32_t colour = MeanColour(picture, kSampleArea);
    EXPECT_TRUE(CloseColour(colour, kAlphaOne.Rgb)) << c.what << " " << std::hex << colour;
  }
  EXPECT_TRUE(engine->StopLive());
}

}  // namespace
