#pragma once
// Decodes DVB subtitles (PES packets of subtitling segments) and composes each finished
// display set into a subtitle page for the video overlay:
//
//   0       144000  five bands of 40 rows of 720 pixel codes; band b, row i, column j at
//                   b * 28800 + i * 720 + j
//   144000  2       index of the last band in use, 0 to 4, little-endian
//
// Pixel codes: 243-248 text (brighter is higher), 250-255 outline (brighter is higher),
// 0 transparent. The display is scaled to 720 columns; every run of rows that holds
// painted pixels (a text line) goes into the next band, vertically centred, a run taller
// than 40 rows into as many bands as it needs. Bands beyond the fifth are dropped, so the
// last band never exceeds 4. A display set that paints nothing is not handed on.
//
// A pixel is transparent when its colour is fully transparent (luminance 0), at least
// half transparent, or the background code of its region; otherwise it is text when its
// luminance is at least 80 and outline below that.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <vector>

class TSubtitleDecoder {
 public:
  static constexpr size_t kBandCount = 5;
  static constexpr size_t kBandRows = 40;
  static constexpr size_t kPageWidth = 720;
  static constexpr size_t kBandSize = kBandRows * kPageWidth;
  static constexpr size_t kLastBandOffset = kBandCount * kBandSize;  // 144000
  static constexpr size_t kPageSize = kLastBandOffset + 2;           // 144002
  static constexpr uint8_t kTransparent = 0;
  using TPageSink = std::function<void(std::span<const uint8_t, kPageSize> page)>;

  explicit TSubtitleDecoder(TPageSink sink);

  // One whole PES packet of the subtitle PID.
  void DecodePes(std::span<const uint8_t> pes);
  // Forgets the page, regions, colour tables and display size (a new epoch).
  void Reset();

 private:
  struct TClutEntry {
    uint8_t Y = 0;
    uint8_t T = 0xFF;
  };
  struct TClut {
    std::array<TClutEntry, 4> Two{};
    std::array<TClutEntry, 16> Four{};
    std::array<TClutEntry, 256> Eight{};
  };
  struct TRegionObject {
    uint16_t ObjectId;
    int32_t X, Y;
  };
  struct TRegion {
    int32_t Width = 0, Height = 0;
    int32_t Depth = 2;  // bits per pixel: 2, 4 or 8
    uint8_t ClutId = 0;
    uint8_t Background = 0;
    std::vector<uint8_t> Pixels;
    std::vector<TRegionObject> Objects;
  };
  struct TPageRegion {
    uint8_t RegionId;
    int32_t X, Y;
  };

  void Segment(uint8_t type, uint16_t pageId, std::span<const uint8_t> data);
  void PageComposition(std::span<const uint8_t> data);
  void RegionComposition(std::span<const uint8_t> data);
  void ClutDefinition(std::span<const uint8_t> data);
  void ObjectData(std::span<const uint8_t> data);
  void DisplayDefinition(std::span<const uint8_t> data);
  void DrawField(TRegion& region, const TRegionObject& at, std::span<const uint8_t> field, int32_t firstLine,
                 bool nonModifying);
  const TClut& ClutOf(uint8_t id) const;
  size_t RegionBytes() const;
  // Takes work from the packet's budget; false once it is spent.
  bool Spend(int64_t work) {
    budget_ -= work;
    return budget_ >= 0;
  }
  void EndOfDisplaySet();
  void Compose();

  TPageSink sink_;
  std::optional<uint16_t> pageId_;
  bool pending_ = false;  // a page composition arrived since the last composed set
  int32_t displayWidth_ = 720, displayHeight_ = 576;
  int32_t windowX_ = 0, windowY_ = 0;
  bool displayDefined_ = false;  // a display definition came with the current set
  std::vector<TPageRegion> pageRegions_;
  std::map<uint8_t, TRegion> regions_;
  std::map<uint8_t, TClut> cluts_;
  TClut defaultClut_;
  int64_t budget_ = 0;
  std::vector<uint8_t> canvas_;      // the display, one page pixel code per pixel
  std::vector<uint8_t> rowPainted_;  // rows of the canvas that are not all transparent
  std::vector<uint8_t> page_;
  size_t bandsPainted_ = 0;  // bands of the page that are not all transparent
};
