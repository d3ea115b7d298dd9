// A sound-card mixer in memory for tests: cards and elements as given, values kept per element,
// every write counted; a card can be pulled out.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/analog/alsa_mixer.h"

class FakeAlsaMixer : public AlsaMixer {
 public:
  FakeAlsaMixer() { InstallAlsaMixer(this); }
  ~FakeAlsaMixer() override { InstallAlsaMixer(nullptr); }

  // A playback element with a volume range and a switch.
  static AlsaMixerElement Playback(const std::string& name, long min, long max) {
    AlsaMixerElement e;
    e.name = name;
    e.playbackVolume = e.playbackSwitch = true;
    e.playbackMin = min;
    e.playbackMax = max;
    return e;
  }
  static AlsaMixerElement Capture(const std::string& name, long min, long max) {
    AlsaMixerElement e;
    e.name = name;
    e.captureVolume = e.captureSwitch = true;
    e.captureMin = min;
    e.captureMax = max;
    return e;
  }
  void AddCard(const std::string& ctl, const std::string& name, std::vector<AlsaMixerElement> elements) {
    std::lock_guard lock(lock_);
    cards_.push_back({ctl, name, std::move(elements)});
  }
  void RemoveCard(const std::string& ctl) {
    std::lock_guard lock(lock_);
    std::erase_if(cards_, [&](const AlsaMixerCard& c) { return c.ctl == ctl; });
  }
  // Reads of this element fail from now on (writes still land).
  void FailReads(const std::string& ctl, const std::string& element) {
    std::lock_guard lock(lock_);
    failReads_[{ctl, element}] = true;
  }

  long Raw(const std::string& ctl, const std::string& element, bool capture) {
    std::lock_guard lock(lock_);
    return volumes_[{ctl, element, capture}];
  }
  void SetRaw(const std::string& ctl, const std::string& element, bool capture, long raw) {
    std::lock_guard lock(lock_);
    volumes_[{ctl, element, capture}] = raw;
  }
  int Switch(const std::string& ctl, const std::string& element, bool capture) {
    std::lock_guard lock(lock_);
    auto it = switches_.find({ctl, element, capture});
    return it == switches_.end() ? 1 : it->second;
  }
  void SetSwitchValue(const std::string& ctl, const std::string& element, bool capture, int on) {
    std::lock_guard lock(lock_);
    switches_[{ctl, element, capture}] = on;
  }
  int writes() {
    std::lock_guard lock(lock_);
    return writes_;
  }

  std::vector<AlsaMixerCard> Cards() override {
    std::lock_guard lock(lock_);
    return cards_;
  }
  bool GetVolume(const std::string& ctl, const std::string& element, bool capture, long* raw) override {
    std::lock_guard lock(lock_);
    if (!Present(ctl, element) || failReads_.count({ctl, element})) return false;
    *raw = volumes_[{ctl, element, capture}];
    return true;
  }
  bool SetVolume(const std::string& ctl, const std::string& element, bool capture, long raw) override {
    std::lock_guard lock(lock_);
    if (!Present(ctl, element)) return false;
    volumes_[{ctl, element, capture}] = raw;
    ++writes_;
    return true;
  }
  bool GetSwitch(const std::string& ctl, const std::string& element, bool capture, int* on) override {
    std::lock_guard lock(lock_);
    if (!Present(ctl, element) || failReads_.count({ctl, element})) return false;
    auto it = switches_.find({ctl, element, capture});
    *on = it == switches_.end() ? 1 : it->second;
    return true;
  }
  bool SetSwitch(const std::string& ctl, const std::string& element, bool capture, int on) override {
    std::lock_guard lock(lock_);
    if (!Present(ctl, element)) return false;
    switches_[{ctl, element, capture}] = on;
    ++writes_;
    return true;
  }

 private:
  bool Present(const std::string& ctl, const std::string& element) const {
    for (const AlsaMixerCard& c : cards_)
      if (c.ctl == ctl)
        for (const AlsaMixerElement& e : c.elements)
          if (e.name == element) return true;
    return false;
  }
  std::mutex lock_;
  std::vector<AlsaMixerCard> cards_;
  std::map<std::tuple<std::string, std::string, bool>, long> volumes_;
  std::map<std::tuple<std::string, std::string, bool>, int> switches_;
  std::map<std::pair<std::string, std::string>, bool> failReads_;
  int writes_ = 0;
};
