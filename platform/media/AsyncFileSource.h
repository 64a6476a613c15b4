#pragma once
// The time-shift player's file source of a decoder family ("Async Source Filter"): reads
// the program-stream file named through IFileSourceFilter out of its pin "Output". The file
// may still be growing: the stream goes on as it grows (GrowingFileSource.h).

#include "media/GstFilter.h"

namespace platform::media {

class TAsyncFileSource : public TGstFilter, public IFileSourceFilter {
 public:
  explicit TAsyncFileSource(const TGUID& clsid);
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override { return TGstFilter::QueryInterface(iid); }
  HRESULT Load(std::string_view fileName, const AM_MEDIA_TYPE* mt) override;
  HRESULT GetCurFile(std::string& fileName, AM_MEDIA_TYPE* mt) override;
  bool IsGstSource() const override { return true; }
  bool BuildElements(TGstBuildContext& ctx) override;

 protected:
  std::shared_ptr<IUnknown> QueryFilterInterface(const TGUID& iid) override;

 private:
  std::mutex nameMutex_;
  std::string fileName_;
};

}  // namespace platform::media
