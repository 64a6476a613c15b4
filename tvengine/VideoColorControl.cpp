/*
 * Keeps five picture values (brightness, contrast, saturation, hue, second hue) in step with a
 * decoder's vendor colour interface. The base class loads and saves them from main info, backs
 * them up and restores them, and binds a filter, after which each family reads its ranges and
 * current values. Family 0 reads all five in one call and writes one through a mask; family 2
 * reads and writes each value as a double. A filter must be bound before setting: without an
 * interface every setter does nothing and Value stays unchanged.
 */
#include "VideoColorControl.h"

#include <cmath>
#include <limits>
#include <utility>

#include "MainInfo.h"
#include "media/Guids.h"

using platform::media::IBaseFilter;
using platform::media::IVendorInterface;
using platform::media::QueryInterface;
using platform::media::FAILED;
using platform::media::SUCCEEDED;

// --- Base: the stored values and the backup. ---------------------------------------------

void TVideoColorControl::LoadSettings(const TMainInfo* info) {
  // A null argument falls back to the global main info; with neither, nothing is loaded.
  if (!info) info = TheMainInfo.get();
  if (!info) return;
  // A fresh installation stores all five as 0: the decoder's own defaults then apply (0 is
  // not every family's neutral value: the second family's contrast 0 is a black picture).
  if (info->Brightness == 0 && info->Contrast == 0 && info->Saturation == 0 && info->Hue == 0 && info->SecondHue == 0) {
    SetBrightness(Brightness.Default);
    SetContrast(Contrast.Default);
    SetSaturation(Saturation.Default);
    SetHue(Hue.Default);
    SetHue2(Hue2.Default);
    return;
  }
  // The stored values go to the setters as they are, not checked against Min and Max.
  SetBrightness(info->Brightness);
  SetContrast(info->Contrast);
  SetSaturation(info->Saturation);
  SetHue(info->Hue);
  SetHue2(info->SecondHue);
}

void TVideoColorControl::SaveSettings(TMainInfo* info) const {
  if (!info) info = TheMainInfo.get();
  if (!info) return;
  info->Brightness = Brightness.Value;
  info->Contrast = Contrast.Value;
  info->Saturation = Saturation.Value;
  info->Hue = Hue.Value;
  info->SecondHue = Hue2.Value;
}

void TVideoColorControl::Backup() {
  // The order here (brightness, contrast, saturation, hue, second hue) is the one Restore reads
  // back.
  SavedValues = {Brightness.Value, Contrast.Value, Saturation.Value, Hue.Value, Hue2.Value};
}

void TVideoColorControl::Restore() {
  // Only values whose setter succeeds change; the backup itself is left as it is.
  const std::array<int32_t, 5> saved = SavedValues;
  SetBrightness(saved[0]);
  SetContrast(saved[1]);
  SetSaturation(saved[2]);
  SetHue(saved[3]);
  SetHue2(saved[4]);
}

namespace {

void SetRange(TVideoColorProperty& p, int32_t min, int32_t max, int32_t def, bool supported) {
  p.Min = min;
  p.Max = max;
  p.Default = def;
  p.Supported = supported;
}

// The decoder's double rounded to the nearest integer, kept inside int32.
int32_t RoundToInt32(double v) {
  // NaN or infinity gives 0, values past either end give that end, and halves round away from
  // zero: 2.5 gives 3, -2.5 gives -3.
  if (!std::isfinite(v)) return 0;
  constexpr double lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  if (v <= lo) return std::numeric_limits<int32_t>::min();
  if (v >= hi) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(std::lround(v));
}

// IVideoSet method numbers and argument slots (brightness, hue, second hue, contrast,
// saturation); a slot's set mask and capability bit are 1 shl slot.
constexpr int32_t kVideoSetCaps = 9, kVideoSetRead = 10, kVideoSetWrite = 12;
// Slot order is the read call's order, so hue sits in slot 1 ahead of contrast and saturation.
constexpr size_t kSlotBrightness = 0, kSlotHue = 1, kSlotHue2 = 2, kSlotContrast = 3, kSlotSaturation = 4;

// IqdVideoDecodeColorControl setters (readers are the setter + 5).
constexpr int32_t kQdBrightness = 1, kQdContrast = 2, kQdHue = 3, kQdSaturation = 4, kQdHue2 = 5;

}  // namespace

