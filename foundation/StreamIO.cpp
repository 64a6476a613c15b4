/*
 * Implements the little-endian primitives. Each typed read or write copies the value's bytes
 * through memcpy into or out of a small buffer. All reads pass through TStreamReader::Read, which
 * checks the remaining length first. Strings carry an int32 length prefix.
 */
#include "StreamIO.h"

#include "Folders.h"

#include <bit>
#include <cstring>

// Values are copied in memory order, so the formats come out little-endian only on little-endian
// hosts; the build stops on any other host.
static_assert(std::endian::native == std::endian::little, "the file formats are little-endian");

void TStreamReader::Read(std::span<uint8_t> out) {
  if (out.size() > Remaining()) {
    // The reader moves to the end before throwing, so a caller that catches the error and keeps
    // reading gets another error rather than later data.
    pos_ = bytes_.size();
    throw EStreamError("read beyond the end of the stream");
  }
  std::memcpy(out.data(), bytes_.data() + pos_, out.size());
  pos_ += out.size();
}

bool TStreamWriter::SaveTo(std::string_view path) const { return platform::WriteFileAtomically(path, View()); }

void WriteByte(TStreamWriter& s, uint8_t value) { s.Write(std::span<const uint8_t>(&value, 1)); }

void WriteInt32(TStreamWriter& s, int32_t value) {
  uint8_t b[4];
  std::memcpy(b, &value, 4);
  s.Write(b);
}

void WriteBool32(TStreamWriter& s, bool value) { WriteInt32(s, value ? 1 : 0); }

// It stores a double's eight bytes, whatever the name says; ReadDateTime reads them back.
void WriteInt64(TStreamWriter& s, double value) {
  uint8_t b[8];
  std::memcpy(b, &value, 8);
  s.Write(b);
}

void WriteDateTime(TStreamWriter& s, double value) { WriteInt64(s, value); }

void WriteString(TStreamWriter& s, std::string_view text) {
  WriteInt32(s, static_cast<int32_t>(text.size()));
  s.Write(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

uint8_t ReadByte(TStreamReader& s) {
  uint8_t b = 0;
  s.Read(std::span<uint8_t>(&b, 1));
  return b;
}

int32_t ReadInt32(TStreamReader& s) {
  uint8_t b[4];
  s.Read(b);
  int32_t v;
  std::memcpy(&v, b, 4);
  return v;
}

bool ReadBool32(TStreamReader& s) { return ReadInt32(s) != 0; }

double ReadDateTime(TStreamReader& s) {
  uint8_t b[8];
  s.Read(b);
  double v;
  std::memcpy(&v, b, 8);
  return v;
}

std::string ReadString(TStreamReader& s) {
  const int32_t n = ReadInt32(s);
  // A string of 513 or more characters written by WriteString therefore does not read back. The
  // empty string written as length 0 reads back as empty through this same path.
  if (n < 1 || n > kMaxStreamString) return {};
  std::string text(static_cast<size_t>(n), '\0');
  s.Read(std::span<uint8_t>(reinterpret_cast<uint8_t*>(text.data()), text.size()));
  return text;
}

bool LoadFileBytes(std::string_view path, std::vector<uint8_t>& bytes, size_t maxBytes) {
  std::string raw;
  if (!platform::ReadSmallRegularFile(path, raw, maxBytes)) return false;
  bytes.assign(raw.begin(), raw.end());
  return true;
}
