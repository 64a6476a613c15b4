// The skin: all files or none, exact names, the order of loading and where each picture
// goes; and the built-in pictures that stand in without a skin.
#include "SkinLoader.h"

#include "BuiltinPictures.h"
#include "EngineTestApplication.h"
#include "IsolatedEnvironment.h"

#include <QColor>
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <fstream>
#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

struct TRecordingTarget : ISkinTarget {
  struct TCall {
    std::string Target;
    int Look;  // -1 for plain pictures
    QRgb Colour;
  };
  void SetButtonPicture(TControl button, TButtonLook look, const QImage& picture) override {
    Calls.push_back({std::string(ControlName(button)), int(look), picture.pixel(0, 0)});
  }
  void SetImage(std::string_view name, const QImage& picture) override {
    Calls.push_back({std::string(name), -1, picture.pixel(0, 0)});
  }
  std::vector<TCall> Calls;
};

class SkinLoaderTest : public ::testing::Test {
 public:
  void SetUp() override {
    folder_ = SkinFolder(env_.Root() + "/program");
    int n = 0;
    for (std::string_view name : SkinFileNames()) {
      std::string path = folder_ + std::string(name);
      std::replace(path.begin(), path.end(), '\\', '/');
      fs::create_directories(fs::path(path).parent_path());
      // Each file its own colour, so the test sees which file went where.
      QImage picture(4, 4, QImage::Format_RGB32);
      picture.fill(QColor::fromRgb(0xFF000000u | static_cast<QRgb>(++n)));
      ASSERT_TRUE(picture.save(QString::fromStdString(path), "BMP"));
    }
  }
  // The colour that the n-th file of the list carries (1-based).
  static QRgb FileColour(std::string_view name) {
    const auto names = SkinFileNames();
    const auto it = std::find(names.begin(), names.end(), name);
    return 0xFF000000u | static_cast<QRgb>(it - names.begin() + 1);
  }
  std::string Path(std::string_view name) {
    std::string path = folder_ + std::string(name);
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
  }

  testsupport::TIsolatedEnvironment env_;
  std::string folder_;
};

TEST_F(SkinLoaderTest, TheListHas111NamesInOrder) {
  const auto names = SkinFileNames();
  ASSERT_EQ(names.size(), 111u);
  EXPECT_EQ(names.front(), "Common\\AlwaysOnTop.bmp");
  EXPECT_EQ(names[3], "Common\\Audio_CLOSE.bmp");
  EXPECT_EQ(names[61], "Common\\panel_D.bmp");
  EXPECT_EQ(names[80], "Digital\\DescrBorder.bmp");
  EXPECT_EQ(names[85], "Digital\\subtitlesOFF.bmp");
  EXPECT_EQ(names.back(), "Digital\\T_previoussubpage_R.bmp");
  EXPECT_EQ(std::count_if(names.begin(), names.end(), [](std::string_view n) { return n.starts_with("Common\\"); }), 80);
}

TEST_F(SkinLoaderTest, CompleteOnlyWithEveryFileUnderItsExactName) {
  EXPECT_TRUE(SkinFilesComplete(folder_));
  struct TCase {
    const char* Name;
    std::function<void(SkinLoaderTest&)> Damage;
  };
  const TCase cases[] = {
      {"panel_D missing", [](SkinLoaderTest& t) { fs::remove(t.Path("Common\\panel_D.bmp")); }},
      {"wrong case", [](SkinLoaderTest& t) {
         fs::rename(t.Path("Common\\LOGO.bmp"), t.Path("Common\\logo.bmp"));
       }},
      {"last file missing", [](SkinLoaderTest& t) { fs::remove(t.Path("Digital\\T_previoussubpage_R.bmp")); }},
      {"no Digital folder", [](SkinLoaderTest& t) { fs::remove_all(t.folder_ + "Digital"); }},
  };
  for (const TCase& c : cases) {
    SetUp();
    ASSERT_TRUE(SkinFilesComplete(folder_));
    c.Damage(*this);
    EXPECT_FALSE(SkinFilesComplete(folder_)) << c.Name;
  }
  EXPECT_FALSE(SkinFilesComplete(env_.Root() + "/nowhere/"));
}