// A filter without the colour interface gives false before any range is read.
bool TVideoColorControl::BindFilter(std::shared_ptr<IBaseFilter> filter, const platform::media::TGUID& colorIid) {
  DecoderFilter = std::move(filter);
  if (DecoderFilter) {
    ColorInterface = QueryInterface<IVendorInterface>(DecoderFilter, colorIid);
    if (!ColorInterface) return false;
  }
  return ReadRanges();
}

// --- Family 0. -------------------------------------------------------------------------

bool TCLVideoColorControl::SetFilter(std::shared_ptr<IBaseFilter> filter) {
  return BindFilter(std::move(filter), platform::media::IID_IVideoSet);
}

bool TCLVideoColorControl::ReadAll(std::array<int32_t, 5>& v) const {
  if (!ColorInterface) return false;
  // One call fills all five values in slot order.
  return SUCCEEDED(ColorInterface->Invoke(kVideoSetRead, {&v[0], &v[1], &v[2], &v[3], &v[4]}));
}

bool TCLVideoColorControl::ReadRanges() {
  if (!ColorInterface) return false;
  int32_t caps = 0;
  // A failed capability query marks every value unsupported, but the ranges are still set.
  if (FAILED(ColorInterface->Invoke(kVideoSetCaps, {&caps}))) caps = 0;
  // Example: caps 9 (binary 1001) marks brightness (slot 0) and contrast (slot 3) supported.
  const auto bit = [caps](size_t slot) { return (caps >> slot & 1) != 0; };
  SetRange(Brightness, -255, 255, 0, bit(kSlotBrightness));
  SetRange(Contrast, -255, 255, 0, bit(kSlotContrast));
  SetRange(Saturation, -255, 255, 0, bit(kSlotSaturation));
  SetRange(Hue, -255, 255, 0, bit(kSlotHue));
  SetRange(Hue2, -255, 255, 0, bit(kSlotHue2));
  std::array<int32_t, 5> v{};
  if (ReadAll(v)) {
    Brightness.Value = v[kSlotBrightness];
    Hue.Value = v[kSlotHue];
    Hue2.Value = v[kSlotHue2];
    Contrast.Value = v[kSlotContrast];
    Saturation.Value = v[kSlotSaturation];
  } else {
    // When the read fails each value falls back to its default; ReadRanges still returns true.
    for (TVideoColorProperty* p : {&Brightness, &Contrast, &Saturation, &Hue, &Hue2}) p->Value = p->Default;
  }
  return true;
}

int32_t TCLVideoColorControl::Get(TVideoColorProperty& property, size_t slot) {
  std::array<int32_t, 5> v{};
  // A failed read returns the default and leaves the stored value alone.
  if (!ReadAll(v)) return property.Default;
  property.Value = v[slot];
  return property.Value;
}

void TCLVideoColorControl::Set(TVideoColorProperty& property, size_t slot, int32_t value) {
  if (!ColorInterface) return;
  std::array<int32_t, 5> v{};
  // Only the slot's entry carries the value, the rest are 0; the mask names the one to apply, e.g.
  // contrast, slot 3, mask 8.
  v[slot] = value;
  const int32_t mask = 1 << slot;
  if (SUCCEEDED(ColorInterface->Invoke(kVideoSetWrite, {v[0], v[1], v[2], v[3], v[4], mask}))) property.Value = value;
}

