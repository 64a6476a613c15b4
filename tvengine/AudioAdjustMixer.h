#pragma once
// The command dispatcher's mixer served by the audio adjustment (TheAudioAdjustInfo when
// none is given; without one every operation does nothing and reads answer 0).
#include "AudioAdjustInfo.h"
#include "CommandDispatcher.h"

class TAudioAdjustMixer : public IAudioMixer {
 public:
  explicit TAudioAdjustMixer(TAudioAdjustInfo* info = nullptr) : info_(info) {}
  int32_t MasterVolume() override;
  void SetVolume(int32_t volume) override;
  bool Muted() override;
  void SetMute(bool mute) override;
  int32_t ChannelMode() override;
  void SetChannelMode(int32_t mode) override;

 private:
  TAudioAdjustInfo* Info() const { return info_ ? info_ : TheAudioAdjustInfo.get(); }
  TAudioAdjustInfo* info_;
};
