#include "media/GstRuntime.h"

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string_view>
#include <vector>

#include "Folders.h"
#include "StartTrace.h"
#include "media/FilterGraphManager.h"

namespace platform::media {

namespace {

std::shared_ptr<IBaseFilter> OwnerOf(const std::shared_ptr<IPin>& pin) {
  PIN_INFO info;
  if (!pin || FAILED(pin->QueryPinInfo(info))) return nullptr;
  return info.pFilter;
}

IGstElementFilter* AsGst(const std::shared_ptr<IBaseFilter>& filter) {
  return dynamic_cast<IGstElementFilter*>(filter.get());
}

void ConfigureAllocator() {
  // Each build of the pipeline starts new streaming threads, and the allocator gives new
  // threads their own arenas, which keep what is freed in them. On top of that the
  // allocator raises its threshold for mapping a block on its own each time such a block is
  // freed (up to 32 MiB), so after one large free (a stream file, a grown vector) pictures
  // and queued data came from those arenas: every stop and resume of the graph left tens of
  // megabytes resident. A fixed threshold maps every block of a quarter megabyte or more
  // (pictures, pools) on its own and returns it when freed; two arenas serve the small
  // blocks of all threads, so freed ones are used again; arenas are trimmed at the
  // allocator's default.
  constexpr int kMapThreshold = 256 * 1024;
  constexpr int kTrimThreshold = 128 * 1024;
  constexpr int kArenas = 2;
  mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_ARENA_MAX, kArenas);
}

// The plugin folders GStreamer reads that exist, each with the time it last changed
// (adding, removing or replacing a plugin changes its folder's time), and GStreamer's
// version. A folder that does not exist adds nothing: fresh home folders all have the same.
std::string PluginFoldersState() {
  std::vector<std::string> folders;
  const auto addList = [&](const char* variable) {
    const char* list = std::getenv(variable);
    for (std::string_view rest = list ? list : ""; !rest.empty();) {
      const size_t colon = rest.find(':');
      if (colon != 0) folders.emplace_back(rest.substr(0, colon));
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  };
  if (std::getenv("GST_PLUGIN_SYSTEM_PATH_1_0")) {
    addList("GST_PLUGIN_SYSTEM_PATH_1_0");
  } else if (std::getenv("GST_PLUGIN_SYSTEM_PATH")) {
    addList("GST_PLUGIN_SYSTEM_PATH");
  } else {
    // The user's own plugins, then the system's.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    if (dataHome && *dataHome) folders.push_back(std::string(dataHome) + "/gstreamer-1.0/plugins");
    else if (home && *home) folders.push_back(std::string(home) + "/.local/share/gstreamer-1.0/plugins");
    folders.emplace_back(TAVELO_GST_PLUGINS_DIR);
  }
  addList("GST_PLUGIN_PATH_1_0");
  addList("GST_PLUGIN_PATH");
  guint major = 0, minor = 0, micro = 0, nano = 0;
  gst_version(&major, &minor, &micro, &nano);
  std::string state = "GStreamer " + std::to_string(major) + "." + std::to_string(minor) + "." +
                      std::to_string(micro) + "." + std::to_string(nano) + "\n";
  for (const std::string& folder : folders) {
    std::error_code error;
    const auto changed = std::filesystem::last_write_time(folder, error);
    if (!error) state += folder + " " + std::to_string(changed.time_since_epoch().count()) + "\n";
  }
  return state;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Written whole under another name first: a reader never sees half of it.
void WriteWhole(const std::string& path, const std::string& text) {
  const std::string temporary = path + "." + std::to_string(::getpid());
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
      std::filesystem::remove(temporary);
      return;
    }
  }
  std::error_code error;
  std::filesystem::rename(temporary, path, error);
  if (error) std::filesystem::remove(temporary, error);
}

}  // namespace

std::string ProgramFolderRegistry() {
  if (const char* chosen = std::getenv("GST_REGISTRY"); chosen && *chosen) return {};
  const std::string folder = ProgramFolder();
  const std::string file = folder + kGstRegistryName;
  if (::access(file.c_str(), W_OK) == 0) return file;
  if (errno == ENOENT && ::access(folder.c_str(), W_OK) == 0) return file;
  return {};
}

