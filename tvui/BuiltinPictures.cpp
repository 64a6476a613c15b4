/*
 * Draws, with QPainter, every picture the main window needs when no skin supplies one. kButtons
 * maps each skin base name to a size and a glyph. BuiltinButtonPicture looks a name up, fills an
 * RGB32 image with kBuiltinTransparent, paints a gradient face in the colours of the requested
 * look, and hands the face's inner rectangle to DrawGlyph. BuiltinImage builds the frame and other
 * plain pictures by name from two gradient helpers, with a few extra strokes. Both return a null
 * QImage for a name they do not know, so a caller can tell a miss from a picture.
 */
#include "BuiltinPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <algorithm>
#include <array>

namespace {

// The frame's blue-grey steel, the buttons' faces and glyphs.
const QColor kFrameLight(0x3C, 0x54, 0x78);
const QColor kFrameMid(0x1C, 0x2A, 0x40);
const QColor kFrameDark(0x0B, 0x12, 0x1E);
const QColor kFace(0x2A, 0x40, 0x62);
const QColor kFaceHot(0x34, 0x52, 0x7E);
const QColor kFaceDisabled(0x2C, 0x32, 0x3C);
const QColor kGlyph(0xDC, 0xE6, 0xF2);
const QColor kGlyphHot(0xFF, 0xD0, 0x60);
const QColor kGlyphDisabled(0x6C, 0x74, 0x80);
const QColor kRecord(0xE0, 0x40, 0x38);

// One drawing per value in DrawGlyph; several skin names share one, so "capture_stop" and "STOP"
// both draw Stop and both panels draw Decoration.
enum class TGlyph : uint8_t {
  AlwaysOnTop, NotOnTop, SpeakerOff, SpeakerOn, Backward, Bilingual, Capture, Stop, Down, Preview, Up, Close,
  Configuration, Ratio, Forward, Maximize, Minimize, ModeSwitch, Decoration, Pause, Play, Snapshot, TimeShift,
  Guide, SubtitlesOff, Subtitles, Teletext, Home, NextSub, Next, Previous, PreviousSub,
};

// Name is compared with the skin base name exactly, case included; Width and Height are the whole
// picture, the two-pixel margin included.
struct TButtonDesign {
  std::string_view Name;
  int Width;
  int Height;
  TGlyph Glyph;
};

// Window buttons 24 x 20, TV buttons 30 x 30, the second row 30 x 21, page buttons 19 x 13.
constexpr std::array<TButtonDesign, 34> kButtons{{
    {"AlwaysOnTop", 24, 20, TGlyph::AlwaysOnTop},
    {"RE_AlwaysOnTop", 24, 20, TGlyph::NotOnTop},
    {"Audio_CLOSE", 30, 30, TGlyph::SpeakerOff},
    {"Audio_open", 30, 30, TGlyph::SpeakerOn},
    {"backward", 30, 30, TGlyph::Backward},
    {"bilingual", 30, 21, TGlyph::Bilingual},
    {"Capture", 30, 30, TGlyph::Capture},
    {"capture_stop", 30, 30, TGlyph::Stop},
    {"STOP", 30, 30, TGlyph::Stop},
    {"channelDown", 30, 30, TGlyph::Down},
    {"channelPreview", 30, 30, TGlyph::Preview},
    {"channelUP", 30, 30, TGlyph::Up},
    {"Close_program", 24, 20, TGlyph::Close},
    {"configuration", 30, 21, TGlyph::Configuration},
    {"DisplayRatio", 24, 20, TGlyph::Ratio},
    {"forward", 30, 30, TGlyph::Forward},
    {"Maximize_window", 24, 20, TGlyph::Maximize},
    {"Minimize_window", 24, 20, TGlyph::Minimize},
    {"ModeSwitch", 24, 20, TGlyph::ModeSwitch},
    {"panel_1", 10, 43, TGlyph::Decoration},
    {"panel_2", 30, 43, TGlyph::Decoration},
    {"pause", 30, 30, TGlyph::Pause},
    {"PLAY", 30, 30, TGlyph::Play},
    {"Snapshot", 30, 30, TGlyph::Snapshot},
    {"TimeShift", 30, 30, TGlyph::TimeShift},
    {"EPG", 30, 21, TGlyph::Guide},
    {"subtitlesOFF", 30, 21, TGlyph::SubtitlesOff},
    {"subtitles", 30, 21, TGlyph::Subtitles},
    {"TX", 30, 21, TGlyph::Teletext},
    {"T_homepage", 19, 13, TGlyph::Home},
    {"T_netsubpage", 19, 13, TGlyph::NextSub},
    {"T_nextpage", 19, 13, TGlyph::Next},
    {"T_previouspage", 19, 13, TGlyph::Previous},
    {"T_previoussubpage", 19, 13, TGlyph::PreviousSub},
}};

// Shorthand for the three-point polygons that the arrow, play and page glyphs are made of.
QPolygonF Triangle(QPointF a, QPointF b, QPointF c) { return QPolygonF({a, b, c}); }

// The glyph inside r (the button's face less a small inset).
void DrawGlyph(QPainter& p, TGlyph glyph, QRectF r, const QColor& ink) {
  // Every shape is scaled by s, the shorter side of r, and placed about r's centre c, so one
  // drawing fits all four button sizes. For a 30 x 30 button the face is 26 x 26 and the inset 4,
  // so r is 18 x 18, s is 18 and the pen 1.8 pixels wide; for a 19 x 13 page button r is 11 x 5, s
  // is 5 and the pen falls back to its minimum of 1.
  p.setRenderHint(QPainter::Antialiasing, true);
  p.setPen(QPen(ink, std::max(1.0, r.height() / 10.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.setBrush(ink);
  const QPointF c = r.center();
  const double w = r.width(), h = r.height();
  const double s = std::min(w, h);
  // Text glyphs are about three quarters of r's height, never below 7 pixels: in a 30 x 21 button
  // r is 18 x 9, so 6.75 is raised to the 7-pixel floor.
  auto text = [&](const QString& t) {
    QFont f = p.font();
    f.setPixelSize(static_cast<int>(std::max(7.0, h * 0.75)));
    f.setBold(true);
    p.setFont(f);
    p.drawText(r, Qt::AlignCenter, t);
  };
  switch (glyph) {
    case TGlyph::AlwaysOnTop:
    // Two overlapping windows: the back one outlined, the front one, up and to the right of it,
    // hollow for AlwaysOnTop and filled for NotOnTop. The brush is set again before the second
    // rectangle because it was cleared for the first.
    case TGlyph::NotOnTop: {
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(c.x() - s * 0.45, c.y() - s * 0.05, s * 0.6, s * 0.45));
      p.setBrush(glyph == TGlyph::AlwaysOnTop ? QBrush(Qt::NoBrush) : QBrush(ink));
      p.drawRect(QRectF(c.x() - s * 0.15, c.y() - s * 0.45, s * 0.6, s * 0.45));
      break;
    }
    case TGlyph::SpeakerOn:
    // The speaker body is filled with ink; the brush is then cleared so the sound arc or the cross
    // is only stroked.
    case TGlyph::SpeakerOff: {
      QPolygonF speaker({{c.x() - s * 0.4, c.y() - s * 0.15}, {c.x() - s * 0.2, c.y() - s * 0.15},
                         {c.x() + s * 0.05, c.y() - s * 0.4}, {c.x() + s * 0.05, c.y() + s * 0.4},
                         {c.x() - s * 0.2, c.y() + s * 0.15}, {c.x() - s * 0.4, c.y() + s * 0.15}});
      p.drawPolygon(speaker);
      p.setBrush(Qt::NoBrush);
      if (glyph == TGlyph::SpeakerOn) {
        // Qt angles are in sixteenths of a degree: a start of -60 and a span of 120 put the arc on
        // the speaker's right, from 60 degrees below to 60 degrees above the horizontal.
        p.drawArc(QRectF(c.x() - s * 0.1, c.y() - s * 0.25, s * 0.4, s * 0.5), -60 * 16, 120 * 16);
      } else {
        // The mute cross takes the record red and a pen of at least 1.5 pixels, so it stays
        // visible on small glyphs.
        p.setPen(QPen(kRecord, std::max(1.5, s / 10.0), Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x() + s * 0.15, c.y() - s * 0.2), QPointF(c.x() + s * 0.4, c.y() + s * 0.2));
        p.drawLine(QPointF(c.x() + s * 0.4, c.y() - s * 0.2), QPointF(c.x() + s * 0.15, c.y() + s * 0.2));
      }
      break;
    }
    case TGlyph::Backward:
    case TGlyph::Forward: {
      // d mirrors the shape horizontally. With Forward the triangle at off -0.2 runs from 0.4 s
      // left of centre to the centre, and the one at 0.2 from the centre to 0.4 s right, so the
      // two arrows meet in the middle.
      const double d = glyph == TGlyph::Forward ? 1 : -1;
      for (double off : {-0.2, 0.2})
        p.drawPolygon(Triangle({c.x() + d * (off - 0.2) * s, c.y() - s * 0.3}, {c.x() + d * (off + 0.2) * s, c.y()},
                               {c.x() + d * (off - 0.2) * s, c.y() + s * 0.3}));
      break;
    }
    case TGlyph::Play:
      p.drawPolygon(Triangle({c.x() - s * 0.25, c.y() - s * 0.35}, {c.x() + s * 0.35, c.y()},
                             {c.x() - s * 0.25, c.y() + s * 0.35}));
      break;
    case TGlyph::Pause:
      p.drawRect(QRectF(c.x() - s * 0.3, c.y() - s * 0.3, s * 0.2, s * 0.6));
      p.drawRect(QRectF(c.x() + s * 0.1, c.y() - s * 0.3, s * 0.2, s * 0.6));
      break;
    case TGlyph::Stop:
      p.drawRect(QRectF(c.x() - s * 0.28, c.y() - s * 0.28, s * 0.56, s * 0.56));
      break;
    case TGlyph::Capture:
      // Capture fills its disc with the record red instead of the ink, ringed by a one-pixel ink
      // pen.
      p.setBrush(kRecord);
      p.setPen(QPen(ink, 1));
      p.drawEllipse(c, s * 0.3, s * 0.3);
      break;
    // A clock face: an outlined circle with two hands from the centre.
    case TGlyph::TimeShift:
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c, s * 0.35, s * 0.35);
      p.drawLine(c, QPointF(c.x(), c.y() - s * 0.25));
      p.drawLine(c, QPointF(c.x() + s * 0.2, c.y() + s * 0.1));
      break;
    case TGlyph::Up:
    case TGlyph::Down: {
      // d is -1 for Up, so the base lies 0.2 s below the centre and the tip 0.25 s above it; Down
      // flips both.
      const double d = glyph == TGlyph::Up ? -1 : 1;
      p.drawPolygon(Triangle({c.x() - s * 0.35, c.y() - d * s * 0.2}, {c.x() + s * 0.35, c.y() - d * s * 0.2},
                             {c.x(), c.y() + d * s * 0.25}));
      break;
    }
    case TGlyph::Preview:
      p.setBrush(Qt::NoBrush);
      // A 3 x 3 grid of 0.2 s squares on a 0.25 s pitch, running from 0.36 s left of and above the
      // centre to 0.34 s right of and below it.
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
          p.drawRect(QRectF(c.x() - s * 0.36 + i * s * 0.25, c.y() - s * 0.36 + j * s * 0.25, s * 0.2, s * 0.2));
      break;
    case TGlyph::Close:
      p.drawLine(QPointF(c.x() - s * 0.3, c.y() - s * 0.3), QPointF(c.x() + s * 0.3, c.y() + s * 0.3));
      p.drawLine(QPointF(c.x() + s * 0.3, c.y() - s * 0.3), QPointF(c.x() - s * 0.3, c.y() + s * 0.3));
      break;
    case TGlyph::Maximize:
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(c.x() - s * 0.35, c.y() - s * 0.3, s * 0.7, s * 0.6));
      break;
    case TGlyph::Minimize:
      p.drawLine(QPointF(c.x() - s * 0.3, c.y() + s * 0.25), QPointF(c.x() + s * 0.3, c.y() + s * 0.25));
      break;
    case TGlyph::Ratio:
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(c.x() - s * 0.5, c.y() - s * 0.28, s, s * 0.56));
      p.drawLine(QPointF(c.x() - s * 0.2, c.y()), QPointF(c.x() + s * 0.2, c.y()));
      break;
    case TGlyph::ModeSwitch:
      p.setBrush(Qt::NoBrush);
      p.drawArc(QRectF(c.x() - s * 0.3, c.y() - s * 0.3, s * 0.6, s * 0.6), 30 * 16, 300 * 16);
      break;
    case TGlyph::Configuration:
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c, s * 0.25, s * 0.25);
      // Eight teeth round the ring, one every 45 degrees; save and restore undo each translate and
      // rotate, so every tooth turns from the unrotated origin.
      for (int i = 0; i < 8; ++i) {
        p.save();
        p.translate(c);
        p.rotate(i * 45.0);
        p.drawLine(QPointF(0, -s * 0.28), QPointF(0, -s * 0.42));
        p.restore();
      }
      break;
    case TGlyph::Snapshot:
      p.setBrush(Qt::NoBrush);
      p.drawRoundedRect(QRectF(c.x() - s * 0.38, c.y() - s * 0.22, s * 0.76, s * 0.5), 2, 2);
      p.drawEllipse(QPointF(c.x(), c.y() + s * 0.03), s * 0.13, s * 0.13);
      p.drawLine(QPointF(c.x() - s * 0.15, c.y() - s * 0.3), QPointF(c.x() + s * 0.15, c.y() - s * 0.3));
      break;
    case TGlyph::Bilingual: text("SAP"); break;
    case TGlyph::Guide: text("EPG"); break;
    case TGlyph::Teletext: text("TXT"); break;
    case TGlyph::Subtitles:
    case TGlyph::SubtitlesOff:
      // The subtitle frame is scaled by w and h separately, not by s, so it stretches to the wide,
      // low rectangle of the 30 x 21 buttons.
      p.setBrush(Qt::NoBrush);
      p.drawRect(QRectF(c.x() - w * 0.35, c.y() - h * 0.3, w * 0.7, h * 0.6));
      p.drawLine(QPointF(c.x() - w * 0.22, c.y() + h * 0.08), QPointF(c.x() + w * 0.22, c.y() + h * 0.08));
      if (glyph == TGlyph::SubtitlesOff) {
        // The off state strikes the whole glyph rectangle through from corner to corner in record
        // red.
        p.setPen(QPen(kRecord, std::max(1.5, h / 10.0)));
        p.drawLine(r.topLeft(), r.bottomRight());
      }
      break;
    case TGlyph::Home:
      // A house whose roof peak touches r's top and whose walls reach r's bottom.
      p.drawPolygon(QPolygonF({{c.x(), r.top()}, {c.x() + s * 0.5, c.y()}, {c.x() + s * 0.3, c.y()},
                               {c.x() + s * 0.3, r.bottom()}, {c.x() - s * 0.3, r.bottom()}, {c.x() - s * 0.3, c.y()},
                               {c.x() - s * 0.5, c.y()}}));
      break;
    case TGlyph::Next:
    case TGlyph::Previous: {
      // A filled triangle spanning r's full height, pointed right or left by d; the sub-page
      // variants below draw the same triangle in outline only.
      const double d = glyph == TGlyph::Next ? 1 : -1;
      p.drawPolygon(Triangle({c.x() - d * s * 0.35, r.top()}, {c.x() + d * s * 0.45, c.y()},
                             {c.x() - d * s * 0.35, r.bottom()}));
      break;
    }
    case TGlyph::NextSub:
    case TGlyph::PreviousSub: {
      const double d = glyph == TGlyph::NextSub ? 1 : -1;
      p.setBrush(Qt::NoBrush);
      p.drawPolygon(Triangle({c.x() - d * s * 0.35, r.top()}, {c.x() + d * s * 0.45, c.y()},
                             {c.x() - d * s * 0.35, r.bottom()}));
      break;
    }
    case TGlyph::Decoration:
      // The panel pictures are horizontal ribs every 4 pixels in the frame's light colour; this
      // pen replaces the glyph pen, and the ink is not used.
      p.setPen(QPen(kFrameLight, 1));
      for (double y = r.top() + 2; y < r.bottom() - 1; y += 4) p.drawLine(QPointF(r.left() + 1, y), QPointF(r.right() - 1, y));
      break;
  }
}

