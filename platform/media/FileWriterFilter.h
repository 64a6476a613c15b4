#pragma once
// The dump filter of a decoder family ("FileWriter"): writes its input stream to the file
// named through IFileSinkFilter (filesink).

#include "media/GstFilter.h"

namespace platform::media {

class TFileWriterFilter : public TGstFilter, public IFileSinkFilter {
 public:
  explicit TFileWriterFilter(const TGUID& clsid);
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override { return TGstFilter::QueryInterface(iid); }
  HRESULT SetFileName(std::string_view fileName, const AM_MEDIA_TYPE* mt) override;
  HRESULT GetCurFile(std::string& fileName, AM_MEDIA_TYPE* mt) override;
  bool BuildElements(TGstBuildContext& ctx) override;

 protected:
  std::shared_ptr<IUnknown> QueryFilterInterface(const TGUID& iid) override;

 private:
  std::mutex nameMutex_;
  std::string fileName_;
};

}  // namespace platform::media
