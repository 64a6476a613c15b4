#include "Folders.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/magic.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace platform {
namespace {

std::string EnvOrEmpty(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string HomeFolder() {
  std::string home = EnvOrEmpty("HOME");
  if (!home.empty()) return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

std::string StripTrailingSlash(std::string p) {
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

constexpr long kUdfSuperMagic = 0x15013346;

}  // namespace

std::string IncludeTrailingSlash(std::string_view path) {
  std::string p(path);
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

std::string ProgramFolder() {
  if (std::string over = EnvOrEmpty("TAVELO_PROGRAM_DIR"); !over.empty()) return IncludeTrailingSlash(over);
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return IncludeTrailingSlash(fs::current_path(ec).string());
  return IncludeTrailingSlash(exe.parent_path().string());
}

std::string ExecutableName() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return exe.filename().string() + ".exe";
}

std::string AppDataFolder() {
  if (std::string x = EnvOrEmpty("XDG_DATA_HOME"); !x.empty()) return StripTrailingSlash(x);
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : StripTrailingSlash(home) + "/.local/share";
}

std::string ConfigFolder() {
  if (std::string x = EnvOrEmpty("XDG_CONFIG_HOME"); !x.empty()) return StripTrailingSlash(x);
  const std::string home = HomeFolder();
  return home.empty() ? std::string() : StripTrailingSlash(home) + "/.config";
}

std::string DocumentsFolder() {
  const std::string home = StripTrailingSlash(HomeFolder());
  // The variable, when set, overrides user-dirs.dirs as it does for every XDG reader.
  if (std::string x = EnvOrEmpty("XDG_DOCUMENTS_DIR"); !x.empty() && x.front() == '/') return StripTrailingSlash(x);
  std::ifstream dirs(ConfigFolder() + "/user-dirs.dirs");
  std::string line;
  while (std::getline(dirs, line)) {
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(key, 0) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
    if (!value.empty() && value.front() == '/') return StripTrailingSlash(value);
  }
  return home;
}

std::string FallbackRoot() {
  const std::string home = HomeFolder();
  return home.empty() ? std::string("/") : IncludeTrailingSlash(home);
}

namespace {

// The runtime folder ("/" at its end) when it can be used, else why not.
struct TRuntimeFolderCheck {
  std::string Folder;
  std::string Problem;
};

TRuntimeFolderCheck CheckRuntimeFolder() {
  const std::string base = EnvOrEmpty("XDG_RUNTIME_DIR");
  const std::string folder =
      base.empty() ? "/tmp/tavelo-" + std::to_string(getuid()) : StripTrailingSlash(base) + "/tavelo";
  const auto refused = [&folder](const std::string& why) {
    return TRuntimeFolderCheck{{}, "The folder " + folder + why};
  };
  const auto failed = [&refused](const char* what) {
    return refused(" cannot be " + std::string(what) + ": " + std::generic_category().message(errno) + ".");
  };
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return failed("made");
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0) return failed("read");
  if (!S_ISDIR(st.st_mode)) return refused(" is not a folder of its own (a link or a file has its name).");
  if (st.st_uid != getuid())
    return refused(" belongs to another user (user id " + std::to_string(st.st_uid) + "), who can change what lies in it.");
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return failed("made private");
  return {folder + "/", {}};
}

}  // namespace

std::string RuntimeFolder() { return CheckRuntimeFolder().Folder; }

std::string RuntimeFolderProblem() { return CheckRuntimeFolder().Problem; }

bool IsCdRomPath(std::string_view path) {
  struct statfs st {};
  if (::statfs(std::string(path).c_str(), &st) != 0) return false;
  return st.f_type == ISOFS_SUPER_MAGIC || st.f_type == kUdfSuperMagic;
}

int64_t DiskFreeBytes(std::string_view path) {
  fs::path p = path.empty() ? fs::path(".") : fs::path(std::string(path));
  std::error_code ec;
  while (!fs::exists(p, ec)) {
    if (!p.has_parent_path() || p.parent_path() == p) return -1;
    p = p.parent_path();
  }
  struct statvfs st {};
  if (::statvfs(p.c_str(), &st) != 0) return -1;
  return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

bool FileExists(std::string_view path) {
  std::error_code ec;
  return fs::is_regular_file(fs::path(std::string(path)), ec);
}

bool DirectoryExists(std::string_view path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(fs::path(std::string(path)), ec);
}

mode_t NewFileMode() {
  // The kernel reports the umask without changing it; setting it to read it would, for a
  // moment, give files that other threads make the wrong mode.
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    constexpr std::string_view key = "Umask:";
    if (line.rfind(key, 0) != 0) continue;
    const unsigned long mask = std::strtoul(line.c_str() + key.size(), nullptr, 8);
    return static_cast<mode_t>(0666 & ~mask);
  }
  // No /proc: read it by setting it, to the strictest value meanwhile.
  const mode_t mask = ::umask(0077);
  ::umask(mask);
  return 0666 & ~mask;
}

bool ForceDirectories(std::string_view path) {
  std::error_code ec;
  const fs::path p{std::string(path)};
  if (fs::is_directory(p, ec)) return true;
  fs::create_directories(p, ec);
  return fs::is_directory(p, ec);
}

namespace {

constexpr std::string_view kTempMarker = ".tmp-";

// "<name>.tmp-<pid>-XXXXXX": the writer's process id makes a temporary of an interrupted
// save recognisable as ours and as stale once that process is gone.
std::string TemporaryPrefix(std::string_view fileName, pid_t pid) {
  return std::string(fileName) + std::string(kTempMarker) + std::to_string(pid) + "-";
}

// The writer's process id of one of our temporaries of fileName; 0 when the name is not one.
pid_t TemporaryOwner(std::string_view name, std::string_view fileName) {
  const std::string prefix = std::string(fileName) + std::string(kTempMarker);
  if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
  std::string_view rest = name.substr(prefix.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos || dash > 9 || rest.size() - dash - 1 != 6) return 0;
  pid_t pid = 0;
  for (const char c : rest.substr(0, dash)) {
    if (c < '0' || c > '9') return 0;
    pid = pid * 10 + (c - '0');
  }
  return pid;
}

bool ProcessGone(pid_t pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// Removes the temporaries of fileName (every file of the folder when empty) whose writer
// has ended.
void RemoveStaleTemporariesOf(const std::string& folder, std::string_view fileName) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    const size_t marker = name.rfind(kTempMarker);
    if (marker == std::string_view::npos || marker == 0) continue;
    const std::string_view target = name.substr(0, marker);
    if (!fileName.empty() && target != fileName) continue;
    const pid_t owner = TemporaryOwner(name, target);
    if (owner > 0 && owner != ::getpid() && ProcessGone(owner)) stale.emplace_back(name);
  }
  ::closedir(dir);
  const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return;
  for (const auto& name : stale) {
    struct stat st {};
    if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
      ::unlinkat(dirFd, name.c_str(), 0);
  }
  ::close(dirFd);
}

void SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

void RemoveStaleTemporaries(std::string_view folder) { RemoveStaleTemporariesOf(std::string(folder), {}); }

namespace {

bool WriteAndRename(std::string_view path, std::string_view bytes, bool toDisk) {
  const std::string target(path);
  const size_t slash = target.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash == 0 ? 1 : slash);
  const std::string fileName = slash == std::string::npos ? target : target.substr(slash + 1);
  if (toDisk) RemoveStaleTemporariesOf(folder, fileName);
  const std::string prefix = (folder.empty() ? std::string() : IncludeTrailingSlash(folder)) +
                             TemporaryPrefix(fileName, ::getpid());
  std::string temp = prefix + "XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false; else done += static_cast<size_t>(n);
  }
  // mkostemp makes the temporary 0600 whatever the umask says.
  ok = ok && ::fchmod(fd, NewFileMode()) == 0;
  // The data reaches the disk before the name does, so a power loss leaves the old or the
  // new file, never an empty one.
  ok = ok && (!toDisk || ::fsync(fd) == 0);
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), target.c_str()) == 0) {
    if (toDisk) SyncFolder(folder);
    return true;
  }
  ::unlink(temp.c_str());
  return false;
}

}  // namespace

