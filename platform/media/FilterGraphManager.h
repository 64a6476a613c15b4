#pragma once
// The filter graph manager (CLSID_FilterGraph): named filters in insertion order,
// connections with intelligent connect and render, run/pause/stop, the reference clock,
// media seeking and events. When the graph runs, the connections among the filters that
// GStreamer executes are compiled into one pipeline (TGstRuntime).

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/DShow.h"

namespace platform::media {

class TGstRuntime;

class TFilterGraphManager : public IGraphBuilder,
                            public IMediaControl,
                            public IMediaSeeking,
                            public IMediaEvent,
                            public IMediaFilter,
                            public std::enable_shared_from_this<TFilterGraphManager> {
 public:
  static std::shared_ptr<TFilterGraphManager> Create();
  ~TFilterGraphManager() override;

  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override;

  // IFilterGraph / IGraphBuilder
  HRESULT AddFilter(const std::shared_ptr<IBaseFilter>& filter, std::string_view name) override;
  HRESULT RemoveFilter(const std::shared_ptr<IBaseFilter>& filter) override;
  HRESULT EnumFilters(std::vector<std::shared_ptr<IBaseFilter>>& filters) override;
  HRESULT FindFilterByName(std::string_view name, std::shared_ptr<IBaseFilter>& filter) override;
  HRESULT ConnectDirect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in,
                        const AM_MEDIA_TYPE* mt) override;
  HRESULT Disconnect(const std::shared_ptr<IPin>& pin) override;
  HRESULT SetDefaultSyncSource() override;
  HRESULT Connect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in) override;
  HRESULT Render(const std::shared_ptr<IPin>& out) override;

  // IMediaControl (Stop and Pause also serve IMediaFilter)
  HRESULT Run() override;
  HRESULT Pause() override;
  HRESULT Stop() override;
  HRESULT GetState(int32_t timeoutMs, OAFilterState& state) override;

  // IMediaFilter
  HRESULT Run(REFERENCE_TIME start) override;
  HRESULT GetState(uint32_t timeoutMs, FILTER_STATE& state) override;
  // The graph's reference clock: a renderer's clock, another clock, or nullptr (no clock:
  // the media runs as fast as it comes).
  HRESULT SetSyncSource(const std::shared_ptr<IReferenceClock>& clock) override;
  HRESULT GetSyncSource(std::shared_ptr<IReferenceClock>& clock) override;

  // IMediaSeeking
  HRESULT GetDuration(REFERENCE_TIME& duration) override;
  HRESULT GetStopPosition(REFERENCE_TIME& stop) override;
  HRESULT GetCurrentPosition(REFERENCE_TIME& current) override;
  HRESULT SetPositions(REFERENCE_TIME* current, uint32_t currentFlags, REFERENCE_TIME* stop,
                       uint32_t stopFlags) override;
  HRESULT GetPositions(REFERENCE_TIME& current, REFERENCE_TIME& stop) override;
  HRESULT SetRate(double rate) override;
  HRESULT GetRate(double& rate) override;

  // IMediaEvent
  HRESULT GetEvent(int32_t& code, int64_t& param1, int64_t& param2, int32_t timeoutMs) override;
  HRESULT WaitForCompletion(int32_t timeoutMs, int32_t& code) override;
  void SetNotify(std::function<void()> notify) override;

  // Conveniences.
  FILTER_STATE State() const;
  std::vector<std::shared_ptr<IBaseFilter>> Filters() const;
  // Queues an event (the runtime's end of stream and errors).
  void NotifyEvent(int32_t code, int64_t param1, int64_t param2);

 private:
  TFilterGraphManager();
  HRESULT ChangeState(FILTER_STATE to);
  std::string UniqueName(std::string_view name) const;
  HRESULT ConnectVia(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in, int depth);
  HRESULT RenderFrom(const std::shared_ptr<IPin>& out, int depth);
  HRESULT TryIntermediate(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& target, int depth);

  mutable std::recursive_mutex mutex_;
  struct TEntry {
    std::shared_ptr<IBaseFilter> Filter;
    std::string Name;
  };
  std::vector<TEntry> filters_;
  FILTER_STATE state_ = State_Stopped;
  std::shared_ptr<IReferenceClock> clock_;
  bool clockSet_ = false;
  std::unique_ptr<TGstRuntime> runtime_;

  std::mutex eventMutex_;
  std::mutex notifyMutex_;  // held while the notify call runs
  std::function<void()> notify_;
  std::condition_variable eventSignal_;
  std::deque<std::tuple<int32_t, int64_t, int64_t>> events_;
};

}  // namespace platform::media
