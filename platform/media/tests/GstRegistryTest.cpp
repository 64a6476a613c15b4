#include <gst/gst.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "IsolatedEnvironment.h"
#include "media/GstRuntime.h"

namespace platform::media {
namespace {

namespace fs = std::filesystem;

// Starts on fresh user folders (each its own home and cache folder) share GStreamer's plugin
// registry in the program folder: the first writes it there, the next uses it as it is, and
// none builds one in its cache folder; a plugin added since has the registry brought up to
// date at the next start.
TEST(GstRegistryTest, FreshUserFoldersShareTheProgramFoldersRegistry) {
  testsupport::TIsolatedEnvironment env;
  const std::string programFolder = env.Root() + "/program/";
  // Few plugins, so the scan takes no time: the core elements, and one that counts folders
  // in the user's home among what it depends on (GStreamer loaded it again for every new
  // home folder).
  const std::string plugins = env.Root() + "/plugins";
  fs::create_directories(programFolder);
  fs::create_directories(plugins);
  for (const char* plugin : {"libgstcoreelements.so", "libgstfrei0r.so"})
    if (fs::exists(std::string(TAVELO_GST_PLUGINS_DIR "/") + plugin))
      fs::create_symlink(std::string(TAVELO_GST_PLUGINS_DIR "/") + plugin, plugins + "/" + plugin);
  env.Set("TAVELO_PROGRAM_DIR", programFolder);
  env.Set("GST_PLUGIN_SYSTEM_PATH_1_0", plugins);
  const std::string registry = programFolder + kGstRegistryName;

  // Each start is a process of its own, as GStreamer is initialised once in a process.
  const auto startWith = [&](const std::string& cache) {
    env.Set("XDG_CACHE_HOME", cache);
    env.Set("HOME", cache + "/home");
    EXPECT_EXIT(
        {
          ::unsetenv("GST_REGISTRY");
          EnsureGstInitialised();
          std::exit(gst_is_initialized() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(cache + "/gstreamer-1.0")) << cache;
  };

  startWith(env.Root() + "/cache-1");
  ASSERT_TRUE(fs::exists(registry));
  const auto written = fs::last_write_time(registry);
  startWith(env.Root() + "/cache-2");
  EXPECT_EQ(fs::last_write_time(registry), written);

  const auto size = fs::file_size(registry);
  fs::create_symlink(TAVELO_GST_PLUGINS_DIR "/libgstapp.so", plugins + "/libgstapp.so");
  startWith(env.Root() + "/cache-3");
  EXPECT_GT(fs::file_size(registry), size);
}

}  // namespace
}  // namespace platform::media
