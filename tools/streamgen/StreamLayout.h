#pragma once
// The description of the test streams, read from "streams/TestStreams.json" (data/).
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace streamgen {

class ELayoutError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct TVideoLayout {
  uint16_t Pid = 0;
  std::optional<uint32_t> Rgb;  // 0xRRGGBB; none for a scrambled service
  std::string Caption;
};

struct TAudioLayout {
  uint16_t Pid = 0;
  std::string Codec;  // "mp2" or "ac3"
  std::string Language;
  int32_t ToneHz = 0;  // 0 for a scrambled service
};

struct TTeletextLayout {
  uint16_t Pid = 0;
  std::string Language;
};

struct TSubtitleLayout {
  uint16_t Pid = 0;
  std::string Language;
  uint16_t CompositionPage = 1;
  uint16_t AncillaryPage = 1;
};

struct TEpgEventLayout {
  std::optional<int64_t> StartUtc;  // none: undefined start
  int32_t DurationSeconds = 0;
  std::string Title;
  std::string Text;
};

struct TScheduleLayout {
  int32_t SlotMinutes = 60;
  std::vector<std::string> Titles;
  std::vector<TEpgEventLayout> Events;
};

struct TEpgLayout {
  std::vector<TEpgEventLayout> PresentFollowing;
  std::optional<TScheduleLayout> Schedule;
};

struct TServiceLayout {
  uint16_t ServiceId = 0;
  std::string Name;
  std::string Provider;
  uint8_t ServiceType = 1;
  uint16_t PmtPid = 0;
  uint16_t PcrPid = 0x1FFF;
  bool Scrambled = false;
  uint16_t EcmPid = 0;
  uint16_t CaSystemId = 0;
  std::optional<TVideoLayout> Video;
  std::vector<TAudioLayout> Audio;
  std::optional<TTeletextLayout> Teletext;
  std::optional<TSubtitleLayout> Subtitles;
  std::optional<uint16_t> DataPid;
  std::optional<TEpgLayout> Epg;
};

struct TStreamFileLayout {
  std::string File;  // relative to the program folder
  uint16_t TransportStreamId = 0;
  uint16_t OriginalNetworkId = 0;
  bool Pat = true;
  bool Sdt = true;
  bool Eit = true;
  std::vector<TServiceLayout> Services;
};

struct TSampleRect {
  int32_t X = 0, Y = 0, Width = 0, Height = 0;
};

struct TStreamLayout {
  double LoopSeconds = 9.6;
  TSampleRect ColourSampleRect;  // where every picture shows its pure background colour
  int64_t ClockUtc = 0;  // seconds since 1970
  std::vector<TStreamFileLayout> Streams;
};

// Throws ELayoutError naming the first fault.
TStreamLayout ParseStreamLayout(const std::string& json);

}  // namespace streamgen
