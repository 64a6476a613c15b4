// The skinned button: its bevel rings pixel by pixel, the hit shape with its rim, the
// clicks of every mouse button, the looks by state and the flash animation.
#include "ImageBtn.h"

#include "EngineTestApplication.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QEnterEvent>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

constexpr QRgb kTransparent = 0xFFFF00FFu;
constexpr QRgb kFace = 0xFF3060C0u;
constexpr QRgb kShadow = 0xFF808080u;
constexpr QRgb kHighlight = 0xFFFFFFFFu;
constexpr QRgb kBlack = 0xFF000000u;

// A picture filled with the transparent colour and an opaque rectangle.
QImage Shape(int width, int height, QRect opaque, QRgb face = kFace) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(kTransparent);
  for (int y = opaque.top(); y <= opaque.bottom(); ++y)
    for (int x = opaque.left(); x <= opaque.right(); ++x) picture.setPixel(x, y, face);
  return picture;
}

int OpaqueCount(const QImage& picture) {
  int n = 0;
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) n += (picture.pixel(x, y) | 0xFF000000u) != kTransparent;
  return n;
}

// One opaque pixel in the middle of a 5 x 5 picture: every ring pixel is visible.
struct TBevelCase {
  TBevelStyle Style;
  int Opaque;
  // The 5 x 5 result: '.' transparent, 'F' face, 'S' shadow, 'H' highlight, 'K' black.
  const char* Rows[5];
};

TEST(ImageBtnBevelTest, RingsAroundOnePixelNormalAndPressed) {
  EngineTestApplication();
  const TBevelCase cases[] = {
      {TBevelStyle::Normal, 25, {"KKKKK", "KHHSK", "KHFSK", "KSSSK", "KKKKK"}},
      {TBevelStyle::Pressed, 16, {"KKKK.", "KSSH.", "KSFH.", "KHHH.", "....."}},
  };
  for (const TBevelCase& c : cases) {
    const QImage out = RenderBevel(Shape(5, 5, QRect(2, 2, 1, 1)), c.Style, kTransparent, kShadow, kHighlight);
    EXPECT_EQ(OpaqueCount(out), c.Opaque);
    for (int y = 0; y < 5; ++y)
      for (int x = 0; x < 5; ++x) {
        QRgb expected = kTransparent;
        switch (c.Rows[y][x]) {
          case 'F': expected = kFace; break;
          case 'S': expected = kShadow; break;
          case 'H': expected = kHighlight; break;
          case 'K': expected = kBlack; break;
          default: break;
        }
        EXPECT_EQ(out.pixel(x, y) | 0xFF000000u, expected) << "style " << int(c.Style) << " at " << x << "," << y;
      }
  }
}

TEST(ImageBtnBevelTest, MasksAndTransparentColour) {
  const QImage picture = Shape(4, 3, QRect(1, 0, 2, 2));
  EXPECT_EQ(TransparentColorOf(picture), kTransparent);
  const TBitMask mask = MakeTransparentMask(picture, kTransparent);
  EXPECT_EQ(mask.At(0, 0), 1);
  EXPECT_EQ(mask.At(1, 0), 0);
  EXPECT_EQ(mask.At(2, 1), 0);
  EXPECT_EQ(mask.At(3, 2), 1);
  // A rim towards the right: only the pixel right of the shape's right column.
  const std::array<TBevelOffset, 1> right{{{1, 0}}};
  const TBitMask rim = MakeRimMask(picture, picture, right, kTransparent);
  int set = 0;
  for (uint8_t b : rim.Bits) set += b;
  EXPECT_EQ(set, 2);
  EXPECT_EQ(rim.At(3, 0), 1);
  EXPECT_EQ(rim.At(3, 1), 1);
}

class ImageBtnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_.resize(200, 100);
    button_ = new TImageBtn(&parent_);
    // 20 x 10 with an opaque block 10 x 4 at 5,3: the rim reaches x 3..16, y 1..8.
    button_->SetBitmap(Shape(20, 10, QRect(5, 3, 10, 4)));
    button_->SetIdleBitmap(Shape(20, 10, QRect(5, 3, 10, 4), 0xFF204080u));
    button_->SetDisableBitmap(Shape(20, 10, QRect(5, 3, 10, 4), 0xFF808080u));
    button_->OnClick = [this] { ++clicks_; };
    parent_.show();
  }

  void Send(QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
    QMouseEvent event{type, QPointF(at), button_->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier};
    QCoreApplication::sendEvent(button_, &event);
  }
  void Enter(QPoint at) {
    QEnterEvent event{QPointF(at), QPointF(at), button_->mapToGlobal(QPointF(at))};
    QCoreApplication::sendEvent(button_, &event);
  }
  void Leave() {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(button_, &event);
  }
  void Press(QPoint at, Qt::MouseButton b = Qt::LeftButton) { Send(QEvent::MouseButtonPress, at, b, b); }
  void Release(QPoint at, Qt::MouseButton b = Qt::LeftButton) { Send(QEvent::MouseButtonRelease, at, b, Qt::NoButton); }
  void Move(QPoint at, Qt::MouseButtons held = Qt::NoButton) { Send(QEvent::MouseMove, at, Qt::NoButton, held); }

  QApplication& app_ = EngineTestApplication();
  QWidget parent_;
  TImageBtn* button_ = nullptr;
  int clicks_ = 0;
};

TEST_F(ImageBtnTest, SizeFollowsTheBitmap) {
  button_->setGeometry(10, 10, 100, 100);
  QCoreApplication::processEvents();
  EXPECT_EQ(button_->size(), QSize(20, 10));
  EXPECT_EQ(button_->pos(), QPoint(10, 10));
}

TEST_F(ImageBtnTest, ClicksOnTheShapeAndItsRimOnly) {
  struct TCase {
    QPoint At;
    Qt::MouseButton Button;
    int Clicks;
  };
  const TCase cases[] = {
      {{8, 4}, Qt::LeftButton, 1},    // on the picture
      {{4, 4}, Qt::LeftButton, 1},    // first ring
      {{3, 4}, Qt::LeftButton, 1},    // second ring
      {{2, 4}, Qt::LeftButton, 0},    // transparent beyond the rim
      {{16, 8}, Qt::LeftButton, 1},   // lower-right corner of the outer ring
      {{17, 8}, Qt::LeftButton, 0},
      {{8, 4}, Qt::RightButton, 1},   // any button clicks
      {{8, 4}, Qt::MiddleButton, 1},
      {{1, 9}, Qt::RightButton, 0},
  };
  for (const TCase& c : cases) {
    clicks_ = 0;
    Press(c.At, c.Button);
    Release(c.At, c.Button);
    EXPECT_EQ(clicks_, c.Clicks) << c.At.x() << "," << c.At.y() << " button " << c.Button;
    EXPECT_EQ(button_->State(), TImageBtn::Normal);
  }
  EXPECT_FALSE(button_->HitTest(-1, 4));
  EXPECT_FALSE(button_->HitTest(20, 4));
}

TEST_F(ImageBtnTest, PressMoveOffAndReleaseDoesNotClick) {
  Enter({8, 4});
  Press({8, 4});
  EXPECT_EQ(button_->State(), TImageBtn::Pressed);
  Move({1, 1}, Qt::LeftButton);
  Release({1, 1});
  EXPECT_EQ(button_->State(), TImageBtn::Normal);
  EXPECT_EQ(clicks_, 0);
  // A right press does not press the button.
  Press({8, 4}, Qt::RightButton);
  EXPECT_EQ(button_->State(), TImageBtn::Normal);
}

