#pragma once
// The pictures the main window has without a skin: every button in its three looks and the
// frame, logo, radio, banner and page-entry images, drawn here in one look. They are named
// like the skin's files ("channelUP", "Border_Top"), so the skin replaces them one for one.
// Button pictures keep a two-pixel transparent margin for the bevel rings; their
// transparent colour is the lower-left pixel, kBuiltinTransparent.
#include <QImage>
#include <string_view>

inline constexpr QRgb kBuiltinTransparent = 0xFFFF00FFu;

enum class TButtonLook : uint8_t {
  Idle,      // base ".bmp": the idle look
  Disabled,  // "_D.bmp"
  Hot,       // "_R.bmp": the picture the hot and pressed looks are rendered from
};

// A button's picture by its skin base name; a null image for a name that is not a button.
QImage BuiltinButtonPicture(std::string_view baseName, TButtonLook look);
// A plain picture by its skin base name; a null image for an unknown name.
QImage BuiltinImage(std::string_view baseName);
