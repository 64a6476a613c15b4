// Writes the teletext glyph atlases into the given folder (the program folder):
// "LatinG0.bmp" and "CyrillicG0_2.bmp", 1-bit pictures of 320 x 96 pixels.
#include <QBuffer>
#include <QByteArray>
#include <QGuiApplication>
#include <cstdio>
#include <string>

#include "Folders.h"
#include "TeletextGlyphs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = platform::IncludeTrailingSlash(argv[1]);
  QGuiApplication app(argc, argv);
  for (const auto& [set, name] : {std::pair{TTeletextGlyphSet::Latin, "LatinG0.bmp"},
                                  std::pair{TTeletextGlyphSet::Cyrillic2, "CyrillicG0_2.bmp"}}) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!DrawTeletextAtlas(set).save(&buffer, "BMP") ||
        !platform::WriteFileAtomically(folder + name, std::string_view(bytes.constData(), size_t(bytes.size())))) {
      std::fprintf(stderr, "cannot write %s%s\n", folder.c_str(), name);
      return 1;
    }
  }
  return 0;
}
