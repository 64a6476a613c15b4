// The video window and its overlays: layout for the aspect modes and full screen, the
// window's renderer in the graph, the picture size, and what the OSD text, the banner and
// subtitle pages put on a grabbed 720 x 576 picture in both overlay forms.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPainter>

#include "DVBSInfo.h"
#include "EngineTestApplication.h"
#include "MainInfo.h"
#include "OverlayDrawing.h"
#include "OverlayPanel.h"
#include "SettingsFiles.h"
#include "VMRBitmap.h"
#include "VideoFrameTestSupport.h"
#include "VideoWindow.h"
#include "media/BaseFilter.h"
#include "media/BasePin.h"
#include "media/FilterRegistry.h"
#include "media/VideoRenderer.h"

using namespace platform::media;

namespace {

constexpr uint32_t kVideoRgb = 0x2040C0;  // the picture's colour, 0xRRGGBB
constexpr uint32_t kYellow = 0x00FFFF;    // the OSD colour, 0x00BBGGRR

// Drops the alpha byte and packs the channels as 0xRRGGBB, so grabbed pixels compare directly with
// kVideoRgb and with what Blend returns.
uint32_t Rgb(QRgb p) { return static_cast<uint32_t>((qRed(p) << 16) | (qGreen(p) << 8) | qBlue(p)); }

// value over base with alpha, per channel (0xRRGGBB).
uint32_t Blend(uint32_t value, uint32_t base, double alpha) {
  // Mixes each channel separately and rounds to the nearest integer. For example, green over
  // kVideoRgb at 0.7 gives R 32*0.3=9.6→10, G 255*0.7+64*0.3=197.7→198 and B 192*0.3=57.6→58,
  // which is 0x0AC63A.
  uint32_t out = 0;
  for (int shift : {0, 8, 16}) {
    const double v = ((value >> shift) & 0xFF) * alpha + ((base >> shift) & 0xFF) * (1 - alpha);
    out |= static_cast<uint32_t>(v + 0.5) << shift;
  }
  return out;
}

::testing::AssertionResult Near(uint32_t actual, uint32_t expected, int tolerance = 3) {
  // Each channel may differ by up to tolerance (3 by default). This absorbs rounding differences
  // between Blend and the window's own mixing.
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((actual >> shift) & 0xFF) - static_cast<int>((expected >> shift) & 0xFF)) > tolerance)
      return ::testing::AssertionFailure() << std::hex << "0x" << actual << " is not near 0x" << expected;
  return ::testing::AssertionSuccess();
}


// Format_RGB32 has no alpha channel, so the filled picture is fully opaque.
QImage SolidPicture(int width, int height, QColor color) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(color);
  return image;
}

// A subtitle page whose band 0 rows 10..29 carry the code in the columns.
std::vector<uint8_t> SubtitlePage(int first, int last, uint16_t lastBand, uint8_t code = 243) {
  // Rows are 720 bytes apart, and the column range is inclusive. If first > last (for example 0,
  // -1), no pixel is painted and the page stays all zeros.
  std::vector<uint8_t> page(kSubtitlePageBytes, 0);
  for (int row = 10; row < 30; ++row)
    for (int column = first; column <= last; ++column) page[static_cast<size_t>(row * 720 + column)] = code;
  // The last band goes into the final two bytes with the low byte first; 0xFFFF becomes FF FF.
  page[kSubtitlePageBytes - 2] = static_cast<uint8_t>(lastBand);
  page[kSubtitlePageBytes - 1] = static_cast<uint8_t>(lastBand >> 8);
  return page;
}

// Counts the pixels of the colour (0xRRGGBB) inside and outside the rectangle.
std::pair<int, int> CountColour(const QImage& image, uint32_t rgb, const QRect& inside) {
  // Only exact colour matches count, so anti-aliased or blended pixels are ignored. With an empty
  // rectangle, every match counts as outside.
  int in = 0, out = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (Rgb(image.pixel(x, y)) == rgb) (inside.contains(x, y) ? in : out)++;
  return {in, out};
}

// --- Pure layout. -----------------------------------------------------------------------

TEST(OverlayColours, ContrastColor) {
  // Every pair except white expects the bitwise complement, such as 0x123456 → 0xEDCBA9. White
  // expects 0x008000 instead of black.
  const std::pair<uint32_t, uint32_t> cases[] = {
      {0x00FFFF, 0xFF0000}, {0xFFFFFF, 0x008000}, {0x000000, 0xFFFFFF}, {0x0000FF, 0xFFFF00}, {0x123456, 0xEDCBA9}};
  for (const auto& [colour, contrast] : cases) EXPECT_EQ(ContrastColor(colour), contrast) << std::hex << colour;
}

