// The ALSA simple mixer behind IMixer: one device per sound card, destinations and lines
// mapped by AlsaMixerMap. Without a card of its own (a container, a sandbox) the configured
// default control device stands for the card when it carries a mixer (a sound server's
// does); without either (or libasound failing) the mixer has no devices.
#include <alsa/asoundlib.h>

#include <memory>

#include "AlsaMixerMap.h"
#include "Mixer.h"
#include "PollWatcher.h"

namespace platform {

namespace {

// A deleter that lets unique_ptr close the mixer, so every early return in OpenMixer also releases
// a half-opened handle.
struct TMixerCloser {
  void operator()(snd_mixer_t* m) const { snd_mixer_close(m); }
};
using TMixerHandle = std::unique_ptr<snd_mixer_t, TMixerCloser>;

// One opened device. Elements holds the active simple elements read at open time, and the Self and
// Lines values in Destinations are indexes into that vector.
struct TCard {
  std::string Name;
  TMixerHandle Handle;
  std::vector<alsa::TElement> Elements;
  std::vector<alsa::TDestinationMap> Destinations;
};

TMixerHandle OpenMixer(const std::string& device) {
  snd_mixer_t* raw = nullptr;
  // Opens the mixer, attaches the device, registers the simple-element class and loads the
  // elements; any failing step returns nullptr, and the handle closes the mixer.
  if (snd_mixer_open(&raw, 0) < 0 || !raw) return nullptr;
  TMixerHandle handle(raw);
  if (snd_mixer_attach(raw, device.c_str()) < 0 || snd_mixer_selem_register(raw, nullptr, nullptr) < 0 ||
      snd_mixer_load(raw) < 0)
    return nullptr;
  return handle;
}

// Has the signature of libasound's error handler and discards every message.
void IgnoreLibraryError(const char*, int, const char*, int, const char*, ...) {}

// The card's name as its control device gives it.
std::string CardName(snd_mixer_t* mixer, const std::string& device) {
  snd_hctl_t* hctl = nullptr;
  // Reuses the hctl the mixer attached under this device name; an empty name is returned when
  // either query fails.
  if (snd_mixer_get_hctl(mixer, device.c_str(), &hctl) < 0 || !hctl) return {};
  snd_ctl_card_info_t* info = nullptr;
  snd_ctl_card_info_alloca(&info);
  if (snd_ctl_card_info(snd_hctl_ctl(hctl), info) < 0) return {};
  // The name is copied into the std::string before the stack-allocated info goes away.
  return snd_ctl_card_info_get_name(info);
}

class TAlsaMixer : public IMixer {
 public:
  TAlsaMixer() {
    int card = -1;
    while (snd_card_next(&card) >= 0 && card >= 0) AddCard("hw:" + std::to_string(card));
    if (cards_.empty()) {
      // Where no device is configured either, libasound would print why on the way.
      snd_lib_error_set_handler(IgnoreLibraryError);
      AddCard("default");
      // Passing nullptr restores libasound's default error output.
      snd_lib_error_set_handler(nullptr);
    }
    // Must run after every card has been added, because it installs callbacks on the elements of
    // all cards.
    WatchCards();
  }

  int32_t DeviceCount() const override { return static_cast<int32_t>(cards_.size()); }
  std::string ProductName(int32_t device) const override {
    const TCard* c = Card(device);
    return c ? c->Name : std::string();
  }
  int32_t DestinationCount(int32_t device) const override {
    const TCard* c = Card(device);
    return c ? static_cast<int32_t>(c->Destinations.size()) : 0;
  }
  TMixerComponent DestinationType(int32_t device, int32_t dest) const override {
    const alsa::TDestinationMap* d = Dest(device, dest);
    if (!d) return TMixerComponent::Undefined;
    return d->Capture ? TMixerComponent::WaveIn : TMixerComponent::Speakers;
  }
  std::vector<std::string> SourceLines(int32_t device, int32_t dest) const override {
    std::vector<std::string> names;
    if (const alsa::TDestinationMap* d = Dest(device, dest))
      for (const int32_t i : d->Lines) names.push_back(cards_[static_cast<size_t>(device)].Elements[i].Name);
    return names;
  }