TEST_F(ImageBtnTest, LooksFollowHoverPressAndEnabled) {
  const QImage idle = button_->CurrentPicture();
  EXPECT_EQ(idle.pixel(8, 4), 0xFF204080u);
  Enter({8, 4});
  Move({8, 4});
  EXPECT_TRUE(button_->Hot());
  // The hot look is the bevelled Bitmap: its face and the highlight edge at the upper left.
  EXPECT_EQ(button_->CurrentPicture().pixel(8, 4), kFace);
  EXPECT_EQ(button_->CurrentPicture().pixel(4, 2) | 0xFF000000u,
            QApplication::palette().color(QPalette::Light).rgb());
  EXPECT_EQ(button_->CurrentPicture().pixel(1, 1) >> 24, 0u) << "transparent outside the rings";
  Press({8, 4});
  EXPECT_EQ(button_->CurrentPicture(), [&] {
    QImage down = button_->BitmapDown().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < down.height(); ++y)
      for (int x = 0; x < down.width(); ++x)
        if ((down.pixel(x, y) | 0xFF000000u) == kTransparent) down.setPixel(x, y, 0);
    return down;
  }());
  Release({8, 4});
  Leave();
  EXPECT_FALSE(button_->Hot());
  EXPECT_EQ(button_->CurrentPicture().pixel(8, 4), 0xFF204080u);
  button_->setEnabled(false);
  EXPECT_EQ(button_->State(), TImageBtn::Disabled);
  EXPECT_EQ(button_->CurrentPicture().pixel(8, 4), 0xFF808080u);
  button_->setEnabled(true);
  EXPECT_EQ(button_->State(), TImageBtn::Normal);
}

// A disabled button does not light up when the mouse comes over it.
TEST_F(ImageBtnTest, ADisabledButtonKeepsItsLookUnderTheMouse) {
  button_->setEnabled(false);
  Enter({8, 4});
  EXPECT_FALSE(button_->Hot());
  EXPECT_EQ(button_->CurrentPicture().pixel(8, 4), 0xFF808080u);
  Leave();
  button_->setEnabled(true);
  Enter({8, 4});
  EXPECT_TRUE(button_->Hot());
}

// The right button's context-menu request over the shape is the button's own (its release
// clicks); beside the shape it goes on to the window.
TEST_F(ImageBtnTest, TheContextMenuRequestOverTheShapeStaysWithTheButton) {
  for (const auto& [at, taken] : {std::pair{QPoint(8, 4), true}, std::pair{QPoint(1, 9), false}}) {
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, button_->mapToGlobal(at));
    event.ignore();
    QCoreApplication::sendEvent(button_, &event);
    EXPECT_EQ(event.isAccepted(), taken) << at.x() << "," << at.y();
  }
}

TEST_F(ImageBtnTest, FlashShowsFramesInTurnWhileHotAndStopsOnLeave) {
  TImageList frames;
  for (QRgb colour : {0xFF110000u, 0xFF220000u, 0xFF330000u}) frames.push_back(Shape(20, 10, QRect(5, 3, 10, 4), colour));
  button_->SetEnableFlash(true);
  button_->SetFlashImageList(&frames);
  button_->SetFlashInterval(500);
  EXPECT_EQ(button_->FlashInterval(), 500);
  Enter({8, 4});
  Move({8, 4});
  ASSERT_TRUE(button_->FlashRunning());
  std::vector<int32_t> seen{button_->FlashFrame()};
  for (int i = 0; i < 3; ++i) {
    button_->FlashTimerTick();
    seen.push_back(button_->FlashFrame());
  }
  EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2, 0}));
  EXPECT_EQ(button_->CurrentPicture().pixel(8, 4) | 0xFF000000u, 0xFF110000u);
  Leave();
  EXPECT_FALSE(button_->FlashRunning());
  EXPECT_EQ(button_->CurrentPicture().pixel(8, 4), 0xFF204080u);
}

TEST_F(ImageBtnTest, ReadyMadeLooksGiveTheHitShapeOfBothPictures) {
  TImageBtn loaded(&parent_);
  loaded.SetBitmap(Shape(20, 10, QRect(5, 3, 10, 4)));
  loaded.SetBitmapUp(Shape(20, 10, QRect(8, 3, 10, 4)));
  loaded.Loaded();
  EXPECT_TRUE(loaded.HitTest(6, 4));   // only in Bitmap
  EXPECT_TRUE(loaded.HitTest(17, 4));  // only in BitmapUp
  EXPECT_FALSE(loaded.HitTest(2, 4));
}

TEST_F(ImageBtnTest, AnEmptyBitmapClearsTheLooks) {
  button_->SetBitmap(QImage());
  EXPECT_TRUE(button_->BitmapUp().isNull());
  EXPECT_TRUE(button_->BitmapDown().isNull());
  EXPECT_TRUE(button_->BitmapIdleUp().isNull());
  EXPECT_TRUE(button_->DisableBitmap().isNull());
  EXPECT_TRUE(button_->HitTest(1, 1));
}

}  // namespace
