#pragma once
// The 328-byte recording job and the job-record files ("Relay.rec", "IEPG.rec") that carry
// one job between the recording agent and the TV program: int32 4500, the record, int32 4500.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline constexpr int32_t kScheduleRecordSize = 328;
inline constexpr int32_t kJobFileMagic = 4500;
inline constexpr int32_t kScheduleRecordPathSize = 259;  // at most 258 characters and a zero
// The longest job the agent's item editor makes: 23 hours, 59 minutes and 59 seconds.
inline constexpr int32_t kMaxJobDurationSeconds = 23 * 3600 + 59 * 60 + 59;
// A job-record file is 336 bytes; anything much larger is not a job.
inline constexpr size_t kJobFileMaxBytes = 4096;

struct TScheduleRecord {
  int32_t DeviceIndex = 0;                 // 0 first capture device, 1 second
  std::array<uint8_t, 4> Reserved{};       // zero in records that either program builds
  double StartTime = 0;                    // local date-time
  double EndTime = 0;                      // start + duration
  int32_t Duration = 0;                    // seconds
  int32_t CaptureSource = 0;               // 8 DVB-S
  int32_t Channel = 0;                     // 1-based
  int32_t CaptureFormat = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t Quality = 0;
  int32_t BitRate = 0;                     // kbit/s
  int32_t FrameRateIndex = 0;
  int32_t AudioOption = 0;                 // 0 both, 1 audio only, 2 video only; +100 allowed
  int32_t WeekdayMask = 0;                 // 0 once; bit 0 Sunday ... bit 6 Saturday
  uint8_t Naming = 0;                      // 1 name built from source and date-time
  std::array<char, kScheduleRecordPathSize> Path{};  // zero-terminated single-byte text

  std::string PathText() const;            // Path up to its first zero
  void SetPath(std::string_view path);     // cut to 258 characters, zero-filled

  std::array<uint8_t, kScheduleRecordSize> ToBytes() const;
  static TScheduleRecord FromBytes(std::span<const uint8_t, kScheduleRecordSize> bytes);
  bool operator==(const TScheduleRecord&) const = default;
};

// The bytes of a job-record file: false unless it is a regular file of at most
// kJobFileMaxBytes (a FIFO or a device in its place is not waited for).
bool ReadJobFile(std::string_view fileName, std::string& bytes);
// True with the record when the file has 4500, 328 bytes and 4500. When only the trailing
// magic is wrong the record holds the 328 bytes read, and the result is false. A missing or
// short file gives false; the file is never changed.
bool ReadScheduleRecord(std::string_view fileName, TScheduleRecord& record);
// Writes 4500, the record and 4500 through a temporary file. False on any failure.
bool WriteScheduleRecord(std::string_view fileName, const TScheduleRecord& record);
