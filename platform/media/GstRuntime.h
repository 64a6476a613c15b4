#pragma once
// Executes a graph's media with GStreamer. At each run or pause the filters that GStreamer
// executes (IGstElementFilter) and the connections between them are compiled into one
// pipeline; the pipeline is built again when the connections changed since.

#include <gst/gst.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media/DShow.h"

namespace platform::media {

class TFilterGraphManager;
class TGstBuildContext;

// Implemented by every filter whose media GStreamer carries.
class IGstElementFilter {
 public:
  virtual ~IGstElementFilter() = default;
  // A source feeds the pipeline on its own (demultiplexer outputs, file sources); other
  // filters take part only when an input pin is connected to a filter that takes part.
  virtual bool IsGstSource() const { return false; }
  // Creates the filter's elements in the pipeline and maps its pins to pads
  // (ctx.MapPin). Pads that appear later (splitters) are reported with ctx.DynamicPad.
  virtual bool BuildElements(TGstBuildContext& ctx) = 0;
  // The pipeline is going away: drop every reference to its elements.
  virtual void ReleaseElements() = 0;
};

// What a filter sees while its elements are built.
class TGstBuildContext {
 public:
  GstElement* Pipeline() const { return pipeline_; }
  // Makes an element of that factory and adds it to the pipeline; nullptr when the factory
  // is missing (the build then fails with a logged reason).
  GstElement* Make(const char* factory, const std::string& name = {});
  // True when the pin is connected to a pin of a filter that takes part in the pipeline.
  bool IsLinked(const IPin* pin) const;
  void MapPin(const IPin* pin, GstPad* pad);
  // A dynamic pad of an output pin (any thread): linked to the peer's pad at once.
  void DynamicPad(const IPin* pin, GstPad* pad);
  // A dynamic pad that no pin takes (any thread): it runs into a fake sink.
  void DiscardPad(GstPad* pad);

 private:
  friend class TGstRuntime;
  GstElement* pipeline_ = nullptr;
  class TGstRuntime* runtime_ = nullptr;
};

class TGstRuntime {
 public:
  explicit TGstRuntime(TFilterGraphManager& graph);
  ~TGstRuntime();
  TGstRuntime(const TGstRuntime&) = delete;
  TGstRuntime& operator=(const TGstRuntime&) = delete;

  // Builds the pipeline when needed (new connections) and brings it to the state.
  HRESULT SetState(FILTER_STATE state);
  // Tears the pipeline down.
  void Stop();
  // The graph's clock choice: true uses the pipeline's own choice (the audio renderer's
  // clock when it has one), false runs without a clock.
  void UseClock(bool useClock);

  HRESULT GetPosition(REFERENCE_TIME& position);
  HRESULT GetDuration(REFERENCE_TIME& duration);
  HRESULT Seek(REFERENCE_TIME position);
  bool HasPipeline() const;
  // The pipeline's current running time (0 without one), for timestamping live sources.
  static GstClockTime RunningTime(GstElement* element);

 private:
  friend class TGstBuildContext;
  struct TLink {
    const IPin* Out;
    const IPin* In;
    bool operator<(const TLink& o) const { return Out != o.Out ? Out < o.Out : In < o.In; }
    bool operator==(const TLink&) const = default;
  };
  std::vector<std::shared_ptr<IBaseFilter>> ActiveFilters(std::vector<TLink>& links) const;
  HRESULT Build();
  void LinkPads(const IPin* out, GstPad* srcPad);
  static GstBusSyncReply OnBusMessage(GstBus* bus, GstMessage* message, gpointer self);

  TFilterGraphManager& graph_;
  GstElement* pipeline_ = nullptr;
  bool useClock_ = true;
  REFERENCE_TIME lastPosition_ = 0;
  std::atomic<bool> ended_{false};  // the pipeline reached the end of its stream
  std::vector<std::shared_ptr<IBaseFilter>> built_;
  std::vector<TLink> builtLinks_;
  mutable std::mutex padMutex_;
  std::map<const IPin*, GstPad*> pads_;          // mapped pads (a reference held each)
  std::map<const IPin*, const IPin*> peers_;     // output pin -> input pin within the pipeline
};

// The name of GStreamer's plugin registry in the program folder, and the suffix of the file
// beside it that records the plugin folders the registry was last brought up to date with.
inline constexpr const char* kGstRegistryName = "gstreamer-registry.bin";
inline constexpr const char* kGstRegistryFoldersSuffix = ".folders";

// Where this process keeps GStreamer's plugin registry: the program folder's registry when
// it can be written there, else empty (GStreamer's own place in the user's cache). Empty
// too when GST_REGISTRY already names one.
std::string ProgramFolderRegistry();

// Initialises GStreamer once for the process, with its registry where ProgramFolderRegistry
// says; that registry is checked against the plugins only when a plugin folder changed since
// it was last brought up to date.
void EnsureGstInitialised();

}  // namespace platform::media
