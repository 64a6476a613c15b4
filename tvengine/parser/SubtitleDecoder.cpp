/*
 * Decodes the DVB subtitle stream of one page into a fixed-size page of pixel codes, split into
 * bands, and hands each finished page to the sink. DecodePes splits a PES payload into segments,
 * and Segment passes on only those of the first page seen. Page, region, CLUT, object and
 * display-definition segments update the regions and colour tables, which persist from set to set
 * until a new epoch. An end-of-display-set segment, or the next page composition, runs Compose.
 * Compose paints the page's regions onto a canvas, scales it to the page width and packs the
 * painted rows into bands. A work budget reset for each PES packet limits fills, drawing and
 * composing.
 */
#include "SubtitleDecoder.h"

#include <algorithm>
#include <cstring>

#include "PesAssembler.h"

namespace {

constexpr int32_t kMaxDisplayWidth = 1920;
constexpr int32_t kMaxDisplayHeight = 1080;
// All regions together may hold two full-size displays of pixels; RegionComposition refuses a new
// buffer that would go past this.
constexpr size_t kMaxRegionBytes = size_t{kMaxDisplayWidth} * kMaxDisplayHeight * 2;
constexpr uint8_t kTextLuminance = 80;
// Page pixel codes: luminance from kTextLuminance up maps to the six text shades from 243, darker
// luminance to the six outline shades from 250.
constexpr uint8_t kFirstTextCode = 243, kFirstOutlineCode = 250;
// Pixel work (fills, drawn pixels, composed pixels) allowed for one PES packet: several
// times what a full high-definition display set needs, so a hostile packet that repeats
// fills and draws cannot hold the tuner's thread.
constexpr int64_t kWorkBudget = 32 * 1024 * 1024;
// Places at which one object is drawn by one object data segment.
constexpr size_t kMaxObjectPlacements = 16;

// No bounds check: callers make sure at + 1 is inside b.
uint16_t Be16(std::span<const uint8_t> b, size_t at) { return static_cast<uint16_t>((b[at] << 8) | b[at + 1]); }

// Reads bits most significant first; past the end it reads zeros and remembers it.
class TBitReader {
 public:
  explicit TBitReader(std::span<const uint8_t> data) : data_(data) {}
  // Once a read runs past the end, it returns 0 and drops any bits it had already gathered. Later
  // reads also return 0, so callers test Overrun() after a read whose value matters.
  uint32_t Read(int32_t count) {
    uint32_t value = 0;
    for (int32_t i = 0; i < count; ++i) {
      if (bit_ >= data_.size() * 8) {
        overrun_ = true;
        return 0;
      }
      value = (value << 1) | ((data_[bit_ / 8] >> (7 - bit_ % 8)) & 1);
      ++bit_;
    }
    return value;
  }
  bool Overrun() const { return overrun_; }
  // Rounds a partly used byte up, so the next data type in a field starts on a byte boundary.
  size_t BytesUsed() const { return (bit_ + 7) / 8; }

 private:
  std::span<const uint8_t> data_;
  size_t bit_ = 0;
  bool overrun_ = false;
};

// Studio-range luminance of an RGB colour.
uint8_t Luminance(int32_t r, int32_t g, int32_t b) {
  // The weights add up to 219000, so the result runs from 16 to 235. For example, white gives 16 +
  // 219 = 235, black 16, and grey 127 gives 16 + 109 = 125.
  return static_cast<uint8_t>(16 + (65481 * r + 128553 * g + 24966 * b) / 255000);
}

// Examples: Y 235 gives 243 + min(5, 155·6/176 = 5) = 248; Y 125 gives 243 + 1 = 244; Y 16, below
// kTextLuminance, gives 250 + 16·6/80 = 251. A transparency of 0x80 or more always gives
// kTransparent.
uint8_t PixelCode(uint8_t y, uint8_t t) {
  if (y == 0 || t >= 0x80) return TSubtitleDecoder::kTransparent;
  if (y >= kTextLuminance) return static_cast<uint8_t>(kFirstTextCode + std::min(5, (y - kTextLuminance) * 6 / (256 - kTextLuminance)));
  return static_cast<uint8_t>(kFirstOutlineCode + std::min(5, y * 6 / kTextLuminance));
}

}  // namespace