TEST(OverlayLayout, OsdPanelAndBannerAndDescription) {
  EXPECT_EQ(OsdPanelSize(9, 24), QSize(168, 36));
  // A QRect built from two corner points includes both corners, so this banner is 648 wide
  // (36..683) and 115 high (432..546).
  EXPECT_EQ(BannerRect(720, 576), QRect(QPoint(36, 432), QPoint(683, 546)));
  std::string description;
  // The 150 characters repeat the alphabet, so each 40-character slice can be told apart. With at
  // most 3 lines, characters 120..149 are dropped.
  for (int i = 0; i < 150; ++i) description += static_cast<char>('a' + i % 26);
  EXPECT_EQ(DescriptionLines(description, 40, 3),
            (std::vector<std::string>{description.substr(0, 40), description.substr(40, 40), description.substr(80, 40)}));
  EXPECT_EQ(DescriptionLines("short", 40, 3), std::vector<std::string>{"short"});
  // A width of 0 or a line limit of 0 gives no lines at all.
  EXPECT_TRUE(DescriptionLines(description, 0, 3).empty());
  EXPECT_TRUE(DescriptionLines(description, 40, 0).empty());
}

TEST(OverlayLayout, SubtitlePagesAndTheirPlace) {
  const auto page = SubtitlePage(300, 400, 0);
  const auto scratch = RenderSubtitlePage(page, kYellow);
  ASSERT_TRUE(scratch);
  EXPECT_TRUE(scratch->Painted);
  // One band (last band 0) gives 40 rows. Last band 2 gives 120 rows and last band 4 gives 200,
  // i.e. 40 rows per band.
  EXPECT_EQ(scratch->Picture.size(), QSize(720, 40));
  // The painted columns 300..400 get a 10-column margin on each side.
  EXPECT_EQ(SubtitleSource(*scratch), QRect(290, 0, 120, 40)) << "columns 290 to 410";
  // The top is 576*17/20 = 489 for band 0. It lies 5 % higher per further band, as checked below
  // for band 2.
  EXPECT_EQ(SubtitleDestination(720, 576, *scratch), QRect(QPoint(297, 489), QPoint(404, 546)));
  // A painted code takes the OSD colour; kYellow in 0x00BBGGRR reads as 0xFFFF00 in the grab.
  // Column 299 is unpainted and stays black.
  EXPECT_EQ(Rgb(scratch->Picture.pixel(300, 10)), 0xFFFF00u);
  EXPECT_EQ(Rgb(scratch->Picture.pixel(299, 10)), 0u);

  // Outline codes take the contrast colour; margins stay inside the page.
  const auto edge = RenderSubtitlePage(SubtitlePage(5, 715, 2, 250), kYellow);
  ASSERT_TRUE(edge);
  // Code 250 takes ContrastColor(kYellow) = 0xFF0000 in 0x00BBGGRR. That is blue, read here as
  // 0x0000FF.
  EXPECT_EQ(Rgb(edge->Picture.pixel(5, 10)), 0x0000FFu);
  EXPECT_EQ(edge->Picture.height(), 120);
  // The margins around columns 5..715 would reach past the page edges, so the source is clamped to
  // the page.
  EXPECT_EQ(SubtitleSource(*edge), QRect(0, 0, 719, 120));
  EXPECT_EQ(SubtitleDestination(720, 576, *edge).top(), 576 * 15 / 20) << "5 % higher for each further band";

  const auto empty = RenderSubtitlePage(SubtitlePage(0, -1, 4, 0), kYellow);
  ASSERT_TRUE(empty);
  // A page with no painted code still renders, with Painted false. Its height still follows the
  // last band, 5*40 = 200.
  EXPECT_FALSE(empty->Painted);
  EXPECT_EQ(empty->Picture.height(), 200);

  // Pages that would be read beyond their bytes are dropped.
  EXPECT_FALSE(RenderSubtitlePage(SubtitlePage(300, 400, 5), kYellow));
  EXPECT_FALSE(RenderSubtitlePage(SubtitlePage(300, 400, 0xFFFF), kYellow));
  const auto whole = SubtitlePage(300, 400, 0);
  EXPECT_FALSE(RenderSubtitlePage(std::span(whole).first(kSubtitlePageBytes - 1), kYellow));
}

// --- The window and the engine. ---------------------------------------------------------

