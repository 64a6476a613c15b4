/*
 * Checks TLinkedFileWatch, which is given a path by Watch and later asked through StillLinked
 * whether that path still reaches the same file. Each case makes a fresh recordings folder,
 * optionally writes the file, starts the watch, applies one change and compares StillLinked with
 * the expected answer, and after Clear StillLinked must be true again.
 */
#include "LinkedFileWatch.h"
#include "IsolatedEnvironment.h"

#include <filesystem>
#include <functional>
#include <gtest/gtest.h>

namespace fs = std::filesystem;
using platform::TLinkedFileWatch;
using testsupport::TIsolatedEnvironment;

// What becomes of a file being written, and whether the watch still finds it linked. A
// file that appears only after the watch began is taken up by the first check.
TEST(LinkedFileWatch, TellsWhenTheFileOrItsFolderIsRemoved) {
  struct TCase {
    const char* Title;
    bool ExistsAtStart;
    std::function<void(const fs::path& folder, const fs::path& file)> Change;
    // Linked is expected false when the file or its folder is removed, when the folder is renamed,
    // or when the file is replaced by a new one, but true when the file is only renamed within its
    // folder.
    bool Linked;
  };
  const std::vector<TCase> cases = {
      {"left alone", true, [](const fs::path&, const fs::path&) {}, true},
      {"file removed", true, [](const fs::path&, const fs::path& file) { fs::remove(file); }, false},
      {"folder removed", true, [](const fs::path& folder, const fs::path&) { fs::remove_all(folder); }, false},
      {"folder renamed", true, [](const fs::path& folder, const fs::path&) { fs::rename(folder, folder.string() + "2"); }, false},
      {"file renamed in its folder", true,
       [](const fs::path&, const fs::path& file) { fs::rename(file, file.string() + ".old"); }, true},
      {"file removed and made again", true,
       [](const fs::path&, const fs::path& file) {
         fs::remove(file);
         testsupport::WriteFile(file.string(), "new");
       },
       false},
      {"file made after the start", false,
       [](const fs::path&, const fs::path& file) { testsupport::WriteFile(file.string(), "late"); }, true},
      {"file never made, folder removed", false, [](const fs::path& folder, const fs::path&) { fs::remove_all(folder); }, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Title);
    TIsolatedEnvironment env;
    const fs::path folder = env.Root() + "/recordings";
    const fs::path file = folder / "capture.mpg";
    fs::create_directories(folder);
    if (c.ExistsAtStart) testsupport::WriteFile(file.string(), "recorded");
    TLinkedFileWatch watch;
    watch.Watch(file.string());
    // Straight after Watch the file counts as linked, even when it does not exist yet.
    EXPECT_TRUE(watch.StillLinked());
    c.Change(folder, file);
    EXPECT_EQ(watch.StillLinked(), c.Linked);
    watch.Clear();
    EXPECT_TRUE(watch.StillLinked()) << "nothing watched";
  }
}
