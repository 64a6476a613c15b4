#include "TransportStreamDump.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {
constexpr size_t kBufferSize = 188 * 4096;
constexpr off_t kPacketSize = 188;
}  // namespace

int32_t TTransportStreamDump::Open(const std::string& path) {
  Close();
  error_ = 0;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    error_ = errno != 0 ? errno : EIO;
    return error_;
  }
  file_.reset(f);
  // One buffer serves every file of this dump: a recording that is started again and again
  // does not allocate it each time.
  if (!buffer_) buffer_ = std::make_unique_for_overwrite<char[]>(kBufferSize);
  std::setvbuf(f, buffer_.get(), _IOFBF, kBufferSize);
  return 0;
}

void TTransportStreamDump::Close() {
  if (file_ && std::fflush(file_.get()) != 0) Fail();
  file_.reset();  // the buffer is kept for the next file
}

void TTransportStreamDump::Write(std::span<const uint8_t> packets) {
  if (!file_) return;
  if (std::fwrite(packets.data(), 1, packets.size(), file_.get()) != packets.size()) Fail();
}

void TTransportStreamDump::Fail() {
  if (error_ == 0) error_ = errno != 0 ? errno : EIO;
  // A full disk may have taken part of a packet: drop what is still buffered, then cut the
  // file back to whole packets.
  __fpurge(file_.get());
  const int fd = fileno(file_.get());
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_size % kPacketSize != 0)
    (void)::ftruncate(fd, st.st_size - st.st_size % kPacketSize);
  file_.reset();
}
