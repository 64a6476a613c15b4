// The engine's video window and the overlays it draws over the picture: the OSD text, the
// programme banner and subtitle pages. Each overlay has two forms: a bitmap that the
// window blends over the picture (mixing-renderer mode), or a panel on the main window
// whose colour key lets the video show through (plain mode).
#include <QDateTime>
#include <QPainter>
#include <string>

#include "AppModeInfo.h"
#include "CaptureInfo.h"
#include "ChannelInfo.h"
#include "MainInfo.h"
#include "OverlayDrawing.h"
#include "OverlayPanel.h"
#include "TextCodec.h"
#include "VMRBitmap.h"
#include "SettingsFiles.h"
#include "VideoWindow.h"
#include "media/FilterRegistry.h"
#include "media/MpegAudioDecoder.h"
#include "media/MpegVideoDecoder.h"

using namespace platform::media;

namespace {

// kWhite keys the OSD and subtitle bitmaps and kRed keys the banner bitmap, so drawn parts in that
// colour stay transparent over the picture.
constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kRed = 0x0000FF;
constexpr uint32_t kBannerBrush = 0x010101;
constexpr uint32_t kCenterModeBannerBrush = 0x611400;
constexpr uint32_t kDefaultOSDColor = 0x00FFFF;
// Blend strengths for the bitmap form: the banner is drawn at 0.7 and subtitles at 0.6, while the
// OSD text is drawn fully opaque.
constexpr double kBannerAlpha = 0.7;
constexpr double kSubtitleAlpha = 0.6;

QWidget* MainWindowOf(QObject* owner) { return qobject_cast<QWidget*>(owner); }

// The window host's colour when it gives one, else the OSD colour of the settings.
uint32_t OSDColor() {
  // The host's colour callback wins over the settings window; with neither, the fixed default is
  // used.
  if (VideoWindowHost.OSDColor) return VideoWindowHost.OSDColor();
  if (const ISettingsWindow* settings = SettingsWindow()) return static_cast<uint32_t>(settings->GetOSDColor());
  return kDefaultOSDColor;
}

// With no host size, the size is a twentieth of the main window's height, capped at 36: 600 pixels
// gives 30 and 1080 gives 54, cut to 36. Without a main window, the video window's height is used.
int32_t OSDFontSize(const QWidget* mainWindow, const TVideoWindow& window) {
  if (VideoWindowHost.OSDFontSize) return VideoWindowHost.OSDFontSize();
  const int32_t height = mainWindow ? mainWindow->height() : window.height();
  return std::min(height / 20, 36);
}

// The panel of an overlay's plain form, made on first use on the main window.
TOverlayPanel& PanelOf(std::shared_ptr<TOverlayPanel>& panel, QObject* owner) {
  // The panel is created once, on the first use of the plain form, and written back through the
  // reference, so later calls reuse the same widget.
  if (!panel) panel = MakeOwnedWidget<TOverlayPanel>(MainWindowOf(owner));
  return *panel;
}

void HidePanel(const std::shared_ptr<TOverlayPanel>& panel) {
  if (!panel) return;
  // Hiding also swaps in an empty picture, so a hidden panel holds no stale content.
  panel->SetContent(QImage(), OverlayColorKey);
  panel->hide();
}

void ShowPanel(TOverlayPanel& panel, QImage content, const QRect& bounds) {
  panel.SetContent(std::move(content), OverlayColorKey);
  // The panel is raised before it is shown, so it sits above the video window and not behind it.
  panel.raise();
  panel.show();
  panel.setGeometry(bounds);
}

// A bitmap's whole picture keyed on the colour, made ready to draw on.
void PrepareBitmap(TVMRBitmap& bitmap, const QSize& size, uint32_t key) {
  // The alpha is reset and the whole bitmap is refilled with the key colour, so anything left
  // undrawn is transparent and no earlier overlay shows through.
  bitmap.Alpha = 1.0;
  bitmap.LoadEmptyBitmap(size.width(), size.height(), key);
  bitmap.Source = bitmap.ClipRect();
  bitmap.SourceColorKey = true;
  bitmap.ColorKey = key;
}

}  // namespace

// --- The window. ------------------------------------------------------------------------