bool WriteFileAtomically(std::string_view path, std::string_view bytes) { return WriteAndRename(path, bytes, true); }

bool ReplaceFile(std::string_view path, std::string_view bytes) { return WriteAndRename(path, bytes, false); }

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The copy of a move between file systems: the new file is made exclusively, filled and
// flushed before the original goes; on any failure the new file is removed again.
bool CopyThenRemove(const std::string& from, const std::string& to) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat info {};
  if (::fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    const int error = errno ? errno : EISDIR;
    ::close(in);
    errno = error;
    return false;
  }
  const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
  if (out < 0) {
    const int error = errno;
    ::close(in);
    errno = error;
    return false;
  }
  bool ok = true;
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!WriteAll(out, buffer, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  int error = ok ? 0 : errno;
  if (ok && ::fsync(out) != 0) {
    ok = false;
    error = errno;
  }
  if (::close(out) != 0 && ok) {
    ok = false;
    error = errno;
  }
  ::close(in);
  if (!ok) {
    ::unlink(to.c_str());
    errno = error ? error : EIO;
    return false;
  }
  ::unlink(from.c_str());
  return true;
}

}  // namespace

bool MoveFile(std::string_view from, std::string_view to) {
  const std::string source(from), target(to);
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) return true;
  int error = errno;
  if (error == EINVAL || error == ENOSYS) {
    // A file system that does not know the flag: a hard link never replaces either.
    if (::link(source.c_str(), target.c_str()) == 0) {
      ::unlink(source.c_str());
      return true;
    }
    error = errno;
    if (error == EPERM || error == EOPNOTSUPP) error = EXDEV;  // no hard links there: copy
  }
  if (error != EXDEV) {
    errno = error;
    return false;
  }
  return CopyThenRemove(source, target);
}

