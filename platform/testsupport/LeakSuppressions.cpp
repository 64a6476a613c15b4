// The leak checker's suppressions of a sanitizer build, linked into every program and test
// program: what third-party libraries keep for the life of the process. Every entry names a
// library (or, for GLib, its allocator), so that a leak of this project's code still shows.
extern "C" const char* __lsan_default_suppressions() {
  return
      // GLib's quark and interned-string tables, filled at load and while GStreamer registers
      // its plugins; GLib has no frame pointers, so the allocator is all a report names.
      "leak:^g_malloc$\n"
      // Fontconfig's configuration and font cache.
      "leak:libfontconfig.so\n"
      // libav's tables, made once by the decoders GStreamer loads.
      "leak:libavutil.so\n"
      // The OpenNI2 drivers that GStreamer's plugin scan loads.
      "leak:libOpenNI2.so\n"
      "leak:/OpenNI2/Drivers/\n";
}
