/*
 * Keeps a link to a graph builder and searches a filter's pins. SetFiltergraph stores the graph
 * weakly, so GetFiltergraph fails once the graph is gone. FindPin walks the pins of the source's
 * IBaseFilter, filters them by direction, connection state and major type, and returns the num-th
 * match, counting from zero.
 */
#include "media/CaptureGraphBuilder.h"

namespace platform::media {

std::shared_ptr<IUnknown> TCaptureGraphBuilder::QueryInterface(const TGUID& iid) {
  // Only IUnknown and ICaptureGraphBuilder2 are answered; any other iid gives null.
  if (iid == IID_IUnknown || iid == IID_ICaptureGraphBuilder2) return shared_from_this();
  return nullptr;
}

HRESULT TCaptureGraphBuilder::SetFiltergraph(const std::shared_ptr<IGraphBuilder>& graph) {
  if (!graph) return E_POINTER;
  // Held weakly, so GetFiltergraph returns E_UNEXPECTED once the graph has died or if none was
  // set.
  graph_ = graph;
  return S_OK;
}

HRESULT TCaptureGraphBuilder::GetFiltergraph(std::shared_ptr<IGraphBuilder>& graph) {
  graph = graph_.lock();
  return graph ? S_OK : E_UNEXPECTED;
}

HRESULT TCaptureGraphBuilder::FindPin(const std::shared_ptr<IUnknown>& source, PIN_DIRECTION direction,
                                      const TGUID* category, const TGUID* type, bool unconnected, int32_t num,
                                      std::shared_ptr<IPin>& pin) {
  pin = nullptr;
  // Pin categories are a property of capture pins, which no filter here has.
  if (category && !category->IsNull()) return E_FAIL;
  // A source without IBaseFilter gives E_NOINTERFACE.
  auto filter = media::QueryInterface<IBaseFilter>(source);
  if (!filter) return E_NOINTERFACE;
  std::vector<std::shared_ptr<IPin>> pins;
  const HRESULT hr = filter->EnumPins(pins);
  if (FAILED(hr)) return hr;
  int32_t index = 0;
  for (const auto& candidate : pins) {
    PIN_DIRECTION dir;
    if (FAILED(candidate->QueryDirection(dir)) || dir != direction) continue;
    if (unconnected) {
      std::shared_ptr<IPin> peer;
      if (SUCCEEDED(candidate->ConnectedTo(peer))) continue;
    }
    // Compared by major type against the pin's preferred types and its current connection type, so
    // a connected pin whose preferred list is empty can still match.
    if (type && !type->IsNull()) {
      std::vector<AM_MEDIA_TYPE> types;
      candidate->EnumMediaTypes(types);
      bool offers = false;
      for (const auto& mt : types) offers = offers || mt.majortype == *type;
      AM_MEDIA_TYPE connection;
      if (SUCCEEDED(candidate->ConnectionMediaType(connection))) offers = offers || connection.majortype == *type;
      if (!offers) continue;
    }
    // num counts matches only, from zero: num 1 returns the second matching pin, and a negative or
    // too large num ends in E_FAIL.
    if (index == num) {
      pin = candidate;
      return S_OK;
    }
    ++index;
  }
  return E_FAIL;
}

}  // namespace platform::media
