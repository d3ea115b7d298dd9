/*
 * Turns one set of device calls into calls on the DirectShow filters of an analog capture card.
 * HWInitEx asks the filters for the interfaces the other methods use and HWUnInit lets them go; a
 * call tests the pointer it needs and answers E_UNEXPECTED without it. FM radio is offered as an
 * input source of its own, made of the crossbar's tuner pin and the tuner's radio mode, so the
 * input source and the frequency limits both hang on that mode. Colour values fall back to an
 * array kept here when the capture filter has no amplifier interface. The band sweep uses the same
 * pointers, so it has to end before they are released.
 */
#include "outside/analogdevice/analog_device_control.h"

#include "platform/analog/colour_controls.h"
#include "platform/bda/device_interfaces.h"

// The FM sweep limits start as the whole band. HWInitEx and HWUnInit leave them alone, so limits
// given to SetFMScanRange outlast a new initialisation.
CAnalogDeviceControl::CAnalogDeviceControl(IUnknown* outer)
    : ComObject(outer), fmLowKHz_(kAnalogFmLowKHz), fmHighKHz_(kAnalogFmHighKHz) {}

// Waits for a sweep on another thread to return, since it uses this object's members to its end.
// It must not run on the sweeping thread itself, which would then wait for its own return.
CAnalogDeviceControl::~CAnalogDeviceControl() { StopSweep(); }

HRESULT CAnalogDeviceControl::HWInit(const char*) { return E_NOTIMPL; }

// Only the capture filter is required; a null crossbar, TV audio or tuner leaves that group of
// methods unavailable. A null capture is refused before anything is released, so an earlier
// initialisation stays in force.
HRESULT CAnalogDeviceControl::HWInitEx(const char*, IUnknown* capture, IUnknown* crossbar, IUnknown* tvAudio,
                                       IUnknown* tuner, IUnknown*) {
  if (!capture) return E_POINTER;
  // Clears what an earlier call left, so a filter not passed this time does not keep its old
  // interface.
  HWUnInit();
  capture->QueryInterface(IID_PPV_ARGS(&decoder_));
  capture->QueryInterface(IID_PPV_ARGS(&procAmp_));
  // Colours and mute go back to their defaults here, not in HWUnInit.
  ResetColours();
  mute_ = 0;
  if (crossbar) crossbar->QueryInterface(IID_PPV_ARGS(&crossbar_));
  if (tvAudio) tvAudio->QueryInterface(IID_PPV_ARGS(&audio_));
  if (tuner) {
    tuner->QueryInterface(IID_PPV_ARGS(&tuner_));
    // Frequency and standard are set through this second interface of the same filter. A tuner
    // without it still takes channel, mode and input type calls.
    tuner->QueryInterface(IID_PPV_ARGS(&tunerProperties_));
  }
  // The decoder alone decides success, because the colour and mute methods also take it as the
  // sign that the card is initialised.
  return decoder_ ? S_OK : E_NOINTERFACE;
}

// May be called when nothing is initialised, as HWInitEx does on first use.
HRESULT CAnalogDeviceControl::HWUnInit() {
  // A sweep in progress still drives the filters about to be let go.
  StopSweep();
  decoder_ = nullptr;
  procAmp_ = nullptr;
  crossbar_ = nullptr;
  audio_ = nullptr;
  tuner_ = nullptr;
  tunerProperties_ = nullptr;
  return S_OK;
}

