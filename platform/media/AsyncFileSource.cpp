/*
 * A source filter with one output pin that carries an MPEG-2 program stream read from a file named
 * through Load. Load accepts only an existing regular file and stores its name under nameMutex_.
 * BuildElements copies that name under the same lock, makes a growing-file source element for it,
 * and maps the element's "src" pad onto the pin. A build before a successful Load fails.
 */
#include "media/AsyncFileSource.h"

#include <sys/stat.h>

#include "media/GrowingFileSource.h"

namespace platform::media {

TAsyncFileSource::TAsyncFileSource(const TGUID& clsid) : TGstFilter(clsid) {
  AddPin(std::make_unique<TBasePin>(*this, PINDIR_OUTPUT, "Output",
                                    std::vector<AM_MEDIA_TYPE>{MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM)}));
}

std::shared_ptr<IUnknown> TAsyncFileSource::QueryFilterInterface(const TGUID& iid) {
  if (iid == IID_IFileSourceFilter)
    return std::static_pointer_cast<IFileSourceFilter>(std::static_pointer_cast<TAsyncFileSource>(shared_from_this()));
  return nullptr;
}

HRESULT TAsyncFileSource::Load(std::string_view fileName, const AM_MEDIA_TYPE*) {
  struct stat info {};
  const std::string name(fileName);
  // stat fails for a missing path and S_ISREG turns away directories and devices; on failure the
  // previous name stays.
  if (name.empty() || stat(name.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return E_FAIL;
  std::lock_guard lock(nameMutex_);
  fileName_ = name;
  return S_OK;
}

HRESULT TAsyncFileSource::GetCurFile(std::string& fileName, AM_MEDIA_TYPE* mt) {
  std::lock_guard lock(nameMutex_);
  fileName = fileName_;
  if (mt) *mt = MakeMediaType(MEDIATYPE_Stream, MEDIASUBTYPE_MPEG2_PROGRAM);
  // The name is copied out even when empty and the type is filled in either way; E_FAIL means no
  // file has been loaded yet.
  return fileName_.empty() ? E_FAIL : S_OK;
}

bool TAsyncFileSource::BuildElements(TGstBuildContext& ctx) {
  std::string name;
  {
    std::lock_guard lock(nameMutex_);
    // Copied under the lock so that a concurrent Load cannot change it during the build.
    name = fileName_;
  }
  if (name.empty()) return false;
  // The buffer is still being recorded while it plays: the source waits at its end for
  // more instead of ending the stream there.
  if (!RegisterGrowingFileSource()) return false;
  GstElement* source = Make(ctx, kGrowingFileSourceFactory);
  if (!source) return false;
  SetGrowingFileLocation(source, name);
  GstPad* pad = StaticPad(source, "src");
  // The only pin, "Output", added by the constructor.
  ctx.MapPin(Pins().front().get(), pad);
  gst_object_unref(pad);
  return true;
}

}  // namespace platform::media
