/*
 * Implements the mixer seam on alsa-lib's simple-element API. The volume and switch calls open a
 * handle through OpenMixer, look the element up with FindElement, do one read or write and close
 * the handle on return, so no handle or element pointer outlives a call. Cards walks the sound
 * cards the same way, with one handle per card. The only shared state is the pointer to the
 * installed mixer, which SystemAlsaMixer consults before it falls back to its own AlsaLibMixer.
 */
#include "platform/analog/alsa_mixer.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <memory>

namespace {

struct MixerCloser {
  void operator()(snd_mixer_t* mixer) const { snd_mixer_close(mixer); }
};
using MixerPtr = std::unique_ptr<snd_mixer_t, MixerCloser>;

// Opened per call: the mixer is touched rarely, and a fresh handle sees hot-plugged cards.
MixerPtr OpenMixer(const std::string& ctl) {
  snd_mixer_t* mixer = nullptr;
  if (snd_mixer_open(&mixer, 0) < 0) return nullptr;
  // Ownership passes here, so the early return below still closes the handle when a step fails.
  MixerPtr owned(mixer);
  // The order matters: attach picks the card, register adds the simple-element layer, and load
  // fills in the elements that FindElement and Cards look for.
  if (snd_mixer_attach(mixer, ctl.c_str()) < 0 || snd_mixer_selem_register(mixer, nullptr, nullptr) < 0 ||
      snd_mixer_load(mixer) < 0)
    return nullptr;
  return owned;
}

snd_mixer_elem_t* FindElement(snd_mixer_t* mixer, const std::string& name) {
  snd_mixer_selem_id_t* id;
  // The id is stack memory that goes away on return. The element found belongs to the mixer, so
  // callers keep their MixerPtr alive while they use it.
  snd_mixer_selem_id_alloca(&id);
  snd_mixer_selem_id_set_index(id, 0);
  snd_mixer_selem_id_set_name(id, name.c_str());
  return snd_mixer_find_selem(mixer, id);
}

class AlsaLibMixer : public AlsaMixer {
 public:
  std::vector<AlsaMixerCard> Cards() override {
    std::vector<AlsaMixerCard> cards;
    int card = -1;
    // Starting from -1 asks for the first card; after the last one alsa-lib sets the number back
    // to -1, which ends the loop.
    while (snd_card_next(&card) == 0 && card >= 0) {
      AlsaMixerCard entry;
      entry.ctl = "hw:" + std::to_string(card);
      char* name = nullptr;
      if (snd_card_get_name(card, &name) == 0 && name) {
        entry.name = name;
        // snd_card_get_name allocates the string and leaves freeing it to the caller.
        free(name);
      }
      MixerPtr mixer = OpenMixer(entry.ctl);
      // A card whose mixer does not open is left out, while one that opens without usable elements
      // is still listed.
      if (!mixer) continue;
      for (snd_mixer_elem_t* elem = snd_mixer_first_elem(mixer.get()); elem; elem = snd_mixer_elem_next(elem)) {
        if (!snd_mixer_selem_is_active(elem)) continue;
        AlsaMixerElement e;
        e.name = snd_mixer_selem_get_name(elem);
        e.playbackVolume = snd_mixer_selem_has_playback_volume(elem);
        e.playbackSwitch = snd_mixer_selem_has_playback_switch(elem);
        e.captureVolume = snd_mixer_selem_has_capture_volume(elem);
        e.captureSwitch = snd_mixer_selem_has_capture_switch(elem);
        if (e.playbackVolume) snd_mixer_selem_get_playback_volume_range(elem, &e.playbackMin, &e.playbackMax);
        if (e.captureVolume) snd_mixer_selem_get_capture_volume_range(elem, &e.captureMin, &e.captureMax);
        if (e.HasPlayback() || e.HasCapture()) entry.elements.push_back(e);
      }
      cards.push_back(std::move(entry));
    }
    return cards;
  }

  bool GetVolume(const std::string& ctl, const std::string& element, bool capture, long* raw) override {
    MixerPtr mixer = OpenMixer(ctl);
    snd_mixer_elem_t* elem = mixer ? FindElement(mixer.get(), element) : nullptr;
    if (!elem) return false;
    // Only the front left channel is read, while SetVolume writes all channels, so writing a read
    // value back levels channels that differed.
    const auto channel = SND_MIXER_SCHN_FRONT_LEFT;
    return (capture ? snd_mixer_selem_get_capture_volume(elem, channel, raw)
                    : snd_mixer_selem_get_playback_volume(elem, channel, raw)) == 0;
  }
  bool SetVolume(const std::string& ctl, const std::string& element, bool capture, long raw) override {
    MixerPtr mixer = OpenMixer(ctl);
    snd_mixer_elem_t* elem = mixer ? FindElement(mixer.get(), element) : nullptr;
    if (!elem) return false;
    return (capture ? snd_mixer_selem_set_capture_volume_all(elem, raw)
                    : snd_mixer_selem_set_playback_volume_all(elem, raw)) == 0;
  }
  bool GetSwitch(const std::string& ctl, const std::string& element, bool capture, int* on) override {
    MixerPtr mixer = OpenMixer(ctl);
    snd_mixer_elem_t* elem = mixer ? FindElement(mixer.get(), element) : nullptr;
    if (!elem) return false;
    const auto channel = SND_MIXER_SCHN_FRONT_LEFT;
    return (capture ? snd_mixer_selem_get_capture_switch(elem, channel, on)
                    : snd_mixer_selem_get_playback_switch(elem, channel, on)) == 0;
  }
  bool SetSwitch(const std::string& ctl, const std::string& element, bool capture, int on) override {
    MixerPtr mixer = OpenMixer(ctl);
    snd_mixer_elem_t* elem = mixer ? FindElement(mixer.get(), element) : nullptr;
    if (!elem) return false;
    return (capture ? snd_mixer_selem_set_capture_switch_all(elem, on)
                    : snd_mixer_selem_set_playback_switch_all(elem, on)) == 0;
  }
};

// Not owned: an installed mixer must outlive its use, and installing null brings the alsa-lib one
// back.
std::atomic<AlsaMixer*> g_installed{nullptr};

}  // namespace

AlsaMixer& SystemAlsaMixer() {
  if (AlsaMixer* installed = g_installed.load()) return *installed;
  static AlsaLibMixer mixer;
  return mixer;
}

void InstallAlsaMixer(AlsaMixer* mixer) { g_installed = mixer; }
