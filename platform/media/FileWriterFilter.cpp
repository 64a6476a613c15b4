/*
 * Exposes one input pin for stream media and, when the pipeline is built, turns it into a
 * GStreamer filesink that writes to the name given through SetFileName. A mutex guards the name,
 * which BuildElements copies; building fails while no name is set.
 */
#include "media/FileWriterFilter.h"

namespace platform::media {

TFileWriterFilter::TFileWriterFilter(const TGUID& clsid) : TGstFilter(clsid) {
  // BuildElements maps Pins().front() to the sink pad, so this pin must stay the first pin.
  AddPin(std::make_unique<TBasePin>(*this, PINDIR_INPUT, "in",
                                    std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Stream)}));
}

std::shared_ptr<IUnknown> TFileWriterFilter::QueryFilterInterface(const TGUID& iid) {
  if (iid == IID_IFileSinkFilter)
    return std::static_pointer_cast<IFileSinkFilter>(std::static_pointer_cast<TFileWriterFilter>(shared_from_this()));
  return nullptr;
}

HRESULT TFileWriterFilter::SetFileName(std::string_view fileName, const AM_MEDIA_TYPE*) {
  if (fileName.empty()) return E_INVALIDARG;
  std::lock_guard lock(nameMutex_);
  fileName_ = fileName;
  return S_OK;
}

HRESULT TFileWriterFilter::GetCurFile(std::string& fileName, AM_MEDIA_TYPE* mt) {
  std::lock_guard lock(nameMutex_);
  fileName = fileName_;
  if (mt) *mt = AM_MEDIA_TYPE{};
  return fileName_.empty() ? E_FAIL : S_OK;
}

bool TFileWriterFilter::BuildElements(TGstBuildContext& ctx) {
  std::string name;
  {
    std::lock_guard lock(nameMutex_);
    name = fileName_;
  }
  if (name.empty()) return false;
  GstElement* sink = Make(ctx, "filesink");
  if (!sink) return false;
  // With async and sync off, the sink does not wait for preroll and does not pace its writes
  // against the clock.
  g_object_set(sink, "location", name.c_str(), "async", FALSE, "sync", FALSE, nullptr);
  GstPad* pad = StaticPad(sink, "sink");
  ctx.MapPin(Pins().front().get(), pad);
  gst_object_unref(pad);
  return true;
}

}  // namespace platform::media
