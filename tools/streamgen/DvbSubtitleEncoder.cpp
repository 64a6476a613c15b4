/*
 * Builds DVB subtitle display sets as PES data. BuildDisplaySet writes its segments in this order:
 * page composition, one region composition per region, a shared CLUT, one object per region, then
 * the end of display set. Each object is the region's RenderRegion bitmap cut down to the object
 * columns and split into a top field of even rows and a bottom field of odd rows. EncodeLine4Bit
 * codes each row, and PutRun turns its runs into 4-bit pixel-string codes that TBitWriter packs
 * most significant bit first.
 */
#include "DvbSubtitleEncoder.h"

#include "BitmapFont.h"

#include <stdexcept>

namespace streamgen {
namespace {

// used_ counts the bits already filled in the last byte; 0 means the next bit opens a new zero
// byte.
class TBitWriter {
 public:
  // Writes the low `bits` bits of value, highest first; for example Put(0b10, 2) on an empty
  // writer appends 0x80.
  void Put(uint32_t value, int bits) {
    for (int i = bits - 1; i >= 0; --i) {
      if (used_ == 0) bytes_.push_back(0);
      if ((value >> i) & 1) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (0x80 >> used_));
      used_ = (used_ + 1) % 8;
    }
  }
  // Leaves the unused low bits of the last byte at zero, so the next Put starts a fresh byte.
  void Align() { used_ = 0; }
  TBytes Take() { return std::move(bytes_); }

