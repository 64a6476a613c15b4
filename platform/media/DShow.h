#pragma once
// The interfaces of the media object model: a COM-like world of reference-counted objects
// (std::shared_ptr) that hand out further interfaces by IID, filters with pins, the filter
// graph and its control, seeking, clock and events, devices and their property bags, and
// the MPEG-2 demultiplexer's interfaces. Names, numbers and call orders follow the
// DirectShow conventions the engine is designed against; GStreamer executes the media
// underneath (see README.md).

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "media/GUID.h"
#include "media/Guids.h"
#include "media/HResult.h"
#include "media/MediaType.h"

namespace platform::media {

using REFERENCE_TIME = int64_t;  // 100-ns units

// ---------------------------------------------------------------------------------------
// IUnknown: every object of the model. Reference counting is shared_ptr's; an interface that
// is not offered is a nullptr (E_NOINTERFACE).
class IUnknown {
 public:
  virtual ~IUnknown() = default;
  virtual std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) = 0;
};

// Typed query: QueryInterface<IMediaControl>(graph) or, for interfaces known only by IID
// (vendor interfaces), QueryInterface<IVendorInterface>(filter, IID_IVideoSet).
template <class I, class T>
std::shared_ptr<I> QueryInterface(const std::shared_ptr<T>& object, const TGUID& iid = I::IID) {
  if (!object) return nullptr;
  return std::dynamic_pointer_cast<I>(object->QueryInterface(iid));
}

// HRESULT form: S_OK with the interface, E_POINTER for a null object, E_NOINTERFACE otherwise.
template <class I, class T>
HRESULT QueryInterfaceHr(const std::shared_ptr<T>& object, std::shared_ptr<I>& out,
                         const TGUID& iid = I::IID) {
  out = nullptr;
  if (!object) return E_POINTER;
  out = QueryInterface<I>(object, iid);
  return out ? S_OK : E_NOINTERFACE;
}

// ---------------------------------------------------------------------------------------
// Vendor interfaces: interfaces of outside filters known only by IID and method number
// (methods counted from 1 after the three methods of IUnknown). Arguments are values,
// pointers to values the method fills in, byte buffers and texts.
using TVendorArg = std::variant<int32_t, double, int32_t*, double*, std::span<uint8_t>, std::string>;

class IVendorInterface : public virtual IUnknown {
 public:
  virtual TGUID InterfaceId() const = 0;
  virtual HRESULT Invoke(int32_t method, std::span<const TVendorArg> args) = 0;
  HRESULT Invoke(int32_t method, std::initializer_list<TVendorArg> args) {
    return Invoke(method, std::span<const TVendorArg>(args.begin(), args.size()));
  }
};

// One recorded vendor call, as a filter received it: pointer arguments are recorded as the
// value they pointed to on entry, buffers as their size, texts as given.
using TVendorValue = std::variant<int32_t, double, std::string>;
struct TVendorCall {
  TGUID Iid;
  int32_t Method = 0;
  std::vector<TVendorValue> Args;
  HRESULT Result = S_OK;
};

// ---------------------------------------------------------------------------------------
enum PIN_DIRECTION : int32_t { PINDIR_INPUT = 0, PINDIR_OUTPUT = 1 };
enum FILTER_STATE : int32_t { State_Stopped = 0, State_Paused = 1, State_Running = 2 };

class IBaseFilter;
class IFilterGraph;
class IReferenceClock;

struct PIN_INFO {
  std::shared_ptr<IBaseFilter> pFilter;
  PIN_DIRECTION dir = PINDIR_INPUT;
  std::string achName;
};

struct FILTER_INFO {
  std::string achName;
  std::shared_ptr<IFilterGraph> pGraph;
};