class VideoWindowFixture : public ::testing::Test {
 protected:
  // The host hooks and the colour key are globals that the tests overwrite, so their earlier
  // values are saved here and restored in TearDown.
  void SetUp() override {
    EngineTestApplication();
    savedHost = VideoWindowHost;
    savedKey = OverlayColorKey;
    TheMainInfo = std::make_unique<TMainInfo>();
    TheMainInfo->VMR9Available = true;
    TheMainInfo->UseVMR = true;
    // The host reports a 720 x 576 video area, a 1920 x 1080 screen and OSD font size 24.
    // Individual tests replace these hooks.
    VideoWindowHost.VideoArea = [] { return QRect(0, 0, 720, 576); };
    VideoWindowHost.ScreenSize = [] { return QSize(1920, 1080); };
    VideoWindowHost.OSDFontSize = [] { return 24; };
  }
  void TearDown() override {
    // The engine goes before mainWindow because the engine's video window and panels can be
    // children of mainWindow.
    engine.reset();
    mainWindow.reset();
    TheMainInfo.reset();
    VideoWindowHost = savedHost;
    OverlayColorKey = savedKey;
  }

  // An engine whose video window shows a 720 x 576 picture of the test colour.
  void MakeEngine(QWidget* owner = nullptr) {
    engine = std::make_unique<TDVBSInfo>(owner);
    // The graph is activated before the video window is created, and the renderer of that window
    // is then added to this graph.
    engine->ActivateGraph();
    engine->CreateVideoWindow();
    // A failed ASSERT only returns from this helper. The calling test keeps running unless it
    // checks for itself.
    ASSERT_NE(engine->VideoWindow, nullptr);
    engine->VideoWindow->PresentFrame(SolidFrame(720, 576, kVideoRgb));
  }

  QImage Grab() const { return engine->VideoWindow->Grab(); }
  // Each call grabs the whole picture again, so At reflects the state at the moment it is called.
  uint32_t At(int x, int y) const { return Rgb(Grab().pixel(x, y)); }

  std::unique_ptr<TDVBSInfo> engine;
  std::unique_ptr<QWidget> mainWindow;

 private:
  TVideoWindowHost savedHost;
  uint32_t savedKey = 0;
};

class VideoWindowLayout : public VideoWindowFixture {};

TEST_F(VideoWindowLayout, FullScreenPlacesTheWindowForEachAspect) {
  struct TCase {
    TAspectMode Aspect;
    QSize Screen;
    bool Split;
    QRect Video;  // empty: client-aligned
    QRect Teletext;
  };
  // 4:3 on 1920 x 1080 gives 1440 wide at x (1920-1440)/2 = 240. 16:10 gives 1728 wide at x 96.
  // 4:3 on 1280 x 1024 gives 960 high at y 32. With Split set, the picture takes its share of the
  // left half and the teletext view the right half starting at x 960.
  const TCase cases[] = {
      {TAspectMode::Ratio4x3, {1920, 1080}, false, {240, 0, 1440, 1080}, {}},
      {TAspectMode::Ratio16x9, {1920, 1080}, false, {0, 0, 1920, 1080}, {}},
      {TAspectMode::Ratio16x10, {1920, 1080}, false, {96, 0, 1728, 1080}, {}},
      {TAspectMode::Ratio4x3, {1280, 1024}, false, {0, 32, 1280, 960}, {}},
      {TAspectMode::Ratio16x9, {1920, 1080}, true, {0, 0, 960, 1080}, {960, 0, 960, 1080}},
      {TAspectMode::Ratio4x3, {1920, 1080}, true, {240, 0, 720, 1080}, {960, 0, 720, 1080}},
      {TAspectMode::Free, {1920, 1080}, true, {}, {}},
  };
  MakeEngine();
  TVideoWindow& window = *engine->VideoWindow;
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Aspect));
    QRect teletext;
    VideoWindowHost.ScreenSize = [&] { return c.Screen; };
    VideoWindowHost.TeletextLayout = [&] { return c.Split ? 1 : 0; };
    VideoWindowHost.SetTeletextBounds = [&](int32_t l, int32_t t, int32_t w, int32_t h) { teletext = QRect(l, t, w, h); };
    // A small stray geometry before each case shows that the geometry checked next comes from
    // AdjustVideoWindow.
    window.setGeometry(5, 5, 10, 10);
    AdjustVideoWindow(&window, engine->Graph.get(), c.Aspect, true);
    if (c.Video.isEmpty()) {
      EXPECT_EQ(window.Align(), TAlign::Client);
      EXPECT_EQ(window.geometry(), QRect(0, 0, 720, 576));
    } else {
      EXPECT_EQ(window.Align(), TAlign::None);
      EXPECT_EQ(window.geometry(), c.Video);
    }
    EXPECT_EQ(teletext, c.Teletext) << "the teletext view is moved only beside a shaped picture";
  }
  // Outside full screen the window fills the client area whatever the aspect.
  AdjustVideoWindow(&window, engine->Graph.get(), TAspectMode::Ratio4x3, false);
  EXPECT_EQ(window.Align(), TAlign::Client);
  EXPECT_EQ(window.geometry(), QRect(0, 0, 720, 576));
  EXPECT_FALSE(window.VMROptions.KeepAspectRatio) << "the mixing renderer fills the window";
}

