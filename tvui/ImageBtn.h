#pragma once
// The skinned button of the TV main window: drawn entirely from pictures with a transparent
// colour (the colour of the lower-left pixel of Bitmap), so it can have any shape. The hot
// and pressed looks (a raised or sunken two-pixel bevel around the shape) and the idle look
// are rendered once whenever Bitmap or IdleBitmap change, never while painting; the hit
// shape is the opaque part of the hot look, that is the picture plus its two-pixel rim.
#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <span>
#include <vector>

class QShortcut;
class QTimer;

// Animation frames shown while the mouse is over a flashing button.
using TImageList = std::vector<QImage>;

// A bevel direction list: offsets (dx, dy), y growing downwards.
struct TBevelOffset {
  int Dx;
  int Dy;
};

enum class TBevelStyle : uint8_t { Normal, Pressed };

// One bit per pixel as 0/1 bytes, row by row.
struct TBitMask {
  int Width = 0;
  int Height = 0;
  std::vector<uint8_t> Bits;
  bool Empty() const { return Bits.empty(); }
  uint8_t At(int x, int y) const { return Bits[static_cast<size_t>(y) * Width + x]; }
};

// 1 where the picture's pixel has the colour, 0 elsewhere.
TBitMask MakeTransparentMask(const QImage& picture, QRgb colour);
// The transparent pixels p of current for which some offset d of the list has source
// opaque at p - d (pixels outside source count as transparent).
TBitMask MakeRimMask(const QImage& source, const QImage& current, std::span<const TBevelOffset> offsets, QRgb colour);
// The picture with its bevel rings drawn onto the transparent pixels around its shape.
QImage RenderBevel(const QImage& source, TBevelStyle style, QRgb transparent, QRgb shadow, QRgb highlight);
// The colour that stands for "transparent" in the picture: its lower-left pixel.
QRgb TransparentColorOf(const QImage& picture);

class TImageBtn : public QWidget {
 public:
  explicit TImageBtn(QWidget* parent = nullptr);
  ~TImageBtn() override;

  enum TState : uint8_t { Normal = 0, Disabled = 1, Pressed = 2 };

  void SetBitmap(const QImage& picture);
  const QImage& Bitmap() const { return bitmap_; }
  void SetDisableBitmap(const QImage& picture);
  const QImage& DisableBitmap() const { return disableBitmap_; }
  void SetIdleBitmap(const QImage& picture);
  const QImage& IdleBitmap() const { return idleBitmap_; }
  // The rendered looks; setting one copies a picture in (an empty one clears it).
  const QImage& BitmapUp() const { return bitmapUp_; }
  const QImage& BitmapDown() const { return bitmapDown_; }
  const QImage& BitmapIdleUp() const { return bitmapIdleUp_; }
  void SetBitmapUp(const QImage& picture);
  void SetBitmapDown(const QImage& picture);
  void SetBitmapIdleUp(const QImage& picture);
  // After ready-made looks were set: the hit mask from Bitmap and BitmapUp together.
  void Loaded();

  bool EnableFlash() const { return enableFlash_; }
  void SetEnableFlash(bool on) { enableFlash_ = on; }
  int32_t FlashInterval() const { return flashInterval_; }
  void SetFlashInterval(int32_t ms);
  // A reference: the button does not own the list.
  void SetFlashImageList(const TImageList* list);
  int32_t FlashFrame() const { return flashFrame_; }
  bool FlashRunning() const;

  void SetCaption(const QString& caption);
  const QString& Caption() const { return caption_; }

  // Whether the point counts as on the button.
  bool HitTest(int x, int y) const;
  TState State() const { return state_; }
  bool Hot() const { return hot_; }
  // The picture the next paint shows (empty when nothing is drawn).
  QImage CurrentPicture() const;

  // Enabled as any widget (setEnabled): State follows, 1 while disabled.

  // Fired by a release of any mouse button over the shape (and the caption's accelerator).
  std::function<void()> OnClick;

  // The flash timer's tick (public for hand-driven tests).
  void FlashTimerTick();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // A right click over the shape is the button's own: the release clicks it, and the
  // window's popup menu does not open.
  void contextMenuEvent(QContextMenuEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The bounds follow the picture's size whatever size is set.
  void resizeEvent(QResizeEvent* event) override;

 private:
  void RebuildImages();
  void FitBounds();
  void Click();
  // The picture with its transparent colour made see-through, ready to paint.
  QImage Prepared(const QImage& picture) const;
  void PrepareLooks();

  QImage bitmap_, disableBitmap_, bitmapUp_, bitmapDown_, idleBitmap_, bitmapIdleUp_;
  // The looks ready to paint, made with the rendered pictures.
  QImage paintUp_, paintDown_, paintIdle_, paintDisable_;
  TBitMask hitMask_;
  bool mouseInside_ = false;
  bool hot_ = false;
  bool wasHot_ = false;
  bool enableFlash_ = false;
  int32_t flashInterval_ = 200;
  int32_t flashFrame_ = 0;
  TState state_ = Normal;
  std::unique_ptr<QTimer> flashTimer_;
  const TImageList* flashImageList_ = nullptr;
  QString caption_;
  QShortcut* accelerator_ = nullptr;
};
