/*
 * Turns one picture with a transparent colour into a set of looks. RenderBevel paints one- and
 * two-pixel rims around the opaque shape, MakeTransparentMask gives the hit shape, and Prepared
 * makes the transparent colour see-through for painting. The button keeps three layers: source
 * pictures, rendered looks and paint-ready looks. RebuildImages refreshes the second and third
 * layers, PrepareLooks only the third. Mouse events set hot_ and state_, from which CurrentPicture
 * picks the look.
 */
#include "ImageBtn.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTimer>

namespace {

// kRing1A takes transparent pixels right of, below, or diagonally above-right, below-right or
// below-left of an opaque source pixel; kRing1B takes those left of, above or above-left of one.
// kRing2A and kRing2B do the same two pixels away. For a shape pixel at (5,5), (6,5) joins kRing1A
// by offset (1,0).
constexpr std::array<TBevelOffset, 5> kRing1A{{{1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}}};
constexpr std::array<TBevelOffset, 3> kRing1B{{{-1, 0}, {-1, -1}, {0, -1}}};
constexpr std::array<TBevelOffset, 9> kRing2A{{{2, -2}, {2, -1}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {-1, 2}, {-2, 2}}};
constexpr std::array<TBevelOffset, 7> kRing2B{{{-2, 1}, {-2, 0}, {-2, -1}, {-2, -2}, {-1, -2}, {0, -2}, {1, -2}}};

// Forcing alpha to opaque makes every comparison in this file RGB-only.
QRgb Pixel(const QImage& picture, int x, int y) { return picture.pixel(x, y) | 0xFF000000u; }

// Pictures are compared as RGB; any alpha the file carried is ignored.
QImage AsRgb(const QImage& picture) {
  return picture.isNull() ? QImage() : picture.convertToFormat(QImage::Format_RGB32);
}

void PaintRim(QImage& destination, const TBitMask& rim, QRgb colour) {
  for (int y = 0; y < rim.Height; ++y)
    for (int x = 0; x < rim.Width; ++x)
      if (rim.At(x, y)) destination.setPixel(x, y, colour);
}

// The system's button shadow and highlight colours.
QRgb ButtonShadow() { return QApplication::palette().color(QPalette::Dark).rgb(); }
QRgb ButtonHighlight() { return QApplication::palette().color(QPalette::Light).rgb(); }

}  // namespace

QRgb TransparentColorOf(const QImage& picture) {
  if (picture.isNull()) return 0xFF000000u;
  return Pixel(picture, 0, picture.height() - 1);
}

TBitMask MakeTransparentMask(const QImage& picture, QRgb colour) {
  TBitMask mask;
  if (picture.isNull()) return mask;
  mask.Width = picture.width();
  mask.Height = picture.height();
  mask.Bits.resize(static_cast<size_t>(mask.Width) * mask.Height);
  colour |= 0xFF000000u;
  for (int y = 0; y < mask.Height; ++y)
    for (int x = 0; x < mask.Width; ++x)
      mask.Bits[static_cast<size_t>(y) * mask.Width + x] = Pixel(picture, x, y) == colour ? 1 : 0;
  return mask;
}

TBitMask MakeRimMask(const QImage& source, const QImage& current, std::span<const TBevelOffset> offsets, QRgb colour) {
  TBitMask rim;
  if (current.isNull()) return rim;
  rim.Width = current.width();
  rim.Height = current.height();
  rim.Bits.assign(static_cast<size_t>(rim.Width) * rim.Height, 0);
  colour |= 0xFF000000u;
  const auto sourceOpaque = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < source.width() && y < source.height() && Pixel(source, x, y) != colour;
  };
  for (int y = 0; y < rim.Height; ++y)
    for (int x = 0; x < rim.Width; ++x) {
      // Only pixels still transparent in current may join the rim, and the first matching offset
      // is enough.
      if (Pixel(current, x, y) != colour) continue;
      for (const TBevelOffset& d : offsets)
        if (sourceOpaque(x - d.Dx, y - d.Dy)) {
          rim.Bits[static_cast<size_t>(y) * rim.Width + x] = 1;
          break;
        }
    }
  return rim;
}

QImage RenderBevel(const QImage& source, TBevelStyle style, QRgb transparent, QRgb shadow, QRgb highlight) {
  QImage destination = AsRgb(source);
  if (destination.isNull()) return destination;
  // s keeps the untouched shape, so both rings are measured from the original picture and not from
  // a rim already painted.
  const QImage s = destination;
  const bool pressed = style == TBevelStyle::Pressed;
  const QRgb black = 0xFF000000u;
  // Ring 1: shadow below and right, highlight above and left (swapped when pressed).
  {
    // Both halves of ring 1 test the same snapshot, so a pixel in both masks ends with the second
    // colour, which is painted last.
    const QImage c = destination;
    PaintRim(destination, MakeRimMask(s, c, kRing1A, transparent), pressed ? highlight : shadow);
    PaintRim(destination, MakeRimMask(s, c, kRing1B, transparent), pressed ? shadow : highlight);
  }
  // Ring 2: black outside both; the pressed look keeps only its upper-left part.
  {
    // The fresh snapshot already holds ring 1, so ring 2 takes only pixels still transparent,
    // making the rim two pixels wide in all.
    const QImage c = destination;
    if (!pressed) PaintRim(destination, MakeRimMask(s, c, kRing2A, transparent), black);
    PaintRim(destination, MakeRimMask(s, c, kRing2B, transparent), black);
  }
  return destination;
}

