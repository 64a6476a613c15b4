#include "DvbText.h"

#include "CharsetTables.h"

namespace {

constexpr char kUnmappable = '?';

// The default table's upper half (0xA0-0xFF) as Windows-1252; 0 marks a diacritical
// mark (0xC1-0xCF) or an unassigned position.
constexpr uint8_t kDefaultUpperHalf[96] = {
    // A0: no-break space ¡ ¢ £ € ¥ (unassigned) § ¤ ‘ “ « ← ↑ → ↓
    0xA0, 0xA1, 0xA2, 0xA3, 0x80, 0xA5, 0x00, 0xA7, 0xA4, 0x91, 0x93, 0xAB, '?', '?', '?', '?',
    // B0: ° ± ² ³ × µ ¶ · ÷ ’ ” » ¼ ½ ¾ ¿
    0xB0, 0xB1, 0xB2, 0xB3, 0xD7, 0xB5, 0xB6, 0xB7, 0xF7, 0x92, 0x94, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF,
    // C0: (unassigned), then the diacritical marks
    0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    // D0: ― ¹ ® © ™ ♪ ¬ ¦ (4 unassigned) ⅛ ⅜ ⅝ ⅞
    0x97, 0xB9, 0xAE, 0xA9, 0x99, '?', 0xAC, 0xA6, 0x00, 0x00, 0x00, 0x00, '?', '?', '?', '?',
    // E0: Ω Æ Đ ª Ħ (unassigned) Ĳ Ŀ Ł Ø Œ º Þ Ŧ Ŋ ŉ
    '?', 0xC6, 'D', 0xAA, 'H', 0x00, 'I', 'L', 'L', 0xD8, 0x8C, 0xBA, 0xDE, 'T', 'N', 'n',
    // F0: ĸ æ đ ð ħ ı ĳ ŀ ł ø œ ß þ ŧ ŋ soft hyphen
    'k', 0xE6, 'd', 0xF0, 'h', 'i', 'i', 'l', 'l', 0xF8, 0x9C, 0xDF, 0xFE, 't', 'n', 0xAD,
};

bool IsDiacriticalMark(uint8_t b) { return b >= 0xC1 && b <= 0xCF; }

char Compose(uint8_t mark, uint8_t base) {
  for (size_t i = 0; i < charset_tables::kComposedLetterCount; ++i) {
    const auto& letter = charset_tables::kComposedLetters[i];
    if (letter.Mark == mark && static_cast<uint8_t>(letter.Base) == base) return static_cast<char>(letter.Composed);
  }
  return static_cast<char>(base);  // the accent is lost, the letter stays
}

// Appends one code point as Windows-1252.
void AppendCodePoint(std::string& out, uint32_t cp) {
  if (cp == 0x0A || cp == 0x0D || cp == 0xE08A) {
    out += ' ';
    return;
  }
  if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || (cp >= 0xE080 && cp <= 0xE09F)) return;
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
    out += static_cast<char>(cp);
    return;
  }
  if (cp >= 0x100 && cp < 0x250) {
    out += static_cast<char>(charset_tables::kLatinExtended[cp - 0x100]);
    return;
  }
  for (uint8_t i = 0; i < 32; ++i) {
    if (charset_tables::kCp1252High[i] == cp) {
      out += static_cast<char>(0x80 + i);
      return;
    }
  }
  if (cp >= 0xD800 && cp <= 0xDFFF) return;  // a lone surrogate half carries nothing
  out += kUnmappable;
}

// Single-byte tables: the control area 0x80-0x9F holds the broadcast control codes.
bool HandleSingleByteControl(std::string& out, uint8_t b) {
  if (b == 0x8A || b == 0x0A || b == 0x0D) {
    out += ' ';
    return true;
  }
  if (b < 0x20 || b == 0x7F || (b >= 0x80 && b < 0xA0)) return true;
  return false;
}

void DecodeDefaultTable(std::span<const uint8_t> text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = text[i];
    if (HandleSingleByteControl(out, b)) continue;
    if (b < 0x80) {
      out += static_cast<char>(b);
      continue;
    }
    if (IsDiacriticalMark(b)) {
      // A non-spacing mark applies to the character that follows it.
      if (i + 1 < text.size() && text[i + 1] >= 0x20 && text[i + 1] < 0x7F) {
        out += Compose(b, text[i + 1]);
        ++i;
      }
      continue;
    }
    const uint8_t mapped = kDefaultUpperHalf[b - 0xA0];
    if (mapped != 0) out += static_cast<char>(mapped);
  }
}

void DecodeIso8859(std::span<const uint8_t> text, int part, std::string& out) {
  for (const uint8_t b : text) {
    if (HandleSingleByteControl(out, b)) continue;
    if (b < 0x80) out += static_cast<char>(b);
    else out += static_cast<char>(charset_tables::kIso8859UpperHalf[part][b - 0xA0]);
  }
}

void DecodeUcs2(std::span<const uint8_t> text, std::string& out) {
  for (size_t i = 0; i + 1 < text.size(); i += 2) AppendCodePoint(out, (uint32_t{text[i]} << 8) | text[i + 1]);
}

void DecodeUtf8(std::span<const uint8_t> text, std::string& out) {
  size_t i = 0;
  while (i < text.size()) {
    const uint8_t b = text[i];
    int extra = 0;
    uint32_t cp = 0;
    if (b < 0x80) { cp = b; }
    else if ((b & 0xE0) == 0xC0) { cp = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { cp = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { cp = b & 0x07; extra = 3; }
    else {
      out += kUnmappable;  // a stray continuation or invalid lead byte
      ++i;
      continue;
    }
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra); ++j) {
      if (i + j >= text.size() || (text[i + j] & 0xC0) != 0x80) break;
      cp = (cp << 6) | (text[i + j] & 0x3F);
    }
    if (j <= static_cast<size_t>(extra)) {
      out += kUnmappable;  // truncated sequence: resume at the byte that broke it
      i += j;
      continue;
    }
    AppendCodePoint(out, cp);
    i += j;
  }
}

// Korean, Chinese and Big5 tables: ASCII passes, every two-byte character is one '?'.
void DecodeEastAsian(std::span<const uint8_t> text, std::string& out) {
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t b = text[i];
    if (b < 0x80) {
      if (!HandleSingleByteControl(out, b)) out += static_cast<char>(b);
    } else {
      out += kUnmappable;
      ++i;
    }
  }
}

}  // namespace

std::string DvbTextToCp1252(std::span<const uint8_t> text) {
  std::string out;
  if (text.empty()) return out;
  out.reserve(text.size());
  const uint8_t first = text[0];
  if (first >= 0x20) {
    DecodeDefaultTable(text, out);
  } else if (first >= 0x01 && first <= 0x0B) {
    DecodeIso8859(text.subspan(1), first + 4, out);  // 0x01 is part 5 ... 0x0B part 15
  } else if (first == 0x10) {
    if (text.size() < 3) return out;
    const int part = (text[1] << 8) | text[2];
    if (part >= 1 && part <= 16) DecodeIso8859(text.subspan(3), part, out);
  } else if (first == 0x11) {
    DecodeUcs2(text.subspan(1), out);
  } else if (first >= 0x12 && first <= 0x14) {
    DecodeEastAsian(text.subspan(1), out);
  } else if (first == 0x15) {
    DecodeUtf8(text.subspan(1), out);
  } else if (first == 0x1F) {
    return out;  // a compressed encoding this system does not read
  } else {
    DecodeDefaultTable(text.subspan(1), out);  // a reserved selector: read the rest as the default table
  }
  return out;
}
