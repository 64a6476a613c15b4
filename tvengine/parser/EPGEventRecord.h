#pragma once
// One guide event as the parser hands it to the guide and now/next callbacks: 544 bytes
// of fixed fields, single-byte Windows-1252 text, every text zero-terminated.
#include <bit>
#include <cstddef>
#include <cstdint>

struct TEPGEventRecord {
  uint16_t ServiceId;   // 0-1: service id (programme number), little-endian
  uint8_t Reserved[2];  // 2-3: zero
  char EventDate[11];   // 4-14: UTC start date "MM/DD/YY"
  char StartTime[9];    // 15-23: UTC start time "HH:MM:SS"
  char Duration[9];     // 24-32: "HH:MM:SS"
  char EventName[255];  // 33-287: title
  char EventText[256];  // 288-543: description
};

static_assert(std::endian::native == std::endian::little, "the record's 16-bit field is little-endian");
static_assert(sizeof(TEPGEventRecord) == 544);
static_assert(offsetof(TEPGEventRecord, EventDate) == 4);
static_assert(offsetof(TEPGEventRecord, StartTime) == 15);
static_assert(offsetof(TEPGEventRecord, Duration) == 24);
static_assert(offsetof(TEPGEventRecord, EventName) == 33);
static_assert(offsetof(TEPGEventRecord, EventText) == 288);