void TCaptureInfo::CreateVideoWindow() {
  // The old window is detached from the graph and its three bitmaps are dropped before a new
  // window replaces it, because each bitmap was built on the old window.
  if (VideoWindow) {
    VideoWindow->SetFilterGraph(nullptr);
    OsdBitmap = BannerBitmap = SubtitleBitmap = nullptr;
    VideoWindow = nullptr;
  }
  // The counter keeps object names unique across re-creations; the second window is named
  // "VideoWindow2".
  ++VideoWindowCount;
  QWidget* mainWindow = MainWindowOf(Owner);
  auto window = MakeOwnedWidget<TVideoWindow>(mainWindow);
  // The mixing renderer is used only when it is both available and selected. Whether the bitmaps
  // are null is what later decides between the bitmap and panel form of every overlay.
  if (TheMainInfo && TheMainInfo->VMR9Available && TheMainInfo->UseVMR) {
    window->Mode = TVideoMode::VMR;
    window->VMROptions.Windowless = true;
    OsdBitmap = std::make_shared<TVMRBitmap>(*window);
    BannerBitmap = std::make_shared<TVMRBitmap>(*window);
    SubtitleBitmap = std::make_shared<TVMRBitmap>(*window);
  } else {
    window->Mode = TVideoMode::Normal;
    OsdBitmap = BannerBitmap = SubtitleBitmap = nullptr;
  }
  window->SetAlign(TAlign::Client);
  window->setObjectName(QStringLiteral("VideoWindow%1").arg(VideoWindowCount));
  window->FullScreenTopMost = true;
  if (VideoWindowHost.BindWindow) VideoWindowHost.BindWindow(*window);
  // Without a main window the new window is kept but not shown.
  if (mainWindow) window->show();
  VideoWindow = window;
  window->SetFilterGraph(Graph);
}

void TCaptureInfo::UpdateVideoWindow() {
  // When a host callback is missing, the aspect defaults to 0 and the window is treated as not
  // full-screen.
  const int32_t aspect = VideoWindowHost.GetAspectMode ? VideoWindowHost.GetAspectMode() : 0;
  const bool fullScreen = VideoWindowHost.IsFullScreen && VideoWindowHost.IsFullScreen();
  UpdateVideoWindowEx(aspect, fullScreen);
}

void TCaptureInfo::UpdateVideoWindowEx(int32_t aspect, bool fullScreen) {
  AdjustVideoWindow(VideoWindow.get(), Graph.get(), AspectModeOf(aspect), fullScreen);
}

void TCaptureInfo::HoldLiveVideo(bool hold) {
  // Only the MPEG video decoder class can hold its input; with any other decoder, or none, the
  // call does nothing.
  if (const auto decoder = std::dynamic_pointer_cast<platform::media::TMpegVideoDecoder>(VideoDecoder))
    decoder->HoldInput(hold);
}

void TCaptureInfo::HoldLiveAudio(bool hold) {
  LiveAudioHoldWanted = hold;
  ApplyLiveAudioHold();
}

void TCaptureInfo::ApplyLiveAudioHold() {
  // The hold takes effect only while the live sound is off. A held request with AudioOn true
  // leaves the decoder running, so this must be called again after AudioOn changes.
  if (const auto decoder = std::dynamic_pointer_cast<platform::media::TMpegAudioDecoder>(AudioDecoder))
    decoder->HoldInput(LiveAudioHoldWanted && !AudioOn);
}

