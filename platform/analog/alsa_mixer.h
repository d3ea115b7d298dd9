// The sound cards' mixer elements behind a seam (AlsaMixer): each card's simple elements with
// their playback and capture volume ranges and switches, read and written by card and element
// name. Tests install a fake; production uses alsa-lib's simple mixer.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>
#include <vector>

struct AlsaMixerElement {
  std::string name;  // "Master", "PCM", "Capture", "Line"
  bool playbackVolume = false, playbackSwitch = false;
  bool captureVolume = false, captureSwitch = false;
  long playbackMin = 0, playbackMax = 0;
  long captureMin = 0, captureMax = 0;
  bool HasPlayback() const { return playbackVolume || playbackSwitch; }
  bool HasCapture() const { return captureVolume || captureSwitch; }
};

struct AlsaMixerCard {
  std::string ctl;   // "hw:0"
  std::string name;  // the card's name, as the sound settings show it
  std::vector<AlsaMixerElement> elements;
};

class AlsaMixer {
 public:
  virtual ~AlsaMixer() = default;
  virtual std::vector<AlsaMixerCard> Cards() = 0;
  // Raw volume in the element's own range (the first channel's); false when the element or the
  // card is gone, or has no such volume.
  virtual bool GetVolume(const std::string& ctl, const std::string& element, bool capture, long* raw) = 0;
  virtual bool SetVolume(const std::string& ctl, const std::string& element, bool capture, long raw) = 0;
  // The switch: on (1) lets the sound through, off (0) mutes it.
  virtual bool GetSwitch(const std::string& ctl, const std::string& element, bool capture, int* on) = 0;
  virtual bool SetSwitch(const std::string& ctl, const std::string& element, bool capture, int on) = 0;
};

// The installed mixer (a fake in tests), else alsa-lib's.
AlsaMixer& SystemAlsaMixer();
void InstallAlsaMixer(AlsaMixer* mixer);

CORVEXA_EXPORT_END