// The button starts at 50 by 50 until a bitmap sets its size. Mouse tracking delivers moves
// without a pressed button, which the hot look needs.
TImageBtn::TImageBtn(QWidget* parent) : QWidget(parent), flashTimer_(std::make_unique<QTimer>()) {
  setGeometry(0, 0, 50, 50);
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover, false);
  flashTimer_->setInterval(flashInterval_);
  QObject::connect(flashTimer_.get(), &QTimer::timeout, this, [this] { FlashTimerTick(); });
}

TImageBtn::~TImageBtn() = default;

void TImageBtn::SetBitmap(const QImage& picture) {
  bitmap_ = AsRgb(picture);
  RebuildImages();
}

void TImageBtn::SetDisableBitmap(const QImage& picture) {
  disableBitmap_ = AsRgb(picture);
  PrepareLooks();
  update();
}

void TImageBtn::SetIdleBitmap(const QImage& picture) {
  idleBitmap_ = AsRgb(picture);
  RebuildImages();
}

// Ready-made looks replace the rendered ones without touching the hit mask; Loaded recomputes it.
void TImageBtn::SetBitmapUp(const QImage& picture) {
  bitmapUp_ = AsRgb(picture);
  PrepareLooks();
}

void TImageBtn::SetBitmapDown(const QImage& picture) {
  bitmapDown_ = AsRgb(picture);
  PrepareLooks();
}

void TImageBtn::SetBitmapIdleUp(const QImage& picture) {
  bitmapIdleUp_ = AsRgb(picture);
  PrepareLooks();
}

// In hitMask_ a 0 means opaque, so the AND keeps a pixel hittable where either picture is opaque.
// A BitmapUp of another size, or none, leaves Bitmap's mask alone.
void TImageBtn::Loaded() {
  if (bitmap_.width() < 1 || bitmap_.height() < 1) return;
  const QRgb c = TransparentColorOf(bitmap_);
  const TBitMask a = MakeTransparentMask(bitmap_, c);
  const TBitMask b = MakeTransparentMask(bitmapUp_, c);
  hitMask_ = a;
  if (b.Width != a.Width || b.Height != a.Height) return;
  for (size_t i = 0; i < hitMask_.Bits.size(); ++i) hitMask_.Bits[i] = a.Bits[i] & b.Bits[i];
}

void TImageBtn::SetFlashInterval(int32_t ms) {
  flashInterval_ = ms;
  flashTimer_->setInterval(ms);
}

void TImageBtn::SetFlashImageList(const TImageList* list) {
  if (list != flashImageList_) flashFrame_ = 0;
  flashImageList_ = list;
}

bool TImageBtn::FlashRunning() const { return flashTimer_->isActive(); }

void TImageBtn::SetCaption(const QString& caption) {
  caption_ = caption;
  // The old accelerator goes first, so a caption without "&" leaves none. "&Play" gives Alt+P on
  // the parent widget.
  delete accelerator_;
  accelerator_ = nullptr;
  const QKeySequence mnemonic = QKeySequence::mnemonic(caption);
  if (!mnemonic.isEmpty() && parentWidget()) {
    accelerator_ = new QShortcut(mnemonic, parentWidget());
    QObject::connect(accelerator_, &QShortcut::activated, this, [this] {
      if (isEnabled()) Click();
    });
  }
  update();
}

void TImageBtn::FitBounds() {
  if (!bitmap_.isNull()) resize(bitmap_.size());
}

void TImageBtn::RebuildImages() {
  FitBounds();
  if (bitmap_.isNull()) {
    // Without a bitmap, every rendered look and the hit mask are cleared, so HitTest then accepts
    // any point.
    bitmapUp_ = disableBitmap_ = bitmapDown_ = bitmapIdleUp_ = QImage();
    hitMask_ = {};
  } else {
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // The idle picture is bevelled with the main picture's transparent colour and the current
    // palette's colours, which is why a palette change rebuilds.
    const QRgb c = TransparentColorOf(bitmap_);
    bitmapUp_ = RenderBevel(bitmap_, TBevelStyle::Normal, c, ButtonShadow(), ButtonHighlight());
    bitmapDown_ = RenderBevel(bitmap_, TBevelStyle::Pressed, c, ButtonShadow(), ButtonHighlight());
    bitmapIdleUp_ = RenderBevel(idleBitmap_, TBevelStyle::Normal, c, ButtonShadow(), ButtonHighlight());
    // The hit mask comes from the bevelled look, so the two-pixel rim counts as on the button.
    hitMask_ = MakeTransparentMask(bitmapUp_, c);
    QGuiApplication::restoreOverrideCursor();
  }
  PrepareLooks();
  update();
}

