// The leak checker's settings and suppressions of a sanitizer build, linked into every
// program and test program: what third-party libraries keep for the life of the process.
// Every entry names a library, or a frame of a library that only that library's own
// allocations pass, so that a leak of this project's code still shows, also one allocated
// through GLib (a forgotten g_free, a GStreamer object never unreferenced).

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
      // libav's tables, made once by the decoders GStreamer loads.
      "leak:libavutil.so\n"
      // gst-libav's muxer (avmux_dvd, which records), once a stream went through it, keeps
      // two references to itself that nobody holds: stopped and let go, it stays alive with
      // its pads and libav context, a cycle with no block outside pointing in. Its library
      // carries no symbols, so the entry names the frame below it that only a muxer of this
      // kind passes: the input it adds for each of its pads, which points to the pad and
      // from there to the muxer. (A GStreamer element this project forgets is still
      // reported, unless it is a muxer of GStreamer's collect-pads kind given a pad.)
      "leak:^gst_collect_pads_add_pad$\n"
      // The OpenNI2 drivers that GStreamer's plugin scan loads.
      "leak:libOpenNI2.so\n"
      "leak:/OpenNI2/Drivers/\n";
}