TSubtitleDecoder::TSubtitleDecoder(TPageSink sink) : sink_(std::move(sink)), page_(kPageSize, 0) {
  // The colour tables a region uses while none is broadcast for its CLUT id.
  auto& c = defaultClut_;
  c.Two[0] = {0, 0xFF};
  c.Two[1] = {Luminance(255, 255, 255), 0};
  c.Two[2] = {Luminance(0, 0, 0), 0};
  c.Two[3] = {Luminance(127, 127, 127), 0};
  c.Four[0] = {0, 0xFF};
  // Entries 1 to 7 have full-level colour bits and 9 to 15 half-level ones. Entry 8 has no colour
  // bits, so it is black.
  for (int32_t i = 1; i < 16; ++i) {
    const int32_t level = i < 8 ? 255 : 127;
    c.Four[i] = {Luminance(i & 1 ? level : 0, i & 2 ? level : 0, i & 4 ? level : 0), 0};
  }
  c.Eight[0] = {0, 0xFF};
  for (int32_t i = 1; i < 256; ++i) {
    int32_t r = 0, g = 0, b = 0, t = 0;
    // Entries 1 to 7 get transparency 0xC0, which PixelCode turns into kTransparent.
    if (i < 8) {
      r = i & 1 ? 255 : 0, g = i & 2 ? 255 : 0, b = i & 4 ? 255 : 0, t = 0xC0;
    } else {
      const auto level = [i](int32_t low, int32_t high, int32_t bitLow, int32_t bitHigh) {
        return (i & bitLow ? low : 0) + (i & bitHigh ? high : 0);
      };
      // Bits 7 and 3 of the entry choose the group. Bits 0, 4 / 1, 5 / 2, 6 then add the low and
      // high steps to red, green and blue.
      switch (i & 0x88) {
        case 0x00: r = level(85, 170, 1, 0x10), g = level(85, 170, 2, 0x20), b = level(85, 170, 4, 0x40); break;
        case 0x08: r = level(85, 170, 1, 0x10), g = level(85, 170, 2, 0x20), b = level(85, 170, 4, 0x40), t = 0x80; break;
        case 0x80: r = 127 + level(43, 85, 1, 0x10), g = 127 + level(43, 85, 2, 0x20), b = 127 + level(43, 85, 4, 0x40); break;
        default: r = level(43, 85, 1, 0x10), g = level(43, 85, 2, 0x20), b = level(43, 85, 4, 0x40); break;
      }
    }
    c.Eight[i] = {Luminance(r, g, b), static_cast<uint8_t>(t)};
  }
}

// Leaves canvas_, page_ and bandsPainted_ as they are, so the next Compose still clears the bands
// the last page painted.
void TSubtitleDecoder::Reset() {
  pageId_.reset();
  pending_ = false;
  displayWidth_ = 720, displayHeight_ = 576;
  windowX_ = windowY_ = 0;
  displayDefined_ = false;
  pageRegions_.clear();
  regions_.clear();
  cluts_.clear();
}

void TSubtitleDecoder::DecodePes(std::span<const uint8_t> pes) {
  // Byte 3 is the stream id, and only private stream 1 is read.
  if (pes.size() < 4 || pes[3] != 0xBD) return;
  const auto payload = PesPayload(pes);
  if (!payload || payload->size() < 2) return;
  const auto data = *payload;
  if (data[0] != 0x20 || data[1] != 0x00) return;  // DVB subtitle data, stream 0
  // The budget is reset here, so every PES packet gets the full allowance.
  budget_ = kWorkBudget;
  size_t pos = 2;
  // Each segment starts with the sync byte 0x0F and has a 6-byte header. A missing sync byte or a
  // spent budget ends the packet, and a length past the payload drops the rest of it.
  while (data.size() - pos >= 6 && data[pos] == 0x0F && budget_ >= 0) {
    const uint8_t type = data[pos + 1];
    const uint16_t pageId = Be16(data, pos + 2);
    const size_t length = Be16(data, pos + 4);
    pos += 6;
    if (data.size() - pos < length) return;
    Segment(type, pageId, data.subspan(pos, length));
    pos += length;
  }
}

void TSubtitleDecoder::Segment(uint8_t type, uint16_t pageId, std::span<const uint8_t> data) {
  // The first page that is composed (or whose display is defined, which comes first) is
  // the one shown.
  if ((type == 0x10 || type == 0x14) && !pageId_) pageId_ = pageId;
  // Segments of other pages are ignored, and so is everything before the first page or display
  // definition.
  if (!pageId_ || pageId != *pageId_) return;
  switch (type) {
    case 0x10: PageComposition(data); break;
    case 0x11: RegionComposition(data); break;
    case 0x12: ClutDefinition(data); break;
    case 0x13: ObjectData(data); break;
    case 0x14: DisplayDefinition(data); break;
    case 0x80: EndOfDisplaySet(); break;
    default: break;
  }
}