bool TCaptureInfo::GetVideoSize(int32_t& width, int32_t& height) {
  if (!VideoDecoder) return false;
  std::shared_ptr<ICaptureGraphBuilder2> builder;
  // A capture graph builder is created only to look up the decoder's first output pin.
  if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, builder))) return false;
  std::shared_ptr<IPin> output;
  if (FAILED(builder->FindPin(VideoDecoder, PINDIR_OUTPUT, nullptr, nullptr, false, 0, output)) || !output)
    return false;
  AM_MEDIA_TYPE type;
  if (FAILED(output->ConnectionMediaType(type))) return false;
  int32_t w = 0, h = 0;
  // For MPEG-2 video the size comes from the bitmap header inside the format block. For VideoInfo2
  // it comes from the target rectangle: for example, 0,0,720,576 gives 720 by 576, and an inverted
  // rectangle clamps to 0.
  if (type.formattype == FORMAT_MPEG2Video && type.subtype == MEDIASUBTYPE_MPEG2_VIDEO) {
    w = ReadFormatI32(type.pbFormat, kVih2BmiHeader + kBmiWidth);
    h = ReadFormatI32(type.pbFormat, kVih2BmiHeader + kBmiHeight);
  } else if (type.formattype == FORMAT_VideoInfo2) {
    const int64_t left = ReadFormatI32(type.pbFormat, kVih2RcTarget), top = ReadFormatI32(type.pbFormat, kVih2RcTarget + 4);
    const int64_t right = ReadFormatI32(type.pbFormat, kVih2RcTarget + 8),
                  bottom = ReadFormatI32(type.pbFormat, kVih2RcTarget + 12);
    w = static_cast<int32_t>(std::clamp<int64_t>(right - left, 0, INT32_MAX));
    h = static_cast<int32_t>(std::clamp<int64_t>(bottom - top, 0, INT32_MAX));
  } else {
    return false;
  }
  // A zero dimension leaves the caller's value in place, yet the call still returns true.
  if (w > 0) width = w;
  if (h > 0) height = h;
  return true;
}

void TCaptureInfo::SetVideoBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  if (!VideoWindow) return;
  // Client alignment would override the given bounds, so it is switched off first.
  if (VideoWindow->Align() == TAlign::Client) VideoWindow->SetAlign(TAlign::None);
  VideoWindow->SetBounds(left, top, width, height);
}

// --- OSD text. --------------------------------------------------------------------------

