#include "Folders.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <linux/magic.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

std::string RuntimeFolder() {
  std::string base = EnvOrEmpty("XDG_RUNTIME_DIR");
  std::string folder = base.empty() ? "/tmp/tavelo-" + std::to_string(getuid()) : StripTrailingSlash(base) + "/tavelo";
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid()) return {};
  if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return {};
  return folder + "/";
}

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

bool ForceDirectories(std::string_view path) {
  std::error_code ec;
  const fs::path p{std::string(path)};
  if (fs::is_directory(p, ec)) return true;
  fs::create_directories(p, ec);
  return fs::is_directory(p, ec);
}

bool WriteFileAtomically(std::string_view path, std::string_view bytes) {
  const std::string target(path);
  std::string temp = target + ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  bool ok = true;
  size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false; else done += static_cast<size_t>(n);
  }
  ok = ok && ::fchmod(fd, 0644) == 0;
  ok = ::close(fd) == 0 && ok;
  if (ok && std::rename(temp.c_str(), target.c_str()) == 0) return true;
  ::unlink(temp.c_str());
  return false;
}

bool ReadWholeFile(std::string_view path, std::string& bytes) {
  std::ifstream in(std::string(path), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace platform
