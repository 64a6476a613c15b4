/*
 * Converts the 328-byte job record to and from bytes field by field at fixed offsets, and reads
 * and writes job-record files as magic, record, magic through the stream primitives.
 * ReadScheduleRecord loads the whole file into memory through ReadJobFile first, so the record is
 * parsed from memory and a short file ends in an EStreamError that is caught and returned as
 * false.
 */
#include "ScheduleRecord.h"

#include "Folders.h"
#include "StreamIO.h"

#include <algorithm>
#include <cstring>

namespace {

// memcpy writes at any byte offset with no alignment needs, which matters for the odd offsets such
// as Path at 69; the bytes go in native order.
template <typename T>
void Put(uint8_t* base, size_t offset, const T& value) {
  std::memcpy(base + offset, &value, sizeof(T));
}

template <typename T>
T Get(const uint8_t* base, size_t offset) {
  T value;
  std::memcpy(&value, base + offset, sizeof(T));
  return value;
}

}  // namespace

std::string TScheduleRecord::PathText() const {
  const auto end = std::find(Path.begin(), Path.end(), '\0');
  return std::string(Path.begin(), end);
}

void TScheduleRecord::SetPath(std::string_view path) {
  Path.fill('\0');
  // At least one zero is always left at the end: a 300-character path keeps its first 258
  // characters, and Path[258] stays zero.
  const size_t n = std::min(path.size(), Path.size() - 1);
  std::copy_n(path.begin(), n, Path.begin());
}

std::array<uint8_t, kScheduleRecordSize> TScheduleRecord::ToBytes() const {
  std::array<uint8_t, kScheduleRecordSize> b{};
  uint8_t* p = b.data();
  Put(p, 0, DeviceIndex);
  std::copy(Reserved.begin(), Reserved.end(), p + 4);
  Put(p, 8, StartTime);
  Put(p, 16, EndTime);
  Put(p, 24, Duration);
  Put(p, 28, CaptureSource);
  Put(p, 32, Channel);
  Put(p, 36, CaptureFormat);
  Put(p, 40, Width);
  Put(p, 44, Height);
  Put(p, 48, Quality);
  Put(p, 52, BitRate);
  Put(p, 56, FrameRateIndex);
  Put(p, 60, AudioOption);
  Put(p, 64, WeekdayMask);
  Put(p, 68, Naming);
  // Path fills bytes 69 to 327, since 69 + 259 = 328, the record size; bytes 4 to 7 carry Reserved
  // as it stands.
  std::copy(Path.begin(), Path.end(), p + 69);
  return b;
}

TScheduleRecord TScheduleRecord::FromBytes(std::span<const uint8_t, kScheduleRecordSize> bytes) {
  const uint8_t* p = bytes.data();
  TScheduleRecord r;
  r.DeviceIndex = Get<int32_t>(p, 0);
  std::copy_n(p + 4, 4, r.Reserved.begin());
  r.StartTime = Get<double>(p, 8);
  r.EndTime = Get<double>(p, 16);
  r.Duration = Get<int32_t>(p, 24);
  r.CaptureSource = Get<int32_t>(p, 28);
  r.Channel = Get<int32_t>(p, 32);
  r.CaptureFormat = Get<int32_t>(p, 36);
  r.Width = Get<int32_t>(p, 40);
  r.Height = Get<int32_t>(p, 44);
  r.Quality = Get<int32_t>(p, 48);
  r.BitRate = Get<int32_t>(p, 52);
  r.FrameRateIndex = Get<int32_t>(p, 56);
  r.AudioOption = Get<int32_t>(p, 60);
  r.WeekdayMask = Get<int32_t>(p, 64);
  // Naming is the single byte at 68, so it is read directly.
  r.Naming = p[68];
  std::copy_n(p + 69, kScheduleRecordPathSize, r.Path.begin());
  return r;
}

bool ReadJobFile(std::string_view fileName, std::string& bytes) {
  return platform::ReadSmallRegularFile(fileName, bytes, kJobFileMaxBytes);
}

bool ReadScheduleRecord(std::string_view fileName, TScheduleRecord& record) {
  try {
    std::string bytes;
    if (!ReadJobFile(fileName, bytes)) return false;
    TStreamReader in{std::string_view(bytes)};
    // A wrong leading magic returns before record is touched.
    if (ReadInt32(in) != kJobFileMagic) return false;
    std::array<uint8_t, kScheduleRecordSize> body{};
    in.Read(body);
    record = TScheduleRecord::FromBytes(body);
    // Bytes after the trailing magic are not checked, so a file with extra bytes after the second
    // 4500 still reads as true, as long as it stays within kJobFileMaxBytes.
    return ReadInt32(in) == kJobFileMagic;
  } catch (const EStreamError&) {
    return false;
  }
}

bool WriteScheduleRecord(std::string_view fileName, const TScheduleRecord& record) {
  TStreamWriter out;
  WriteInt32(out, kJobFileMagic);
  out.Write(record.ToBytes());
  WriteInt32(out, kJobFileMagic);
  return out.SaveTo(fileName);
}
