#include "Folders.h"
#include "Messaging.h"

#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace platform {
namespace {

// Names become file names: anything but letters, digits, '_', '-' and '.' is written as %XX.
std::string LockFileName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '_' || c == '-' || c == '.') {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xF];
    }
  }
  return out + ".lock";
}

}  // namespace

std::unique_ptr<TNamedMutex> TNamedMutex::Create(std::string_view name, bool& alreadyExists) {
  alreadyExists = false;
  const std::string folder = RuntimeFolder();
  if (folder.empty() || name.empty()) return nullptr;
  const std::string path = folder + LockFileName(name);
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result != 0) {
    if (errno != EWOULDBLOCK) {
      ::close(fd);
      return nullptr;
    }
    alreadyExists = true;
  }
  return std::unique_ptr<TNamedMutex>(new TNamedMutex(fd, result == 0));
}

TNamedMutex::~TNamedMutex() {
  // Closing the descriptor releases the lock; the file stays so that a holder and a new
  // opener always lock the same file.
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace platform