QImage TImageBtn::Prepared(const QImage& picture) const {
  if (picture.isNull()) return {};
  // The main picture's colour rules for every look; the picture's own colour is used only when
  // there is no main picture.
  const QRgb c = TransparentColorOf(bitmap_.isNull() ? picture : bitmap_);
  QImage out = picture.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < out.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < out.width(); ++x)
      if ((line[x] | 0xFF000000u) == c) line[x] = 0;
  }
  return out;
}

void TImageBtn::PrepareLooks() {
  paintUp_ = Prepared(bitmapUp_);
  paintDown_ = Prepared(bitmapDown_);
  paintIdle_ = Prepared(bitmapIdleUp_);
  paintDisable_ = Prepared(disableBitmap_);
}

bool TImageBtn::HitTest(int x, int y) const {
  // An empty mask, as when no bitmap is set, makes every point a hit; otherwise only opaque pixels
  // inside the mask are hits.
  if (hitMask_.Empty()) return true;
  if (x < 0 || y < 0 || x >= hitMask_.Width || y >= hitMask_.Height) return false;
  return hitMask_.At(x, y) == 0;
}

QImage TImageBtn::CurrentPicture() const {
  // While hot and flashing, the frame index is taken modulo the list size, so a list that shrank
  // cannot be overrun. A hot button that is not Normal shows the down look.
  if (hot_) {
    if (flashTimer_->isActive() && flashImageList_ && !flashImageList_->empty())
      return flashImageList_->at(static_cast<size_t>(flashFrame_) % flashImageList_->size());
    return state_ == Normal ? paintUp_ : paintDown_;
  }
  // When not hot, the disabled look or the idle look is shown; the idle look is empty while no
  // idle look exists, so nothing is drawn.
  return state_ == Disabled ? paintDisable_ : paintIdle_;
}

void TImageBtn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QImage picture = CurrentPicture();
  const int shift = state_ == Pressed ? 1 : 0;
  if (!picture.isNull()) painter.drawImage(shift, shift, picture);
  if (!caption_.isEmpty()) {
    painter.setFont(font());
    painter.drawText(rect().translated(shift, shift), Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic,
                     caption_);
  }
}

void TImageBtn::mousePressEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  // Only a left press on the shape of an enabled button enters the sunken state, and repaint draws
  // it at once.
  if (event->button() == Qt::LeftButton && isEnabled() && HitTest(p.x(), p.y())) {
    state_ = Pressed;
    repaint();
  }
}

void TImageBtn::mouseMoveEvent(QMouseEvent* event) {
  const QPoint p = event->position().toPoint();
  hot_ = HitTest(p.x(), p.y()) && mouseInside_;
  if (hot_ != wasHot_) {
    repaint();
    wasHot_ = hot_;
  }
}

void TImageBtn::mouseReleaseEvent(QMouseEvent* event) {
  if (state_ == Pressed) {
    // The raised look is restored before the click handler runs; the click itself needs only a
    // release over the shape.
    state_ = Normal;
    repaint();
  }
  const QPoint p = event->position().toPoint();
  if (HitTest(p.x(), p.y())) Click();
}

// Accepting keeps the event from reaching the parent, whose popup menu would otherwise open.
void TImageBtn::contextMenuEvent(QContextMenuEvent* event) {
  if (HitTest(event->pos().x(), event->pos().y()))
    event->accept();
  else
    event->ignore();
}

void TImageBtn::enterEvent(QEnterEvent* event) {
  mouseInside_ = true;
  if (enableFlash_ && state_ != Disabled) {
    flashTimer_->start();
    flashFrame_ = 0;
  }
  // The first move inside decides about the hot look at once. A disabled button hears no
  // mouse moves, so the mouse does not make it hot.
  const QPoint p = event->position().toPoint();
  hot_ = isEnabled() && HitTest(p.x(), p.y());
  if (hot_ != wasHot_) {
    update();
    wasHot_ = hot_;
  }
}

void TImageBtn::leaveEvent(QEvent*) {
  mouseInside_ = false;
  if (hot_) {
    hot_ = false;
    wasHot_ = false;
    repaint();
  }
  if (enableFlash_ && state_ != Disabled) flashTimer_->stop();
}

void TImageBtn::changeEvent(QEvent* event) {
  switch (event->type()) {
    case QEvent::EnabledChange:
      state_ = isEnabled() ? Normal : Disabled;
      repaint();
      break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
      // Shadow and highlight are read from the palette while rendering, so the looks are rendered
      // again.
      RebuildImages();
      break;
    case QEvent::FontChange:
      update();
      break;
    default:
      break;
  }
  QWidget::changeEvent(event);
}

void TImageBtn::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (!bitmap_.isNull() && size() != bitmap_.size()) resize(bitmap_.size());
}

void TImageBtn::FlashTimerTick() {
  // Frames advance only while hot and with two or more frames; with 3 frames the index runs 0, 1,
  // 2, 0.
  if (!hot_ || !flashImageList_ || flashImageList_->size() <= 1) return;
  ++flashFrame_;
  if (flashFrame_ >= static_cast<int32_t>(flashImageList_->size())) flashFrame_ = 0;
  repaint();
}

void TImageBtn::Click() {
  if (OnClick) OnClick();
}