void EnsureGstInitialised() {
  static std::once_flag once;
  std::call_once(once, [] {
    ConfigureAllocator();
    // GStreamer keeps what every installed plugin offers in a registry, by default in the
    // user's cache folder; without one it loads each of the few hundred plugins to build
    // it, seconds on a busy machine, at the first start of every new user or home folder.
    // Kept in the program folder, one registry serves them all; GStreamer brings it up to
    // date only when plugins change.
    const std::string registry = ProgramFolderRegistry();
    const std::string stamp = registry + kGstRegistryFoldersSuffix;
    std::string folders;
    bool upToDate = false;
    if (!registry.empty()) {
      ::setenv("GST_REGISTRY", registry.c_str(), 0);
      // The plugin folders are as they were when the registry was last brought up to date:
      // GStreamer need not look at each plugin again. (Some plugins count folders in the
      // user's home among what they depend on, so every new home folder had GStreamer load
      // them again and write the registry anew.)
      folders = PluginFoldersState();
      upToDate = std::filesystem::exists(registry) && ReadWhole(stamp) == folders;
      if (upToDate) ::setenv("GST_REGISTRY_UPDATE", "no", 0);
    }
    MarkStartStage("GStreamer init begins");
    gst_init(nullptr, nullptr);
    MarkStartStage("GStreamer initialised");
    if (!registry.empty() && !upToDate && std::filesystem::exists(registry)) WriteWhole(stamp, folders);
  });
}

GstElement* TGstBuildContext::Make(const char* factory, const std::string& name) {
  GstElement* element = gst_element_factory_make(factory, name.empty() ? nullptr : name.c_str());
  if (!element) {
    std::fprintf(stderr, "media: GStreamer element \"%s\" is not available\n", factory);
    return nullptr;
  }
  gst_bin_add(GST_BIN(pipeline_), element);
  return element;
}

bool TGstBuildContext::IsLinked(const IPin* pin) const {
  std::lock_guard lock(runtime_->padMutex_);
  if (runtime_->peers_.contains(pin)) return true;
  for (const auto& [out, in] : runtime_->peers_)
    if (in == pin) return true;
  return false;
}

void TGstBuildContext::MapPin(const IPin* pin, GstPad* pad) {
  if (!pad) return;
  std::lock_guard lock(runtime_->padMutex_);
  auto& slot = runtime_->pads_[pin];
  if (slot) gst_object_unref(slot);
  slot = GST_PAD(gst_object_ref(pad));
}

void TGstBuildContext::DynamicPad(const IPin* pin, GstPad* pad) { runtime_->LinkPads(pin, pad); }

void TGstBuildContext::DiscardPad(GstPad* pad) { runtime_->LinkPads(nullptr, pad); }

TGstRuntime::TGstRuntime(TFilterGraphManager& graph) : graph_(graph) {}

TGstRuntime::~TGstRuntime() { Stop(); }

std::vector<std::shared_ptr<IBaseFilter>> TGstRuntime::ActiveFilters(std::vector<TLink>& links) const {
  const auto filters = graph_.Filters();
  std::vector<std::shared_ptr<IBaseFilter>> active;
  auto isActive = [&](const std::shared_ptr<IBaseFilter>& f) {
    return std::find(active.begin(), active.end(), f) != active.end();
  };
  for (const auto& f : filters)
    if (auto* g = AsGst(f); g && g->IsGstSource()) active.push_back(f);
  for (bool grown = true; grown;) {
    grown = false;
    for (const auto& f : filters) {
      if (!AsGst(f) || isActive(f)) continue;
      std::vector<std::shared_ptr<IPin>> pins;
      f->EnumPins(pins);
      for (const auto& pin : pins) {
        PIN_DIRECTION dir;
        std::shared_ptr<IPin> peer;
        if (SUCCEEDED(pin->QueryDirection(dir)) && dir == PINDIR_INPUT && SUCCEEDED(pin->ConnectedTo(peer)) &&
            isActive(OwnerOf(peer))) {
          active.push_back(f);
          grown = true;
          break;
        }
      }
    }
  }
  // Keep the graph's order.
  std::vector<std::shared_ptr<IBaseFilter>> ordered;
  for (const auto& f : filters)
    if (isActive(f)) ordered.push_back(f);
  links.clear();
  for (const auto& f : ordered) {
    std::vector<std::shared_ptr<IPin>> pins;
    f->EnumPins(pins);
    for (const auto& pin : pins) {
      PIN_DIRECTION dir;
      std::shared_ptr<IPin> peer;
      if (SUCCEEDED(pin->QueryDirection(dir)) && dir == PINDIR_OUTPUT && SUCCEEDED(pin->ConnectedTo(peer)) &&
          isActive(OwnerOf(peer)))
        links.push_back({pin.get(), peer.get()});
    }
  }
  return ordered;
}