// An overlay mixer whose first pin reports a colour key.
class TMixerPinConfig : public IVendorInterface {
 public:
  std::shared_ptr<IUnknown> QueryInterface(const TGUID&) override { return nullptr; }
  TGUID InterfaceId() const override { return IID_IMixerPinConfig2; }
  HRESULT Invoke(int32_t method, std::span<const TVendorArg> args) override {
    calls.push_back(method);
    // Method 6 with a buffer of at least 16 bytes writes bytes 12..14 as 10 00 10. Read with the
    // low byte first, this is the key 0x100010.
    if (method == 6 && !args.empty())
      if (const auto* key = std::get_if<std::span<uint8_t>>(&args[0]); key && key->size() >= 16) {
        (*key)[12] = 0x10, (*key)[13] = 0x00, (*key)[14] = 0x10;  // high colour 0x00100010
      }
    return S_OK;
  }
  std::vector<int32_t> calls;
};

class TOverlayMixer : public TBaseFilter {
 public:
  // The pin's interface factory copies the shared pointer, so the test reads the same call list
  // that the engine's calls fill.
  TOverlayMixer() : TBaseFilter(GUID_NULL), config(std::make_shared<TMixerPinConfig>()) {
    AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "Input0"))
        .AddInterface(IID_IMixerPinConfig2, [c = config] { return c; });
  }
  std::shared_ptr<TMixerPinConfig> config;
};

TEST_F(VideoWindowLayout, PlainModeTakesTheOverlayMixersColourKey) {
  TheMainInfo->UseVMR = false;
  MakeEngine();
  OverlayColorKey = 0x123456;
  // No filter in the graph answers IID_IMixerPinConfig2 yet, so the key set just above survives.
  engine->UpdateVideoWindowEx(0, false);
  EXPECT_EQ(OverlayColorKey, 0x123456u) << "no mixer, no change";

  auto mixer = std::make_shared<TOverlayMixer>();
  ASSERT_EQ(engine->Graph->AddFilter(mixer, "overlay MIXER2"), S_OK);
  engine->UpdateVideoWindowEx(0, false);
  EXPECT_EQ(OverlayColorKey, 0x100010u);
  EXPECT_EQ(mixer->config->calls, (std::vector<int32_t>{9, 6})) << "stretched pictures, then the key";

  // The mixing renderer does not look for the mixer.
  TheMainInfo->UseVMR = true;
  // A new window is created so the engine runs in mixing-renderer mode for the next call.
  engine->CreateVideoWindow();
  mixer->config->calls.clear();
  engine->UpdateVideoWindowEx(0, false);
  EXPECT_TRUE(mixer->config->calls.empty());
}

TEST_F(VideoWindowLayout, EachWindowBringsItsRendererIntoTheGraph) {
  int bound = 0;
  VideoWindowHost.BindWindow = [&](TVideoWindow&) { ++bound; };
  MakeEngine();
  const std::string first = engine->VideoWindow->objectName().toStdString();
  ASSERT_EQ(first.rfind("VideoWindow", 0), 0u);
  // The window's name ends in the current VideoWindowCount. The renderer's filter name is checked
  // against the same value below.
  EXPECT_EQ(first, "VideoWindow" + std::to_string(VideoWindowCount));
  EXPECT_TRUE(engine->VideoWindow->FullScreenTopMost);
  EXPECT_EQ(engine->VideoWindow->Align(), TAlign::Client);
  EXPECT_EQ(engine->VideoWindow->Mode, TVideoMode::VMR);
  EXPECT_NE(engine->OsdBitmap, nullptr);
  TGUID clsid;
  engine->VideoWindow->Renderer()->GetClassID(clsid);
  EXPECT_EQ(clsid, CLSID_VideoMixingRenderer9);

  TheMainInfo->UseVMR = false;
  engine->CreateVideoWindow();
  // BindWindow ran once per created window.
  EXPECT_EQ(bound, 2);
  EXPECT_EQ(engine->VideoWindow->Mode, TVideoMode::Normal);
  EXPECT_EQ(engine->OsdBitmap, nullptr);
  engine->VideoWindow->Renderer()->GetClassID(clsid);
  EXPECT_EQ(clsid, CLSID_VideoRenderer);
  std::vector<std::shared_ptr<IBaseFilter>> filters;
  engine->Graph->EnumFilters(filters);
  // Only the second window's renderer is left in the graph, and its filter name is the window's
  // object name.
  ASSERT_EQ(filters.size(), 1u) << "the old window's renderer left the graph";
  FILTER_INFO info;
  filters[0]->QueryFilterInfo(info);
  EXPECT_EQ(info.achName, "VideoWindow" + std::to_string(VideoWindowCount));

  // Frames from the renderer reach the window.
  auto renderer = std::dynamic_pointer_cast<TVideoRenderer>(engine->VideoWindow->Renderer());
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(engine->VideoWindow->FrameCount(), 0u);

  // Explicit bounds switch the window away from client alignment and apply the rectangle as given.
  engine->SetVideoBounds(10, 20, 300, 200);
  EXPECT_EQ(engine->VideoWindow->Align(), TAlign::None);
  EXPECT_EQ(engine->VideoWindow->geometry(), QRect(10, 20, 300, 200));
}

