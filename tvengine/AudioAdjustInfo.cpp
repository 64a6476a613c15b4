/*
 * Scans every mixer device once at construction and records, for each device, its first speakers
 * and wave-in destinations and their line counts. It then picks one device for playback and one
 * for line input. SetVolume, SetMute and SetChannelMode act on the playback device. MixerChanged,
 * run by the mixer's change notification, reads volume, mute and line-in level back into the
 * public fields. InitAudioAdjust builds the instance and then looks for a rear line input.
 */
#include "AudioAdjustInfo.h"

#include <algorithm>
#include <cctype>

#include "Processes.h"

using platform::TMixerComponent;

std::unique_ptr<TAudioAdjustInfo> TheAudioAdjustInfo;

namespace {
constexpr size_t kMaxLineName = 64;

bool ContainsLineIgnoringCase(std::string_view name) {
  std::string lower(name);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find("line") != std::string::npos;
}
}  // namespace

TAudioAdjustInfo::TAudioAdjustInfo(std::unique_ptr<platform::IMixer> mixer) : Mixer(std::move(mixer)) {
  StartProgram = [](std::string_view exe, const std::vector<std::string>& args) {
    return platform::StartProgram(exe, args);
  };
  if (!Mixer) Mixer = std::make_unique<platform::TFakeMixer>();  // no devices

  const int32_t count = Mixer->DeviceCount();
  MixerInfos.resize(static_cast<size_t>(std::max(count, 0)));
  for (int32_t i = 0; i < count; ++i) {
    SelectMixer(i);
    TMixerInfo& info = MixerInfos[static_cast<size_t>(i)];
    info.ProductName = Mixer->ProductName(i);
    const int32_t dests = Mixer->DestinationCount(i);
    for (int32_t d = 0; d < dests; ++d) {
      const TMixerComponent type = Mixer->DestinationType(i, d);
      if (type == TMixerComponent::Speakers && info.SpeakersDest < 0) info.SpeakersDest = d;
      if (type == TMixerComponent::WaveIn && info.WaveInDest < 0) info.WaveInDest = d;
    }
    if (info.SpeakersDest >= 0) info.SpeakersLineCount = static_cast<int32_t>(Mixer->SourceLines(i, info.SpeakersDest).size());
    if (info.WaveInDest >= 0) info.WaveInLineCount = static_cast<int32_t>(Mixer->SourceLines(i, info.WaveInDest).size());
  }

  // Playback goes to the first device with a speakers destination, and line input to the first
  // device whose wave-in destination has more than one line. The loop stops early once both are
  // the same device. For example, device 0 with speakers only and device 1 with both and two lines
  // give 0 and 1.
  for (int32_t i = 0; i < count; ++i) {
    const TMixerInfo& info = MixerInfos[static_cast<size_t>(i)];
    if (MixerIndex < 0 && info.SpeakersDest >= 0) MixerIndex = i;
    if (WaveInMixerIndex < 0 && info.WaveInDest >= 0 && info.WaveInLineCount > 1) WaveInMixerIndex = i;
    if (MixerIndex >= 0 && MixerIndex == WaveInMixerIndex) break;
  }
  Available = MixerIndex >= 0;
  // When the playback device has a wave-in destination of its own, line input moves to it, even if
  // that destination has only one line.
  if (Available && WaveInMixerIndex != MixerIndex && MixerInfos[static_cast<size_t>(MixerIndex)].WaveInDest >= 0)
    WaveInMixerIndex = MixerIndex;

  // This is set before the early return, so MixerChanged still runs without a playback device, but
  // it returns at once.
  Mixer->OnControlChange = [this] { MixerChanged(); };
  // Fields of step 5 keep their initial values (-1, false, stereo, empty lists).
  if (!Available) return;

  SelectMixer(MixerIndex);
  const TMixerInfo& playback = MixerInfos[static_cast<size_t>(MixerIndex)];
  if (const auto level = Mixer->GetLevel(MixerIndex, playback.SpeakersDest, -1)) {
    Muted = level->Mute;
    MasterVolume = static_cast<int32_t>(std::min<uint32_t>(level->Left, kMaxVolume));
  }
  for (auto& name : Mixer->SourceLines(MixerIndex, playback.SpeakersDest)) SpeakerLines.push_back(name.substr(0, kMaxLineName));
  // For example, lines "Mic", "Line In", "CD" give index 1, and lines "Mic", "CD" give index 1,
  // the last line.
  SpeakerLineIndex = FindLineIndex(SpeakerLines);

  if (WaveInMixerIndex >= 0) {
    SelectMixer(WaveInMixerIndex);
    const TMixerInfo& rec = MixerInfos[static_cast<size_t>(WaveInMixerIndex)];
    if (rec.WaveInDest >= 0) {
      for (auto& name : Mixer->SourceLines(WaveInMixerIndex, rec.WaveInDest)) WaveInLines.push_back(name.substr(0, kMaxLineName));
      WaveInLineIndex = FindLineIndex(WaveInLines);
      // The line-in level is read only for a chosen line. An empty list gives index -1 and leaves
      // LineInVolume at -1.
      if (WaveInLineIndex >= 0)
        if (const auto level = Mixer->GetLevel(WaveInMixerIndex, rec.WaveInDest, WaveInLineIndex))
          LineInVolume = static_cast<int32_t>(std::min<uint32_t>(level->Left, kMaxVolume));
    }
  }
}

