#include "VideoWindow.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <cctype>
#include <mutex>

#include "OverlayPanel.h"
#include "StartTrace.h"
#include "XShmPresenter.h"
#include "media/FilterRegistry.h"
#include "media/VideoRenderer.h"

using namespace platform::media;

TVideoWindowHost VideoWindowHost;
uint32_t OverlayColorKey = 0;
int32_t VideoWindowCount = 0;

void DeleteOwnedWidget(QWidget* widget) { delete widget; }

// The last frame, shared with the renderer's callback so that a frame arriving while the
// window goes away finds a valid slot.
struct TVideoWindow::TFrameSlot {
  std::mutex Mutex;
  std::shared_ptr<const TVideoFrame> Frame;
  uint64_t Count = 0;
  TVideoWindow* Window = nullptr;  // cleared by the window's destructor
  bool RepaintQueued = false;
  bool NoVideo = false;  // the service has no picture: frames still on their way are dropped
  // On an X server: puts frames onto the screen itself while the window's target is set.
  std::shared_ptr<TXShmPresenter> Presenter;
};

namespace {
constexpr int kTargetCheckMs = 200;
}

TVideoWindow::TVideoWindow(QWidget* parent) : QWidget(parent), slot_(std::make_shared<TFrameSlot>()) {
  slot_->Window = this;
  setAttribute(Qt::WA_OpaquePaintEvent);
  if (parent) parent->installEventFilter(this);
  if (QGuiApplication::platformName() == QLatin1String("xcb")) {
    slot_->Presenter = TXShmPresenter::Open();
    if (slot_->Presenter) {
      // What covers the window changes without the window being told (a panel shown over
      // it, the main window made again): the target is looked at again now and then.
      targetCheck_.setInterval(kTargetCheckMs);
      connect(&targetCheck_, &QTimer::timeout, this, [this] { UpdateTarget(); });
      targetCheck_.start();
    }
  }
}

TVideoWindow::~TVideoWindow() {
  Unbind();
  std::shared_ptr<TXShmPresenter> presenter;
  {
    std::lock_guard lock(slot_->Mutex);
    slot_->Window = nullptr;
    presenter = std::move(slot_->Presenter);
  }
  if (presenter) presenter->SetTarget(std::nullopt);
}

// --- Renderer. --------------------------------------------------------------------------

void TVideoWindow::SetFilterGraph(const std::shared_ptr<TFilterGraphManager>& graph) {
  Unbind();
  if (!graph) return;
  std::shared_ptr<IBaseFilter> filter;
  const TGUID& clsid = Mode == TVideoMode::VMR ? CLSID_VideoMixingRenderer9 : CLSID_VideoRenderer;
  if (FAILED(CoCreateInstance(clsid, filter))) return;
  auto renderer = std::dynamic_pointer_cast<TVideoRenderer>(filter);
  if (!renderer || FAILED(graph->AddFilter(filter, objectName().toStdString()))) return;
  renderer->SetFrameCallback([slot = slot_](const TVideoFrame& frame) { Deliver(slot, frame); });
  renderer_ = std::move(renderer);
  graph_ = graph;
  PassViewSize();
}

// The renderer scales a larger picture down to the window's pixels, which the window then
// draws as they are.
void TVideoWindow::PassViewSize() {
  if (!renderer_) return;
  const qreal ratio = devicePixelRatioF();
  renderer_->SetViewSize(qRound(width() * ratio), qRound(height() * ratio));
}

void TVideoWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  PassViewSize();
  UpdateTarget();
}

void TVideoWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  UpdateTarget();
}

void TVideoWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  UpdateTarget();
}

void TVideoWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  UpdateTarget();
}