TEST_F(SkinLoaderTest, EveryPictureReachesItsControl) {
  TRecordingTarget target;
  ASSERT_TRUE(LoadSkin(folder_, target));
  // The last picture each target got for each look.
  std::map<std::pair<std::string, int>, QRgb> last;
  for (const auto& c : target.Calls) last[{c.Target, c.Look}] = c.Colour;
  const auto got = [&](const std::string& t, int look) {
    const auto it = last.find({t, look});
    return it == last.end() ? QRgb(0) : it->second;
  };
  EXPECT_EQ(got("ImageBtnChannelUP", int(TButtonLook::Idle)), FileColour("Common\\channelUP.bmp"));
  EXPECT_EQ(got("ImageBtnChannelUP", int(TButtonLook::Disabled)), FileColour("Common\\channelUP_D.bmp"));
  EXPECT_EQ(got("ImageBtnChannelUP", int(TButtonLook::Hot)), FileColour("Common\\channelUP_R.bmp"));
  // STOP comes after capture_stop and stays.
  EXPECT_EQ(got("ImageBtnStop", int(TButtonLook::Idle)), FileColour("Common\\STOP.bmp"));
  EXPECT_EQ(got("ImageBtnStop", int(TButtonLook::Hot)), FileColour("Common\\STOP_R.bmp"));
  // The close-audio button takes the open-audio button's disabled picture.
  EXPECT_EQ(got("ImageBtnAudioClose", int(TButtonLook::Disabled)), FileColour("Common\\Audio_open_D.bmp"));
  EXPECT_EQ(got("ImageBtnAudioClose", int(TButtonLook::Hot)), FileColour("Common\\Audio_CLOSE_R.bmp"));
  // Panels get one file in all three looks; subtitles and subtitlesOFF are told apart.
  for (int look = 0; look < 3; ++look) EXPECT_EQ(got("ImageBtnPanel2", look), FileColour("Common\\panel_2.bmp"));
  EXPECT_EQ(got("ImageBtnSubtitle", int(TButtonLook::Disabled)), FileColour("Digital\\subtitles_D.bmp"));
  EXPECT_EQ(got("ImageBtnSubtitleOff", int(TButtonLook::Hot)), FileColour("Digital\\subtitlesOFF_R.bmp"));
  EXPECT_EQ(got("ImageBtnTeletextNextSubPage", int(TButtonLook::Idle)), FileColour("Digital\\T_netsubpage.bmp"));
  // Plain pictures; the page entry takes only its first file.
  EXPECT_EQ(got("ImageBorderTop", -1), FileColour("Common\\Border_Top.bmp"));
  EXPECT_EQ(got("ImageBottom", -1), FileColour("Common\\Border_WindowControlBottom.bmp"));
  EXPECT_EQ(got("ImageRadio", -1), FileColour("Common\\FM_Radio_Background.bmp"));
  EXPECT_EQ(got("ImageDescrBorder", -1), FileColour("Digital\\DescrBorder.bmp"));
  EXPECT_EQ(got("ImageTeletextGotoPage", -1), FileColour("Digital\\T_gotopage.bmp"));
  EXPECT_EQ(std::count_if(target.Calls.begin(), target.Calls.end(),
                          [](const auto& c) { return c.Target == "ImageTeletextGotoPage"; }),
            1);
  // 33 buttons (Stop twice) in three looks, the panel decorations and 11 pictures.
  std::set<std::string> targets;
  for (const auto& c : target.Calls) targets.insert(c.Target);
  EXPECT_EQ(targets.size(), 33u + 11u);
}

TEST_F(SkinLoaderTest, AnUnreadableFileStopsLoadingThere) {
  { std::ofstream(Path("Common\\channelDown_D.bmp"), std::ios::trunc) << "not a picture"; }
  TRecordingTarget target;
  EXPECT_FALSE(LoadSkin(folder_, target));
  ASSERT_FALSE(target.Calls.empty());
  EXPECT_EQ(target.Calls.back().Target, "ImageBtnChannelDown");
  EXPECT_EQ(target.Calls.back().Look, int(TButtonLook::Idle));
}

TEST(BuiltinPicturesTest, EveryButtonAndPictureIsDrawnWithItsTransparentMargin) {
  EngineTestApplication();
  int buttons = 0;
  for (std::string_view file : SkinFileNames()) {
    std::string_view base = file.substr(file.find('\\') + 1);
    base.remove_suffix(4);
    const QImage idle = BuiltinButtonPicture(base, TButtonLook::Idle);
    if (idle.isNull()) {
      if (base.ends_with("_D") || base.ends_with("_R")) continue;
      EXPECT_FALSE(BuiltinImage(base).isNull()) << base;
      continue;
    }
    ++buttons;
    for (TButtonLook look : {TButtonLook::Idle, TButtonLook::Disabled, TButtonLook::Hot}) {
      const QImage p = BuiltinButtonPicture(base, look);
      ASSERT_EQ(p.size(), idle.size()) << base;
      EXPECT_EQ(p.pixel(0, p.height() - 1), kBuiltinTransparent) << base;
      // The bevel needs two transparent pixels on every side.
      for (int x = 0; x < p.width(); ++x)
        for (int y : {0, 1, p.height() - 2, p.height() - 1}) ASSERT_EQ(p.pixel(x, y), kBuiltinTransparent) << base;
      for (int y = 0; y < p.height(); ++y)
        for (int x : {0, 1, p.width() - 2, p.width() - 1}) ASSERT_EQ(p.pixel(x, y), kBuiltinTransparent) << base;
      // And something to see in the middle.
      EXPECT_NE(p.pixel(p.width() / 2, p.height() / 2), kBuiltinTransparent) << base;
    }
    EXPECT_NE(BuiltinButtonPicture(base, TButtonLook::Hot), idle) << base;
  }
  EXPECT_EQ(buttons, 34);  // the 33 buttons, the stop button in its two designs
  // Every plain picture of the skin has a built-in one.
  EXPECT_EQ(SkinImages().size(), 11u);
  for (const TSkinImage& image : SkinImages()) EXPECT_FALSE(BuiltinImage(image.Base).isNull()) << image.Base;
}

}  // namespace
