#pragma once
// The binary stream primitives that every file of both programs is written and read with.
// All values are little-endian. Readers work on the bytes of a whole file and throw
// EStreamError when a read would run past the end, so a truncated file is rejected and
// never read as zeros. Writers collect bytes; SaveTo writes them atomically.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class EStreamError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TStreamReader {
 public:
  explicit TStreamReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  explicit TStreamReader(std::string_view bytes)
      : bytes_(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) {}

  // Copies count bytes into out; throws EStreamError when fewer remain.
  void Read(std::span<uint8_t> out);
  size_t Position() const { return pos_; }
  size_t Size() const { return bytes_.size(); }
  size_t Remaining() const { return bytes_.size() - pos_; }

 private:
  std::span<const uint8_t> bytes_;
  size_t pos_ = 0;
};

class TStreamWriter {
 public:
  void Write(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::string_view View() const { return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()}; }
  // Writes the collected bytes to a temporary file and renames it over path.
  bool SaveTo(std::string_view path) const;

 private:
  std::vector<uint8_t> bytes_;
};

// Longest string that ReadString accepts; longer (and non-positive) lengths read as empty.
inline constexpr int32_t kMaxStreamString = 512;

void WriteByte(TStreamWriter& s, uint8_t value);
void WriteInt32(TStreamWriter& s, int32_t value);
void WriteBool32(TStreamWriter& s, bool value);
// Writes the 8 bytes of a date-time double as they stand in memory.
void WriteInt64(TStreamWriter& s, double value);
void WriteDateTime(TStreamWriter& s, double value);
// The int32 length, then the characters (any length; the empty string is the length alone).
void WriteString(TStreamWriter& s, std::string_view text);

uint8_t ReadByte(TStreamReader& s);
int32_t ReadInt32(TStreamReader& s);
bool ReadBool32(TStreamReader& s);
double ReadDateTime(TStreamReader& s);
// Lengths of 1 to 512 read that many characters; 0, negative or longer read as empty and
// consume only the length word.
std::string ReadString(TStreamReader& s);

// Reads a whole file into memory for a TStreamReader: only a regular file of at most
// maxBytes (a FIFO or a device in its place is not waited for). False when it cannot be read.
bool LoadFileBytes(std::string_view path, std::vector<uint8_t>& bytes, size_t maxBytes);
