#pragma once
// Assembles one test transport stream: the services' encoded pictures and sound, the
// service information (PAT, PMT, SDT, EIT, TDT), teletext, subtitles, scrambled and data
// payloads, multiplexed at a constant rate.
#include "ElementaryStream.h"
#include "StreamLayout.h"
#include "TsMuxer.h"

#include <map>
#include <vector>

namespace streamgen {

// Encoded material of one stream file, keyed by PID.
struct TEncodedMedia {
  std::map<uint16_t, std::vector<TVideoPicture>> Pictures;  // one content period each
  std::map<uint16_t, std::vector<TBytes>> AudioFrames;      // one content period each
};

struct TTimeline {
  static constexpr int64_t kPcrBase = 600 * kClock;               // PCR of the file's first byte
  static constexpr int64_t kStartDelay = kClock * 300 / 1000;     // first picture decoded 0.3 s in
  static constexpr int64_t kFrame = kClock / 25;
  static constexpr int64_t kMp2Frame = kClock * 1152 / 48000;
  static constexpr int64_t kAc3Frame = kClock * 1536 / 48000;
  static constexpr int64_t kSegmentFrames = 48;                   // encoded pictures repeated
};

class TTransponderBuilder {
 public:
  TTransponderBuilder(const TStreamLayout& layout, const TStreamFileLayout& stream, const TEncodedMedia& media);

  // The whole file; the mux rate is raised until every unit meets its deadline.
  TBytes Build(int64_t* muxRate = nullptr) const;

 private:
  void AddUnits(TTsMuxer& muxer) const;
  void AddServiceInformation(TTsMuxer& muxer, int64_t duration) const;
  void AddGuide(TTsMuxer& muxer, int64_t duration) const;
  void AddElementaryStreams(TTsMuxer& muxer, const TServiceLayout& service) const;
  void AddTeletext(TTsMuxer& muxer, const TServiceLayout& service, int64_t duration) const;
  void AddSubtitles(TTsMuxer& muxer, const TServiceLayout& service) const;
  void AddScrambled(TTsMuxer& muxer, const TServiceLayout& service, int64_t duration) const;
  void AddData(TTsMuxer& muxer, const TServiceLayout& service, int64_t duration) const;
  int64_t ContentDuration() const;

  const TStreamLayout& layout_;
  const TStreamFileLayout& stream_;
  const TEncodedMedia& media_;
};

}  // namespace streamgen