int32_t TCLVideoColorControl::GetBrightness() { return Get(Brightness, kSlotBrightness); }
int32_t TCLVideoColorControl::GetContrast() { return Get(Contrast, kSlotContrast); }
int32_t TCLVideoColorControl::GetSaturation() { return Get(Saturation, kSlotSaturation); }
int32_t TCLVideoColorControl::GetHue() { return Get(Hue, kSlotHue); }
int32_t TCLVideoColorControl::GetHue2() { return Get(Hue2, kSlotHue2); }
void TCLVideoColorControl::SetBrightness(int32_t value) { Set(Brightness, kSlotBrightness, value); }
void TCLVideoColorControl::SetContrast(int32_t value) { Set(Contrast, kSlotContrast, value); }
void TCLVideoColorControl::SetSaturation(int32_t value) { Set(Saturation, kSlotSaturation, value); }
void TCLVideoColorControl::SetHue(int32_t value) { Set(Hue, kSlotHue, value); }
void TCLVideoColorControl::SetHue2(int32_t value) { Set(Hue2, kSlotHue2, value); }

// --- Family 2. -------------------------------------------------------------------------

bool TQDVideoColorControl::SetFilter(std::shared_ptr<IBaseFilter> filter) {
  return BindFilter(std::move(filter), platform::media::IID_IqdVideoDecodeColorControl);
}

bool TQDVideoColorControl::ReadRanges() {
  if (!ColorInterface) return false;
  // Family 2 ranges are fixed: contrast and saturation run 0 to 10 with neutral 1, hue -180 to
  // 180, and the second hue is marked unsupported.
  SetRange(Brightness, -255, 255, 0, true);
  SetRange(Contrast, 0, 10, 1, true);
  SetRange(Saturation, 0, 10, 1, true);
  SetRange(Hue, -180, 180, 0, true);
  SetRange(Hue2, -255, 255, 0, false);
  for (auto [property, method] : {std::pair{&Brightness, kQdBrightness}, {&Contrast, kQdContrast},
                                  {&Hue, kQdHue}, {&Saturation, kQdSaturation}, {&Hue2, kQdHue2}}) {
    // Get stores a successful reading itself; the test also sets the default when the read failed,
    // so each value ends as the decoder's or the default.
    if (Get(*property, method) == property->Default) property->Value = property->Default;
  }
  return true;
}

int32_t TQDVideoColorControl::Get(TVideoColorProperty& property, int32_t setMethod) {
  double value = 0;
  // The reader is the setter's number plus 5, e.g. brightness 1 is read through 6; the double is
  // rounded into int32.
  if (!ColorInterface || FAILED(ColorInterface->Invoke(setMethod + 5, {&value}))) return property.Default;
  property.Value = RoundToInt32(value);
  return property.Value;
}

void TQDVideoColorControl::Set(TVideoColorProperty& property, int32_t setMethod, int32_t value) {
  if (!ColorInterface) return;
  // Sent as a double; the stored value changes only when the decoder accepts it.
  if (SUCCEEDED(ColorInterface->Invoke(setMethod, {static_cast<double>(value)}))) property.Value = value;
}

int32_t TQDVideoColorControl::GetBrightness() { return Get(Brightness, kQdBrightness); }
int32_t TQDVideoColorControl::GetContrast() { return Get(Contrast, kQdContrast); }
int32_t TQDVideoColorControl::GetSaturation() { return Get(Saturation, kQdSaturation); }
int32_t TQDVideoColorControl::GetHue() { return Get(Hue, kQdHue); }
int32_t TQDVideoColorControl::GetHue2() { return Get(Hue2, kQdHue2); }
void TQDVideoColorControl::SetBrightness(int32_t value) { Set(Brightness, kQdBrightness, value); }
void TQDVideoColorControl::SetContrast(int32_t value) { Set(Contrast, kQdContrast, value); }
void TQDVideoColorControl::SetSaturation(int32_t value) { Set(Saturation, kQdSaturation, value); }
void TQDVideoColorControl::SetHue(int32_t value) { Set(Hue, kQdHue, value); }
void TQDVideoColorControl::SetHue2(int32_t value) { Set(Hue2, kQdHue2, value); }

std::shared_ptr<TVideoColorControl> CreateVideoColorControl(uint8_t decoderFamily) {
  // Only 0 gives the family-0 control; every other number gives family 2.
  if (decoderFamily == 0) return std::make_shared<TCLVideoColorControl>();
  return std::make_shared<TQDVideoColorControl>();
}
