/*
 * Builds, wires and dismantles filter graphs through the graph builder's pin calls, and adds a few
 * Qt drawing and text helpers. Routines in the anonymous namespace test a pin's connection and
 * direction, find a filter's first pin, try free pins one by one and remove what hangs behind a
 * pin. The public routines are built from them. Connecting routines return the HRESULT of their
 * last attempt. Removal routines return nothing and stop at the first peer filter that cannot be
 * queried. EngineMessagesAllowed decides whether the single message box here, the clock failure,
 * may appear.
 */
#include "DirectShowUtils.h"

#include <QMenu>
#include <QPainter>
#include <QRect>
#include <QWidget>
#include <functional>

#include "Folders.h"
#include "MessageBoxes.h"
#include "media/FilterRegistry.h"

bool (*EngineMessagesAllowed)() = nullptr;

using namespace platform::media;

namespace {

bool IsConnected(const std::shared_ptr<IPin>& pin) {
  std::shared_ptr<IPin> peer;
  // Both must hold: the call succeeds and it yields a peer, so a pin that reports success with no
  // peer counts as free.
  return SUCCEEDED(pin->ConnectedTo(peer)) && peer;
}

PIN_DIRECTION DirectionOf(const std::shared_ptr<IPin>& pin) {
  // When QueryDirection fails the default stays, so a pin whose direction cannot be read is
  // treated as an input pin.
  PIN_DIRECTION dir = PINDIR_INPUT;
  pin->QueryDirection(dir);
  return dir;
}

// The first pin of the direction, connected or not (the capture-graph builder's FindPin
// with no category, no media type, index 0).
std::shared_ptr<IPin> FirstPin(const std::shared_ptr<IBaseFilter>& filter, PIN_DIRECTION direction) {
  std::shared_ptr<ICaptureGraphBuilder2> builder;
  // A new builder is made on every call. When it cannot be created, nullptr comes back and no pin
  // is searched.
  if (FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, builder))) return nullptr;
  std::shared_ptr<IPin> pin;
  builder->FindPin(filter, direction, nullptr, nullptr, false, 0, pin);
  return pin;
}

// Tries the filter's unconnected pins of the direction in order until one attempt
// succeeds: that result, else the last failure, E_FAIL when no pin was free.
HRESULT TryFreePins(const std::shared_ptr<IBaseFilter>& filter, PIN_DIRECTION direction,
                    const std::function<HRESULT(const std::shared_ptr<IPin>&)>& attempt) {
  std::vector<std::shared_ptr<IPin>> pins;
  const HRESULT enumHr = filter->EnumPins(pins);
  if (FAILED(enumHr)) return enumHr;
  HRESULT hr = E_FAIL;
  for (const auto& pin : pins) {
    // Connected pins are skipped, so a pin already in use is never disconnected to make room.
    if (DirectionOf(pin) != direction || IsConnected(pin)) continue;
    hr = attempt(pin);
    // Stopping at the first success leaves the remaining free pins of the filter untouched.
    if (SUCCEEDED(hr)) break;
  }
  return hr;
}

// Removes the filter that the pin feeds, with everything downstream of it; a pin that
// feeds no input is passed over. False when the filter cannot be named: the caller stops.
bool RemoveFilterBehind(const std::shared_ptr<IPin>& pin, const std::shared_ptr<IGraphBuilder>& graph) {
  std::shared_ptr<IPin> peer;
  // A free pin, or one whose peer is an output (this filter's own input facing upstream), returns
  // true so the caller's loop goes on; this keeps the walk moving downstream only.
  if (FAILED(pin->ConnectedTo(peer)) || !peer || DirectionOf(peer) != PINDIR_INPUT) return true;
  PIN_INFO info;
  if (FAILED(peer->QueryPinInfo(info))) return false;
  // The recursion runs first, so the farthest filters leave the graph before the nearer ones,
  // depth first.
  RemoveDownstreamFilters(info.pFilter, graph);
  // Both ends are disconnected before the filter is removed from the graph.
  graph->Disconnect(peer);
  graph->Disconnect(pin);
  graph->RemoveFilter(info.pFilter);
  return true;
}

}  // namespace

HRESULT CreateFilter(std::shared_ptr<IBaseFilter>& filter, const TGUID& clsid) {
  // Cleared before the attempt, so a previous filter in the caller's variable is dropped in any
  // case.
  filter = nullptr;
  return CoCreateInstance(clsid, filter);
}

bool IsFilterUnconnected(const std::shared_ptr<IBaseFilter>& filter) {
  // A null filter, a failed enumeration and a filter without pins all count as unconnected.
  if (!filter) return true;
  std::vector<std::shared_ptr<IPin>> pins;
  if (FAILED(filter->EnumPins(pins))) return true;
  for (const auto& pin : pins)
    if (IsConnected(pin)) return false;
  return true;
}

