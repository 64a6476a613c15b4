/*
 * Forwards each dispatcher call to the given audio adjustment, or else to TheAudioAdjustInfo,
 * which is looked up at every call. It therefore follows that object being made or freed later.
 */
#include "AudioAdjustMixer.h"


int32_t TAudioAdjustMixer::MasterVolume() {
  const TAudioAdjustInfo* info = Info();
  return info ? info->MasterVolume : 0;
}

void TAudioAdjustMixer::SetVolume(int32_t volume) {
  if (TAudioAdjustInfo* info = Info()) info->SetVolume(volume);
}

bool TAudioAdjustMixer::Muted() {
  const TAudioAdjustInfo* info = Info();
  return info && info->Muted;
}

void TAudioAdjustMixer::SetMute(bool mute) {
  if (TAudioAdjustInfo* info = Info()) info->SetMute(mute);
}

int32_t TAudioAdjustMixer::ChannelMode() {
  const TAudioAdjustInfo* info = Info();
  return info ? info->ChannelMode : 0;
}

void TAudioAdjustMixer::SetChannelMode(int32_t mode) {
  // Modes are 0 stereo, 1 left only, 2 right only; anything else is no mode at all.
  if (mode < 0 || mode > 2) return;
  if (TAudioAdjustInfo* info = Info()) info->SetChannelMode(static_cast<uint8_t>(mode));
}
