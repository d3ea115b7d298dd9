/*
 * Holds the state of a simulated analog card and works out what it receives in that state. The
 * setters store their value under one mutex, and tuning also notes the time. Now reads everything
 * under the same lock and derives signal, picture, tone, captions and teletext afresh, so a change
 * shows at the next call and nobody is notified. Only the caption schedules and teletext pages are
 * kept between calls.
 */
#include "platform/analog/virtual_analog_card.h"

#include "platform/analog/teletext.h"
#include "platform/dshow/core/codes.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

// Starts on the first channel in the list that has a frequency. If none has one, channel and
// frequency stay 0 and the tuner receives nothing.
VirtualAnalogCard::VirtualAnalogCard(AnalogCard card) : card_(std::move(card)), standard_(card_.standard) {
  for (const auto& c : card_.channels)
    if (c.frequencyKHz != 0) {
      channel_ = c.number;
      frequencyKHz_ = c.frequencyKHz;
      break;
    }
}

HRESULT VirtualAnalogCard::SetChannel(LONG number) {
  // Looked up before locking, as the card's description does not change after construction.
  const AnalogChannel* channel = card_.Channel(number);
  if (!channel) return E_INVALIDARG;
  std::lock_guard hold(mutex_);
  channel_ = number;
  frequencyKHz_ = channel->frequencyKHz;
  tunedAtMs_ = ClockTickMs();
  return S_OK;
}

LONG VirtualAnalogCard::Channel() const {
  std::lock_guard hold(mutex_);
  return channel_;
}

void VirtualAnalogCard::SetFrequencyKHz(uint32_t kHz) {
  std::lock_guard hold(mutex_);
  frequencyKHz_ = kHz;
  tunedAtMs_ = ClockTickMs();
  // A frequency that matches no channel, or one set in radio mode, leaves the channel number as it
  // was.
  if (!radio_)
    if (const AnalogChannel* c = card_.ChannelAt(kHz)) channel_ = c->number;
}

uint32_t VirtualAnalogCard::FrequencyKHz() const {
  std::lock_guard hold(mutex_);
  return frequencyKHz_;
}

void VirtualAnalogCard::SetRadio(bool radio) {
  std::lock_guard hold(mutex_);
  // Switching between television and radio starts the settling time again; setting the same mode
  // twice does not.
  if (radio_ != radio) tunedAtMs_ = ClockTickMs();
  radio_ = radio;
}

bool VirtualAnalogCard::Radio() const {
  std::lock_guard hold(mutex_);
  return radio_;
}

void VirtualAnalogCard::SetCountry(LONG country) {
  std::lock_guard hold(mutex_);
  country_ = country;
}

LONG VirtualAnalogCard::Country() const {
  std::lock_guard hold(mutex_);
  return country_;
}

void VirtualAnalogCard::SetInputType(TunerInputType type) {
  std::lock_guard hold(mutex_);
  inputType_ = type;
}

TunerInputType VirtualAnalogCard::InputType() const {
  std::lock_guard hold(mutex_);
  return inputType_;
}

void VirtualAnalogCard::SetInput(CardInput input) {
  std::lock_guard hold(mutex_);
  input_ = input;
}

CardInput VirtualAnalogCard::Input() const {
  std::lock_guard hold(mutex_);
  return input_;
}

// The expression standard & (standard - 1) clears the lowest set bit: 0x10 gives 0 and passes, 0x3
// gives 0x2 and is refused.
HRESULT VirtualAnalogCard::SetStandard(LONG standard) {
  // One bit, and one the decoder knows.
  if (standard == 0 || (standard & (standard - 1)) != 0 || standard > AnalogVideo_PAL_N_COMBO) return E_INVALIDARG;
  std::lock_guard hold(mutex_);
  standard_ = standard;
  return S_OK;
}

LONG VirtualAnalogCard::Standard() const {
  std::lock_guard hold(mutex_);
  return standard_;
}

void VirtualAnalogCard::SetAudioMode(LONG mode) {
  std::lock_guard hold(mutex_);
  audioMode_ = mode;
}

LONG VirtualAnalogCard::AudioMode() const {
  std::lock_guard hold(mutex_);
  return audioMode_;
}

OnAir VirtualAnalogCard::Now() const {
  std::lock_guard hold(mutex_);
  OnAir air;
  air.standard = standard_;
  air.lines = LineSystemOf(standard_);
  // The other inputs bypass the tuner, so they are answered before the settling time and the radio
  // mode are looked at.
  if (input_ != CardInput::Tuner) {
    air.signal = true;
    air.strength = 100;
    air.picture = input_ == CardInput::Composite ? PictureKind::Ramp
                  : input_ == CardInput::SVideo  ? PictureKind::Checkerboard
                                                 : PictureKind::Stripes;
    air.toneHz = 0;
    return air;
  }
  // Until the tuner has settled nothing is heard.
  if (card_.lockMs != 0 && ClockTickMs() < tunedAtMs_ + card_.lockMs) {
    // With lockMs 500 and a tune at tick 10000, the card is busy up to tick 10499 and receives
    // from 10500.
    air.busy = true;
    return air;
  }
  // Frequencies are unsigned, so the smaller is taken from the larger; a plain difference would
  // wrap round on one side of the carrier.
  auto offset = [&](uint32_t carrier) { return carrier > frequencyKHz_ ? carrier - frequencyKHz_ : frequencyKHz_ - carrier; };
  if (radio_) {
    if (const AnalogRadioStation* station = card_.StationAt(frequencyKHz_)) {
      air.toneHz = station->toneHz;  // FM carries the tone alone
      air.signal = true;
      air.stereo = station->stereo;
      air.strength = StrengthAtOffset(offset(station->frequencyKHz), kFmCaptureKHz);
      air.rds = station->rds;
      air.heardSinceMs = tunedAtMs_ + card_.lockMs;
    }
    return air;
  }
  const AnalogChannel* channel = frequencyKHz_ != 0 ? card_.ChannelAt(frequencyKHz_) : nullptr;
  if (!channel) return air;
  const LONG strength = StrengthAtOffset(offset(channel->frequencyKHz), card_.captureKHz);
  // A channel aired in another standard than the decoder's shows nothing.
  const LONG channelStandard = channel->standard != 0 ? channel->standard : card_.standard;
  // Line systems are compared, not standards, so two different standards with the same line system
  // still give a picture.
  if (LineSystemOf(channelStandard) != air.lines) return air;
  air.signal = true;
  air.strength = strength;
  air.picture = PictureKind::Bars;
  air.toneHz = channel->toneHz;
  if (channel->script && air.lines == LineSystem::Lines525) {
    // The script's address can serve as key because card_ keeps its scripts. The schedule is
    // shared, so a caller may go on using it after the lock is released.
    auto& slot = schedules_[{channel->script.get(), air.lines}];
    if (!slot) slot = std::make_shared<const CaptionSchedule>(*channel->script, FrameDuration(air.lines));
    air.captions = slot;
  }
  if (air.lines == LineSystem::Lines625) {
    // Page 100: the channel's name and number, then the script's caption lines.
    auto& page = pages_[channel->number];
    if (!page) {
      std::vector<std::string> rows = {"CORVEXA TELETEXT  CHANNEL " + std::to_string(channel->number)};
      if (channel->script)
        for (const auto& cue : channel->script->cues) rows.push_back(cue.text);
      page = std::make_shared<const std::vector<std::array<BYTE, 42>>>(
          TeletextPage(1, 0x00, "CORVEXA 100 " + Utf16ToUtf8(card_.name), rows));
    }
    air.teletext = page;
  }
  return air;
}