// RGB32 carries no alpha, so a button's transparent parts are marked only by the key colour it is
// filled with.
QImage NewPicture(int width, int height, QColor fill) {
  QImage picture(width, height, QImage::Format_RGB32);
  picture.fill(fill);
  return picture;
}

}  // namespace

QImage BuiltinButtonPicture(std::string_view baseName, TButtonLook look) {
  // A linear search over the table; the first exact name match wins.
  const auto design = std::find_if(kButtons.begin(), kButtons.end(), [&](const TButtonDesign& d) { return d.Name == baseName; });
  if (design == kButtons.end()) return {};
  // Everything outside the face keeps the key colour.
  QImage picture = NewPicture(design->Width, design->Height, QColor::fromRgb(kBuiltinTransparent));
  QPainter p(&picture);
  // The face: a rounded block two pixels in from every edge, drawn without smoothing so
  // its edge never mixes with the transparent colour.
  const QRect face(2, 2, design->Width - 4, design->Height - 4);
  // Each look picks its face and glyph colours; any look other than Disabled or Hot gets the idle
  // ones.
  const QColor faceColour = look == TButtonLook::Disabled ? kFaceDisabled : look == TButtonLook::Hot ? kFaceHot : kFace;
  // The face shades from lighter(130) of its colour at its top to darker(120) at its bottom.
  QLinearGradient gradient(face.topLeft(), face.bottomLeft());
  gradient.setColorAt(0, faceColour.lighter(130));
  gradient.setColorAt(1, faceColour.darker(120));
  p.setRenderHint(QPainter::Antialiasing, false);
  p.setPen(Qt::NoPen);
  p.setBrush(gradient);
  // Buttons at least 20 pixels tall get a corner radius of 4 and a glyph inset of 4; the 13-pixel
  // page buttons get 2 for both.
  const int radius = design->Height >= 20 ? 4 : 2;
  p.drawRoundedRect(face, radius, radius);
  const QColor ink = look == TButtonLook::Disabled ? kGlyphDisabled : look == TButtonLook::Hot ? kGlyphHot : kGlyph;
  const double inset = design->Height >= 20 ? 4 : 2;
  // DrawGlyph turns smoothing back on; the glyph rectangle lies inside the face by the inset.
  DrawGlyph(p, design->Glyph, QRectF(face).adjusted(inset, inset, -inset, -inset), ink);
  p.end();
  // The corner pixels keep the transparent colour, the lower-left one defining it.
  picture.setPixel(0, design->Height - 1, kBuiltinTransparent);
  return picture;
}