// Frames go to the screen directly while the window shows only the picture, at its own
// size, on an exposed X window: the part of the window that nothing lies over. Panels over
// the window (keyed, the picture shows through them) and the window's own overlays are
// composed by painting, as is a picture that is scaled on its way.
void TVideoWindow::UpdateTarget() {
  const std::shared_ptr<TXShmPresenter> presenter = slot_->Presenter;
  if (!presenter) return;
  std::optional<TXShmPresenter::TTarget> target;
  const QWidget* top = window();
  const QWindow* handle = top ? top->windowHandle() : nullptr;
  bool noVideo = false;
  {
    std::lock_guard lock(slot_->Mutex);
    noVideo = slot_->NoVideo;
  }
  if (!noVideo && isVisible() && overlays_.empty() && devicePixelRatioF() == 1.0 && handle && handle->isExposed() &&
      PanelsOver().empty()) {
    // Every widget stacked over the window, translucent or not, at each level up to the
    // top-level window, and the window's own children.
    QRegion visible = visibleRegion();
    const auto isShownWidget = [](const QObject* object) {
      const auto* widget = qobject_cast<const QWidget*>(object);
      return widget && widget->isVisible() && !widget->isWindow() ? widget : nullptr;
    };
    for (const QObject* child : children())
      if (const QWidget* widget = isShownWidget(child)) visible -= widget->geometry();
    for (const QWidget* level = this; level->parentWidget() && !level->isWindow(); level = level->parentWidget()) {
      const QWidget* parent = level->parentWidget();
      bool above = false;
      for (const QObject* child : parent->children()) {
        const QWidget* sibling = isShownWidget(child);
        if (above && sibling) visible -= QRect(mapFrom(parent, sibling->pos()), sibling->size());
        if (child == level) above = true;
      }
    }
    if (!visible.isEmpty()) {
      const QPoint offset = mapTo(top, QPoint(0, 0));
      target.emplace();
      target->Window = top->winId();
      target->Area = QRect(offset, size());
      for (const QRect& r : visible) target->Visible.push_back(r.translated(offset));
    }
  }
  if (target == shownTarget_) return;
  shownTarget_ = target;
  presenter->SetTarget(std::move(target));
  // What the screen shows there now comes from painting again (or stops doing so).
  update();
}

std::vector<const TOverlayPanel*> TVideoWindow::PanelsOver() const {
  std::vector<const TOverlayPanel*> panels;
  const QWidget* parent = parentWidget();
  if (!parent) return panels;
  bool above = false;
  for (const QObject* child : parent->children()) {
    if (child == this) above = true;
    const auto* panel = dynamic_cast<const TOverlayPanel*>(child);
    if (above && panel && !panel->isHidden() && panel->geometry().intersects(geometry())) panels.push_back(panel);
  }
  return panels;
}

void TVideoWindow::Unbind() {
  if (!renderer_) return;
  renderer_->SetFrameCallback({});
  if (auto graph = graph_.lock()) graph->RemoveFilter(std::static_pointer_cast<IBaseFilter>(renderer_));
  renderer_ = nullptr;
  graph_.reset();
}

std::shared_ptr<IBaseFilter> TVideoWindow::Renderer() const { return renderer_; }

void TVideoWindow::PresentFrame(const TVideoFrame& frame) { Deliver(slot_, frame); }

// Keeps the frame and puts it on the screen, or asks the window, if it is still there, to
// paint once more.
void TVideoWindow::Deliver(const std::shared_ptr<TFrameSlot>& slot, const TVideoFrame& frame) {
  platform::MarkStartStageOnce("first frame delivered");
  auto copy = std::make_shared<const TVideoFrame>(frame);
  std::shared_ptr<TXShmPresenter> presenter;
  {
    std::lock_guard lock(slot->Mutex);
    if (slot->NoVideo) return;
    slot->Frame = std::move(copy);
    ++slot->Count;
    if (!slot->Window) return;
    presenter = slot->Presenter;
  }
  // The window's destructor clears the presenter's target before the X window can go.
  if (presenter && presenter->Put(frame)) {
    platform::MarkStartStageOnce("first frame painted");
    return;
  }
  std::lock_guard lock(slot->Mutex);
  if (!slot->Window || slot->RepaintQueued) return;
  slot->RepaintQueued = true;
  // Posted while the lock keeps the window alive; a window that goes away drops it.
  QMetaObject::invokeMethod(
      slot->Window,
      [slot] {
        TVideoWindow* window = nullptr;
        {
          std::lock_guard inner(slot->Mutex);
          slot->RepaintQueued = false;
          window = slot->Window;
        }
        // Painted at once: waiting for the next pass of the event loop costs a further
        // wake-up per frame and shows the frame no sooner.
        if (window) window->repaint();
      },
      Qt::QueuedConnection);
}

