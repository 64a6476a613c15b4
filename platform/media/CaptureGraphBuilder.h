/*
 * Declares the capture-graph builder: SetFiltergraph stores the graph it works on, GetFiltergraph
 * hands it back, and FindPin picks a filter's pin by direction, category, media type, connection
 * state and index.
 */
#pragma once
// The capture-graph builder (CLSID_CaptureGraphBuilder2): its pin search.

#include <memory>

#include "media/DShow.h"

namespace platform::media {

class TCaptureGraphBuilder : public ICaptureGraphBuilder2,
                             public std::enable_shared_from_this<TCaptureGraphBuilder> {
 public:
  std::shared_ptr<IUnknown> QueryInterface(const TGUID& iid) override;
  HRESULT SetFiltergraph(const std::shared_ptr<IGraphBuilder>& graph) override;
  HRESULT GetFiltergraph(std::shared_ptr<IGraphBuilder>& graph) override;
  HRESULT FindPin(const std::shared_ptr<IUnknown>& filter, PIN_DIRECTION direction, const TGUID* category,
                  const TGUID* type, bool unconnected, int32_t num, std::shared_ptr<IPin>& pin) override;

 private:
  // Weak, so the builder never keeps the graph alive; once its other owners release it, the graph
  // can no longer be handed back.
  std::weak_ptr<IGraphBuilder> graph_;
};

}  // namespace platform::media