class IPin : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IPin;
  // Called on an output pin: connect to receivePin with mt (nullptr or a partial type: the
  // pins negotiate from their media types).
  virtual HRESULT Connect(const std::shared_ptr<IPin>& receivePin, const AM_MEDIA_TYPE* mt) = 0;
  // Called on an input pin by the output pin that connects to it.
  virtual HRESULT ReceiveConnection(const std::shared_ptr<IPin>& connector, const AM_MEDIA_TYPE& mt) = 0;
  // Breaks this side of the connection only (S_FALSE when it was not connected).
  virtual HRESULT Disconnect() = 0;
  // The peer, or VFW_E_NOT_CONNECTED with nullptr.
  virtual HRESULT ConnectedTo(std::shared_ptr<IPin>& pin) = 0;
  virtual HRESULT ConnectionMediaType(AM_MEDIA_TYPE& mt) = 0;
  virtual HRESULT QueryPinInfo(PIN_INFO& info) = 0;
  virtual HRESULT QueryDirection(PIN_DIRECTION& dir) = 0;
  virtual HRESULT QueryId(std::string& id) = 0;
  // S_OK when the pin would accept mt, S_FALSE when not.
  virtual HRESULT QueryAccept(const AM_MEDIA_TYPE& mt) = 0;
  // The pin's preferred media types in order.
  virtual HRESULT EnumMediaTypes(std::vector<AM_MEDIA_TYPE>& types) = 0;
  // Push data path for byte streams (transport stream, sections): an input pin takes the
  // bytes on the caller's thread. VFW_E_WRONG_STATE while the filter is stopped, E_NOTIMPL
  // on pins without a byte path.
  virtual HRESULT Receive(std::span<const uint8_t> data) = 0;
};

class IReferenceClock : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IReferenceClock;
  virtual HRESULT GetTime(REFERENCE_TIME& time) = 0;
};

class IMediaFilter : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IMediaFilter;
  virtual HRESULT Stop() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Run(REFERENCE_TIME start) = 0;
  virtual HRESULT GetState(uint32_t timeoutMs, FILTER_STATE& state) = 0;
  virtual HRESULT SetSyncSource(const std::shared_ptr<IReferenceClock>& clock) = 0;
  virtual HRESULT GetSyncSource(std::shared_ptr<IReferenceClock>& clock) = 0;
};

class IBaseFilter : public IMediaFilter {
 public:
  static constexpr TGUID IID = IID_IBaseFilter;
  // The pins in enumeration order (a fresh snapshot each call: the enumeration is "reset").
  virtual HRESULT EnumPins(std::vector<std::shared_ptr<IPin>>& pins) = 0;
  virtual HRESULT FindPin(std::string_view id, std::shared_ptr<IPin>& pin) = 0;
  virtual HRESULT QueryFilterInfo(FILTER_INFO& info) = 0;
  // Called by the graph: graph and name when added, nullptr when removed. The filter keeps
  // only a weak reference to its graph.
  virtual HRESULT JoinFilterGraph(const std::shared_ptr<IFilterGraph>& graph, std::string_view name) = 0;
  virtual HRESULT QueryVendorInfo(std::string& info) = 0;
  virtual HRESULT GetClassID(TGUID& clsid) = 0;
};

// ---------------------------------------------------------------------------------------
// The filter graph. The graph manager (CLSID_FilterGraph) offers all of these.
class IFilterGraph : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IFilterGraph;
  // Adds under name (made unique with " 0001"... when taken; VFW_S_DUPLICATE_NAME is not
  // used: a taken name gets the suffix silently).
  virtual HRESULT AddFilter(const std::shared_ptr<IBaseFilter>& filter, std::string_view name) = 0;
  // Disconnects every pin of the filter (both sides) and removes it.
  virtual HRESULT RemoveFilter(const std::shared_ptr<IBaseFilter>& filter) = 0;
  // The filters in insertion order.
  virtual HRESULT EnumFilters(std::vector<std::shared_ptr<IBaseFilter>>& filters) = 0;
  virtual HRESULT FindFilterByName(std::string_view name, std::shared_ptr<IBaseFilter>& filter) = 0;
  virtual HRESULT ConnectDirect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in,
                                const AM_MEDIA_TYPE* mt) = 0;
  // Disconnects one side of a connection (the pin's own).
  virtual HRESULT Disconnect(const std::shared_ptr<IPin>& pin) = 0;
  virtual HRESULT SetDefaultSyncSource() = 0;
};