void TSubtitleDecoder::PageComposition(std::span<const uint8_t> data) {
  // After two leading bytes the segment must hold whole 6-byte region entries, or it is ignored.
  if (data.size() < 2 || (data.size() - 2) % 6 != 0) return;
  // A set still pending is composed first, so its regions are not lost when pageRegions_ is
  // rebuilt.
  if (pending_) EndOfDisplaySet();  // a stream without end-of-display-set segments
  const int32_t state = (data[1] >> 2) & 3;
  if (state == 1 || state == 2) {  // acquisition point or mode change: a new epoch
    regions_.clear();
    cluts_.clear();
  }
  pageRegions_.clear();
  for (size_t pos = 2; pos < data.size(); pos += 6) {
    // Each entry holds a region id, a reserved byte, then 16-bit x and y.
    const uint8_t id = data[pos];
    // A region is shown once; a repeated id is not composed again.
    if (std::any_of(pageRegions_.begin(), pageRegions_.end(), [id](const TPageRegion& r) { return r.RegionId == id; }))
      continue;
    pageRegions_.push_back({id, Be16(data, pos + 2), Be16(data, pos + 4)});
  }
  pending_ = true;
}

size_t TSubtitleDecoder::RegionBytes() const {
  size_t total = 0;
  for (const auto& [id, region] : regions_) total += region.Pixels.size();
  return total;
}

void TSubtitleDecoder::RegionComposition(std::span<const uint8_t> data) {
  // Ten fixed bytes: id, fill flag, width, height, depth, CLUT id, then the 8-bit and the 4-/2-bit
  // background codes.
  if (data.size() < 10) return;
  const uint8_t id = data[0];
  const bool fill = (data[1] & 0x08) != 0;
  const int32_t width = Be16(data, 2), height = Be16(data, 4);
  const int32_t depthCode = (data[6] >> 2) & 7;
  if (depthCode < 1 || depthCode > 3 || width == 0 || height == 0 || width > kMaxDisplayWidth ||
      height > kMaxDisplayHeight)
    return;
  const int32_t depth = depthCode == 1 ? 2 : depthCode == 2 ? 4 : 8;
  // The background code is read from the field that matches the depth: data[8] for 8-bit, the high
  // nibble of data[9] for 4-bit, bits 3–2 of data[9] for 2-bit.
  const uint8_t background = depth == 8 ? data[8] : depth == 4 ? (data[9] >> 4) : ((data[9] >> 2) & 3);

  std::vector<TRegionObject> objects;
  size_t pos = 10;
  // Object entries are 6 bytes long, with 2 more for character types 1 and 2. Only bitmap objects
  // (type 0) are kept.
  while (data.size() - pos >= 6) {
    const uint16_t objectId = Be16(data, pos);
    const int32_t objectType = data[pos + 2] >> 6;
    const int32_t x = Be16(data, pos + 2) & 0x0FFF, y = Be16(data, pos + 4) & 0x0FFF;
    pos += 6;
    if (objectType == 1 || objectType == 2) {
      if (data.size() - pos < 2) return;
      pos += 2;  // colours of character objects, which are not drawn
    }
    if (objectType == 0) objects.push_back({objectId, x, y});
  }
  // A partial trailing entry rejects the whole segment.
  if (pos != data.size()) return;

  auto found = regions_.find(id);
  // A region is fresh when it is new or its size or depth changed. Only then is a new pixel buffer
  // allocated, and its old buffer does not count against the cap.
  const bool fresh = found == regions_.end() || found->second.Width != width || found->second.Height != height ||
                     found->second.Depth != depth;
  if (fresh) {
    const size_t others = RegionBytes() - (found == regions_.end() ? 0 : found->second.Pixels.size());
    if (others + size_t(width) * size_t(height) > kMaxRegionBytes) return;
  }
  // Allocation or fill is charged width × height. When Spend refuses, the region is left as it
  // was.
  if ((fresh || fill) && !Spend(int64_t(width) * height)) return;
  TRegion& region = regions_[id];
  region.ClutId = data[7];
  region.Background = background;
  region.Objects = std::move(objects);
  if (fresh) {
    region.Width = width, region.Height = height, region.Depth = depth;
    region.Pixels.assign(size_t(width) * size_t(height), background);
  } else if (fill) {
    std::fill(region.Pixels.begin(), region.Pixels.end(), background);
  }
}