void TVideoWindow::SetNoVideo(bool noVideo) {
  {
    std::lock_guard lock(slot_->Mutex);
    slot_->NoVideo = noVideo;
    if (noVideo) slot_->Frame = nullptr;
  }
  UpdateTarget();
  update();
}

uint64_t TVideoWindow::FrameCount() const {
  std::lock_guard lock(slot_->Mutex);
  return slot_->Count;
}

QSize TVideoWindow::FrameSize() const {
  std::lock_guard lock(slot_->Mutex);
  return slot_->Frame ? QSize(slot_->Frame->Width, slot_->Frame->Height) : QSize();
}

// --- Layout. ----------------------------------------------------------------------------

void TVideoWindow::SetAlign(TAlign align) {
  align_ = align;
  if (align_ == TAlign::Client) ApplyClientAlign();
}

void TVideoWindow::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  setGeometry(left, top, std::max(width, 0), std::max(height, 0));
}

void TVideoWindow::ApplyClientAlign() {
  QRect area;
  if (VideoWindowHost.VideoArea) area = VideoWindowHost.VideoArea();
  else if (parentWidget()) area = parentWidget()->rect();
  else return;
  if (VideoWindowHost.RightAlignedWidth) area.setWidth(std::max(area.width() - VideoWindowHost.RightAlignedWidth(), 0));
  setGeometry(area);
}

bool TVideoWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && align_ == TAlign::Client) ApplyClientAlign();
  return QWidget::eventFilter(watched, event);
}

// --- Overlays and the picture. ----------------------------------------------------------

void TVideoWindow::SetOverlay(const void* owner, TVideoOverlay overlay) {
  const auto it = std::find_if(overlays_.begin(), overlays_.end(), [owner](const auto& o) { return o.first == owner; });
  if (it != overlays_.end()) it->second = std::move(overlay);
  else overlays_.emplace_back(owner, std::move(overlay));
  UpdateTarget();
  update();
}

void TVideoWindow::RemoveOverlay(const void* owner) {
  std::erase_if(overlays_, [owner](const auto& o) { return o.first == owner; });
  UpdateTarget();
  update();
}

void TVideoWindow::Compose(QPainter& painter) const {
  const QRect area = rect();
  std::shared_ptr<const TVideoFrame> frame;
  {
    std::lock_guard lock(slot_->Mutex);
    frame = slot_->Frame;
  }
  // The picture covers the whole window; black only where there is none.
  if (frame && frame->Width > 0 && frame->Height > 0 &&
      frame->Pixels.size() >= static_cast<size_t>(frame->Stride) * static_cast<size_t>(frame->Height)) {
    const QImage picture(frame->Pixels.data(), frame->Width, frame->Height, frame->Stride, QImage::Format_RGB32);
    painter.drawImage(area, picture);
    platform::MarkStartStageOnce("first frame painted");
  } else {
    painter.fillRect(area, Qt::black);
  }
  for (const auto& [owner, overlay] : overlays_) {
    const QRectF& d = overlay.Destination;
    const QRectF target(area.width() * d.left(), area.height() * d.top(), area.width() * d.width(),
                        area.height() * d.height());
    painter.setOpacity(overlay.Alpha);
    painter.drawImage(target, overlay.Picture);
  }
  painter.setOpacity(1.0);
}

void TVideoWindow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Compose(painter);
}

