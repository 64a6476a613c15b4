#pragma once
// The sound card's master volume, mute and left/right-only playback through the system
// mixer, and the start of the line-in monitor for a card with a rear line input.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Mixer.h"

struct TMixerInfo {
  int32_t SpeakersDest = -1;  // first destination of the speakers type
  int32_t WaveInDest = -1;    // first destination of the wave-in type
  int32_t SpeakersLineCount = 0;
  int32_t WaveInLineCount = 0;
  std::string ProductName;
};

class TAudioAdjustInfo {
 public:
  // Volume scale of the mixer's 16-bit range, its top value passed through.
  static constexpr int32_t kMaxVolume = 65536;

  explicit TAudioAdjustInfo(std::unique_ptr<platform::IMixer> mixer);
  ~TAudioAdjustInfo();  // back to stereo
  TAudioAdjustInfo(const TAudioAdjustInfo&) = delete;
  TAudioAdjustInfo& operator=(const TAudioAdjustInfo&) = delete;

  bool Available = false;     // a playback mixer exists
  int32_t MasterVolume = -1;  // -1 before the first read
  int32_t LineInVolume = -1;
  bool Muted = false;
  int32_t SpeakerLineIndex = -1;
  int32_t WaveInLineIndex = -1;
  uint8_t ChannelMode = 0;  // 0 stereo, 1 left only, 2 right only
  bool RearLineIn = false;
  std::unique_ptr<platform::IMixer> Mixer;
  std::vector<TMixerInfo> MixerInfos;
  std::vector<std::string> SpeakerLines, WaveInLines;
  int32_t MixerIndex = -1;        // device used for playback
  int32_t WaveInMixerIndex = -1;  // device used for the line input

  void SelectMixer(int32_t index);
  int32_t CurrentMixer() const { return current_; }
  void SetVolume(int32_t volume);
  void SetMute(bool on);
  void SetChannelMode(uint8_t mode);
  void MixerChanged();
  void CheckRearLineIn();
  void RunAudiovane();

  // How RunAudiovane starts a program (platform::StartProgram; tests count the starts).
  std::function<bool(std::string_view exe, const std::vector<std::string>& args)> StartProgram;

 private:
  // The last source line whose name contains "line" (any case), else the last line.
  static int32_t FindLineIndex(const std::vector<std::string>& lines);

  int32_t current_ = -1;
};

extern std::unique_ptr<TAudioAdjustInfo> TheAudioAdjustInfo;

// Creates TheAudioAdjustInfo on the given mixer (the system mixer when none) and starts the
// line-in monitor when a rear line input is found; DoneAudioAdjust frees it.
void InitAudioAdjust(std::unique_ptr<platform::IMixer> mixer = nullptr);
void DoneAudioAdjust();