QImage BuiltinImage(std::string_view name) {
  // Both helpers fill the image with the end colour first and then paint the gradient over the
  // whole rectangle.
  auto vertical = [](int width, int height, QColor top, QColor bottom) {
    QImage picture = NewPicture(width, height, bottom);
    QPainter p(&picture);
    QLinearGradient g(0, 0, 0, height);
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(picture.rect(), g);
    return picture;
  };
  auto horizontal = [](int width, int height, QColor left, QColor right) {
    QImage picture = NewPicture(width, height, right);
    QPainter p(&picture);
    QLinearGradient g(0, 0, width, 0);
    g.setColorAt(0, left);
    g.setColorAt(1, right);
    p.fillRect(picture.rect(), g);
    return picture;
  };
  // The two top pieces differ only in width, 64 or 79; both are 67 tall, with a highlight on the
  // top row and a dark line on row 66, the last one.
  if (name == "Border_Top" || name == "Border_RightTop") {
    QImage picture = vertical(name == "Border_Top" ? 64 : 79, 67, kFrameLight, kFrameDark);
    QPainter p(&picture);
    p.setPen(kFrameLight.lighter(140));
    p.drawLine(0, 0, picture.width() - 1, 0);
    p.setPen(kFrameDark);
    p.drawLine(0, 66, picture.width() - 1, 66);
    return picture;
  }
  // The side pieces mirror each other: the left one is light at x 0, the right one light at its
  // last column.
  if (name == "Border_Left") return horizontal(11, 64, kFrameLight, kFrameDark);
  if (name == "Border_Right") return horizontal(11, 64, kFrameDark, kFrameLight);
  // Bottom is 64 wide and LeftBottom 11 wide, both 25 tall.
  if (name == "Border_Bottom" || name == "Border_LeftBottom")
    return vertical(name == "Border_Bottom" ? 64 : 11, 25, kFrameMid, kFrameDark);
  if (name == "Border_WindowControlBottom") return vertical(79, 4, kFrameMid, kFrameDark);
  // Two words right-aligned in rectangles ending at x 418 and x 348, so the second ends 70 pixels
  // left of where the first ends.
  if (name == "LOGO") {
    QImage picture = vertical(428, 25, kFrameMid, kFrameDark);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    QFont f = p.font();
    f.setPixelSize(15);
    f.setBold(true);
    f.setItalic(true);
    p.setFont(f);
    p.setPen(kGlyph);
    p.drawText(QRect(0, 0, 418, 25), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Norvale"));
    p.setPen(kGlyphHot);
    p.drawText(QRect(0, 0, 348, 25), Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("DVB-S"));
    return picture;
  }
  if (name == "FM_Radio_Background") {
    QImage picture = vertical(320, 240, kFrameMid, kFrameDark);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(QPen(kFrameLight, 3));
    p.setBrush(Qt::NoBrush);
    const QPointF mast(160, 150);
    // Three arcs of radius 22, 44 and 66 about the point (160, 150), each from 45 to 135 degrees
    // so they open upward, above a filled triangle from that point down to y 215.
    for (int i = 1; i <= 3; ++i) p.drawArc(QRectF(mast.x() - 22 * i, mast.y() - 22 * i, 44 * i, 44 * i), 45 * 16, 90 * 16);
    p.setBrush(kFrameLight);
    p.drawPolygon(Triangle({160, 150}, {140, 215}, {180, 215}));
    return picture;
  }
  if (name == "DescrBorder") {
    // Red stands for transparent in the programme banner.
    QImage picture = NewPicture(600, 120, QColor(255, 0, 0));
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(kFrameLight, 2));
    p.setBrush(kFrameDark);
    // The rounded block is drawn one pixel in from every edge, so the red key colour remains
    // outside its rounded corners.
    p.drawRoundedRect(QRect(1, 1, 597, 117), 10, 10);
    return picture;
  }
  if (name == "T_gotopage") {
    // drawRect(0, 0, 45, 12) outlines the outermost pixels of the 46 x 13 picture.
    QImage picture = NewPicture(46, 13, kFrameDark);
    QPainter p(&picture);
    p.setPen(kFrameLight);
    p.drawRect(0, 0, 45, 12);
    return picture;
  }
  return {};
}
