// The check of a sanitizer build for GStreamer objects a program forgets, linked into every
// program and test program beside the leak checker's suppressions. The leak checker cannot
// see them: GLib keeps every object with a connected signal handler in a table of its own,
// and a forgotten element points into blocks the checker must leave to libav, so a pipeline
// nobody unreferenced still counts as reachable. GStreamer's "leaks" tracer keeps a list of
// every GstObject made since gst_init that has not been finalized; at the end of the program
// what is left on it, apart from what GStreamer's registry keeps until gst_deinit, was
// forgotten. It is reported like a sanitizer's finding (to the sanitizer's log when one is
// set, else the standard error) and the program ends with a failure.
//
// gst_deinit is not called: it waits for every streaming thread, which a forgotten pipeline
// that still plays never ends.
#include <gst/gst.h>
#include <sanitizer/common_interface_defs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <unistd.h>

namespace {

// Only GstObjects: buffers, caps and events are blocks the leak checker sees, and tracing
// each of them would cost much.
constexpr const char* kLeaksTracer = "leaks(filters=GstObject)";

pid_t checkedProcess = 0;

// GStreamer reads GST_TRACERS at gst_init, after this has run; tracers the user set are kept.
__attribute__((constructor)) void TraceGstObjects() {
  checkedProcess = ::getpid();
  const char* tracers = std::getenv("GST_TRACERS");
  if (!tracers || !*tracers) ::setenv("GST_TRACERS", kLeaksTracer, 1);
  else if (!std::strstr(tracers, "leaks")) ::setenv("GST_TRACERS", (std::string(tracers) + ";" + kLeaksTracer).c_str(), 1);
}

GstTracer* TakeLeaksTracer() {
  GList* tracers = gst_tracing_get_active_tracers();
  GstTracer* found = nullptr;
  for (GList* l = tracers; l && !found; l = l->next)
    if (std::strcmp(G_OBJECT_TYPE_NAME(l->data), "GstLeaksTracer") == 0) found = GST_TRACER(gst_object_ref(l->data));
  g_list_free_full(tracers, gst_object_unref);
  return found;
}

// The plugins and features that GStreamer loaded while the program ran: its registry holds
// them until gst_deinit.
bool KeptByRegistry(GObject* object) {
  return GST_IS_PLUGIN(object) || GST_IS_PLUGIN_FEATURE(object) || GST_IS_REGISTRY(object);
}

GstObject* Outermost(GstObject* object) {
  while (GstObject* parent = GST_OBJECT_PARENT(object)) object = parent;
  return object;
}

struct TForgotten {
  int Inside = 0;  // objects of the list below it (pads, elements of a bin)
  bool Listed = false;
};

std::string Describe(GstObject* object, const TForgotten& forgotten) {
  char line[256];
  std::snprintf(line, sizeof line, "  %s \"%s\" (%d references)", G_OBJECT_TYPE_NAME(object),
                GST_OBJECT_NAME(object) ? GST_OBJECT_NAME(object) : "", GST_OBJECT_REFCOUNT_VALUE(object));
  std::string text = line;
  if (!forgotten.Listed) text += " (itself not traced)";
  if (forgotten.Inside > 0) text += " with " + std::to_string(forgotten.Inside) + " more objects in it";
  return text + "\n";
}

// The process's end, after the leak checker's own check and every static object's
// destructor (a destructor function of the program runs after those).
__attribute__((destructor)) void ReportForgottenGstObjects() {
  if (::getpid() != checkedProcess || !gst_is_initialized()) return;  // a forked child; no GStreamer
  GstTracer* tracer = TakeLeaksTracer();
  if (!tracer) return;
  GstStructure* info = nullptr;
  g_signal_emit_by_name(tracer, "get-live-objects", &info);
  gst_object_unref(tracer);
  if (!info) return;
  // The list owns one reference of each object it names; the objects stay as they are, the
  // list is not freed.
  const GValue* live = gst_structure_get_value(info, "live-objects-list");
  std::map<GstObject*, TForgotten> outermost;
  int count = 0;
  for (guint i = 0, n = live ? gst_value_list_get_size(live) : 0; i < n; ++i) {
    const GstStructure* alive = gst_value_get_structure(gst_value_list_get_value(live, i));
    const GValue* value = alive ? gst_structure_get_value(alive, "object") : nullptr;
    if (!value || !G_VALUE_HOLDS_OBJECT(value)) continue;
    auto* object = static_cast<GObject*>(g_value_get_object(value));
    if (!GST_IS_OBJECT(object) || KeptByRegistry(object)) continue;
    ++count;
    GstObject* top = Outermost(GST_OBJECT(object));
    TForgotten& entry = outermost[top];
    if (top == GST_OBJECT(object)) entry.Listed = true;
    else ++entry.Inside;
  }
  if (count == 0) {
    gst_structure_free(info);
    return;
  }
  std::string report = "==" + std::to_string(::getpid()) + "==ERROR: GStreamer objects left alive at the end: " +
                       std::to_string(count) + " object(s)\n";
  // The largest groups first: a forgotten pipeline before the buses and indexes it made.
  std::vector<std::pair<GstObject*, TForgotten>> groups(outermost.begin(), outermost.end());
  std::stable_sort(groups.begin(), groups.end(),
                   [](const auto& a, const auto& b) { return a.second.Inside > b.second.Inside; });
  int shown = 0;
  for (const auto& [object, forgotten] : groups) {
    if (++shown > 40) {
      report += "  ...\n";
      break;
    }
    report += Describe(object, forgotten);
  }
  report += "SUMMARY: GStreamer: " + std::to_string(count) + " object(s) left alive in " +
            std::to_string(outermost.size()) + " group(s).";
  __sanitizer_report_error_summary(report.c_str());
  ::_exit(1);
}

}  // namespace
