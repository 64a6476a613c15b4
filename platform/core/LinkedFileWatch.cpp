/*
 * Holds the watched file open by descriptor so its link count can still be read after its name is
 * gone; Watch drops any earlier watch and tries a first open, and each StillLinked checks the
 * folder, then retries the open until it succeeds.
 */
#include "LinkedFileWatch.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Folders.h"

namespace platform {

TLinkedFileWatch::~TLinkedFileWatch() { Clear(); }

void TLinkedFileWatch::Watch(std::string_view path) {
  Clear();
  path_ = path;
  StillLinked();
}

void TLinkedFileWatch::Clear() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

bool TLinkedFileWatch::StillLinked() {
  if (path_.empty()) return true;
  const size_t slash = path_.rfind('/');
  if (slash != std::string::npos && !DirectoryExists(path_.substr(0, slash + 1))) return false;
  // Read only and without waiting, whatever sits at the path.
  if (fd_ < 0) fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  struct stat info {};
  // A file not opened yet, or one whose fstat fails, counts as still linked.
  return fd_ < 0 || ::fstat(fd_, &info) != 0 || info.st_nlink > 0;
}

}  // namespace platform