void TCaptureInfo::ShowOSDText(std::string_view text, uint8_t kind) {
  if (!VideoWindow) return;
  // Only one OSD text is shown at a time; a new text first hides the previous one.
  if (OsdShown) HideOSDText();
  QWidget* mainWindow = MainWindowOf(Owner);
  const int32_t fontSize = OSDFontSize(mainWindow, *VideoWindow);
  const QColor color = ColorOf(OSDColor());
  const QString shown = platform::FromSingleByte(text);
  if (OsdBitmap) {
    PrepareBitmap(*OsdBitmap, VideoWindow->size(), kWhite);
    if (!OsdBitmap->Canvas().isNull()) {
      QPainter painter(&OsdBitmap->Canvas());
      painter.setFont(OverlayFont(fontSize));
      painter.setPen(color);
      // Kind 0 (volume and mute) goes on the volume row, and any other kind goes on the text row.
      TextOut(painter, kOsdLeft, kind != 0 ? kOsdTopText : kOsdTopVolume, shown, ColorOf(kWhite));
    }
    OsdBitmap->DrawTo(0, 0, 1, 1, 1.0);
  } else {
    TOverlayPanel& panel = PanelOf(OsdPanel, Owner);
    // The panel form always uses the volume row, whatever the kind, and records it in OsdPanelTop.
    OsdPanelTop = kOsdTopVolume;
    const QSize size = OsdPanelSize(text.size(), fontSize);
    QImage content(size, QImage::Format_RGB32);
    // The panel starts filled with the colour key, so the video shows through around the text.
    content.fill(ColorOf(OverlayColorKey));
    if (!content.isNull()) {
      QPainter painter(&content);
      painter.setFont(OverlayFont(fontSize));
      painter.setPen(color);
      painter.drawText(content.rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    }
    ShowPanel(panel, std::move(content), QRect(QPoint(kOsdLeft, OsdPanelTop), size));
  }
  OsdShown = true;
}

void TCaptureInfo::HideOSDText() {
  if (!OsdShown) return;
  if (OsdBitmap) OsdBitmap->DrawTo(0, 0, 0, 0, 1.0);
  else HidePanel(OsdPanel);
  OsdShown = false;
}

// --- Programme banner. ------------------------------------------------------------------

void TCaptureInfo::ShowInfoBanner(const QImage& picture, std::string_view date, std::string_view start,
                                  std::string_view duration, std::string_view title, std::string_view description) {
  if (!VideoWindow) return;
  // The host's own OSD text is cleared first, so it does not overlap the banner.
  if (VideoWindowHost.OSDTextShown && VideoWindowHost.OSDTextShown() && VideoWindowHost.HideOSDText)
    VideoWindowHost.HideOSDText();
  if (BannerShown) HideInfoBanner();

  TBannerTexts texts;
  texts.Clock = std::string(date) + " " + QDateTime::currentDateTime().toString(QStringLiteral("hh:mm")).toStdString();
  // For example, start "20:00", duration "45 min" and title "News" give "20:00 - 45 min, News".
  texts.Headline = std::string(start) + " - " + std::string(duration) + ", " + std::string(title);
  // The channel reads 0 when there is no channel information.
  texts.Channel = std::to_string(TheChannelInfo ? TheChannelInfo->CurrentAll() : 0);
  texts.Description = description;
  const QRect banner = BannerRect(VideoWindow->width(), VideoWindow->height());
  const uint32_t brush = TheAppModeInfo && TheAppModeInfo->IsCenterMode() ? kCenterModeBannerBrush : kBannerBrush;

  if (BannerBitmap) {
    PrepareBitmap(*BannerBitmap, VideoWindow->size(), kRed);
    if (!BannerBitmap->Canvas().isNull()) {
      QPainter painter(&BannerBitmap->Canvas());
      DrawBanner(painter, banner, picture, texts, brush, std::nullopt);
    }
    BannerBitmap->DrawTo(0, 0, 1, 1, kBannerAlpha);
  } else {
    TOverlayPanel& panel = PanelOf(BannerControl, Owner);
    QImage content(banner.size(), QImage::Format_RGB32);
    content.fill(ColorOf(OverlayColorKey));
    if (!content.isNull()) {
      QPainter painter(&content);
      // Only the panel form passes the colour key to DrawBanner; the bitmap form passes none,
      // because that bitmap is already keyed on red.
      DrawBanner(painter, content.rect(), picture, texts, brush, OverlayColorKey);
    }
    ShowPanel(panel, std::move(content), banner);
  }
  BannerShown = true;
}

void TCaptureInfo::HideInfoBanner() {
  if (!BannerShown) return;
  if (BannerBitmap) BannerBitmap->DrawTo(0, 0, 0, 0, 1.0);
  else HidePanel(BannerControl);
  BannerShown = false;
}

// --- Subtitle pages. --------------------------------------------------------------------

void TCaptureInfo::ShowSubtitlePage(std::span<const uint8_t> page) {
  // A page that arrives while the OSD text or banner is shown is dropped.
  if (!VideoWindow || OsdShown || BannerShown) return;
  const auto scratch = RenderSubtitlePage(page, OSDColor());
  // An unrendered or unpainted page returns before the hide step below, so the subtitle already on
  // screen stays up.
  if (!scratch || !scratch->Painted) return;
  const QRect destination = SubtitleDestination(VideoWindow->width(), VideoWindow->height(), *scratch);
  const QRect source = SubtitleSource(*scratch);
  if (SubtitleShown) HideSubtitlePage();
  if (SubtitleBitmap) {
    PrepareBitmap(*SubtitleBitmap, VideoWindow->size(), kWhite);
    if (!SubtitleBitmap->Canvas().isNull()) {
      QPainter painter(&SubtitleBitmap->Canvas());
      painter.drawImage(destination, scratch->Picture, source);
    }
    SubtitleBitmap->DrawTo(0, 0, 1, 1, kSubtitleAlpha);
  } else {
    TOverlayPanel& panel = PanelOf(SubtitleControl, Owner);
    // The panel content is not filled with the key colour, because the page image is drawn over
    // its whole rectangle.
    QImage content(destination.size(), QImage::Format_RGB32);
    if (!content.isNull()) {
      QPainter painter(&content);
      painter.drawImage(content.rect(), scratch->Picture, source);
    }
    // The destination is in video-window coordinates. The panel lives on the main window, so it is
    // shifted by the window's position; the bitmap form needs no shift because it covers the
    // window itself.
    ShowPanel(panel, std::move(content), destination.translated(VideoWindow->pos()));
  }
  SubtitleShown = true;
}

void TCaptureInfo::HideSubtitlePage() {
  if (!SubtitleShown) return;
  if (SubtitleBitmap) SubtitleBitmap->DrawTo(0, 0, 0, 0, 1.0);
  else HidePanel(SubtitleControl);
  // The flag is cleared in both forms, so a repeated hide returns at once.
  SubtitleShown = false;
}