  std::optional<TMixerLevel> GetLevel(int32_t device, int32_t dest, int32_t line) override {
    bool capture = false;
    snd_mixer_elem_t* e = Element(device, dest, line, capture);
    if (!e) return std::nullopt;
    long min = 0, max = 0, left = 0, right = 0;
    TMixerLevel level;
    // An element without a volume leaves Left and Right at 0 and reports only its mute state.
    if (capture ? snd_mixer_selem_has_capture_volume(e) : snd_mixer_selem_has_playback_volume(e)) {
      const int rc = capture ? snd_mixer_selem_get_capture_volume_range(e, &min, &max)
                             : snd_mixer_selem_get_playback_volume_range(e, &min, &max);
      if (rc < 0) return std::nullopt;
      const auto get = capture ? snd_mixer_selem_get_capture_volume : snd_mixer_selem_get_playback_volume;
      if (get(e, SND_MIXER_SCHN_FRONT_LEFT, &left) < 0) return std::nullopt;
      if (get(e, SND_MIXER_SCHN_FRONT_RIGHT, &right) < 0) right = left;  // mono element
      level.Left = alsa::FromAlsaVolume(left, min, max);
      level.Right = alsa::FromAlsaVolume(right, min, max);
    }
    // Starts at 1, so an element with no switch, or whose switch cannot be read, reads as unmuted.
    int on = 1;
    if (capture ? snd_mixer_selem_has_capture_switch(e) : snd_mixer_selem_has_playback_switch(e)) {
      const auto get = capture ? snd_mixer_selem_get_capture_switch : snd_mixer_selem_get_playback_switch;
      if (get(e, SND_MIXER_SCHN_FRONT_LEFT, &on) < 0) on = 1;
    }
    level.Mute = on == 0;
    return level;
  }

  bool SetVolume(int32_t device, int32_t dest, int32_t line, uint32_t left, uint32_t right) override {
    bool capture = false;
    snd_mixer_elem_t* e = Element(device, dest, line, capture);
    if (!e) return false;
    long min = 0, max = 0;
    if (capture) {
      if (!snd_mixer_selem_has_capture_volume(e) || snd_mixer_selem_get_capture_volume_range(e, &min, &max) < 0)
        return false;
      // Success is judged by the left channel alone; a mono element gets only that one write.
      const bool ok = snd_mixer_selem_set_capture_volume(e, SND_MIXER_SCHN_FRONT_LEFT, alsa::ToAlsaVolume(left, min, max)) >= 0;
      if (!snd_mixer_selem_is_capture_mono(e))
        snd_mixer_selem_set_capture_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, alsa::ToAlsaVolume(right, min, max));
      return Changed(ok);
    }
    if (!snd_mixer_selem_has_playback_volume(e) || snd_mixer_selem_get_playback_volume_range(e, &min, &max) < 0)
      return false;
    const bool ok = snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_LEFT, alsa::ToAlsaVolume(left, min, max)) >= 0;
    if (!snd_mixer_selem_is_playback_mono(e))
      snd_mixer_selem_set_playback_volume(e, SND_MIXER_SCHN_FRONT_RIGHT, alsa::ToAlsaVolume(right, min, max));
    return Changed(ok);
  }

  bool SetMute(int32_t device, int32_t dest, int32_t line, bool mute) override {
    bool capture = false;
    snd_mixer_elem_t* e = Element(device, dest, line, capture);
    if (!e) return false;
    if (capture)
      return Changed(snd_mixer_selem_has_capture_switch(e) && snd_mixer_selem_set_capture_switch_all(e, mute ? 0 : 1) >= 0);
    return Changed(snd_mixer_selem_has_playback_switch(e) && snd_mixer_selem_set_playback_switch_all(e, mute ? 0 : 1) >= 0);
  }