QImage TVideoWindow::Grab() const {
  QImage image(size(), QImage::Format_RGB32);
  if (image.isNull()) return image;
  QPainter painter(&image);
  Compose(painter);
  // The parent's panels stacked above the window cover it as on the screen.
  for (const TOverlayPanel* panel : PanelsOver()) painter.drawImage(panel->pos() - pos(), panel->Keyed());
  return image;
}

// --- Mouse. -----------------------------------------------------------------------------

void TVideoWindow::mousePressEvent(QMouseEvent* event) {
  if (OnMouseDown) OnMouseDown(*event);
}

void TVideoWindow::mouseMoveEvent(QMouseEvent* event) {
  if (OnMouseMove) OnMouseMove(*event);
}

void TVideoWindow::mouseReleaseEvent(QMouseEvent* event) {
  if (OnMouseUp) OnMouseUp(*event);
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && OnClick) OnClick();
}

void TVideoWindow::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && OnDblClick) OnDblClick();
}

void TVideoWindow::contextMenuEvent(QContextMenuEvent* event) {
  if (PopupMenu) PopupMenu->popup(event->globalPos());
}

// --- Layout for aspect and screen. ------------------------------------------------------

namespace {

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  return std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
           return std::toupper(static_cast<unsigned char>(a)) == std::toupper(static_cast<unsigned char>(b));
         }) != text.end();
}

constexpr int32_t kArModeStretched = 0;  // AM_ARMODE_STRETCHED
constexpr int32_t kSetAspectRatioMode = 9;
constexpr int32_t kGetColorKey = 6;
constexpr size_t kColorKeySize = 16;  // KeyType, PaletteIndex, LowColorValue, HighColorValue

// The overlay mixer's first pin: stretched pictures, and its colour key.
void ReadOverlayMixerKey(IFilterGraph& graph) {
  std::vector<std::shared_ptr<IBaseFilter>> filters;
  if (FAILED(graph.EnumFilters(filters))) return;
  for (const auto& filter : filters) {
    FILTER_INFO info;
    if (FAILED(filter->QueryFilterInfo(info)) || !ContainsIgnoringCase(info.achName, "Overlay Mixer")) continue;
    std::vector<std::shared_ptr<IPin>> pins;
    if (FAILED(filter->EnumPins(pins)) || pins.empty()) return;
    const auto config = QueryInterface<IVendorInterface>(pins.front(), IID_IMixerPinConfig2);
    if (!config) return;
    config->Invoke(kSetAspectRatioMode, {kArModeStretched});
    std::vector<uint8_t> key(kColorKeySize, 0);
    int32_t color = 0;
    if (SUCCEEDED(config->Invoke(kGetColorKey, {std::span<uint8_t>(key), &color})))
      OverlayColorKey = ReadFormatU32(key, 12);
    return;
  }
}

QSize ScreenSize() {
  if (VideoWindowHost.ScreenSize) return VideoWindowHost.ScreenSize();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) return screen->size();
  return QSize(640, 480);
}

}  // namespace

void AdjustVideoWindow(TVideoWindow* window, IFilterGraph* graph, TAspectMode aspect, bool fullScreen) {
  if (!window) return;
  if (window->Mode == TVideoMode::VMR) window->VMROptions.KeepAspectRatio = false;
  else if (graph) ReadOverlayMixerKey(*graph);
  if (!fullScreen) {
    window->SetAlign(TAlign::Client);
    return;
  }
  const bool split = VideoWindowHost.TeletextLayout && VideoWindowHost.TeletextLayout() == 1;
  const TFullScreenLayout layout = FullScreenLayout(ScreenSize(), aspect, split);
  if (layout.Teletext && VideoWindowHost.SetTeletextBounds)
    VideoWindowHost.SetTeletextBounds(layout.Teletext->left(), layout.Teletext->top(), layout.Teletext->width(),
                                      layout.Teletext->height());
  if (layout.ClientAligned) {
    window->SetAlign(TAlign::Client);
    return;
  }
  window->SetAlign(TAlign::None);
  window->SetBounds(layout.Video.left(), layout.Video.top(), layout.Video.width(), layout.Video.height());
}