std::string KeepAside(std::string_view path, std::string_view name) {
  constexpr int kMaxNumber = 99;
  const std::string base(name);
  for (int n = 1; n <= kMaxNumber; ++n) {
    const std::string target = n == 1 ? base : base + "." + std::to_string(n);
    if (MoveFile(path, target)) return target;
    if (errno != EEXIST) break;
  }
  return {};
}

std::string KeepDamagedFile(std::string_view path) { return KeepAside(path, std::string(path) + ".damaged"); }

bool ReadWholeFile(std::string_view path, std::string& bytes) {
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string out;
  bool ok = true;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      out.append(buffer, static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    ok = n == 0;  // a folder in place of the file or an I/O error fails the read
    break;
  }
  ::close(fd);
  if (ok) bytes = std::move(out);
  return ok;
}

bool ReadSmallRegularFile(std::string_view path, std::string& bytes, size_t maxBytes) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the type is checked on
  // the descriptor that is read, so a swap after the check changes nothing.
  const int fd = ::open(std::string(path).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) <= maxBytes;
  std::string out;
  if (ok) {
    // The buffer starts at the file's size and grows only as far as one byte more than
    // allowed, which shows a file that grew since the check.
    const size_t limit = maxBytes + 1;
    out.resize(std::min(static_cast<size_t>(info.st_size) + 1, limit));
    size_t got = 0;
    for (;;) {
      if (got == out.size()) {
        if (out.size() == limit) break;
        out.resize(std::min(limit, out.size() * 2));
      }
      const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
      if (n > 0) {
        got += static_cast<size_t>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      ok = n == 0;
      break;
    }
    ok = ok && got <= maxBytes;
    out.resize(got);
  }
  ::close(fd);
  if (ok) bytes = std::move(out);
  return ok;
}

bool AppendToLog(std::string_view path, std::string_view text) {
  // O_APPEND and a single write keep the lines of several processes whole.
  const int fd = ::open(std::string(path).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const ssize_t written = ::write(fd, text.data(), text.size());
  ::close(fd);
  return written == static_cast<ssize_t>(text.size());
}

}  // namespace platform