void TSubtitleDecoder::ClutDefinition(std::span<const uint8_t> data) {
  if (data.size() < 2) return;
  // A CLUT id seen for the first time starts as a copy of the default tables, so entries it does
  // not redefine keep their default values.
  TClut& clut = cluts_.try_emplace(data[0], defaultClut_).first->second;
  size_t pos = 2;
  while (data.size() - pos >= 2) {
    const uint8_t entry = data[pos];
    const uint8_t flags = data[pos + 1];
    TClutEntry value;
    if (flags & 0x01) {  // full range
      if (data.size() - pos < 6) return;
      // Full-range entries hold Y, Cr, Cb and T; only Y and T are kept.
      value = {data[pos + 2], data[pos + 5]};
      pos += 6;
    } else {
      if (data.size() - pos < 4) return;
      const uint16_t packed = Be16(data, pos + 2);
      // Reduced entries hold 6 bits of Y at the top and 2 bits of T at the bottom. For example,
      // 0xFC03 gives Y 252 and T 192.
      value = {static_cast<uint8_t>((packed >> 10) << 2), static_cast<uint8_t>((packed & 3) << 6)};
      pos += 4;
    }
    // Flag bits 0x80, 0x40 and 0x20 say which of the three tables the entry belongs to. A
    // truncated entry ends the segment, but the entries before it stay applied.
    if ((flags & 0x80) && entry < 4) clut.Two[entry] = value;
    if ((flags & 0x40) && entry < 16) clut.Four[entry] = value;
    if (flags & 0x20) clut.Eight[entry] = value;
  }
}

void TSubtitleDecoder::ObjectData(std::span<const uint8_t> data) {
  if (data.size() < 3) return;
  const uint16_t objectId = Be16(data, 0);
  const int32_t coding = (data[2] >> 2) & 3;
  const bool nonModifying = (data[2] & 0x02) != 0;
  if (coding != 0 || data.size() < 7) return;  // character-coded objects are not drawn
  const size_t topLength = Be16(data, 3), bottomLength = Be16(data, 5);
  // The checks subtract from data.size() rather than adding the lengths, so large lengths cannot
  // wrap around.
  if (data.size() - 7 < topLength || data.size() - 7 - topLength < bottomLength) return;
  const auto top = data.subspan(7, topLength);
  // A bottom field of length 0 repeats the top field on the odd lines.
  const auto bottom = bottomLength == 0 ? top : data.subspan(7 + topLength, bottomLength);
  size_t placements = 0;
  // Object pixels are not stored. They are drawn only into regions whose current composition
  // already places this object. A 17th placement stops the segment after the first 16 have been
  // drawn.
  for (auto& [id, region] : regions_) {
    for (const auto& at : region.Objects) {
      if (at.ObjectId != objectId) continue;
      if (++placements > kMaxObjectPlacements) return;
      DrawField(region, at, top, 0, nonModifying);
      DrawField(region, at, bottom, 1, nonModifying);
    }
  }
}