TAudioAdjustInfo::~TAudioAdjustInfo() {
  // Returning to stereo rewrites destination 0 with both sides, so a one-sided setting does not
  // outlast the object. Clearing the callback stops the mixer from calling into a freed object.
  SetChannelMode(0);
  if (Mixer) Mixer->OnControlChange = nullptr;
}

int32_t TAudioAdjustInfo::FindLineIndex(const std::vector<std::string>& lines) {
  // The search runs from the end and falls back to the last index, which is -1 for an empty list.
  for (size_t i = lines.size(); i-- > 0;)
    if (ContainsLineIgnoringCase(lines[i])) return static_cast<int32_t>(i);
  return static_cast<int32_t>(lines.size()) - 1;
}

void TAudioAdjustInfo::SelectMixer(int32_t index) {
  // Only the index is recorded. An index out of range leaves current_ unchanged.
  if (index >= 0 && index < Mixer->DeviceCount() && index != current_) current_ = index;
}

void TAudioAdjustInfo::SetVolume(int32_t volume) {
  if (!Available) return;
  // For example, 70000 becomes 65536 and -5 becomes 0.
  const auto v = static_cast<uint32_t>(std::clamp(volume, 0, kMaxVolume));
  SelectMixer(MixerIndex);
  Mixer->SetVolume(MixerIndex, MixerInfos[static_cast<size_t>(MixerIndex)].SpeakersDest, -1, v, v);
  // Destination 0 gets the same level on both sides except the silenced one: left only (1) zeroes
  // the right side, and right only (2) zeroes the left side.
  Mixer->SetVolume(MixerIndex, 0, -1, ChannelMode == 2 ? 0 : v, ChannelMode == 1 ? 0 : v);
}

void TAudioAdjustInfo::SetMute(bool on) {
  if (!Available) return;
  SelectMixer(MixerIndex);
  Mixer->SetMute(MixerIndex, MixerInfos[static_cast<size_t>(MixerIndex)].SpeakersDest, -1, on);
}

void TAudioAdjustInfo::SetChannelMode(uint8_t mode) {
  // The mode is stored even without a playback device, so it takes effect later through SetVolume.
  if (mode == ChannelMode) return;
  ChannelMode = mode;
  if (!Available) return;
  SelectMixer(MixerIndex);
  const auto level = Mixer->GetLevel(MixerIndex, 0, -1);
  if (!level) return;
  Muted = level->Mute;
  // The level of destination 0 is applied again so that the new channel mode silences its side. A
  // left side of 0, as left by right-only playback, takes the right side's level.
  const uint32_t volume = level->Left > 0 ? level->Left : level->Right;
  SetVolume(static_cast<int32_t>(std::min<uint32_t>(volume, kMaxVolume)));
}

void TAudioAdjustInfo::MixerChanged() {
  if (!Available) return;
  SelectMixer(MixerIndex);
  const TMixerInfo& playback = MixerInfos[static_cast<size_t>(MixerIndex)];
  if (playback.SpeakersDest >= 0)
    if (const auto level = Mixer->GetLevel(MixerIndex, playback.SpeakersDest, -1)) {
      Muted = level->Mute;
      // Right-only playback leaves the left side at 0 on cards whose speakers are
      // destination 0; the volume is then the right side's.
      const uint32_t volume = level->Left > 0 ? level->Left : level->Right;
      MasterVolume = static_cast<int32_t>(std::min<uint32_t>(volume, kMaxVolume));
    }
  if (WaveInMixerIndex >= 0) {
    const TMixerInfo& rec = MixerInfos[static_cast<size_t>(WaveInMixerIndex)];
    if (rec.WaveInDest >= 0 && WaveInLineIndex >= 0) {
      SelectMixer(WaveInMixerIndex);
      if (const auto level = Mixer->GetLevel(WaveInMixerIndex, rec.WaveInDest, WaveInLineIndex))
        LineInVolume = static_cast<int32_t>(std::min<uint32_t>(level->Left, kMaxVolume));
    }
  }
}

void TAudioAdjustInfo::CheckRearLineIn() {
  for (int32_t i = 0; i < static_cast<int32_t>(MixerInfos.size()); ++i) {
    SelectMixer(i);
    const TMixerInfo& info = MixerInfos[static_cast<size_t>(i)];
    // The first device whose product name holds the fragment, whose destination 1 has exactly
    // three source lines, and which has a wave-in destination sets RearLineIn.
    if (info.ProductName.find("C-Media Rear") != std::string::npos && Mixer->SourceLines(i, 1).size() == 3 &&
        info.WaveInDest >= 0) {
      RearLineIn = true;
      break;
    }
  }
  if (RearLineIn) RunAudiovane();
}

void TAudioAdjustInfo::RunAudiovane() {
  // A missing monitor program is no error: nothing happens.
  if (StartProgram) StartProgram("Audiovane.exe", {"on"});
}

void InitAudioAdjust(std::unique_ptr<platform::IMixer> mixer) {
  if (!mixer) mixer = platform::CreateSystemMixer();
  // The rear check runs after construction, so with no devices or no match, no program is started.
  TheAudioAdjustInfo = std::make_unique<TAudioAdjustInfo>(std::move(mixer));
  TheAudioAdjustInfo->CheckRearLineIn();
}

void DoneAudioAdjust() { TheAudioAdjustInfo.reset(); }
