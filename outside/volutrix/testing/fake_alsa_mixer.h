// A sound-card mixer in memory for tests: cards and elements as given, values kept per element,
// every write counted; a card can be pulled out. Compiled once in volutrix_testing.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <vector>

#include "platform/analog/alsa_mixer.h"

class FakeAlsaMixer : public AlsaMixer {
 public:
  FakeAlsaMixer();
  ~FakeAlsaMixer() override;

  // A playback element with a volume range and a switch.
  static AlsaMixerElement Playback(const std::string& name, long min, long max);
  static AlsaMixerElement Capture(const std::string& name, long min, long max);
  void AddCard(const std::string& ctl, const std::string& name, std::vector<AlsaMixerElement> elements);
  void RemoveCard(const std::string& ctl);
  // Reads of this element fail from now on (writes still land).
  void FailReads(const std::string& ctl, const std::string& element);

  long Raw(const std::string& ctl, const std::string& element, bool capture);
  void SetRaw(const std::string& ctl, const std::string& element, bool capture, long raw);
  int Switch(const std::string& ctl, const std::string& element, bool capture);
  void SetSwitchValue(const std::string& ctl, const std::string& element, bool capture, int on);
  int writes();

  std::vector<AlsaMixerCard> Cards() override;
  bool GetVolume(const std::string& ctl, const std::string& element, bool capture, long* raw) override;
  bool SetVolume(const std::string& ctl, const std::string& element, bool capture, long raw) override;
  bool GetSwitch(const std::string& ctl, const std::string& element, bool capture, int* on) override;
  bool SetSwitch(const std::string& ctl, const std::string& element, bool capture, int on) override;

 private:
  bool Present(const std::string& ctl, const std::string& element) const;
  std::mutex lock_;
  std::vector<AlsaMixerCard> cards_;
  std::map<std::tuple<std::string, std::string, bool>, long> volumes_;
  std::map<std::tuple<std::string, std::string, bool>, int> switches_;
  std::map<std::pair<std::string, std::string>, bool> failReads_;
  int writes_ = 0;
};