void TSubtitleDecoder::DrawField(TRegion& region, const TRegionObject& at, std::span<const uint8_t> field,
                                 int32_t firstLine, bool nonModifying) {
  // These map tables start at their default values on each call, and map-table data types earlier
  // in the same field can replace them.
  std::array<uint8_t, 4> map2to4 = {0x0, 0x7, 0x8, 0xF};
  std::array<uint8_t, 4> map2to8 = {0x00, 0x77, 0x88, 0xFF};
  std::array<uint8_t, 16> map4to8;
  for (int32_t i = 0; i < 16; ++i) map4to8[i] = static_cast<uint8_t>(i * 0x11);

  // The top field draws lines Y, Y+2, …, and the bottom field draws Y+1, Y+3, …
  int32_t x = at.X, y = at.Y + firstLine;
  // put charges one unit for each run plus one for each pixel written. Rows outside the region and
  // columns outside [0, Width) are skipped but still move x. A non-modifying object leaves pixels
  // alone where the mapped code is 1.
  const auto put = [&](int32_t run, uint8_t code) {
    budget_ -= 1;
    if (y < 0 || y >= region.Height || (nonModifying && code == 1)) {
      x += run;
      return;
    }
    const int32_t from = std::max(x, 0), to = std::min(x + run, region.Width);
    if (from < to) {
      std::fill_n(region.Pixels.begin() + y * region.Width + from, to - from, code);
      budget_ -= to - from;
    }
    x += run;
  };

  size_t pos = 0;
  while (pos < field.size() && budget_ >= 0) {
    const uint8_t type = field[pos++];
    const auto rest = field.subspan(pos);
    TBitReader bits(rest);
    switch (type) {
      case 0x10: {  // 2-bit pixel string
        const auto map = [&](uint32_t c) -> uint8_t {
          return region.Depth == 2 ? uint8_t(c) : region.Depth == 4 ? map2to4[c] : map2to8[c];
        };
        for (;;) {
          const uint32_t code = bits.Read(2);
          // A string cut short abandons the rest of the field.
          if (bits.Overrun()) return;
          // A non-zero 2-bit code is one pixel. For example, 00 1 101 11 is a run of 5 + 3 = 8
          // pixels of code 3.
          if (code != 0) { put(1, map(code)); continue; }
          if (bits.Read(1) == 1) {
            const int32_t run = int32_t(bits.Read(3)) + 3;
            put(run, map(bits.Read(2)));
          } else if (bits.Read(1) == 1) {
            put(1, map(0));
          } else {
            // After 000, the next 2 bits mean: 00 end of string, 01 two pixels of code 0, 10 a run
            // of 12 to 27 pixels, 11 a run of 29 to 284 pixels.
            const uint32_t s3 = bits.Read(2);
            if (s3 == 0) break;
            if (s3 == 1) put(2, map(0));
            else if (s3 == 2) { const int32_t run = int32_t(bits.Read(4)) + 12; put(run, map(bits.Read(2))); }
            else { const int32_t run = int32_t(bits.Read(8)) + 29; put(run, map(bits.Read(2))); }
          }
          if (bits.Overrun()) return;
        }
        pos += bits.BytesUsed();
        break;
      }
      case 0x11: {  // 4-bit pixel string
        const auto map = [&](uint32_t c) -> uint8_t {
          return region.Depth == 4 ? uint8_t(c) : region.Depth == 8 ? map4to8[c] : uint8_t(c >> 2);
        };
        for (;;) {
          const uint32_t code = bits.Read(4);
          if (bits.Overrun()) return;
          if (code != 0) { put(1, map(code)); continue; }
          // After 0000: 0 plus 3 bits is the end (000) or 3 to 9 pixels of code 0. 10 plus 2 bits
          // is a run of 4 to 7 pixels with a colour. 11 plus 2 bits is one pixel, two pixels, 9 to
          // 24 pixels or 25 to 280 pixels.
          if (bits.Read(1) == 0) {
            const uint32_t run = bits.Read(3);
            if (run == 0) break;
            put(int32_t(run) + 2, map(0));
          } else if (bits.Read(1) == 0) {
            const int32_t run = int32_t(bits.Read(2)) + 4;
            put(run, map(bits.Read(4)));
          } else {
            const uint32_t s3 = bits.Read(2);
            if (s3 == 0) put(1, map(0));
            else if (s3 == 1) put(2, map(0));
            else if (s3 == 2) { const int32_t run = int32_t(bits.Read(4)) + 9; put(run, map(bits.Read(4))); }
            else { const int32_t run = int32_t(bits.Read(8)) + 25; put(run, map(bits.Read(4))); }
          }
          if (bits.Overrun()) return;
        }
        pos += bits.BytesUsed();
        break;
      }
      case 0x12: {  // 8-bit pixel string
        const auto map = [&](uint32_t c) -> uint8_t {
          return region.Depth == 8 ? uint8_t(c) : region.Depth == 4 ? uint8_t(c >> 4) : uint8_t(c >> 6);
        };
        for (;;) {
          const uint32_t code = bits.Read(8);
          if (bits.Overrun()) return;
          if (code != 0) { put(1, map(code)); continue; }
          // After a 0x00 code: 0 plus 7 bits is the end (0) or 1 to 127 pixels of code 0; 1 plus 7
          // bits is a run followed by an 8-bit colour.
          if (bits.Read(1) == 0) {
            const uint32_t run = bits.Read(7);
            if (run == 0) break;
            put(int32_t(run), map(0));
          } else {
            const int32_t run = int32_t(bits.Read(7));
            put(run, map(bits.Read(8)));
          }
          if (bits.Overrun()) return;
        }
        pos += bits.BytesUsed();
        break;
      }
      case 0x20:  // 2-to-4 map table
        if (rest.size() < 2) return;
        // Each nibble of the two bytes is the 4-bit code for one 2-bit code.
        map2to4 = {uint8_t(rest[0] >> 4), uint8_t(rest[0] & 0xF), uint8_t(rest[1] >> 4), uint8_t(rest[1] & 0xF)};
        pos += 2;
        break;
      case 0x21:  // 2-to-8 map table
        if (rest.size() < 4) return;
        std::copy_n(rest.begin(), 4, map2to8.begin());
        pos += 4;
        break;
      case 0x22:  // 4-to-8 map table
        if (rest.size() < 16) return;
        std::copy_n(rest.begin(), 16, map4to8.begin());
        pos += 16;
        break;
      case 0xF0:  // end of object line
        x = at.X;
        y += 2;
        break;
      default:
        return;  // unknown data type: the rest of the field cannot be followed
    }
  }
}

