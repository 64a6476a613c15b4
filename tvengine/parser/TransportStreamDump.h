#pragma once
// Writes transport packets to a file, whole packets only, through a large buffer.
// A write error (a full disk) cuts the file back to whole packets and closes it; nothing
// more is written until the next Open.
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>

class TTransportStreamDump {
 public:
  // Creates or truncates the file; the system error number on failure, else 0.
  int32_t Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_ != nullptr; }
  // Whole packets only: bytes.size() must be a multiple of 188.
  void Write(std::span<const uint8_t> packets);
  int32_t LastError() const { return error_; }

 private:
  void Fail();

  struct TCloser {
    void operator()(FILE* f) const { std::fclose(f); }
  };
  std::unique_ptr<char[]> buffer_;  // declared first: the file closes before it is freed
  std::unique_ptr<FILE, TCloser> file_;
  int32_t error_ = 0;
};