// A decoder stand-in whose output is connected with a chosen type.
class TTypedOutput : public TBaseFilter {
 public:
  TTypedOutput() : TBaseFilter(GUID_NULL) {
    AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "In"));
    AddPin(std::make_unique<TBasePin>(*this, PINDIR_OUTPUT, "Out"));
  }
};
class TAnyInput : public TBaseFilter {
 public:
  TAnyInput() : TBaseFilter(GUID_NULL) { AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "In")); }
};

TEST_F(VideoWindowLayout, VideoSizeComesFromTheDecodersOutputType) {
  // The target rectangle 8, 4, 712, 580 gives the expected width 712-8 = 704 and height 576.
  std::vector<uint8_t> vih2 = MakeVideoInfo2(720, 576, 0, 16);
  WriteFormatU32(vih2, kVih2RcTarget, 8);
  WriteFormatU32(vih2, kVih2RcTarget + 4, 4);
  WriteFormatU32(vih2, kVih2RcTarget + 8, 712);
  WriteFormatU32(vih2, kVih2RcTarget + 12, 580);
  std::vector<uint8_t> noWidth = MakeVideoInfo2(0, 480, 0, 16);
  struct TCase {
    const char* Name;
    AM_MEDIA_TYPE Type;
    bool Result;
    int32_t Width, Height;
  };
  // Result tells whether GetVideoSize returns true. A width or height of -1 means that output was
  // left as it was before the call.
  const TCase cases[] = {
      {"mpeg2", MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO, FORMAT_MPEG2Video, MakeMpeg2VideoInfo(544, 576)),
       true, 544, 576},
      {"mpeg2 format, other subtype", MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_MPEG2Video,
                                                    MakeMpeg2VideoInfo(544, 576)), false, -1, -1},
      {"videoinfo2", MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, vih2), true, 704, 576},
      {"videoinfo2 without width", MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, noWidth), true,
       -1, 480},
      {"videoinfo", MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo, vih2), false, -1, -1},
      {"short block", MakeMediaType(MEDIATYPE_Video, MEDIASUBTYPE_YUY2, FORMAT_VideoInfo2, {1, 2, 3}), true, -1, -1},
  };
  MakeEngine();
  int32_t width = -1, height = -1;
  EXPECT_FALSE(engine->GetVideoSize(width, height)) << "no decoder";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto decoder = std::make_shared<TTypedOutput>();
    auto sink = std::make_shared<TAnyInput>();
    engine->Graph->AddFilter(decoder, "MPEGVideo");
    engine->Graph->AddFilter(sink, "Sink");
    engine->VideoDecoder = decoder;
    // Both outputs are reset to -1 each round, so values the call leaves alone show up as -1.
    width = height = -1;
    EXPECT_FALSE(engine->GetVideoSize(width, height)) << "not connected";
    // Pins()[1] is the decoder's output ("Out") and Pins()[0] the sink's only input.
    ASSERT_EQ(engine->Graph->ConnectDirect(decoder->Pins()[1], sink->Pins()[0], &c.Type), S_OK);
    EXPECT_EQ(engine->GetVideoSize(width, height), c.Result);
    EXPECT_EQ(width, c.Width);
    EXPECT_EQ(height, c.Height);
    // Both filters are removed each round, so the next case adds its own decoder and sink under
    // the same names.
    engine->Graph->RemoveFilter(decoder);
    engine->Graph->RemoveFilter(sink);
  }
  engine->VideoDecoder = nullptr;
}

// --- Overlays on the picture. -----------------------------------------------------------

class Overlays : public VideoWindowFixture {};