 private:
  void AddCard(const std::string& device) {
    TCard c;
    c.Handle = OpenMixer(device);
    // A device that fails to open is skipped, so device numbers count only the cards that opened,
    // in order.
    if (!c.Handle) return;
    c.Name = CardName(c.Handle.get(), device);
    for (snd_mixer_elem_t* e = snd_mixer_first_elem(c.Handle.get()); e; e = snd_mixer_elem_next(e)) {
      if (!snd_mixer_selem_is_active(e)) continue;
      // The fields follow TElement's order: name, index, playback volume, playback switch, capture
      // volume, capture switch.
      c.Elements.push_back({snd_mixer_selem_get_name(e), snd_mixer_selem_get_index(e),
                            snd_mixer_selem_has_playback_volume(e) != 0, snd_mixer_selem_has_playback_switch(e) != 0,
                            snd_mixer_selem_has_capture_volume(e) != 0, snd_mixer_selem_has_capture_switch(e) != 0});
    }
    c.Destinations = alsa::MapElements(c.Elements);
    cards_.push_back(std::move(c));
  }
  const TCard* Card(int32_t device) const {
    // Negative numbers and numbers past the end give nullptr, which every public method turns into
    // its empty answer.
    return device >= 0 && static_cast<size_t>(device) < cards_.size() ? &cards_[static_cast<size_t>(device)] : nullptr;
  }
  const alsa::TDestinationMap* Dest(int32_t device, int32_t dest) const {
    const TCard* c = Card(device);
    if (!c || dest < 0 || static_cast<size_t>(dest) >= c->Destinations.size()) return nullptr;
    return &c->Destinations[static_cast<size_t>(dest)];
  }
  snd_mixer_elem_t* Element(int32_t device, int32_t dest, int32_t line, bool& capture) const {
    const alsa::TDestinationMap* d = Dest(device, dest);
    if (!d) return nullptr;
    capture = d->Capture;
    int32_t index = d->Self;
    if (line >= 0) index = static_cast<size_t>(line) < d->Lines.size() ? d->Lines[static_cast<size_t>(line)] : -1;
    if (index < 0) return nullptr;
    const TCard& c = cards_[static_cast<size_t>(device)];
    const alsa::TElement& el = c.Elements[static_cast<size_t>(index)];
    // Without the event loop watching, take in the changes of other programs now.
    if (!watcher_ || !watcher_->Active()) snd_mixer_handle_events(c.Handle.get());
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_name(id, el.Name.c_str());
    snd_mixer_selem_id_set_index(id, el.Index);
    // The element is looked up again by name and index instead of storing an element pointer.
    return snd_mixer_find_selem(c.Handle.get(), id);
  }
  // A change made here is reported at once; changes of other programs (the desktop's mixer)
  // arrive as events of the card's control device, which the event loop watches.
  bool Changed(bool ok) {
    if (ok && OnControlChange) OnControlChange();
    return ok;
  }

  static int ElementEvent(snd_mixer_elem_t* elem, unsigned int mask) {
    // Drops removal events (compared exactly) and any mask without a value change; it always
    // returns 0.
    if (mask == SND_CTL_EVENT_MASK_REMOVE || !(mask & SND_CTL_EVENT_MASK_VALUE)) return 0;
    // The private pointer is the mixer installed in WatchCards; the flag is read by
    // HandleCardEvents.
    if (auto* self = static_cast<TAlsaMixer*>(snd_mixer_elem_get_callback_private(elem))) self->eventSeen_ = true;
    return 0;
  }

  void WatchCards() {
    std::vector<TPolledDescriptor> descriptors;
    for (TCard& c : cards_) {
      for (snd_mixer_elem_t* e = snd_mixer_first_elem(c.Handle.get()); e; e = snd_mixer_elem_next(e)) {
        // Every element gets the callback, including the inactive ones that are left out of
        // Elements.
        snd_mixer_elem_set_callback(e, &TAlsaMixer::ElementEvent);
        snd_mixer_elem_set_callback_private(e, this);
      }
      const int count = snd_mixer_poll_descriptors_count(c.Handle.get());
      if (count <= 0) continue;
      std::vector<pollfd> fds(static_cast<size_t>(count));
      const int filled = snd_mixer_poll_descriptors(c.Handle.get(), fds.data(), static_cast<unsigned>(count));
      for (int i = 0; i < filled; ++i)
        descriptors.push_back({fds[static_cast<size_t>(i)].fd, (fds[static_cast<size_t>(i)].events & POLLOUT) == 0});
    }
    // With no descriptors there is no watcher, and Element drains events itself on each call.
    if (!descriptors.empty()) watcher_ = std::make_unique<TPollWatcher>(descriptors, [this] { HandleCardEvents(); });
  }

  // Every control change of a card, whoever made it, is announced once it is read.
  void HandleCardEvents() {
    eventSeen_ = false;
    // Draining every card runs ElementEvent for each change, so several changes produce a single
    // OnControlChange.
    for (TCard& c : cards_) snd_mixer_handle_events(c.Handle.get());
    if (eventSeen_ && OnControlChange) OnControlChange();
    eventSeen_ = false;
  }

  std::vector<TCard> cards_;
  bool eventSeen_ = false;
  // Declared after cards_ and so destroyed before it: the notifiers are disabled before the mixer
  // handles close.
  std::unique_ptr<TPollWatcher> watcher_;
};

}  // namespace

// Always returns an object; with no usable card it simply has zero devices.
std::unique_ptr<IMixer> CreateSystemMixer() { return std::make_unique<TAlsaMixer>(); }

}  // namespace platform