bool SetStreamOnOff(const std::shared_ptr<IUnknown>& filter, bool on) {
  // Null, or a filter without the stream on/off interface, gives false with nothing sent.
  if (!filter) return false;
  auto onOff = QueryInterface<IVendorInterface>(filter, IID_IStreamOnOff);
  if (!onOff) return false;
  return SUCCEEDED(onOff->Invoke(2, {int32_t{on ? 1 : 0}}));
}

bool RenderAudioWithClock(const std::shared_ptr<IPin>& pin, const std::shared_ptr<IBaseFilter>& decoder,
                          const std::shared_ptr<IBaseFilter>& streamOnOff, const std::shared_ptr<IGraphBuilder>& graph,
                          bool setClock) {
  if (!pin || !graph) return false;
  std::shared_ptr<IPin> onOffIn, onOffOut, decoderIn, decoderOut, rendererIn;
  // Each optional filter takes part only when both its first input and first output are found; one
  // missing pin drops that filter from the chain.
  if (streamOnOff) {
    onOffIn = FirstPin(streamOnOff, PINDIR_INPUT);
    onOffOut = FirstPin(streamOnOff, PINDIR_OUTPUT);
  }
  if (decoder) {
    decoderIn = FirstPin(decoder, PINDIR_INPUT);
    decoderOut = FirstPin(decoder, PINDIR_OUTPUT);
  }
  std::shared_ptr<IBaseFilter> renderer;
  // When the renderer cannot be created or added, rendererIn stays empty and the chain's last
  // output goes to graph->Render instead.
  if (SUCCEEDED(CreateFilter(renderer, CLSID_DSoundRender)) && SUCCEEDED(graph->AddFilter(renderer, "Audio Render")))
    rendererIn = FirstPin(renderer, PINDIR_INPUT);

  HRESULT hr = E_FAIL;
  // Without a usable decoder the source pin is left to graph->Render alone, and the on/off filter
  // and the new renderer are not wired. With all three: pin to decoder, decoder to on/off, on/off
  // to renderer.
  if (decoderIn && decoderOut) {
    hr = graph->Connect(pin, decoderIn);
    if (SUCCEEDED(hr)) {
      if (onOffIn && onOffOut) {
        hr = graph->Connect(decoderOut, onOffIn);
        if (SUCCEEDED(hr)) hr = rendererIn ? graph->Connect(onOffOut, rendererIn) : graph->Render(onOffOut);
      } else {
        hr = rendererIn ? graph->Connect(decoderOut, rendererIn) : graph->Render(decoderOut);
      }
    }
  } else {
    hr = graph->Render(pin);
  }
  // The result reflects only the connecting; the clock step below never changes it.
  const bool result = SUCCEEDED(hr);

  // Without a renderer there is no clock to hand over; the step is skipped.
  if (setClock && renderer) {
    // A renderer without a reference clock skips the step silently.
    if (auto clock = QueryInterface<IReferenceClock>(renderer)) {
      auto mediaFilter = QueryInterface<IMediaFilter>(graph);
      // The engine shows no message box of its own while a scheduled recording runs.
      if ((!mediaFilter || FAILED(mediaFilter->SetSyncSource(clock))) &&
          (!EngineMessagesAllowed || EngineMessagesAllowed()))
        platform::ShowMessageBox("Failed to set clock");
    }
  }
  return result;
}

HRESULT ConnectPinToFilter(const std::shared_ptr<IGraphBuilder>& graph, const std::shared_ptr<IPin>& outPin,
                           const std::shared_ptr<IBaseFilter>& filter) {
  if (!graph || !outPin || !filter) return E_POINTER;
  // Each free input of the filter is tried against outPin in enumeration order.
  return TryFreePins(filter, PINDIR_INPUT, [&](const std::shared_ptr<IPin>& in) { return graph->Connect(outPin, in); });
}

HRESULT ConnectFilters(const std::shared_ptr<IGraphBuilder>& graph, const std::shared_ptr<IBaseFilter>& upstream,
                       const std::shared_ptr<IBaseFilter>& downstream) {
  if (!graph || !upstream || !downstream) return E_POINTER;
  // Nested trial: for outputs O1, O2 and inputs I1, I2 the order is O1-I1, O1-I2, O2-I1, O2-I2,
  // ending at the first success.
  return TryFreePins(upstream, PINDIR_OUTPUT,
                     [&](const std::shared_ptr<IPin>& out) { return ConnectPinToFilter(graph, out, downstream); });
}

