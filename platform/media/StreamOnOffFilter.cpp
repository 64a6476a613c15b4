/*
 * Wraps one GStreamer volume element whose mute property follows the on_ switch. The vendor
 * interface sets the switch and mutes or unmutes the element if one is built; BuildElements
 * applies the current switch to a new element, and OnRelease drops the pointer.
 */
#include "media/StreamOnOffFilter.h"

namespace platform::media {

TStreamOnOffFilter::TStreamOnOffFilter() : TGstFilter(CLSID_StreamOnOffControl) {
  AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "In",
                                    std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM),
                                                               MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_IEEE_FLOAT)}));
  AddPin(std::make_unique<TBasePin>(
      *this, PINDIR_OUTPUT, "Out",
      std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Audio, MEDIASUBTYPE_PCM, FORMAT_WaveFormatEx,
                                               MakeWaveFormatEx(1, 2, 48000, 192000, 4, 16, 0))}));
  AddVendorInterface(IID_IStreamOnOff, [this](int32_t m, std::span<const TVendorArg> a) { return Switch(m, a); });
}

HRESULT TStreamOnOffFilter::Switch(int32_t method, std::span<const TVendorArg> args) {
  if (method != 2) return E_NOTIMPL;
  // Only the first argument counts, and it must hold an int32; any non-zero value switches the
  // sound on.
  const auto* value = args.empty() ? nullptr : std::get_if<int32_t>(&args[0]);
  if (!value) return E_INVALIDARG;
  // The switch is stored even when no element exists yet, so a later BuildElements starts from it.
  on_ = *value != 0;
  std::lock_guard lock(elementsMutex_);
  if (volume_) g_object_set(volume_, "mute", on_ ? FALSE : TRUE, nullptr);
  return S_OK;
}

bool TStreamOnOffFilter::BuildElements(TGstBuildContext& ctx) {
  GstElement* volume = Make(ctx, "volume");
  if (!volume) return false;
  g_object_set(volume, "mute", on_ ? FALSE : TRUE, nullptr);
  const auto pins = Pins();
  GstPad* sink = StaticPad(volume, "sink");
  GstPad* src = StaticPad(volume, "src");
  // Pin 0 is the input and maps to the volume sink; pin 1 is the output and maps to its source.
  ctx.MapPin(pins[0].get(), sink);
  ctx.MapPin(pins[1].get(), src);
  gst_object_unref(sink);
  gst_object_unref(src);
  // volume_ is set under the same mutex that Switch and OnRelease take, so Switch sees either no
  // element or this one.
  std::lock_guard lock(elementsMutex_);
  volume_ = volume;
  return true;
}

void TStreamOnOffFilter::OnRelease() {
  std::lock_guard lock(elementsMutex_);
  volume_ = nullptr;
}

}  // namespace platform::media