HRESULT CAnalogDeviceControl::SetDecoderTVFormat(LONG standard) {
  return decoder_ ? decoder_->put_TVFormat(standard) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::GetDecoderTVFormat(LONG* standard) {
  return decoder_ ? decoder_->get_TVFormat(standard) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::GetDecoderAvailableTVFormats(LONG* standards) {
  return decoder_ ? decoder_->get_AvailableTVFormats(standards) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::GetDecoderHLocked(LONG* locked) {
  return decoder_ ? decoder_->get_HorizontalLocked(locked) : E_UNEXPECTED;
}

HRESULT CAnalogDeviceControl::SetTunerChannel(LONG channel) {
  // Both subchannel arguments, picture and sound, are left to the tuner's default.
  return tuner_ ? tuner_->put_Channel(channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::GetTunerChannel(LONG* channel, LONG* subChannel) {
  if (!tuner_) return E_UNEXPECTED;
  // get_Channel also hands back a sound subchannel, which this interface has no parameter for.
  LONG audioSub = 0;
  return tuner_->get_Channel(channel, subChannel, &audioSub);
}
HRESULT CAnalogDeviceControl::GetTunerChannelMinMax(LONG* minimum, LONG* maximum) {
  return tuner_ ? tuner_->ChannelMinMax(minimum, maximum) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::SetTunerCountryCode(LONG country) {
  return tuner_ ? tuner_->put_CountryCode(country) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::GetTunerCountryCode(LONG* country) {
  return tuner_ ? tuner_->get_CountryCode(country) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::SetTunerMode(LONG mode) {
  return tuner_ ? tuner_->put_Mode(static_cast<AMTunerModeType>(mode)) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::GetTunerMode(LONG* mode) {
  if (!mode) return E_POINTER;
  if (!tuner_) return E_UNEXPECTED;
  // The tuner writes an enum, not a LONG, so it goes through a local. The caller's value is
  // written even when get_Mode fails.
  AMTunerModeType value = AMTUNER_MODE_DEFAULT;
  HRESULT hr = tuner_->get_Mode(&value);
  *mode = value;
  return hr;
}
HRESULT CAnalogDeviceControl::GetTunerAvailableModes(LONG* modes) {
  return tuner_ ? tuner_->GetAvailableModes(modes) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::GetTunerAvailableTVFormats(LONG* standards) {
  return tuner_ ? tuner_->get_AvailableTVFormats(standards) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::GetTunerTVFormat(LONG* standard) {
  return tuner_ ? tuner_->get_TVFormat(standard) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::SetTunerInputType(LONG index, LONG type) {
  return tuner_ ? tuner_->put_InputType(index, static_cast<TunerInputType>(type)) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::GetTunerInputType(LONG index, LONG* type) {
  if (!type) return E_POINTER;
  if (!tuner_) return E_UNEXPECTED;
  TunerInputType value = TunerInputCable;
  HRESULT hr = tuner_->get_InputType(index, &value);
  *type = value;
  return hr;
}

HRESULT CAnalogDeviceControl::GetFrequency(LONG* kHz) {
  if (!kHz) return E_POINTER;
  if (!tunerProperties_) return E_UNEXPECTED;
  KSPROPERTY_TUNER_FREQUENCY_S value{};
  DWORD returned = 0;
  HRESULT hr = tunerProperties_->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, nullptr, 0, &value, sizeof value, &returned);
  // The property counts in Hz and this interface in kHz: 67250000 gives 67250. A failed read
  // leaves the caller's value alone.
  if (SUCCEEDED(hr)) *kHz = static_cast<LONG>(value.Frequency / 1000);
  return hr;
}

// Needs both tuner interfaces: one to learn the mode and so the band, the other to set the
// frequency. The sweep tunes through this method too, so a point outside the band fails there as
// well.
HRESULT CAnalogDeviceControl::SetTunerFrequency(LONG kHz) {
  if (!tunerProperties_ || !tuner_) return E_UNEXPECTED;
  LONG low = 0, high = 0;
  // Cannot fail here, as both pointers are real and tuner_ has just been tested.
  GetTunerFrequencyMinMax(&low, &high);
  if (kHz < low || kHz > high) return E_INVALIDARG;
  KSPROPERTY_TUNER_FREQUENCY_S value{};
  value.Property = {PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, 0};
  // The range test has already ruled out negative values, and the highest product, 958000 * 1000,
  // fits in 32 bits.
  value.Frequency = static_cast<ULONG>(kHz) * 1000;
  return tunerProperties_->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, nullptr, 0, &value, sizeof value);
}

HRESULT CAnalogDeviceControl::GetTunerFrequencyMinMax(LONG* minimum, LONG* maximum) {
  if (!minimum || !maximum) return E_POINTER;
  if (!tuner_) return E_UNEXPECTED;
  // TV is the starting value, so a tuner that fails without writing a mode gets the TV band. Modes
  // other than FM radio get it too.
  AMTunerModeType mode = AMTUNER_MODE_TV;
  tuner_->get_Mode(&mode);
  const bool fm = mode == AMTUNER_MODE_FM_RADIO;
  *minimum = fm ? kAnalogFmLowKHz : kAnalogTvLowKHz;
  *maximum = fm ? kAnalogFmHighKHz : kAnalogTvHighKHz;
  return S_OK;
}

// IAMTVTuner can read the standard but has no call to set it, so it is set through the property
// set.
HRESULT CAnalogDeviceControl::SetTunerTVFormat(LONG standard) {
  if (!tunerProperties_) return E_UNEXPECTED;
  KSPROPERTY_TUNER_STANDARD_S value{};
  value.Property = {PROPSETID_TUNER, KSPROPERTY_TUNER_STANDARD, 0};
  value.Standard = static_cast<ULONG>(standard);
  return tunerProperties_->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_STANDARD, nullptr, 0, &value, sizeof value);
}

HRESULT CAnalogDeviceControl::GetTunerType(LONG* type) {
  // The tuner's input: cable or antenna.
  return GetTunerInputType(0, type);
}

HRESULT CAnalogDeviceControl::GetSignalPresent(LONG, LONG* present) {
  return tuner_ ? tuner_->SignalPresent(present) : E_UNEXPECTED;
}

// The place in the result gives the connector number: if pins 2 and 3 are of the wanted type, the
// result is {2, 3} and connector 2 is pin 3. A missing crossbar or a failed count gives an empty
// list, and a pin that cannot be read takes no number.
std::vector<LONG> CAnalogDeviceControl::VideoInputsOf(LONG physicalType) {
  std::vector<LONG> pins;
  LONG outputs = 0, inputs = 0;
  if (!crossbar_ || FAILED(crossbar_->get_PinCounts(&outputs, &inputs))) return pins;
  for (LONG i = 0; i < inputs; ++i) {
    LONG related = 0, type = 0;
    if (SUCCEEDED(crossbar_->get_CrossbarPinInfo(TRUE, i, &related, &type)) && type == physicalType) pins.push_back(i);
  }
  return pins;
}

HRESULT CAnalogDeviceControl::GetInputSourceCount(LONG inputType, LONG* count) {
  if (!count) return E_POINTER;
  if (!crossbar_) return E_UNEXPECTED;
  // Radio has no crossbar pin type of its own, so it counts as one source when the tuner lists FM
  // among its modes.
  if (inputType == kInputSourceFmRadio) {
    LONG modes = 0;
    *count = tuner_ && SUCCEEDED(tuner_->GetAvailableModes(&modes)) && (modes & AMTUNER_MODE_FM_RADIO) ? 1 : 0;
    return S_OK;
  }
  *count = static_cast<LONG>(VideoInputsOf(inputType).size());
  return S_OK;
}

HRESULT CAnalogDeviceControl::SetInputSource(LONG inputType, LONG index) {
  if (!crossbar_) return E_UNEXPECTED;
  // FM is the tuner's input in radio mode; the other sources are the crossbar's video inputs.
  const LONG physical = inputType == kInputSourceFmRadio ? kInputSourceTuner : inputType;
  const std::vector<LONG> pins = VideoInputsOf(physical);
  // Connectors of a type count from 1, as the device layer lists them.
  if (index < 1 || index > static_cast<LONG>(pins.size())) return E_INVALIDARG;
  // Output pin 0 is also the one GetInputSource reads back. Routing comes before the mode change,
  // so a refused route leaves the tuner's mode as it was.
  HRESULT hr = crossbar_->Route(0, pins[static_cast<size_t>(index - 1)]);
  if (FAILED(hr)) return hr;
  // TV and FM share one crossbar pin, so the mode is set for both; otherwise going from FM back to
  // TV would stay in radio mode.
  if (tuner_ && physical == kInputSourceTuner)
    hr = tuner_->put_Mode(inputType == kInputSourceFmRadio ? AMTUNER_MODE_FM_RADIO : AMTUNER_MODE_TV);
  return hr;
}

// The reverse of SetInputSource: the routed pin gives the type, its place among pins of that type
// gives the number, and the tuner's mode tells FM from TV.
HRESULT CAnalogDeviceControl::GetInputSource(LONG* inputType, LONG* index) {
  if (!inputType || !index) return E_POINTER;
  if (!crossbar_) return E_UNEXPECTED;
  LONG routed = 0, related = 0, physical = 0;
  HRESULT hr = crossbar_->get_IsRoutedTo(0, &routed);
  if (FAILED(hr)) return hr;
  hr = crossbar_->get_CrossbarPinInfo(TRUE, routed, &related, &physical);
  if (FAILED(hr)) return hr;
  const std::vector<LONG> pins = VideoInputsOf(physical);
  *index = 1;
  for (size_t i = 0; i < pins.size(); ++i)
    if (pins[i] == routed) *index = static_cast<LONG>(i + 1);
  *inputType = physical;
  AMTunerModeType mode = AMTUNER_MODE_TV;
  // When the mode cannot be read, the source is reported as the plain tuner.
  if (physical == kInputSourceTuner && tuner_ && SUCCEEDED(tuner_->get_Mode(&mode)) && mode == AMTUNER_MODE_FM_RADIO)
    *inputType = kInputSourceFmRadio;
  return S_OK;
}

// -1 asks for the next mode the broadcast offers after the current one, round to the first.
HRESULT CAnalogDeviceControl::SetTVAudioMode(LONG mode) {
  if (!audio_) return E_UNEXPECTED;
  if (mode != -1) return audio_->put_TVAudioMode(mode);
  LONG available = 0, current = 0;
  HRESULT hr = audio_->GetAvailableTVAudioModes(&available);
  if (FAILED(hr)) return hr;
  if ((hr = audio_->get_TVAudioMode(&current)) < 0) return hr;
  // Drops the sign bit, so that the signed comparisons and the negation below work on a positive
  // number.
  available &= 0x7FFFFFFF;
  if (!available) return E_FAIL;  // nothing on the air to switch between
  LONG highest = 0;
  // Finds the highest bit of the current mode; the search for the next one starts just above it.
  for (LONG bit = 1; bit && bit <= current; bit <<= 1)
    if (current & bit) highest = bit;
  // With mono 1, stereo 2 and language A 16 on offer, available is 19. From stereo the search
  // tries 4 and 8, then takes 16; from language A it starts at 32, past 19, and falls through.
  for (LONG bit = highest ? highest << 1 : 1; bit > 0 && bit <= available; bit <<= 1)
    if (available & bit) return audio_->put_TVAudioMode(bit);
  // Picks the lowest bit set, the first mode on offer: 19 & -19 is 1, mono.
  return audio_->put_TVAudioMode(available & -available);
}
HRESULT CAnalogDeviceControl::GetTVAudioMode(LONG* mode) { return audio_ ? audio_->get_TVAudioMode(mode) : E_UNEXPECTED; }
HRESULT CAnalogDeviceControl::GetAvailableTVAudioModes(LONG* modes) {
  return audio_ ? audio_->GetAvailableTVAudioModes(modes) : E_UNEXPECTED;
}
HRESULT CAnalogDeviceControl::GetHardwareSupportedTVAudioModes(LONG* modes) {
  return audio_ ? audio_->GetHardwareSupportedTVAudioModes(modes) : E_UNEXPECTED;
}

// ---- colour controls ----

void CAnalogDeviceControl::ResetColours() {
  // The index is the VideoProcAmp property number. A property without a row in the table gets 0,
  // which the getter and setter refuse to show or change.
  for (int i = 0; i < kColourProperties; ++i) {
    const ColourControl* row = ColourControlOf(i);
    colours_[i] = {row ? row->defaultValue : 0, VideoProcAmp_Flags_Manual};
  }
}

HRESULT CAnalogDeviceControl::GetColorControlRange(LONG property, LONG* minimum, LONG* maximum, LONG* step,
                                                   LONG* defaultValue, LONG* flags) {
  if (!decoder_) return E_UNEXPECTED;
  if (!minimum || !maximum || !step || !defaultValue || !flags) return E_POINTER;
  // A filter with its own amplifier answers for itself, including which properties it knows; the
  // table serves only when there is none.
  if (procAmp_) return procAmp_->GetRange(property, minimum, maximum, step, defaultValue, flags);
  const ColourControl* range = ColourControlOf(property);
  if (!range) return E_PROP_ID_UNSUPPORTED;
  *minimum = range->minimum;
  *maximum = range->maximum;
  *step = range->step;
  *defaultValue = range->defaultValue;
  *flags = VideoProcAmp_Flags_Manual;
  return S_OK;
}

HRESULT CAnalogDeviceControl::GetColorControlValues(LONG property, LONG* value, LONG* flags) {
  if (!decoder_) return E_UNEXPECTED;
  if (!value || !flags) return E_POINTER;
  if (procAmp_) return procAmp_->Get(property, value, flags);
  // This lookup also guards the array index below: it has to give null for a number outside the
  // array.
  if (!ColourControlOf(property)) return E_PROP_ID_UNSUPPORTED;
  *value = colours_[property].value;
  *flags = colours_[property].flags;
  return S_OK;
}

HRESULT CAnalogDeviceControl::SetColorControlValues(LONG property, LONG value, LONG flags) {
  if (!decoder_) return E_UNEXPECTED;
  if (procAmp_) return procAmp_->Set(property, value, flags);
  const ColourControl* range = ColourControlOf(property);
  if (!range) return E_PROP_ID_UNSUPPORTED;
  // No automatic mode here, and a value off the range would be a setting the card cannot show.
  if (flags != VideoProcAmp_Flags_Manual || value < range->minimum || value > range->maximum) return E_INVALIDARG;
  // Kept for GetColorControlValues; no filter is called on this path.
  colours_[property] = {value, flags};
  return S_OK;
}

// ---- mute: the card's own sound switch ----

HRESULT CAnalogDeviceControl::SetMute(LONG mute) {
  if (!decoder_) return E_UNEXPECTED;
  // Only bit 0 counts: 3 mutes and 2 does not.
  mute_ = mute & 1;
  return S_OK;
}

HRESULT CAnalogDeviceControl::GetMute(LONG* mute) {
  if (!decoder_) return E_UNEXPECTED;
  if (!mute) return E_POINTER;
  *mute = mute_;
  return S_OK;
}
