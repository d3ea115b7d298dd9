// The state one virtual analog card shares between its four filters: the tuner's channel,
// frequency and mode, the crossbar's route, the decoder's standard, the audio mode; and what is
// on air for that state (picture, tone, captions, signal).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "platform/analog/analog_catalogue.h"
#include "platform/analog/capture_formats.h"
#include "platform/analog/test_signal.h"

enum class CardInput { Tuner = 0, Composite = 1, SVideo = 2, SVideo2 = 3 };

struct OnAir {
  bool signal = false;
  LONG strength = 0;  // 0-100, falling off away from the carrier
  bool busy = false;
  bool stereo = true;  // FM: the station sends a stereo pilot  // the tuner has not settled since the last tune (the card's LockMs)
  PictureKind picture = PictureKind::NoSignal;
  double toneHz = 0;
  LineSystem lines = LineSystem::Lines525;
  LONG standard = 0;
  std::shared_ptr<const CaptionSchedule> captions;  // null: none (525 lines)
  std::shared_ptr<const std::vector<std::array<BYTE, 42>>> teletext;  // page 100 (625 lines)
  // FM: the station's RDS (null: none) and the clock tick it has been heard from, where its
  // groups start.
  std::shared_ptr<const RdsEncoder> rds;
  uint64_t heardSinceMs = 0;
};

class VirtualAnalogCard {
 public:
  explicit VirtualAnalogCard(AnalogCard card);

  const AnalogCard& Card() const { return card_; }

  // Tuner. A channel the card does not list is refused; a listed channel with no frequency
  // tunes to nothing (no signal).
  HRESULT SetChannel(LONG number);
  LONG Channel() const;
  void SetFrequencyKHz(uint32_t kHz);
  uint32_t FrequencyKHz() const;
  void SetRadio(bool radio);
  bool Radio() const;
  void SetCountry(LONG country);
  LONG Country() const;
  void SetInputType(TunerInputType type);
  TunerInputType InputType() const;

  // Crossbar and decoder.
  void SetInput(CardInput input);
  CardInput Input() const;
  HRESULT SetStandard(LONG standard);
  LONG Standard() const;
  void SetAudioMode(LONG mode);
  LONG AudioMode() const;

  OnAir Now() const;

  // A card that vanishes: the capture streams end with an error event.
  void Unplug() { unplugged_ = true; }
  bool Unplugged() const { return unplugged_; }

 private:
  AnalogCard card_;
  mutable std::mutex mutex_;
  LONG channel_ = 0;
  uint32_t frequencyKHz_ = 0;
  bool radio_ = false;
  LONG country_ = 1;
  TunerInputType inputType_ = TunerInputCable;
  CardInput input_ = CardInput::Tuner;
  LONG standard_;
  LONG audioMode_ = 0x2;  // stereo
  std::atomic<bool> unplugged_{false};
  uint64_t tunedAtMs_ = 0;  // clock tick of the last tune
  // Schedules by script and line system, made once.
  mutable std::map<std::pair<const CaptionScript*, LineSystem>, std::shared_ptr<const CaptionSchedule>> schedules_;
  mutable std::map<LONG, std::shared_ptr<const std::vector<std::array<BYTE, 42>>>> pages_;
};

CORVEXA_EXPORT_END
