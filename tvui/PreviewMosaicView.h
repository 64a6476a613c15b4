#pragma once
// The channel-preview mosaic on the main window: entering and leaving the activity, the
// cells' stills and labels, the live video moved from cell to cell by the dwell timer, the
// blinking label and the highlight frame. The rules are TPreviewMosaic's.
#include <QImage>
#include <QObject>
#include <QRect>
#include <array>
#include <functional>
#include <memory>

#include "MainInfo.h"
#include "PreviewMosaic.h"
#include "Timer.h"

class QLabel;
class QWidget;
class TPictureBox;

inline constexpr int32_t kNoPreviewChannelsWarning = 1006;

// The picture that a cell keeps when the live video leaves it: the video window's last
// frame.
QImage GrabPreviewStill();

class TPreviewMosaicView : public QObject, public IActivityWindow {
  Q_OBJECT

 public:
  // window: the main window; radioPicture: what a radio channel's cell shows.
  TPreviewMosaicView(QWidget& window, TPictureBox* radioPicture);
  ~TPreviewMosaicView() override;

  // IActivityWindow
  bool EnterChannelPreview() override;
  bool LeaveChannelPreview() override;
  void HideChannelPanel() override;
  void ShowChannelPanel() override;

  bool IsPreviewActive() const { return active_; }
  // While the mosaic's controls exist (from building to the closing message).
  bool MosaicShown() const { return built_; }
  void LayoutPreviewMosaic();
  void PreviewCycleTimer();
  void PreviewBlinkTimer();
  void PreviewKeyUp(uint16_t key);
  void PreviewCellClick(TPreviewCell cell);
  void ChoosePreviewCell();
  // A click on the live video; a double click chooses it.
  void ClickLiveCell() { PreviewCellClick(mosaic_.CaptureCell); }
  void ChooseLiveCellAndShowPanel();

  // What the window does on entering and leaving (aspect, full screen, menu items).
  std::function<void(bool on)> OnActiveChanged;
  // Where a still comes from (a test may put in its own).
  std::function<QImage()> GrabStill = GrabPreviewStill;
  // Where the dwell and blink timers come from (a test drives its own by hand).
  std::function<std::unique_ptr<platform::ITimer>()> MakeTimer = platform::CreateTimer;

  // The window's aspect while the mosaic runs (it runs Free).
  int32_t SavedAspectMode = 0;

  const TPreviewMosaic& Mosaic() const { return mosaic_; }
  QRect CellBounds(TPreviewCell cell) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetPreviewActive(bool on);
  void BuildPreviewMosaic();
  void FreePreviewMosaic();
  void PreviewClosed();
  void DrawPreviewHighlight();
  void PlaceVideo(TPreviewCell cell, bool show);
  TPictureBox* Image(TPreviewCell cell) const;
  QLabel* Label(TPreviewCell cell) const;

  QWidget& window_;
  TPictureBox* radioPicture_;
  TPreviewMosaic mosaic_;
  bool active_ = false;
  bool built_ = false;
  // Left, and the window's bounds not yet restored.
  bool closePending_ = false;
  QRect savedBounds_;
  int32_t savedAspect_ = 0;
  std::array<TPictureBox*, 25> images_{};
  std::array<QLabel*, 25> labels_{};
  QWidget* highlight_ = nullptr;
  QLabel* blinkingLabel_ = nullptr;
  QLabel* previousBlinkingLabel_ = nullptr;
  std::unique_ptr<platform::ITimer> dwellTimer_;
  std::unique_ptr<platform::ITimer> blinkTimer_;
};