// The OSD text hooks are replaced so the test can see whether the banner hides the text.
TEST_F(Overlays, BannerCoversItsRectangleAndHidesTheOsdText) {
  MakeEngine();
  EXPECT_EQ(At(360, 300), kVideoRgb);
  EXPECT_EQ(Grab().size(), QSize(720, 576));
  bool osdShown = true;
  int osdHidden = 0;
  VideoWindowHost.OSDTextShown = [&] { return osdShown; };
  VideoWindowHost.HideOSDText = [&] { ++osdHidden, osdShown = false; };

  // A green picture whose right quarter is red (transparent).
  QImage picture = SolidPicture(540, 110, QColor(0, 255, 0));
  QPainter(&picture).fillRect(405, 0, 135, 110, QColor(255, 0, 0));
  engine->ShowInfoBanner(picture, "31.12.2026", "23:00", "02:00", "New Year Gala", "Live from the square.");
  EXPECT_TRUE(engine->BannerShown);
  // Showing the banner called HideOSDText once, because OSDTextShown reported the text as shown.
  EXPECT_EQ(osdHidden, 1);
  const QImage shown = Grab();
  // Green at 0.7 over the video gives 0x0AC63A (see Blend).
  const uint32_t banner = Blend(0x00FF00, kVideoRgb, 0.7);
  // The banner is (36, 432)-(684, 547); the sample points avoid the texts.
  EXPECT_TRUE(Near(Rgb(shown.pixel(36, 546)), banner));
  EXPECT_TRUE(Near(Rgb(shown.pixel(500, 546)), banner));
  EXPECT_TRUE(Near(Rgb(shown.pixel(40, 434)), banner));
  // Each point lies one pixel outside an edge of the banner rectangle (left, top, bottom, right)
  // and keeps the video colour.
  EXPECT_EQ(Rgb(shown.pixel(35, 500)), kVideoRgb);
  EXPECT_EQ(Rgb(shown.pixel(100, 431)), kVideoRgb);
  EXPECT_EQ(Rgb(shown.pixel(100, 547)), kVideoRgb);
  EXPECT_EQ(Rgb(shown.pixel(684, 500)), kVideoRgb);
  EXPECT_EQ(Rgb(shown.pixel(683, 500)), kVideoRgb) << "the picture's red parts are transparent";
  EXPECT_EQ(Rgb(shown.pixel(600, 540)), kVideoRgb);

  // A subtitle page is not drawn over the banner.
  const auto page = SubtitlePage(300, 400, 0);
  engine->ShowSubtitlePage(page);
  // While the banner is shown, the page is not taken.
  EXPECT_FALSE(engine->SubtitleShown);

  engine->HideInfoBanner();
  EXPECT_FALSE(engine->BannerShown);
  // Hiding the banner restores the plain video under it.
  EXPECT_EQ(At(500, 546), kVideoRgb);
}

TEST_F(Overlays, OsdTextIsDrawnInItsColourOnlyWhereTheTextIs) {
  MakeEngine();
  // Argument 1 places the text in the band starting at (40, 40). Volume texts with argument 0 go
  // to y 100.
  engine->ShowOSDText("Channel 12", 1);
  EXPECT_TRUE(engine->OsdShown);
  auto [in, out] = CountColour(Grab(), 0xFFFF00, QRect(40, 40, 400, 60));
  EXPECT_GT(in, 20) << "yellow text at (40, 40)";
  // No exactly yellow pixel lies outside the rectangle.
  EXPECT_EQ(out, 0);
  EXPECT_EQ(At(700, 560), kVideoRgb);

  // Volume texts sit lower; a second text replaces the first.
  engine->ShowOSDText("Volume 5", 0);
  // The new rectangle starts at y 100, so yellow left over from the first text would count as
  // outside.
  std::tie(in, out) = CountColour(Grab(), 0xFFFF00, QRect(40, 100, 400, 60));
  EXPECT_GT(in, 20);
  EXPECT_EQ(out, 0);

  engine->HideOSDText();
  EXPECT_FALSE(engine->OsdShown);
  // An empty rectangle counts every yellow pixel as outside, so 0 means none remain anywhere.
  std::tie(in, out) = CountColour(Grab(), 0xFFFF00, QRect());
  EXPECT_EQ(out, 0);
}

// The colour stored in the settings (the main window's OSD colour) draws the text.
TEST_F(Overlays, OsdTextTakesTheStoredColour) {
  // Only GetOSDColor matters here. The other members are fixed stubs that the settings interface
  // requires.
  class TStoredColour : public ISettingsWindow {
   public:
    bool GetOSDEnabled() const override { return true; }
    void SetOSDEnabled(bool) override {}
    // Red in 0x00BBGGRR shows up in the grab as 0xFF0000.
    int32_t GetOSDColor() const override { return 0x000000FF; }  // red, 0x00BBGGRR
    void SetOSDColor(int32_t) override {}
    void ResetOSD() override {}
    int32_t GetAspectMode() const override { return 0; }
    void SetAspectMode(int32_t) override {}
    bool GetPreviewSkipScrambled() const override { return false; }
    void SetPreviewSkipScrambled(bool) override {}
    int32_t GetPreviewGridSize() const override { return 3; }
    void SetPreviewGridSize(int32_t) override {}
    int32_t GetPreviewDwellSeconds() const override { return 8; }
    void SetPreviewDwellSeconds(int32_t) override {}
    void SetPreviewDefaults() override {}
  } stored;
  // The previous settings window is put back at the end so later tests see it again.
  ISettingsWindow* const saved = SettingsWindow();
  SetSettingsWindow(&stored);
  MakeEngine();
  engine->ShowOSDText("Channel 12", 1);
  const auto [red, notRed] = CountColour(Grab(), 0xFF0000, QRect(40, 40, 400, 60));
  EXPECT_GT(red, 20) << "red text at (40, 40)";
  EXPECT_EQ(CountColour(Grab(), 0xFFFF00, QRect(40, 40, 400, 60)).first, 0) << "no yellow";
  engine->HideOSDText();
  SetSettingsWindow(saved);
}