void TSubtitleDecoder::DisplayDefinition(std::span<const uint8_t> data) {
  if (data.size() < 5) return;
  // Width and height are sent minus one, so each is at least 1.
  const int32_t width = Be16(data, 1) + 1, height = Be16(data, 3) + 1;
  if (width > kMaxDisplayWidth || height > kMaxDisplayHeight) return;
  displayWidth_ = width, displayHeight_ = height;
  windowX_ = windowY_ = 0;
  // Bit 3 of byte 0 marks a window. Only its minimum x (bytes 5–6) and minimum y (bytes 9–10) are
  // used, and a window shorter than 13 bytes leaves both offsets at 0.
  if ((data[0] & 0x08) && data.size() >= 13) {  // regions are placed inside a window
    windowX_ = Be16(data, 5);
    windowY_ = Be16(data, 9);
  }
  displayDefined_ = true;
}

const TSubtitleDecoder::TClut& TSubtitleDecoder::ClutOf(uint8_t id) const {
  const auto found = cluts_.find(id);
  return found == cluts_.end() ? defaultClut_ : found->second;
}

void TSubtitleDecoder::EndOfDisplaySet() {
  // Without a pending page composition this does nothing, so a repeated end segment is harmless.
  if (!pending_) return;
  pending_ = false;
  Compose();
}

