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

// Two starts on fresh user folders (each its own cache folder) share GStreamer's plugin
// registry in the program folder: the first writes it there, the second uses it as it is,
// and neither builds one in its cache folder.
TEST(GstRegistryTest, FreshUserFoldersShareTheProgramFoldersRegistry) {
  testsupport::TIsolatedEnvironment env;
  const std::string programFolder = env.Root() + "/program/";
  // One plugin, so the scan takes no time but has something to keep.
  const std::string plugins = env.Root() + "/plugins";
  fs::create_directories(programFolder);
  fs::create_directories(plugins);
  fs::create_symlink(TAVELO_GST_PLUGINS_DIR "/libgstcoreelements.so", plugins + "/libgstcoreelements.so");
  env.Set("TAVELO_PROGRAM_DIR", programFolder);
  env.Set("GST_PLUGIN_SYSTEM_PATH_1_0", plugins);
  const std::string registry = programFolder + kGstRegistryName;

  // Each start is a process of its own, as GStreamer is initialised once in a process.
  const auto startWith = [&](const std::string& cache) {
    env.Set("XDG_CACHE_HOME", cache);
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
}

}  // namespace
}  // namespace platform::media
