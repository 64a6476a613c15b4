#pragma once
// A transport-stream file source (CLSID_TsFileSource): while the graph runs, a thread of
// its own pushes the file's packets out of its pin "Output", paced by the stream's PCR as a
// tuner would deliver them; at the end of the file it stops, or starts again when looping.

#include <atomic>
#include <condition_variable>
#include <thread>

#include "media/BaseFilter.h"

namespace platform::media {

class TTsFileSource : public TBaseFilter, public IFileSourceFilter {
 public:
  TTsFileSource();
  ~TTsFileSource() override;
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override { return TBaseFilter::QueryInterface(iid); }
  HRESULT Load(std::string_view fileName, const AM_MEDIA_TYPE* mt) override;
  HRESULT GetCurFile(std::string& fileName, AM_MEDIA_TYPE* mt) override;

  void SetLoop(bool loop) { loop_ = loop; }
  // Packets pushed so far; true once the end of the file was reached (without looping).
  uint64_t PacketsDelivered() const { return delivered_.load(); }
  bool Finished() const { return finished_.load(); }

 protected:
  std::shared_ptr<IUnknown> QueryFilterInterface(const TGUID& iid) override;
  HRESULT OnStateChange(FILTER_STATE from, FILTER_STATE to) override;

 private:
  void Stream();
  void StopThread();
  bool WaitUntil(std::chrono::steady_clock::time_point when);

  std::string fileName_;
  std::atomic<bool> loop_{false};
  std::atomic<bool> stop_{false};
  std::atomic<bool> paused_{false};
  std::atomic<bool> finished_{false};
  std::atomic<uint64_t> delivered_{0};
  std::mutex waitMutex_;
  std::condition_variable wake_;
  std::thread thread_;
};

}  // namespace platform::media