HRESULT TGstRuntime::SetState(FILTER_STATE state) {
  std::vector<TLink> links;
  const auto active = ActiveFilters(links);
  // Running again after the end of the stream: build afresh and go on from where it ended,
  // so that a file that grew meanwhile plays on. (The time-shift source ends its stream only
  // once its file has stood unchanged for a while: a recording that stalled that long.)
  gint64 resumeAt = -1;
  if (pipeline_ && state == State_Running && ended_.exchange(false)) {
    gint64 end = 0;
    resumeAt = gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &end) && end > 0 ? end : lastPosition_ * 100;
    Stop();
  }
  if (pipeline_ && (active != built_ || links != builtLinks_)) Stop();
  if (!pipeline_) {
    if (active.empty()) return S_OK;
    built_ = active;
    builtLinks_ = links;
    const HRESULT hr = Build();
    if (FAILED(hr)) {
      Stop();
      return hr;
    }
  }
  if (resumeAt > 0) {
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    gst_element_get_state(pipeline_, nullptr, nullptr, 5 * GST_SECOND);
    gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                            static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), resumeAt);
    lastPosition_ = resumeAt / 100;
  }
  const GstStateChangeReturn ret =
      gst_element_set_state(pipeline_, state == State_Running ? GST_STATE_PLAYING : GST_STATE_PAUSED);
  if (ret == GST_STATE_CHANGE_FAILURE) {
    std::fprintf(stderr, "media: the pipeline refused to start\n");
    return E_FAIL;
  }
  return S_OK;
}

HRESULT TGstRuntime::Build() {
  EnsureGstInitialised();
  pipeline_ = gst_pipeline_new(nullptr);
  {
    std::lock_guard lock(padMutex_);
    peers_.clear();
    for (const auto& link : builtLinks_) peers_[link.Out] = link.In;
  }
  TGstBuildContext ctx;
  ctx.pipeline_ = pipeline_;
  ctx.runtime_ = this;
  for (const auto& filter : built_) {
    if (!AsGst(filter)->BuildElements(ctx)) {
      FILTER_INFO info;
      filter->QueryFilterInfo(info);
      std::fprintf(stderr, "media: filter \"%s\" could not build its elements\n", info.achName.c_str());
      return E_FAIL;
    }
  }
  // Static pads: link each connection; output pads that lead nowhere end in a fake sink.
  std::vector<std::pair<const IPin*, GstPad*>> sources;
  {
    std::lock_guard lock(padMutex_);
    for (const auto& [pin, pad] : pads_)
      if (GST_PAD_DIRECTION(pad) == GST_PAD_SRC) sources.emplace_back(pin, pad);
  }
  for (const auto& [pin, pad] : sources) LinkPads(pin, pad);

  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
  gst_bus_set_sync_handler(bus, &TGstRuntime::OnBusMessage, this, nullptr);
  gst_object_unref(bus);
  if (!useClock_) gst_pipeline_use_clock(GST_PIPELINE(pipeline_), nullptr);
  return S_OK;
}

void TGstRuntime::LinkPads(const IPin* out, GstPad* srcPad) {
  GstPad* sinkPad = nullptr;
  if (out) {
    std::lock_guard lock(padMutex_);
    auto& slot = pads_[out];
    if (slot != srcPad) {
      if (slot) gst_object_unref(slot);
      slot = GST_PAD(gst_object_ref(srcPad));
    }
    if (const auto it = peers_.find(out); it != peers_.end())
      if (const auto p = pads_.find(it->second); p != pads_.end()) sinkPad = p->second;
  }
  if (gst_pad_is_linked(srcPad)) return;
  if (sinkPad && !gst_pad_is_linked(sinkPad)) {
    const GstPadLinkReturn ret = gst_pad_link(srcPad, sinkPad);
    if (ret != GST_PAD_LINK_OK)
      std::fprintf(stderr, "media: could not link %s to %s (%d)\n", GST_PAD_NAME(srcPad), GST_PAD_NAME(sinkPad),
                   static_cast<int>(ret));
    return;
  }
  // Nothing takes this output: let it run into a fake sink so the stream is not refused.
  GstElement* sink = gst_element_factory_make("fakesink", nullptr);
  g_object_set(sink, "sync", FALSE, "async", FALSE, nullptr);
  GstElement* parent = GST_ELEMENT(gst_object_get_parent(GST_OBJECT(srcPad)));
  GstElement* bin = parent ? GST_ELEMENT(gst_object_get_parent(GST_OBJECT(parent))) : nullptr;
  gst_bin_add(GST_BIN(bin ? bin : pipeline_), sink);
  GstPad* fakePad = gst_element_get_static_pad(sink, "sink");
  gst_pad_link(srcPad, fakePad);
  gst_object_unref(fakePad);
  gst_element_sync_state_with_parent(sink);
  if (bin) gst_object_unref(bin);
  if (parent) gst_object_unref(parent);
}

