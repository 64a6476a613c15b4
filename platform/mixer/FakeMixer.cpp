/*
 * Implements IMixer over the public Devices tree held in memory. At checks every index, and Level
 * turns a device, destination and line into the stored level, with line -1 meaning the
 * destination's own level. Reads and writes both go through Level. FailReads and FailWrites force
 * failures, and only accepted writes raise ChangeCount and call OnControlChange.
 */
#include "Mixer.h"

#include <utility>

namespace platform {

namespace {
template <class V>
auto* At(V& v, int32_t i) {
  // Gives nullptr for negative or past-end indexes; auto* becomes a const pointer when the vector
  // is const.
  return i >= 0 && static_cast<size_t>(i) < v.size() ? &v[static_cast<size_t>(i)] : nullptr;
}
}  // namespace

int32_t TFakeMixer::DeviceCount() const { return static_cast<int32_t>(Devices.size()); }

std::string TFakeMixer::ProductName(int32_t device) const {
  const auto* d = At(Devices, device);
  return d ? d->Name : std::string();
}

int32_t TFakeMixer::DestinationCount(int32_t device) const {
  const auto* d = At(Devices, device);
  return d ? static_cast<int32_t>(d->Destinations.size()) : 0;
}

TMixerComponent TFakeMixer::DestinationType(int32_t device, int32_t dest) const {
  const auto* d = At(Devices, device);
  const auto* t = d ? At(d->Destinations, dest) : nullptr;
  return t ? t->Type : TMixerComponent::Undefined;
}

std::vector<std::string> TFakeMixer::SourceLines(int32_t device, int32_t dest) const {
  std::vector<std::string> names;
  const auto* d = At(Devices, device);
  if (const auto* t = d ? At(d->Destinations, dest) : nullptr)
    for (const auto& line : t->Lines) names.push_back(line.Name);
  return names;
}

const TMixerLevel* TFakeMixer::Level(int32_t device, int32_t dest, int32_t line) const {
  const auto* d = At(Devices, device);
  const auto* t = d ? At(d->Destinations, dest) : nullptr;
  if (!t) return nullptr;
  if (line < 0) return &t->Level;
  const auto* l = At(t->Lines, line);
  return l ? &l->Level : nullptr;
}

TMixerLevel* TFakeMixer::Level(int32_t device, int32_t dest, int32_t line) {
  // Reuses the const lookup; the const_cast is sound because this overload only runs on a
  // non-const object.
  return const_cast<TMixerLevel*>(std::as_const(*this).Level(device, dest, line));
}

std::optional<TMixerLevel> TFakeMixer::GetLevel(int32_t device, int32_t dest, int32_t line) {
  const TMixerLevel* level = Level(device, dest, line);
  // A missing address and a forced failure both give nullopt.
  if (!level || FailReads) return std::nullopt;
  return *level;
}

bool TFakeMixer::SetVolume(int32_t device, int32_t dest, int32_t line, uint32_t left, uint32_t right) {
  TMixerLevel* level = Level(device, dest, line);
  if (!level || FailWrites) return false;
  level->Left = left;
  level->Right = right;
  // The count is raised before the callback, so the callback already sees the new count.
  ++ChangeCount;
  if (OnControlChange) OnControlChange();
  return true;
}

bool TFakeMixer::SetMute(int32_t device, int32_t dest, int32_t line, bool mute) {
  TMixerLevel* level = Level(device, dest, line);
  if (!level || FailWrites) return false;
  level->Mute = mute;
  ++ChangeCount;
  if (OnControlChange) OnControlChange();
  return true;
}

}  // namespace platform