class IGraphBuilder : public IFilterGraph {
 public:
  static constexpr TGUID IID = IID_IGraphBuilder;
  // Intelligent connect: directly, else through filters already in the graph, then
  // registered ones, chosen by media type.
  virtual HRESULT Connect(const std::shared_ptr<IPin>& out, const std::shared_ptr<IPin>& in) = 0;
  // Completes the graph from an output pin to renderers the same way.
  virtual HRESULT Render(const std::shared_ptr<IPin>& out) = 0;
};

using OAFilterState = int32_t;  // FILTER_STATE values

class IMediaControl : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IMediaControl;
  virtual HRESULT Run() = 0;
  virtual HRESULT Pause() = 0;
  virtual HRESULT Stop() = 0;
  // S_OK, or VFW_S_STATE_INTERMEDIATE while a transition is still going on.
  virtual HRESULT GetState(int32_t timeoutMs, OAFilterState& state) = 0;
};

enum : uint32_t {
  AM_SEEKING_NoPositioning = 0,
  AM_SEEKING_AbsolutePositioning = 1,
  AM_SEEKING_RelativePositioning = 2,
};

class IMediaSeeking : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IMediaSeeking;
  // All times are REFERENCE_TIME (TIME_FORMAT_MEDIA_TIME).
  virtual HRESULT GetDuration(REFERENCE_TIME& duration) = 0;
  virtual HRESULT GetStopPosition(REFERENCE_TIME& stop) = 0;
  virtual HRESULT GetCurrentPosition(REFERENCE_TIME& current) = 0;
  virtual HRESULT SetPositions(REFERENCE_TIME* current, uint32_t currentFlags, REFERENCE_TIME* stop,
                               uint32_t stopFlags) = 0;
  virtual HRESULT GetPositions(REFERENCE_TIME& current, REFERENCE_TIME& stop) = 0;
  virtual HRESULT SetRate(double rate) = 0;
  virtual HRESULT GetRate(double& rate) = 0;
};

// Event codes.
// EC_ERRORABORT carries the failure in its first parameter: STG_E_WRITEFAULT or
// STG_E_MEDIUMFULL when the file writer could not write its file, else E_FAIL.
enum : int32_t { EC_COMPLETE = 0x01, EC_USERABORT = 0x02, EC_ERRORABORT = 0x03 };
inline constexpr int32_t INFINITE_WAIT = -1;

class IMediaEvent : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IMediaEvent;
  // Next event within timeoutMs (-1: forever); E_ABORT on time-out.
  virtual HRESULT GetEvent(int32_t& code, int64_t& param1, int64_t& param2, int32_t timeoutMs) = 0;
  // Waits for completion (EC_COMPLETE, EC_USERABORT, EC_ERRORABORT); returns at once with
  // S_OK and code 0 on a stopped graph; E_ABORT on time-out.
  virtual HRESULT WaitForCompletion(int32_t timeoutMs, int32_t& code) = 0;
  // Called on the thread that raised an event, once it is queued (as a notify window gets
  // its message): the receiver moves to its own thread and reads the events there. Empty
  // ends it; once that returns, no call is running or to come.
  virtual void SetNotify(std::function<void()> notify) = 0;
};

// The capture-graph builder's pin search.
enum : uint32_t { AM_PIN_ANY = 0 };
class ICaptureGraphBuilder2 : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_ICaptureGraphBuilder2;
  virtual HRESULT SetFiltergraph(const std::shared_ptr<IGraphBuilder>& graph) = 0;
  virtual HRESULT GetFiltergraph(std::shared_ptr<IGraphBuilder>& graph) = 0;
  // The num-th pin (0-based) of the filter with that direction, pin category (nullptr: any),
  // media type (nullptr: any major type in its media types), and, with unconnected, only
  // pins without a connection. VFW_E_NOT_FOUND (E_FAIL family) when there is none.
  virtual HRESULT FindPin(const std::shared_ptr<IUnknown>& filter, PIN_DIRECTION direction,
                          const TGUID* category, const TGUID* type, bool unconnected, int32_t num,
                          std::shared_ptr<IPin>& pin) = 0;
};