namespace {

// The file writer's own failures (a write refused by the disk, a file grown past what the
// file system takes, a full disk) as the codes of an error event; S_OK for other errors.
HRESULT FileWriteFault(GstMessage* message, const GError* error) {
  if (!error || error->domain != GST_RESOURCE_ERROR || !GST_IS_ELEMENT(GST_MESSAGE_SRC(message))) return S_OK;
  GstElementFactory* factory = gst_element_get_factory(GST_ELEMENT(GST_MESSAGE_SRC(message)));
  if (!factory || std::string_view(gst_plugin_feature_get_name(GST_PLUGIN_FEATURE(factory))) != "filesink") return S_OK;
  switch (error->code) {
    case GST_RESOURCE_ERROR_NO_SPACE_LEFT:
      return STG_E_MEDIUMFULL;
    case GST_RESOURCE_ERROR_WRITE:
    case GST_RESOURCE_ERROR_OPEN_WRITE:
    case GST_RESOURCE_ERROR_CLOSE:
    case GST_RESOURCE_ERROR_SYNC:
      return STG_E_WRITEFAULT;
    default:
      return S_OK;
  }
}

}  // namespace

GstBusSyncReply TGstRuntime::OnBusMessage(GstBus*, GstMessage* message, gpointer self) {
  auto* runtime = static_cast<TGstRuntime*>(self);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_EOS:
      runtime->ended_ = true;
      runtime->graph_.NotifyEvent(EC_COMPLETE, S_OK, 0);
      break;
    case GST_MESSAGE_ERROR: {
      GError* error = nullptr;
      gchar* debug = nullptr;
      gst_message_parse_error(message, &error, &debug);
      std::fprintf(stderr, "media: %s: %s\n", GST_OBJECT_NAME(GST_MESSAGE_SRC(message)),
                   error ? error->message : "error");
      const HRESULT writeFault = FileWriteFault(message, error);
      if (error) g_error_free(error);
      g_free(debug);
      runtime->graph_.NotifyEvent(EC_ERRORABORT, FAILED(writeFault) ? writeFault : E_FAIL, 0);
      break;
    }
    default:
      break;
  }
  gst_message_unref(message);
  return GST_BUS_DROP;
}

void TGstRuntime::Stop() {
  if (!pipeline_) return;
  gst_element_set_state(pipeline_, GST_STATE_NULL);
  GstBus* bus = gst_pipeline_get_bus(GST_PIPELINE(pipeline_));
  gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
  gst_object_unref(bus);
  for (const auto& filter : built_) AsGst(filter)->ReleaseElements();
  {
    std::lock_guard lock(padMutex_);
    for (auto& [pin, pad] : pads_) gst_object_unref(pad);
    pads_.clear();
    peers_.clear();
  }
  gst_object_unref(pipeline_);
  pipeline_ = nullptr;
  lastPosition_ = 0;
  ended_ = false;
  built_.clear();
  builtLinks_.clear();
}

void TGstRuntime::UseClock(bool useClock) {
  useClock_ = useClock;
  if (!pipeline_) return;
  if (useClock) gst_pipeline_auto_clock(GST_PIPELINE(pipeline_));
  else gst_pipeline_use_clock(GST_PIPELINE(pipeline_), nullptr);
}

bool TGstRuntime::HasPipeline() const { return pipeline_ != nullptr; }

HRESULT TGstRuntime::GetPosition(REFERENCE_TIME& position) {
  position = 0;
  gint64 value = 0;
  if (!pipeline_) return E_FAIL;
  // Right after a seek the pipeline may not answer yet: the last known position stands.
  // Positions are read to the millisecond: a splitter's clock units (1/90000 s) and its
  // conversions between bytes and time leave a reading microseconds off, so that the
  // picture at 8 s of a seek there read as 7.99999 s.
  if (gst_element_query_position(pipeline_, GST_FORMAT_TIME, &value) && value >= 0)
    lastPosition_ = (value + GST_MSECOND / 2) / GST_MSECOND * (GST_MSECOND / 100);
  position = lastPosition_;
  return S_OK;
}

HRESULT TGstRuntime::GetDuration(REFERENCE_TIME& duration) {
  duration = 0;
  gint64 value = 0;
  if (!pipeline_ || !gst_element_query_duration(pipeline_, GST_FORMAT_TIME, &value) || value < 0) return E_FAIL;
  duration = value / 100;
  return S_OK;
}

HRESULT TGstRuntime::Seek(REFERENCE_TIME position) {
  if (!pipeline_) return E_FAIL;
  const gint64 target = position * 100;
  lastPosition_ = position;
  ended_ = false;
  // A pipeline that is still starting takes a seek only once it has prerolled.
  gst_element_get_state(pipeline_, nullptr, nullptr, 5 * GST_SECOND);
  return gst_element_seek_simple(pipeline_, GST_FORMAT_TIME,
                                 static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), target)
             ? S_OK
             : E_FAIL;
}

GstClockTime TGstRuntime::RunningTime(GstElement* element) {
  if (!element) return 0;
  const GstClockTime t = gst_element_get_current_running_time(element);
  return GST_CLOCK_TIME_IS_VALID(t) ? t : 0;
}

}  // namespace platform::media
