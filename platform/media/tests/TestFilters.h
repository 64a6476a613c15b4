#pragma once
// Small filters for tests of graphs: pins of given media types, a byte sink that counts
// what it receives, and a vendor interface that answers every method; a graph's filter names.

#include <atomic>
#include <string>
#include <vector>

#include "media/BaseFilter.h"
#include "media/BasePin.h"
#include "media/FilterGraphManager.h"
#include "media/FilterRegistry.h"

namespace platform::media::testing {

inline const TGUID kTypeA = Guid("{A0000000-0000-0000-0000-00000000000A}");
inline const TGUID kTypeB = Guid("{B0000000-0000-0000-0000-00000000000B}");
inline const TGUID kTypeC = Guid("{C0000000-0000-0000-0000-00000000000C}");
inline const TGUID kSubtype = Guid("{5B000000-0000-0000-0000-000000000005}");
inline const TGUID kTestFilterClsid = Guid("{7E570000-0000-0000-0000-000000000001}");
inline const TGUID kTestVendorIid = Guid("{7E570000-0000-0000-0000-0000000000FF}");

inline AM_MEDIA_TYPE TypeOf(const TGUID& major) { return MakeMediaType(major, kSubtype); }

struct TPinSpec {
  PIN_DIRECTION Direction;
  std::string Name;
  TGUID Major;  // GUID_NULL: accepts anything
};

class TInputPinForTest : public TBasePin {
 public:
  using TBasePin::TBasePin;
  std::atomic<int> Received{0};
  std::atomic<size_t> Bytes{0};

 protected:
  HRESULT OnReceive(std::span<const uint8_t> data) override {
    ++Received;
    Bytes += data.size();
    return S_OK;
  }
};

// A filter with the given pins; an output pin of major type X offers (X, kSubtype).
class TTestFilter : public TBaseFilter {
 public:
  explicit TTestFilter(std::vector<TPinSpec> pins, const TGUID& clsid = kTestFilterClsid) : TBaseFilter(clsid) {
    for (const auto& spec : pins) {
      std::vector<AM_MEDIA_TYPE> types;
      if (!spec.Major.IsNull()) types.push_back(TypeOf(spec.Major));
      if (spec.Direction == PINDIR_INPUT)
        AddPin(std::make_unique<TInputPinForTest>(*this, spec.Direction, spec.Name, types));
      else
        AddPin(std::make_unique<TBasePin>(*this, spec.Direction, spec.Name, types));
    }
    AddVendorInterface(kTestVendorIid, [this](int32_t method, std::span<const TVendorArg> args) {
      if (method == 1 && !args.empty())
        if (auto* out = std::get_if<int32_t*>(&args[0]); out && *out) **out = 42;
      return method <= 3 ? S_OK : E_NOTIMPL;
    });
  }
  std::shared_ptr<IPin> Pin(size_t index) { return Pins().at(index); }
  TInputPinForTest& InputAt(size_t index) {
    return dynamic_cast<TInputPinForTest&>(*std::dynamic_pointer_cast<TBasePin>(Pin(index)));
  }
  TBasePin& PinAt(size_t index) { return *std::dynamic_pointer_cast<TBasePin>(Pin(index)); }
};

inline std::shared_ptr<TTestFilter> MakeSource(const TGUID& major, const std::string& pin = "Out") {
  return std::make_shared<TTestFilter>(std::vector<TPinSpec>{{PINDIR_OUTPUT, pin, major}});
}
inline std::shared_ptr<TTestFilter> MakeSink(const TGUID& major, const std::string& pin = "In") {
  return std::make_shared<TTestFilter>(std::vector<TPinSpec>{{PINDIR_INPUT, pin, major}});
}
inline std::shared_ptr<TTestFilter> MakeTransform(const TGUID& in, const TGUID& out) {
  return std::make_shared<TTestFilter>(std::vector<TPinSpec>{{PINDIR_INPUT, "In", in}, {PINDIR_OUTPUT, "Out", out}});
}

// The graph's filter names in insertion order.
inline std::vector<std::string> FilterNames(const TFilterGraphManager& graph) {
  std::vector<std::string> names;
  for (const auto& f : graph.Filters()) {
    FILTER_INFO info;
    f->QueryFilterInfo(info);
    names.push_back(info.achName);
  }
  return names;
}

// Puts the filter registry back as it was when the test ends.
class TRegistryGuard {
 public:
  TRegistryGuard() : saved_(TFilterRegistry::Instance().Save()) {}
  ~TRegistryGuard() { TFilterRegistry::Instance().Restore(saved_); }

 private:
  std::shared_ptr<const TFilterRegistry::TSnapshot> saved_;
};

}  // namespace platform::media::testing