// ---------------------------------------------------------------------------------------
// Devices: the system device enumerator walks a category's monikers in order.
class IPropertyBag : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IPropertyBag;
  // "FriendlyName", "DevicePath", "CLSID" ({...} text); E_FAIL when the entry has no value.
  virtual HRESULT Read(std::string_view name, std::string& value) = 0;
};

class IMoniker : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IMoniker;
  // A new object each call (a filter for filter and device categories).
  virtual HRESULT BindToObject(const TGUID& iid, std::shared_ptr<IUnknown>& object) = 0;
  virtual HRESULT BindToStorage(std::shared_ptr<IPropertyBag>& bag) = 0;
  virtual HRESULT GetDisplayName(std::string& name) = 0;
};

enum : uint32_t { CDEF_DEVMON_PNP_DEVICE = 64 };

class ICreateDevEnum : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_ICreateDevEnum;
  // S_OK with the category's monikers in order; S_FALSE and none for an empty or unknown
  // category.
  virtual HRESULT CreateClassEnumerator(const TGUID& category, std::vector<std::shared_ptr<IMoniker>>& monikers,
                                        uint32_t flags) = 0;
};

// ---------------------------------------------------------------------------------------
// Files.
class IFileSourceFilter : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IFileSourceFilter;
  virtual HRESULT Load(std::string_view fileName, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT GetCurFile(std::string& fileName, AM_MEDIA_TYPE* mt) = 0;
};

class IFileSinkFilter : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IFileSinkFilter;
  virtual HRESULT SetFileName(std::string_view fileName, const AM_MEDIA_TYPE* mt) = 0;
  virtual HRESULT GetCurFile(std::string& fileName, AM_MEDIA_TYPE* mt) = 0;
};

// ---------------------------------------------------------------------------------------
// Property sets on pins (BDA tuners). Support bits of QuerySupported:
enum : uint32_t { KSPROPERTY_SUPPORT_GET = 1, KSPROPERTY_SUPPORT_SET = 2 };
class IKsPropertySet : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IKsPropertySet;
  virtual HRESULT Set(const TGUID& propSet, uint32_t id, std::span<const uint8_t> instance,
                      std::span<const uint8_t> data) = 0;
  virtual HRESULT Get(const TGUID& propSet, uint32_t id, std::span<const uint8_t> instance,
                      std::span<uint8_t> data, uint32_t& bytesReturned) = 0;
  virtual HRESULT QuerySupported(const TGUID& propSet, uint32_t id, uint32_t& support) = 0;
};

// ---------------------------------------------------------------------------------------
// MPEG-2 demultiplexer.
enum MEDIA_SAMPLE_CONTENT : int32_t {
  MEDIA_TRANSPORT_PACKET = 0,
  MEDIA_ELEMENTARY_STREAM = 1,
  MEDIA_MPEG2_PSI = 2,
  MEDIA_TRANSPORT_PAYLOAD = 3,
};

struct PID_MAP {
  uint32_t ulPID = 0;
  MEDIA_SAMPLE_CONTENT MediaSampleContent = MEDIA_ELEMENTARY_STREAM;
  friend bool operator==(const PID_MAP&, const PID_MAP&) = default;
};

class IMpeg2Demultiplexer : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IMpeg2Demultiplexer;
  virtual HRESULT CreateOutputPin(const AM_MEDIA_TYPE& mt, std::string_view pinName,
                                  std::shared_ptr<IPin>& pin) = 0;
  virtual HRESULT SetOutputPinMediaType(std::string_view pinName, const AM_MEDIA_TYPE& mt) = 0;
  virtual HRESULT DeleteOutputPin(std::string_view pinName) = 0;
};

// On each demultiplexer output pin.
class IMPEG2PIDMap : public virtual IUnknown {
 public:
  static constexpr TGUID IID = IID_IMPEG2PIDMap;
  virtual HRESULT MapPID(std::span<const uint32_t> pids, MEDIA_SAMPLE_CONTENT content) = 0;
  virtual HRESULT UnmapPID(std::span<const uint32_t> pids) = 0;
  virtual HRESULT EnumPIDMap(std::vector<PID_MAP>& map) = 0;
};

}  // namespace platform::media
