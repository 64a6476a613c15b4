#pragma once
// Free routines that build and take apart filter graphs: create a filter, tell whether a
// filter has a connection, switch the stream on/off filter, build the audio chain to the
// DirectSound renderer with its clock, connect and disconnect filters, find the filter behind
// an output pin and remove whatever hangs downstream. Beside them four small helpers.
//
// The routines release only what they obtain themselves; arguments stay with the caller.
// Pins are taken in the filter's enumeration order.
#include <cstdint>
#include <memory>
#include <string_view>

#include "media/DShow.h"

class QMenu;
class QPainter;
class QRect;
class QWidget;

using platform::media::HRESULT;

// Whether the engine may show its own message boxes now; set by the engine's unit (unset:
// always). The clock message of RenderAudioWithClock follows it.
extern bool (*EngineMessagesAllowed)();

HRESULT CreateFilter(std::shared_ptr<platform::media::IBaseFilter>& filter, const platform::media::TGUID& clsid);
bool IsFilterUnconnected(const std::shared_ptr<platform::media::IBaseFilter>& filter);
// Method 2 of the stream on/off interface with 1 (let through) or 0 (stop).
bool SetStreamOnOff(const std::shared_ptr<platform::media::IUnknown>& filter, bool on);
// pin -> decoder -> stream on/off -> new "Audio Render"; with setClock the renderer's clock
// becomes the graph's ("Failed to set clock" when the graph refuses it).
bool RenderAudioWithClock(const std::shared_ptr<platform::media::IPin>& pin,
                          const std::shared_ptr<platform::media::IBaseFilter>& decoder,
                          const std::shared_ptr<platform::media::IBaseFilter>& streamOnOff,
                          const std::shared_ptr<platform::media::IGraphBuilder>& graph, bool setClock);
HRESULT ConnectPinToFilter(const std::shared_ptr<platform::media::IGraphBuilder>& graph,
                           const std::shared_ptr<platform::media::IPin>& outPin,
                           const std::shared_ptr<platform::media::IBaseFilter>& filter);
HRESULT ConnectFilters(const std::shared_ptr<platform::media::IGraphBuilder>& graph,
                       const std::shared_ptr<platform::media::IBaseFilter>& upstream,
                       const std::shared_ptr<platform::media::IBaseFilter>& downstream);
HRESULT DisconnectFilters(const std::shared_ptr<platform::media::IGraphBuilder>& graph,
                          const std::shared_ptr<platform::media::IBaseFilter>& upstream,
                          const std::shared_ptr<platform::media::IBaseFilter>& downstream);
// The filter behind output pin n (0-based among the output pins); S_OK with nullptr when
// that pin is free or missing.
HRESULT GetDownstreamFilter(const std::shared_ptr<platform::media::IBaseFilter>& filter, int32_t n,
                            std::shared_ptr<platform::media::IBaseFilter>& downstream);
void RemoveDownstreamFilters(const std::shared_ptr<platform::media::IBaseFilter>& filter,
                             const std::shared_ptr<platform::media::IGraphBuilder>& graph);
void DisconnectPinAndDownstream(const std::shared_ptr<platform::media::IPin>& pin,
                                const std::shared_ptr<platform::media::IGraphBuilder>& graph);

// rect holds Left, Top, Right, Bottom as its corners: QRect(QPoint(left, top), QPoint(right, bottom)).
void DrawRectOutline(const QRect& rect, QPainter& canvas);
void PopupAtFormCorner(QWidget& form, QMenu& menu);
// Free bytes of the file system holding path (-1 when unknown).
int64_t DiskFreeBytes(std::string_view path);
bool ContainsAnyChar(std::string_view text, std::string_view chars);
