#include "platform/analog/virtual_analog_card.h"

#include "platform/dshow/core/codes.h"

VirtualAnalogCard::VirtualAnalogCard(AnalogCard card) : card_(std::move(card)), standard_(card_.standard) {
  for (const auto& c : card_.channels)
    if (c.frequencyKHz != 0) {
      channel_ = c.number;
      frequencyKHz_ = c.frequencyKHz;
      break;
    }
}

HRESULT VirtualAnalogCard::SetChannel(LONG number) {
  const AnalogChannel* channel = card_.Channel(number);
  if (!channel) return E_INVALIDARG;
  std::lock_guard hold(mutex_);
  channel_ = number;
  frequencyKHz_ = channel->frequencyKHz;
  return S_OK;
}

LONG VirtualAnalogCard::Channel() const {
  std::lock_guard hold(mutex_);
  return channel_;
}

void VirtualAnalogCard::SetFrequencyKHz(uint32_t kHz) {
  std::lock_guard hold(mutex_);
  frequencyKHz_ = kHz;
  if (!radio_)
    if (const AnalogChannel* c = card_.ChannelAt(kHz)) channel_ = c->number;
}

uint32_t VirtualAnalogCard::FrequencyKHz() const {
  std::lock_guard hold(mutex_);
  return frequencyKHz_;
}

void VirtualAnalogCard::SetRadio(bool radio) {
  std::lock_guard hold(mutex_);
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
  if (input_ != CardInput::Tuner) {
    air.signal = true;
    air.picture = input_ == CardInput::Composite ? PictureKind::Ramp : PictureKind::Checkerboard;
    air.toneHz = 0;
    return air;
  }
  if (radio_) {
    for (const auto& station : card_.radio)
      if (station.frequencyKHz != 0 && (station.frequencyKHz > frequencyKHz_ ? station.frequencyKHz - frequencyKHz_ : frequencyKHz_ - station.frequencyKHz) < 100) {
        air.toneHz = station.toneHz;  // FM carries the tone alone
        air.signal = true;
      }
    return air;
  }
  const AnalogChannel* channel = frequencyKHz_ != 0 ? card_.ChannelAt(frequencyKHz_) : nullptr;
  if (!channel) return air;
  // A channel aired in another standard than the decoder's shows nothing.
  const LONG channelStandard = channel->standard != 0 ? channel->standard : card_.standard;
  if (LineSystemOf(channelStandard) != air.lines) return air;
  air.signal = true;
  air.picture = PictureKind::Bars;
  air.toneHz = channel->toneHz;
  if (channel->script && air.lines == LineSystem::Lines525) {
    auto& slot = schedules_[{channel->script.get(), air.lines}];
    if (!slot) slot = std::make_shared<const CaptionSchedule>(*channel->script, FrameDuration(air.lines));
    air.captions = slot;
  }
  return air;
}