HRESULT DisconnectFilters(const std::shared_ptr<IGraphBuilder>& graph, const std::shared_ptr<IBaseFilter>& upstream,
                          const std::shared_ptr<IBaseFilter>& downstream) {
  if (!graph || !upstream || !downstream) return E_POINTER;
  std::vector<std::shared_ptr<IPin>> pins;
  HRESULT hr = upstream->EnumPins(pins);
  if (FAILED(hr)) return hr;
  for (const auto& pin : pins) {
    std::shared_ptr<IPin> peer;
    // Only connected output pins are matched; their peer is looked for among the downstream
    // filter's inputs.
    if (DirectionOf(pin) != PINDIR_OUTPUT || FAILED(pin->ConnectedTo(peer)) || !peer) continue;
    std::vector<std::shared_ptr<IPin>> downstreamPins;
    // The downstream pins are enumerated again for every connected output, and a failure there
    // ends the call with that code.
    hr = downstream->EnumPins(downstreamPins);
    if (FAILED(hr)) return hr;
    for (const auto& in : downstreamPins) {
      // Pins are matched by pointer equality with the peer returned by ConnectedTo.
      if (DirectionOf(in) != PINDIR_INPUT || in != peer) continue;
      graph->Disconnect(pin);
      graph->Disconnect(in);
    }
  }
  // The value is that of the last enumeration, so success does not mean that anything was
  // disconnected.
  return hr;
}

HRESULT GetDownstreamFilter(const std::shared_ptr<IBaseFilter>& filter, int32_t n,
                            std::shared_ptr<IBaseFilter>& downstream) {
  downstream = nullptr;
  if (!filter) return E_POINTER;
  if (n < 0) return E_INVALIDARG;
  std::vector<std::shared_ptr<IPin>> pins;
  const HRESULT enumHr = filter->EnumPins(pins);
  if (FAILED(enumHr)) return enumHr;
  int32_t index = 0;
  for (const auto& pin : pins) {
    if (DirectionOf(pin) != PINDIR_OUTPUT) continue;
    // Only output pins are counted. For pins In, Out0, Out1 and n = 1 the match is Out1; n past
    // the last output ends the loop with S_OK and nullptr.
    if (index++ != n) continue;
    std::shared_ptr<IPin> peer;
    if (FAILED(pin->ConnectedTo(peer)) || !peer) return S_OK;
    PIN_INFO info;
    const HRESULT hr = peer->QueryPinInfo(info);
    // A peer that cannot be queried returns that code with downstream still null.
    if (FAILED(hr)) return hr;
    downstream = info.pFilter;
    return S_OK;
  }
  return S_OK;
}

void RemoveDownstreamFilters(const std::shared_ptr<IBaseFilter>& filter, const std::shared_ptr<IGraphBuilder>& graph) {
  if (!filter || !graph) return;
  std::vector<std::shared_ptr<IPin>> pins;
  if (FAILED(filter->EnumPins(pins))) return;
  // The pin list is a snapshot taken before any removal. The first peer that cannot be queried
  // stops the walk, and filters removed before it stay removed.
  for (const auto& pin : pins)
    if (!RemoveFilterBehind(pin, graph)) return;
}

void DisconnectPinAndDownstream(const std::shared_ptr<IPin>& pin, const std::shared_ptr<IGraphBuilder>& graph) {
  if (!pin || !graph) return;
  // The pin's own filter stays in the graph; only what lies behind the pin goes. An input pin
  // facing upstream changes nothing.
  RemoveFilterBehind(pin, graph);
}

void DrawRectOutline(const QRect& rect, QPainter& canvas) {
  const int left = rect.left(), top = rect.top(), right = rect.right(), bottom = rect.bottom();
  // Drawn only when left and top are strictly positive and the rect spans at least one pixel each
  // way, so a rect touching the canvas edge at 0 is not drawn.
  if (!(left > 0 && top > 0 && left < right && top < bottom)) return;
  canvas.drawLine(left, top, right, top);
  canvas.drawLine(right, top, right, bottom);
  canvas.drawLine(right, bottom, left, bottom);
  canvas.drawLine(left, bottom, left, top);
}

void PopupAtFormCorner(QWidget& form, QMenu& menu) {
  const QRect frame = form.frameGeometry();
  // left + width lies one pixel past the frame's right edge: a frame at (100, 50) sized 400 x 300
  // opens the menu at (500, 350).
  menu.popup(QPoint(frame.left() + frame.width(), frame.top() + frame.height()));
}

int64_t DiskFreeBytes(std::string_view path) { return platform::DiskFreeBytes(path); }

bool ContainsAnyChar(std::string_view text, std::string_view chars) {
  // Empty chars gives false; the first character found in text ends the search.
  for (char c : chars)
    if (text.find(c) != std::string_view::npos) return true;
  return false;
}
