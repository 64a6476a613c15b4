#pragma once
// The sound card's mixer as the engine sees it: devices, each with destinations (the
// playback "speakers" and the recording "wave-in"), each destination with named source
// lines. Volumes are 16-bit per side (0..65535; larger values are taken as the top).
// Backends: the ALSA simple mixer (CreateSystemMixer) and TFakeMixer for tests.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

enum class TMixerComponent : int32_t { Undefined = 0, Speakers = 4, WaveIn = 7 };

struct TMixerLevel {
  uint32_t Left = 0;
  uint32_t Right = 0;
  bool Mute = false;
};

// line -1 addresses the destination itself, 0.. its source lines.
class IMixer {
 public:
  virtual ~IMixer() = default;
  virtual int32_t DeviceCount() const = 0;
  virtual std::string ProductName(int32_t device) const = 0;
  virtual int32_t DestinationCount(int32_t device) const = 0;
  virtual TMixerComponent DestinationType(int32_t device, int32_t dest) const = 0;
  virtual std::vector<std::string> SourceLines(int32_t device, int32_t dest) const = 0;
  virtual std::optional<TMixerLevel> GetLevel(int32_t device, int32_t dest, int32_t line) = 0;
  // Volume of both sides; the mute stays as it is.
  virtual bool SetVolume(int32_t device, int32_t dest, int32_t line, uint32_t left, uint32_t right) = 0;
  virtual bool SetMute(int32_t device, int32_t dest, int32_t line, bool mute) = 0;

  // Called (on the caller's thread) after a control of the mixer changed.
  std::function<void()> OnControlChange;
};

// The ALSA simple mixer of every sound card; a mixer with no devices when there is no card.
std::unique_ptr<IMixer> CreateSystemMixer();

// A mixer held in memory; it reports each change it accepts through OnControlChange.
class TFakeMixer : public IMixer {
 public:
  struct TLine {
    std::string Name;
    TMixerLevel Level;
  };
  struct TDestination {
    TMixerComponent Type = TMixerComponent::Undefined;
    TMixerLevel Level;
    std::vector<TLine> Lines;
  };
  struct TDevice {
    std::string Name;
    std::vector<TDestination> Destinations;
  };
  std::vector<TDevice> Devices;
  bool FailReads = false;
  bool FailWrites = false;
  int32_t ChangeCount = 0;  // changes accepted

  int32_t DeviceCount() const override;
  std::string ProductName(int32_t device) const override;
  int32_t DestinationCount(int32_t device) const override;
  TMixerComponent DestinationType(int32_t device, int32_t dest) const override;
  std::vector<std::string> SourceLines(int32_t device, int32_t dest) const override;
  std::optional<TMixerLevel> GetLevel(int32_t device, int32_t dest, int32_t line) override;
  bool SetVolume(int32_t device, int32_t dest, int32_t line, uint32_t left, uint32_t right) override;
  bool SetMute(int32_t device, int32_t dest, int32_t line, bool mute) override;

  // The level addressed, or nullptr when it does not exist.
  TMixerLevel* Level(int32_t device, int32_t dest, int32_t line);
  const TMixerLevel* Level(int32_t device, int32_t dest, int32_t line) const;
};

}  // namespace platform
