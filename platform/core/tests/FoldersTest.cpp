/*
 * Exercises the platform folder and file helpers, most tests inside a TIsolatedEnvironment whose
 * Root holds the home, data, config and runtime folders that the XDG variables name. The tests
 * cover where per-user folders come from, the checks on the private runtime folder and the wording
 * of RuntimeFolderProblem, free-space lookup, the two atomic writers and their sweep of stale
 * temporaries, whole-file reads, log appends that refuse symlinks, and moves that never overwrite.
 * Tests that loop over case tables use SCOPED_TRACE so a failure names its case, and most build a
 * fresh environment per case.
 */
#include "Folders.h"
#include "IsolatedEnvironment.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace platform;
using testsupport::TIsolatedEnvironment;

// The size check comes first so that substr never throws on a short name, and it also demands a
// name longer than the bare four-character suffix.
TEST(Folders, ExecutableNameCarriesTheWindowsSuffix) {
  const std::string name = ExecutableName();
  ASSERT_GT(name.size(), 4u);
  EXPECT_EQ(name.substr(name.size() - 4), ".exe");
}

// AppDataFolder and ConfigFolder follow XDG_DATA_HOME and XDG_CONFIG_HOME as set, while
// DocumentsFolder reads XDG_DOCUMENTS_DIR from user-dirs.dirs in the config folder, skipping
// comment lines and expanding $HOME.
TEST(Folders, PerUserFoldersFollowXdgVariables) {
  TIsolatedEnvironment env;
  EXPECT_EQ(AppDataFolder(), env.DataHome());
  EXPECT_EQ(ConfigFolder(), env.ConfigHome());
  EXPECT_EQ(DocumentsFolder(), env.Home());  // no user-dirs.dirs: the home folder
  testsupport::WriteFile(env.ConfigHome() + "/user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(DocumentsFolder(), env.Home() + "/Docs");
  // An empty XDG_DATA_HOME counts as unset, so the data folder falls back to .local/share under
  // the home folder.
  env.Set("XDG_DATA_HOME", "");
  EXPECT_EQ(AppDataFolder(), env.Home() + "/.local/share");
}

// RuntimeFolder appends "tavelo/" with its trailing slash to XDG_RUNTIME_DIR, and the folder must
// exist afterwards with permission bits of exactly 0700.
TEST(Folders, RuntimeFolderIsPrivate) {
  TIsolatedEnvironment env;
  const std::string folder = RuntimeFolder();
  ASSERT_EQ(folder, env.RuntimeDir() + "/tavelo/");
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// A runtime folder that is not the user's own is refused, and the reason names the folder:
// a link or a file in its place, one that cannot be made, and one of another user's (only
// root can make one here).
TEST(Folders, ARefusedRuntimeFolderIsNamedWithTheReason) {
  namespace fs = std::filesystem;
  // Each case names itself, spoils the tavelo entry under XDG_RUNTIME_DIR, gives the reason text
  // expected after the folder path, and says whether preparing it needs root.
  const struct {
    const char* What;
    void (*Prepare)(const std::string& runtime);
    const char* Reason;
    bool NeedsRoot;
  } cases[] = {
      {"a link to a folder",
       [](const std::string& runtime) {
         fs::create_directories(runtime + "/elsewhere");
         fs::create_directory_symlink(runtime + "/elsewhere", runtime + "/tavelo");
       },
       " is not a folder of its own", false},
      {"a file", [](const std::string& runtime) { testsupport::WriteFile(runtime + "/tavelo", "x"); },
       " is not a folder of its own", false},
      {"not to be made", [](const std::string& runtime) { fs::remove_all(runtime); },
       " cannot be made: No such file or directory", false},
      {"of another user",
       [](const std::string& runtime) {
         fs::create_directories(runtime + "/tavelo");
         ::chmod((runtime + "/tavelo").c_str(), 0777);
         // Only root may chown to another user id, hence NeedsRoot, and the ASSERT stops the case
         // when the chown fails instead of testing a folder that is still the user's own.
         ASSERT_EQ(::chown((runtime + "/tavelo").c_str(), 65534, 65534), 0);
       },
       " belongs to another user (user id 65534)", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.What);
    // GTEST_SKIP ends the whole test, not just this case, so the root-only case must stay last for
    // the others to run.
    if (c.NeedsRoot && ::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make (chown)";
    TIsolatedEnvironment env;
    // The first call proves the environment is usable before it is spoiled, and the remove_all
    // clears the folder it made so Prepare starts from nothing.
    ASSERT_EQ(RuntimeFolder(), env.RuntimeDir() + "/tavelo/");
    fs::remove_all(env.RuntimeDir() + "/tavelo");
    c.Prepare(env.RuntimeDir());
    // An unusable folder comes back as an empty string, never as a path.
    EXPECT_EQ(RuntimeFolder(), "");
    const std::string problem = RuntimeFolderProblem();
    // An rfind at position 0 is a prefix test, so any further detail after the reason is allowed.
    EXPECT_EQ(problem.rfind("The folder " + env.RuntimeDir() + "/tavelo" + c.Reason, 0), 0u) << problem;
    // The problem disappears once the variable names a usable folder, so the check is made again
    // on each call.
    env.Set("XDG_RUNTIME_DIR", env.Root());  // a usable one
    EXPECT_EQ(RuntimeFolderProblem(), "");
  }
}

// A path that does not exist yet is measured at the nearest existing folder above it, so it still
// reports positive free space.
TEST(Folders, FreeSpaceUsesTheNearestExistingFolder) {
  TIsolatedEnvironment env;
  const int64_t root = DiskFreeBytes(env.Root());
  EXPECT_GT(root, 0);
  EXPECT_GT(DiskFreeBytes(env.Root() + "/not/yet/there/file.mpg"), 0);
  EXPECT_FALSE(IsCdRomPath(env.Root()));
}

// Both writers: the saving one that waits for the disk and the one for pages rewritten as
// they arrive.
TEST(Folders, AtomicWriteReplacesWholeFileAndLeavesNoTemporary) {
  const struct {
    const char* name;
    bool (*write)(std::string_view, std::string_view);
  } writers[] = {{"saved to the disk", &WriteFileAtomically}, {"replaced", &ReplaceFile}};
  for (const auto& w : writers) {
    SCOPED_TRACE(w.name);
    TIsolatedEnvironment env;
    const std::string file = env.Root() + "/a.bin";
    // Writing a shorter second content shows the file is replaced whole, with no tail of "old
    // contents" left.
    ASSERT_TRUE(w.write(file, "old contents"));
    ASSERT_TRUE(w.write(file, "new"));
    std::string bytes;
    ASSERT_TRUE(ReadWholeFile(file, bytes));
    EXPECT_EQ(bytes, "new");
    int entries = 0;
    // Counting the root's entries catches a temporary left behind by either write; one leftover
    // would make the count six.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(env.Root())) ++entries;
    EXPECT_EQ(entries, 5);  // home, data, config, run and the file
    // A missing parent folder makes the write fail instead of creating the folders.
    EXPECT_FALSE(w.write(env.Root() + "/missing/dir/file", "x"));
  }
}

// An absolute XDG_DOCUMENTS_DIR in the environment wins over user-dirs.dirs and loses its trailing
// slash, but a relative one is ignored and the file's entry is used again.
TEST(Folders, DocumentsFolderVariableComesBeforeUserDirs) {
  TIsolatedEnvironment env;
  testsupport::WriteFile(env.ConfigHome() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  env.Set("XDG_DOCUMENTS_DIR", env.Root() + "/Papers/");
  EXPECT_EQ(DocumentsFolder(), env.Root() + "/Papers");
  env.Set("XDG_DOCUMENTS_DIR", "relative/not/used");
  EXPECT_EQ(DocumentsFolder(), env.Home() + "/Docs");
}

// A folder or a missing path gives false, with the output left as it was for the folder, whereas
// an empty file succeeds and clears the output.
TEST(Folders, ReadWholeFileReportsReadErrorsAsFalse) {
  TIsolatedEnvironment env;
  const std::string folder = env.Root() + "/a-folder";
  ASSERT_TRUE(ForceDirectories(folder));
  std::string bytes = "kept";
  EXPECT_FALSE(ReadWholeFile(folder, bytes));  // opens, then the read fails: no exception
  EXPECT_EQ(bytes, "kept");
  EXPECT_FALSE(ReadWholeFile(env.Root() + "/missing", bytes));
  testsupport::WriteFile(env.Root() + "/empty", "");
  EXPECT_TRUE(ReadWholeFile(env.Root() + "/empty", bytes));
  EXPECT_EQ(bytes, "");
}

namespace {
// The id of a process that has ended and been reaped.
pid_t EndedProcessId() {
  // The child calls _exit at once so no test state or atexit handlers run in it, and waitpid reaps
  // it so its id names an ended process.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}
}  // namespace

TEST(Folders, SaveRemovesTemporariesThatEndedWritersLeft) {
  TIsolatedEnvironment env;
  const std::string file = env.Root() + "/TDVBS.cfg";
  const std::string dead = std::to_string(EndedProcessId());
  // The test's parent stays alive for the whole test, giving an id that must count as a running
  // writer.
  const std::string live = std::to_string(::getppid());
  struct TCase {
    std::string name;
    bool removed;
  } cases[] = {
      {"TDVBS.cfg.tmp-" + dead + "-a1B2c3", true},        // interrupted save of an ended program
      {"TDVBS.cfg.tmp-" + live + "-a1B2c3", false},       // a save still running elsewhere
      {"Other.cfg.tmp-" + dead + "-a1B2c3", false},       // another file's: left for its own save
      {"TDVBS.cfg.backup", false},                         // the user's
      {"TDVBS.cfg.tmp-" + dead + "-toolong1", false},     // not a name we make
  };
  for (const auto& c : cases) testsupport::WriteFile(env.Root() + "/" + c.name, "partial");
  ASSERT_TRUE(WriteFileAtomically(file, "whole"));
  for (const auto& c : cases)
    EXPECT_EQ(FileExists(env.Root() + "/" + c.name), !c.removed) << c.name;
  EXPECT_EQ(testsupport::ReadFile(file), "whole");

  // At start a whole folder is swept the same way.
  testsupport::WriteFile(env.Root() + "/TSat.ini.tmp-" + dead + "-zzzzzz", "partial");
  // The folder sweep is not limited to one file, so Other.cfg's temporary from the ended process
  // now goes too, while the live process's temporary stays.
  RemoveStaleTemporaries(env.Root());
  EXPECT_FALSE(FileExists(env.Root() + "/TSat.ini.tmp-" + dead + "-zzzzzz"));
  EXPECT_FALSE(FileExists(env.Root() + "/Other.cfg.tmp-" + dead + "-a1B2c3"));
  EXPECT_TRUE(FileExists(env.Root() + "/TDVBS.cfg.tmp-" + live + "-a1B2c3"));
}

// AppendToLog creates a missing log and then adds to its end, but it refuses a log path that is a
// symlink whether or not the link's target exists.
TEST(Folders, LogsAreAppendedButNeverThroughAPlantedLink) {
  TIsolatedEnvironment env;
  const std::string outside = env.Root() + "/outside.txt";
  const std::string log = env.Root() + "/logs/a.log";
  ASSERT_TRUE(AppendToLog(env.Root() + "/plain.log", "one\n"));
  ASSERT_TRUE(AppendToLog(env.Root() + "/plain.log", "two\n"));
  EXPECT_EQ(testsupport::ReadFile(env.Root() + "/plain.log"), "one\ntwo\n");

  struct TCase {
    const char* what;
    bool targetExists;
  } cases[] = {{"link to an existing file", true}, {"link to where a file would be made", false}};
  for (const auto& c : cases) {
    std::filesystem::remove(outside);
    if (c.targetExists) testsupport::WriteFile(outside, "untouched");
    // Writing and then removing the log makes the logs folder exist, so the link can take the
    // log's place.
    testsupport::WriteFile(log, "");
    std::filesystem::remove(log);
    std::filesystem::create_symlink(outside, log);
    EXPECT_FALSE(AppendToLog(log, "line\n")) << c.what;
    // A dangling link must not lead AppendToLog to create its target, and an existing target keeps
    // its contents.
    EXPECT_EQ(FileExists(outside), c.targetExists) << c.what;
    if (c.targetExists) EXPECT_EQ(testsupport::ReadFile(outside), "untouched") << c.what;
    std::filesystem::remove(log);
  }
}

// A move never replaces a file or a folder, reports a folder that does not exist, and goes
// to another file system by copying.
TEST(Folders, MoveFileNeverReplacesAndCrossesFileSystems) {
  TIsolatedEnvironment env;
  const std::string from = env.Root() + "/buffer.mpg";
  const std::string kept = env.Root() + "/kept.mpg";
  testsupport::WriteFile(kept, "the user's file");
  std::filesystem::create_directory(env.Root() + "/folder");
  struct Case {
    std::string to;
    int error;
  } refused[] = {{kept, EEXIST}, {env.Root() + "/folder", EEXIST}, {env.Root() + "/missing/x.mpg", ENOENT}};
  // Each refused move reports EEXIST for a file or folder in the way and ENOENT for a missing
  // folder, and it leaves the source in place with its contents.
  for (const auto& c : refused) {
    testsupport::WriteFile(from, "buffer");
    // Clearing errno first means the check below sees only what MoveFile set.
    errno = 0;
    EXPECT_FALSE(MoveFile(from, c.to)) << c.to;
    EXPECT_EQ(errno, c.error) << c.to;
    EXPECT_EQ(testsupport::ReadFile(from), "buffer") << c.to;
  }
  EXPECT_EQ(testsupport::ReadFile(kept), "the user's file");
  EXPECT_TRUE(std::filesystem::is_directory(env.Root() + "/folder"));

  EXPECT_TRUE(MoveFile(from, env.Root() + "/film.mpg"));
  EXPECT_FALSE(FileExists(from));
  EXPECT_EQ(testsupport::ReadFile(env.Root() + "/film.mpg"), "buffer");

  // Another file system: the shared-memory one, when it is another here.
  struct stat here {}, there {};
  // st_dev differs only for paths on different file systems, so the cross-device part is skipped
  // when /dev/shm is missing or on the same one.
  if (::stat(env.Root().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system";
  // The process id in the name keeps concurrent test runs apart in the shared /dev/shm.
  const std::string away = "/dev/shm/move-test-" + std::to_string(::getpid()) + ".mpg";
  const std::string away2 = away + ".2";
  testsupport::WriteFile(away2, "taken");
  // Even across file systems, where the move is done by copying, an existing target is refused
  // with EEXIST and left as it was.
  EXPECT_FALSE(MoveFile(env.Root() + "/film.mpg", away2));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_EQ(testsupport::ReadFile(away2), "taken");
  EXPECT_TRUE(MoveFile(env.Root() + "/film.mpg", away));
  EXPECT_FALSE(FileExists(env.Root() + "/film.mpg"));
  EXPECT_EQ(testsupport::ReadFile(away), "buffer");
  // These files lie outside the isolated root, so they are removed here.
  std::filesystem::remove(away);
  std::filesystem::remove(away2);
}
