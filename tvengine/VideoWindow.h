#pragma once
// The engine's video window: a Qt widget that shows the live picture. Bound to a filter
// graph it puts its renderer into the graph under its own name (the video mixing renderer
// in mixing-renderer mode, the ordinary video renderer otherwise) and receives the decoded
// frames from it. It paints the last frame scaled to its bounds and blends its overlays
// (the mixing-renderer bitmaps) over it itself, so the picture it shows can be grabbed
// without a display.
//
// The main window creates nothing itself: the engine creates the window with the main
// window as parent (TCaptureInfo::CreateVideoWindow) and lays it out through
// VideoWindowHost, which the main window fills in once.
//
// Frames arrive on the renderer's streaming thread; everything else runs on the
// user-interface thread. On an X server a frame that shows as it is (no overlay, no panel
// over it, the window's own size) goes to the screen from the streaming thread
// (TXShmPresenter); the window paints it only when it is asked to.
#include <QImage>
#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "OverlayDrawing.h"
#include "XShmPresenter.h"
#include "media/DShow.h"
#include "media/FilterGraphManager.h"

class QMenu;
class QMouseEvent;
class TOverlayPanel;
class TVideoWindow;

namespace platform::media {
class TVideoRenderer;
struct TVideoFrame;
}  // namespace platform::media

enum class TVideoMode { Normal, VMR };  // vmNormal, vmVMR
enum class TAlign { None, Client };     // alNone, alClient

struct TVMROptions {
  bool Windowless = false;
  bool KeepAspectRatio = true;
};

// One overlay as the window blends it: the picture (transparent where keyed), its place in
// normalised window coordinates and its alpha.
struct TVideoOverlay {
  QImage Picture;
  QRectF Destination;
  double Alpha = 1.0;
};

// What the video window and the overlays need of the main window and the OSD. The main
// window sets the members once; each has a stand-in when empty.
struct TVideoWindowHost {
  // The client area between the border images, in the main window's coordinates
  // (without it: the parent's whole client area).
  std::function<QRect()> VideoArea;
  // The aspect in effect (0..3) and the full-screen flag (without them: Free, not full).
  std::function<int32_t()> GetAspectMode;
  std::function<bool()> IsFullScreen;
  // 1 when the teletext view is split beside the video; its bounds are set here.
  std::function<int32_t()> TeletextLayout;
  std::function<void(int32_t left, int32_t top, int32_t width, int32_t height)> SetTeletextBounds;
  // Width of the control aligned right beside a client-aligned video (the split teletext
  // page); the video fills the rest of the area. Without it: 0.
  std::function<int32_t()> RightAlignedWidth;
  // The screen's size (without it: the primary screen's).
  std::function<QSize()> ScreenSize;
  // Gives a new window the main window's popup menu and mouse handlers.
  std::function<void(TVideoWindow& window)> BindWindow;
  // The OSD's text colour (0x00BBGGRR, without it yellow), its font size (without it the
  // window height div 20, at most 36), whether its text is shown and its Hide.
  std::function<uint32_t()> OSDColor;
  std::function<int32_t()> OSDFontSize;
  std::function<bool()> OSDTextShown;
  std::function<void()> HideOSDText;
};
extern TVideoWindowHost VideoWindowHost;

class TVideoWindow : public QWidget {
 public:
  explicit TVideoWindow(QWidget* parent = nullptr);
  ~TVideoWindow() override;

  // --- Renderer. ----------------------------------------------------------------------
  // Set before binding to a graph.
  TVideoMode Mode = TVideoMode::Normal;
  TVMROptions VMROptions;
  // Binds the window to the graph: its renderer joins the graph under the window's name
  // (objectName) and feeds the window. nullptr unbinds (the renderer leaves the old graph).
  void SetFilterGraph(const std::shared_ptr<platform::media::TFilterGraphManager>& graph);
  std::shared_ptr<platform::media::TFilterGraphManager> FilterGraph() const { return graph_.lock(); }
  std::shared_ptr<platform::media::IBaseFilter> Renderer() const;

  // --- Layout. ------------------------------------------------------------------------
  // Client alignment fills the host's video area and follows the parent's size.
  TAlign Align() const { return align_; }
  void SetAlign(TAlign align);
  // Bounds in the parent's coordinates (the alignment stays as it is).
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  bool FullScreenTopMost = false;

  // --- Mouse. -------------------------------------------------------------------------
  QMenu* PopupMenu = nullptr;  // shown on a right click
  std::function<void(QMouseEvent& event)> OnMouseDown;
  std::function<void(QMouseEvent& event)> OnMouseMove;
  std::function<void(QMouseEvent& event)> OnMouseUp;
  std::function<void()> OnClick;
  std::function<void()> OnDblClick;

  // --- Picture. -----------------------------------------------------------------------
  // What the window shows: the last frame scaled to the window, the overlays blended over
  // it, and the panels of the parent that lie over the window.
  QImage Grab() const;
  // Decoded frames received so far, and the last one's size (empty before the first).
  uint64_t FrameCount() const;
  QSize FrameSize() const;
  // A frame from the renderer (any thread).
  void PresentFrame(const platform::media::TVideoFrame& frame);
  // A service without a picture (radio): the window shows black, and frames of the service
  // before still on their way are not shown, until a picture is expected again.
  void SetNoVideo(bool noVideo);

  // Overlays in the order they were first set (the bitmaps call these).
  void SetOverlay(const void* owner, TVideoOverlay overlay);
  void RemoveOverlay(const void* owner);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  struct TFrameSlot;
  static void Deliver(const std::shared_ptr<TFrameSlot>& slot, const platform::media::TVideoFrame& frame);
  void Unbind();
  void ApplyClientAlign();
  void PassViewSize();
  void UpdateTarget();
  std::vector<const TOverlayPanel*> PanelsOver() const;
  void Compose(QPainter& painter) const;

  std::shared_ptr<TFrameSlot> slot_;
  std::weak_ptr<platform::media::TFilterGraphManager> graph_;
  std::shared_ptr<platform::media::TVideoRenderer> renderer_;
  TAlign align_ = TAlign::None;
  std::vector<std::pair<const void*, TVideoOverlay>> overlays_;
  QTimer targetCheck_;
  std::optional<TXShmPresenter::TTarget> shownTarget_;
};

// The high colour of the overlay mixer's colour key, read by AdjustVideoWindow (black until
// then): the background of the panel overlays.
extern uint32_t OverlayColorKey;
// Raised for each video window created; numbers the windows' names.
extern int32_t VideoWindowCount;

// Lays out a video window for the aspect and the full-screen state and, outside the
// mixing-renderer mode, picks up the colour key of an overlay mixer in the graph.
void AdjustVideoWindow(TVideoWindow* window, platform::media::IFilterGraph* graph, TAspectMode aspect,
                       bool fullScreen);

// A widget owned by its Qt parent as a shared reference: freeing the reference deletes the
// widget unless the parent already did.
void DeleteOwnedWidget(QWidget* widget);
template <class T, class... Args>
std::shared_ptr<T> MakeOwnedWidget(Args&&... args) {
  T* widget = new T(std::forward<Args>(args)...);
  return std::shared_ptr<T>(widget, [guard = QPointer<QWidget>(widget)](T*) { DeleteOwnedWidget(guard.data()); });
}
