// The leak checker's settings and suppressions of a sanitizer build, linked into every
// program and test program: what third-party libraries keep for the life of the process.
// Every entry names a library, or a frame of a library that only that library's own
// allocations pass, so that a leak of this project's code still shows, also one allocated
// through GLib (a forgotten g_free, a GStreamer object never unreferenced). libav's blocks
// are not suppressed: a libav decoder's context, which points back to its element, would
// make a forgotten graph around it reachable. (GstObjects still alive at the end are also
// reported by GstLeakCheck.cpp.)
#include <cstdlib>
#include <unistd.h>

// GLib hands out GObjects, caps, buffers and much else from its slice allocator unless
// G_SLICE=always-malloc, and the checker cannot see into a slice: a GStreamer object the
// project forgets would go unreported. GLib reads the variable once, as GObject's library
// loads, before any code of the program runs; so a program started without it starts itself
// again with it (the same process, arguments and environment otherwise), and so do the
// programs it starts. A G_SLICE the user set is kept.
__attribute__((constructor)) static void TakeSlicesFromMalloc(int, char** argv, char**) {
  if (std::getenv("G_SLICE") || !argv || !argv[0]) return;
  ::setenv("G_SLICE", "always-malloc", 1);
  ::execv("/proc/self/exe", argv);
}

// GLib and GStreamer are built without frame pointers: the fast unwinder stops at g_malloc,
// and a block GLib made for itself would look like one a caller of ours forgot. The slower
// unwinder follows their unwind tables to the frame that made the block.
extern "C" const char* __asan_default_options() { return "fast_unwind_on_malloc=0"; }

extern "C" const char* __lsan_default_suppressions() {
  return
      // GLib's quark table grows in blocks and drops the block before, which its readers may
      // still hold; a quark or interned name is made only by these.
      "leak:^g_quark_from_string$\n"
      "leak:^g_quark_from_static_string$\n"
      "leak:^g_intern_string$\n"
      "leak:^g_intern_static_string$\n"
      // The table's first block, made by GLib's initializer as the library loads. GLib's own
      // frames there carry no names; the loader's frame that runs a shared library's
      // initializer does, and this project's code runs in no such initializer.
      "leak:^_dl_init$\n"
      // Fontconfig's configuration and font cache.
      "leak:libfontconfig.so\n"
      // gst-libav's muxer, which outlives its graph, is not suppressed here: a suppressed
      // block counts as reachable, and so does all it points to, the graph around a muxer
      // the project forgets included. The project tells the checker about the muxer it let
      // go (DetachStoppedMuxer).
      // The OpenNI2 drivers that GStreamer's plugin scan loads.
      "leak:libOpenNI2.so\n"
      "leak:/OpenNI2/Drivers/\n";
}