void TSubtitleDecoder::Compose() {
  // Without a display definition in the set the display is standard definition.
  const int32_t w = displayDefined_ ? displayWidth_ : 720, h = displayDefined_ ? displayHeight_ : 576;
  const int32_t offsetX = displayDefined_ ? windowX_ : 0, offsetY = displayDefined_ ? windowY_ : 0;
  // Clearing the flag here means a display definition counts only for the next set composed.
  displayDefined_ = false;

  // Composing is charged the canvas area plus the pixels of every placed region. When Spend
  // refuses, nothing is painted and the set is not composed again.
  int64_t work = int64_t(w) * h;
  for (const auto& placed : pageRegions_)
    if (const auto found = regions_.find(placed.RegionId); found != regions_.end()) work += int64_t(found->second.Pixels.size());
  if (!Spend(work)) return;

  // The canvas and the page stay transparent between sets but for the rows and bands the
  // last set painted: only those are cleared.
  if (canvas_.size() != size_t(w) * size_t(h) || rowPainted_.size() != size_t(h)) {
    canvas_.assign(size_t(w) * size_t(h), kTransparent);
    rowPainted_.assign(size_t(h), 0);
  } else {
    for (size_t y = 0; y < rowPainted_.size(); ++y)
      if (rowPainted_[y]) std::memset(canvas_.data() + y * size_t(w), kTransparent, size_t(w));
    std::fill(rowPainted_.begin(), rowPainted_.end(), uint8_t{0});
  }
  // bandsPainted_ still counts the bands written by the last Compose, so only those bytes of page_
  // are cleared.
  std::memset(page_.data(), kTransparent, bandsPainted_ * kBandSize);
  bandsPainted_ = 0;
  std::vector<uint8_t>& rowPainted = rowPainted_;
  for (const auto& placed : pageRegions_) {
    const auto found = regions_.find(placed.RegionId);
    if (found == regions_.end()) continue;
    const TRegion& region = found->second;
    const TClut& clut = ClutOf(region.ClutId);
    // The background code is not looked up in the CLUT; it keeps the value 0 in this map. Codes
    // are masked to the region's depth before the CLUT lookup.
    std::array<uint8_t, 256> codes{};  // region pixel code -> page pixel code
    for (int32_t code = 0; code < 256; ++code) {
      if (code == region.Background) continue;
      const TClutEntry& e = region.Depth == 2 ? clut.Two[code & 3] : region.Depth == 4 ? clut.Four[code & 15] : clut.Eight[code];
      codes[code] = PixelCode(e.Y, e.T);
    }
    const int32_t left = offsetX + placed.X, top = offsetY + placed.Y;
    // A region placed fully right of or below the display is skipped. Otherwise it is clipped to
    // the display.
    if (left >= w || top >= h) continue;
    const int32_t columns = std::min(region.Width, w - left), rows = std::min(region.Height, h - top);
    for (int32_t ry = 0; ry < rows; ++ry) {
      const uint8_t* src = region.Pixels.data() + size_t(ry) * region.Width;
      uint8_t* dst = canvas_.data() + size_t(top + ry) * w + left;
      bool any = false;
      for (int32_t rx = 0; rx < columns; ++rx) {
        const uint8_t pixel = codes[src[rx]];
        if (pixel != kTransparent) {
          dst[rx] = pixel;
          any = true;
        }
      }
      // Marks the canvas row so the next Compose clears it and the band search looks at it.
      if (any) rowPainted[top + ry] = 1;
    }
  }

  // Scale to 720 columns, keeping the shape.
  std::array<int32_t, kPageWidth> sourceColumn;
  // Output column c takes source column c·w/kPageWidth. The row count is scaled by the same ratio,
  // so the shape is kept. If kPageWidth is 720, a 1920×1080 display gives 1080·720/1920 = 405
  // rows, and output row r reads row r·1920/720.
  for (size_t c = 0; c < kPageWidth; ++c) sourceColumn[c] = static_cast<int32_t>(int64_t(c) * w / int32_t(kPageWidth));
  const int32_t rows = static_cast<int32_t>(int64_t{h} * int32_t(kPageWidth) / w);
  const auto sourceRow = [&](int32_t r) { return std::min(h - 1, static_cast<int32_t>(int64_t{r} * w / int32_t(kPageWidth))); };
  // An output row counts as painted only if one of its sampled columns is not transparent.
  const auto painted = [&](int32_t r) {
    const int32_t y = sourceRow(r);
    if (!rowPainted[y]) return false;
    const uint8_t* src = canvas_.data() + size_t(y) * w;
    for (size_t c = 0; c < kPageWidth; ++c)
      if (src[sourceColumn[c]] != kTransparent) return true;
    return false;
  };

  size_t band = 0;
  int32_t r = 0;
  // Runs of painted output rows go into bands of at most kBandRows rows, each run centred
  // vertically in its band. A longer run continues in the next band, and rows after the last band
  // are dropped.
  while (r < rows && band < kBandCount) {
    if (!painted(r)) {
      ++r;
      continue;
    }
    int32_t end = r + 1;
    while (end < rows && end - r < int32_t(kBandRows) && painted(end)) ++end;
    const int32_t height = end - r;
    const size_t top = (kBandRows - size_t(height)) / 2;
    for (int32_t i = 0; i < height; ++i) {
      const uint8_t* src = canvas_.data() + size_t(sourceRow(r + i)) * w;
      uint8_t* dst = page_.data() + band * kBandSize + (top + size_t(i)) * kPageWidth;
      for (size_t c = 0; c < kPageWidth; ++c) dst[c] = src[sourceColumn[c]];
    }
    ++band;
    bandsPainted_ = band;
    r = end;
  }
  // No sink call is made, so the sink keeps the page it last got.
  if (band == 0) return;  // nothing painted: the shown page stays
  const uint16_t last = static_cast<uint16_t>(band - 1);
  // The index of the last band used is stored little-endian.
  page_[kLastBandOffset] = static_cast<uint8_t>(last);
  page_[kLastBandOffset + 1] = static_cast<uint8_t>(last >> 8);
  // The span refers to page_, which the next Compose overwrites, so a sink that keeps the page
  // must copy it.
  if (sink_) sink_(std::span<const uint8_t, kPageSize>(page_.data(), kPageSize));
}