 private:
  TBytes bytes_;
  int used_ = 0;
};

void Put16(TBytes& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Segment layout: sync byte 0x0F, segment type, 16-bit page id, 16-bit body length, then the body.
void PutSegment(TBytes& out, uint8_t type, uint16_t pageId, const TBytes& body) {
  out.push_back(0x0F);
  out.push_back(type);
  Put16(out, pageId);
  Put16(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
}

// One run of `count` pixels of `code` in 4-bit pixel-string codes.
void PutRun(TBitWriter& bits, uint8_t code, int count) {
  // Each pass emits one code and subtracts what it covered, so long runs take several passes.
  while (count > 0) {
    // 25 to 280 pixels fit one code with an 8-bit length minus 25; a run of 300 goes out as 280
    // and then 20.
    if (count >= 25) {
      const int n = std::min(count, 280);
      bits.Put(0, 4), bits.Put(0b1111, 4), bits.Put(static_cast<uint32_t>(n - 25), 8), bits.Put(code, 4);
      count -= n;
    } else if (count >= 9) {
      // 9 to 24 pixels use a 4-bit length minus 9.
      bits.Put(0, 4), bits.Put(0b1110, 4), bits.Put(static_cast<uint32_t>(count - 9), 4), bits.Put(code, 4);
      count = 0;
    } else if (count >= 4 && count != 8) {
      bits.Put(0, 4), bits.Put(0b10, 2), bits.Put(static_cast<uint32_t>(count - 4), 2), bits.Put(code, 4);
      count = 0;
    } else if (count == 8) {
      PutRun(bits, code, 4);
      count -= 4;
    } else if (code != 0) {
      bits.Put(code, 4);
      --count;
    } else if (count == 3) {
      bits.Put(0, 4), bits.Put(0, 1), bits.Put(1, 3);  // run_length_3-9: 3 pixels of code 0
      count = 0;
    } else {
      bits.Put(0, 4), bits.Put(0b11, 2), bits.Put(static_cast<uint32_t>(count - 1), 2);  // 1 or 2 pixels of code 0
      count = 0;
    }
  }
}

}  // namespace

// Opens with data type 0x11 and groups equal neighbours into runs; an empty row gives only that
// byte and the end code. For {1,1,1} the result is 0x11, 0x11, 0x10, 0x00: three nibbles of 1,
// then eight zero bits, then padding.
TBytes TDvbSubtitleEncoder::EncodeLine4Bit(const std::vector<uint8_t>& pixels) {
  TBitWriter bits;
  bits.Put(0x11, 8);
  for (size_t i = 0; i < pixels.size();) {
    size_t j = i;
    while (j < pixels.size() && pixels[j] == pixels[i]) ++j;
    // Checking the first pixel covers the whole run, since every pixel in it is equal.
    if (pixels[i] > 15) throw std::invalid_argument("pixel code above 15 in a 4-bit string");
    PutRun(bits, pixels[i], static_cast<int>(j - i));
    i = j;
  }
  // The end code is eight zero bits (0000, switch bit 0, three zero bits).
  bits.Put(0, 4), bits.Put(0, 1), bits.Put(0, 3);  // end of string
  bits.Align();
  return bits.Take();
}

// Starts every pixel as kBackground and draws at most two lines at scale 2, 14 pixels high, at y 3
// and 22 and from x 10. Glyph pixels that fall outside the region are dropped.
std::vector<std::vector<uint8_t>> TDvbSubtitleEncoder::RenderRegion(const TSubtitleRegion& region) {
  std::vector<std::vector<uint8_t>> rows(kRegionHeight, std::vector<uint8_t>(kRegionWidth, kBackground));
  constexpr int kScale = 2;
  for (size_t line = 0; line < region.Lines.size() && line < 2; ++line) {
    const int y = 3 + static_cast<int>(line) * 19;
    TBitmapFont::Render(region.Lines[line], kObjectX + 6, y, kScale, [&](int x0, int y0, int w, int h) {
      for (int yy = y0; yy < y0 + h; ++yy) {
        for (int xx = x0; xx < x0 + w; ++xx) {
          if (yy >= 0 && yy < kRegionHeight && xx >= 0 && xx < kRegionWidth) {
            rows[static_cast<size_t>(yy)][static_cast<size_t>(xx)] = kText;
          }
        }
      }
    });
  }
  return rows;
}

TBytes TDvbSubtitleEncoder::BuildDisplaySet(uint16_t pageId, uint8_t version, uint8_t pageState, uint8_t timeoutSeconds,
                                            const std::vector<TSubtitleRegion>& regions) {
  // data_identifier 0x20, then subtitle_stream_id 0.
  TBytes out{0x20, 0x00};

  // The byte after the timeout packs version, page state and two set reserved bits: version 3 with
  // state 2 gives 0x3B. Each region entry follows: its index as id, a 0xFF byte, then x and y.
  TBytes page{timeoutSeconds, static_cast<uint8_t>(((version & 0x0F) << 4) | ((pageState & 3) << 2) | 0x03)};
  for (size_t i = 0; i < regions.size(); ++i) {
    page.push_back(static_cast<uint8_t>(i));
    page.push_back(0xFF);
    Put16(page, regions[i].X);
    Put16(page, regions[i].Y);
  }
  PutSegment(out, 0x10, pageId, page);

  for (size_t i = 0; i < regions.size(); ++i) {
    // The region id equals its index, and 0x08 sets the fill flag, so the whole region is painted
    // with the background code given below.
    TBytes region{static_cast<uint8_t>(i), static_cast<uint8_t>(((version & 0x0F) << 4) | 0x08 | 0x07)};
    Put16(region, kRegionWidth);
    Put16(region, kRegionHeight);
    region.push_back(static_cast<uint8_t>((2 << 5) | (2 << 2) | 0x03));  // 4-bit compatible, 4-bit deep
    region.push_back(0x00);                                              // CLUT 0
    region.push_back(0x00);                                              // 8-bit background code
    region.push_back(static_cast<uint8_t>((kBackground << 4) | 0x03));   // 4-bit background, 2-bit 0
    // The object id equals the region index, which the object data segment below repeats.
    Put16(region, static_cast<uint32_t>(i));                             // object id
    // The top type and provider bits are zero and the x offset is kObjectX; the next word sets the
    // reserved bits with a y of 0.
    Put16(region, kObjectX);                                             // basic bitmap, x
    Put16(region, 0xF000);                                               // y 0
    PutSegment(out, 0x11, pageId, region);
  }

  // The CLUT is sent once for all regions: code 0 fully transparent, kText opaque white,
  // kBackground black with a T of 96.
  if (!regions.empty()) {
    TBytes clut{0x00, static_cast<uint8_t>(((version & 0x0F) << 4) | 0x0F)};
    struct TEntry { uint8_t Id, Y, Cr, Cb, T; };
    const TEntry entries[] = {{kTransparent, 0, 128, 128, 255}, {kText, 235, 128, 128, 0}, {kBackground, 16, 128, 128, 96}};
    for (const auto& e : entries) {
      clut.insert(clut.end(), {e.Id, 0x5F, e.Y, e.Cr, e.Cb, e.T});  // 4-bit entry, full range
    }
    PutSegment(out, 0x12, pageId, clut);
  }

  for (size_t i = 0; i < regions.size(); ++i) {
    const auto rows = RenderRegion(regions[i]);
    TBytes top, bottom;
    for (size_t y = 0; y < rows.size(); ++y) {
      // Even rows go to the top field and odd rows to the bottom field, 20 rows each for a 40-row
      // region.
      TBytes& field = y % 2 == 0 ? top : bottom;
      // Only columns kObjectX to kObjectX + kObjectWidth - 1 are coded, 4 to 595.
      const std::vector<uint8_t> objectRow(rows[y].begin() + kObjectX, rows[y].begin() + kObjectX + kObjectWidth);
      const TBytes line = EncodeLine4Bit(objectRow);
      field.insert(field.end(), line.begin(), line.end());
      field.push_back(0xF0);  // end of object line
    }
    TBytes object;
    Put16(object, static_cast<uint32_t>(i));
    // Coding method 0 is pixels, with the non-modifying-colour flag clear and the reserved bit
    // set.
    object.push_back(static_cast<uint8_t>(((version & 0x0F) << 4) | 0x00 | 0x01));  // pixel coding
    Put16(object, static_cast<uint32_t>(top.size()));
    Put16(object, static_cast<uint32_t>(bottom.size()));
    object.insert(object.end(), top.begin(), top.end());
    object.insert(object.end(), bottom.begin(), bottom.end());
    // Pads the pixel data to an even byte count.
    if ((top.size() + bottom.size()) % 2 != 0) object.push_back(0x00);  // 8_stuff_bits
    PutSegment(out, 0x13, pageId, object);
  }

  // The end of display set segment has an empty body; the trailing 0xFF closes the PES data.
  PutSegment(out, 0x80, pageId, {});
  out.push_back(0xFF);
  return out;
}

}  // namespace streamgen