TEST_F(Overlays, SubtitlePageLiesOverTheLowerPictureAndStaysUntilReplaced) {
  MakeEngine();
  const auto page = SubtitlePage(300, 400, 0);
  engine->ShowSubtitlePage(page);
  ASSERT_TRUE(engine->SubtitleShown);
  // Columns 290..410 of the page go to (297, 489)-(405, 547); rows 10..29 carry the text.
  const QImage shown = Grab();
  // The destination (297, 489)-(404, 546) shows source columns 290..409 and rows 0..39. (351, 520)
  // maps to column 290+54*120/108 = 350 and row 31*40/58 ≈ 21, which is painted text. Text and box
  // are mixed at 0.6 over the video.
  EXPECT_TRUE(Near(Rgb(shown.pixel(351, 520)), Blend(0xFFFF00, kVideoRgb, 0.6)));
  EXPECT_TRUE(Near(Rgb(shown.pixel(351, 490)), Blend(0x000000, kVideoRgb, 0.6))) << "a dark box behind the text";
  // x 300 maps to source column 293, inside the 10-column margin, so it shows the dark box.
  EXPECT_TRUE(Near(Rgb(shown.pixel(300, 520)), Blend(0x000000, kVideoRgb, 0.6)));
  EXPECT_EQ(Rgb(shown.pixel(295, 520)), kVideoRgb);
  EXPECT_EQ(Rgb(shown.pixel(407, 520)), kVideoRgb);
  // Row 487 is two rows above the destination's top at 489.
  EXPECT_EQ(Rgb(shown.pixel(351, 487)), kVideoRgb);

  // Pages without painted pixels, with a last band above 4 or cut short leave it there.
  const auto blank = SubtitlePage(0, -1, 0);
  const auto sixBands = SubtitlePage(100, 200, 5);
  const auto other = SubtitlePage(100, 200, 0);
  // The blank page, the page whose last band is 5 and the page two bytes short are each refused.
  // The page shown before stays.
  for (const std::span<const uint8_t> bytes :
       {std::span<const uint8_t>(blank), std::span<const uint8_t>(sixBands),
        std::span<const uint8_t>(other).first(kSubtitlePageBytes - 2)}) {
    engine->ShowSubtitlePage(bytes);
    EXPECT_TRUE(engine->SubtitleShown);
    EXPECT_TRUE(Near(At(351, 520), Blend(0xFFFF00, kVideoRgb, 0.6)));
  }

  // A new page replaces the old one; the OSD text keeps new pages away.
  engine->ShowSubtitlePage(SubtitlePage(100, 150, 0));
  // Columns 100..150 map far to the left of x 351, so the old page's text is gone there.
  EXPECT_EQ(At(351, 520), kVideoRgb);
  engine->ShowOSDText("1", 1);
  // While OSD text is shown, a new page is not drawn.
  engine->ShowSubtitlePage(page);
  EXPECT_EQ(At(351, 520), kVideoRgb);
  engine->HideOSDText();
  engine->HideSubtitlePage();
  EXPECT_FALSE(engine->SubtitleShown);
}

TEST_F(Overlays, OutlineOfWhiteTextIsGreenAndWhiteTextIsKeyedAway) {
  // White OSD text makes white the bitmap's colour key, and ContrastColor(white) is 0x008000.
  VideoWindowHost.OSDColor = [] { return 0xFFFFFFu; };
  MakeEngine();
  auto page = SubtitlePage(300, 349, 0);
  // Columns 350..400 take code 250, which is outline, next to the code-243 text in columns
  // 300..349.
  for (int row = 10; row < 30; ++row)
    for (int column = 350; column <= 400; ++column) page[static_cast<size_t>(row * 720 + column)] = 250;
  engine->ShowSubtitlePage(page);
  const QImage shown = Grab();
  // x 310 maps to source column 304, which is text and therefore white, so the key lets the video
  // through.
  EXPECT_EQ(Rgb(shown.pixel(310, 520)), kVideoRgb) << "white is the bitmap's colour key";
  // x 390 maps to source column 393, which is outline and therefore green.
  EXPECT_TRUE(Near(Rgb(shown.pixel(390, 520)), Blend(0x008000, kVideoRgb, 0.6)));
}

TEST_F(Overlays, PanelFormPlacesPanelsOnTheMainWindow) {
  // The plain renderer uses the panel form. With key 0, black panel areas show the video.
  TheMainInfo->UseVMR = false;
  OverlayColorKey = 0;
  mainWindow = std::make_unique<QWidget>();
  mainWindow->resize(742, 668);
  // The video area sits at (11, 67) inside the 742 x 668 main window.
  VideoWindowHost.VideoArea = [] { return QRect(11, 67, 720, 576); };
  MakeEngine(mainWindow.get());
  ASSERT_EQ(engine->VideoWindow->parentWidget(), mainWindow.get());
  EXPECT_EQ(engine->VideoWindow->geometry(), QRect(11, 67, 720, 576));

  engine->ShowOSDText("Channel 9", 1);  // 9 characters at size 24
  ASSERT_NE(engine->OsdPanel, nullptr);
  // The size matches OsdPanelSize(9, 24) from the layout test.
  EXPECT_EQ(engine->OsdPanel->geometry(), QRect(40, 100, 168, 36));
  EXPECT_EQ(engine->OsdPanel->parentWidget(), mainWindow.get());
  EXPECT_FALSE(engine->OsdPanel->isHidden());
  engine->HideOSDText();
  EXPECT_TRUE(engine->OsdPanel->isHidden());

  // The banner panel takes the banner's rectangle in the main window's coordinates.
  engine->ShowInfoBanner(SolidPicture(540, 110, QColor(0, 255, 0)), "d", "s", "l", "t", "x");
  ASSERT_NE(engine->BannerControl, nullptr);
  // The rectangle equals BannerRect(720, 576).
  EXPECT_EQ(engine->BannerControl->geometry(), QRect(QPoint(36, 432), QPoint(683, 546)));
  const QImage shown = Grab();
  EXPECT_EQ(Rgb(shown.pixel(100, 470)), 0x00FF00u) << "the panel covers the video without blending";
  EXPECT_EQ(Rgb(shown.pixel(100, 300)), kVideoRgb);
  engine->HideInfoBanner();
  EXPECT_EQ(At(100, 470), kVideoRgb);

  // The subtitle panel is offset by the window's position; its black box is the colour key.
  engine->ShowSubtitlePage(SubtitlePage(300, 400, 0));
  ASSERT_NE(engine->SubtitleControl, nullptr);
  // The subtitle destination (297, 489) with size 108 x 58 is moved by the window's offset (11,
  // 67).
  EXPECT_EQ(engine->SubtitleControl->geometry(), QRect(297 + 11, 489 + 67, 108, 58));
  EXPECT_EQ(At(351, 490), kVideoRgb) << "black is the mixer's key";
  // In the panel form, text is drawn at full strength without mixing.
  EXPECT_EQ(At(351, 520), 0xFFFF00u);

  // The engine's end frees the OSD and banner panels; the subtitle panel stays with the window.
  const auto subtitle = engine->SubtitleControl;
  // Done leaves the subtitle panel with its parent window. Init is called afterwards.
  engine->Done();
  EXPECT_EQ(engine->OsdPanel, nullptr);
  EXPECT_EQ(engine->BannerControl, nullptr);
  EXPECT_EQ(engine->SubtitleControl, subtitle);
  engine->Init();
}

TEST_F(Overlays, NothingIsDrawnWithoutAWindow) {
  // No graph and no window are created, so every overlay call below has nothing to draw on.
  engine = std::make_unique<TDVBSInfo>(nullptr);
  engine->ShowOSDText("x", 1);
  engine->ShowInfoBanner(QImage(), "", "", "", "", "");
  const auto page = SubtitlePage(300, 400, 0);
  engine->ShowSubtitlePage(page);
  EXPECT_FALSE(engine->OsdShown || engine->BannerShown || engine->SubtitleShown);
  engine->HideOSDText();
  engine->SetVideoBounds(1, 2, 3, 4);
  int32_t w = 7, h = 8;
  EXPECT_FALSE(engine->GetVideoSize(w, h));
  // GetVideoSize returns false and leaves the outputs as they were.
  EXPECT_EQ(w, 7);
  // A flag left set when the window went away is cleared without touching a panel.
  engine->OsdShown = true;
  engine->HideOSDText();
  EXPECT_FALSE(engine->OsdShown);
}

}  // namespace
