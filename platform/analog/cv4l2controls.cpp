#include "platform/analog/cv4l2controls.h"

#include <cstring>
#include <map>
#include <mutex>

#include "platform/analog/analog_devices.h"
#include "platform/analog/cv4l2capture.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/win32/debug.h"

namespace {

void Log(const std::string& text) { OutputDebugStringA(("[Analog][V4L2] " + text + "\n").c_str()); }

template <class T>
ComPtr<IBaseFilter> AsFilter(T* filter, HRESULT hr) {
  filter->NonDelegatingAddRef();
  ComPtr<IBaseFilter> out;
  if (SUCCEEDED(hr)) filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&out));
  filter->NonDelegatingRelease();
  return out;
}

const std::vector<AnalogPinDescription> kCrossbarOutputs = {
    {u"0: Video Decoder Out", MEDIATYPE_AnalogVideo, PhysConn_Video_VideoDecoder},
    {u"1: Audio Decoder Out", MEDIATYPE_AnalogAudio, PhysConn_Audio_AudioDecoder},
};

// Pin names keep the number the crossbar gives them, as the card's own filters do.
const char16_t* kVideoPinNames[3][8] = {
    {u"0: Video Tuner In", u"1: Video Tuner In", u"2: Video Tuner In", u"3: Video Tuner In", u"4: Video Tuner In",
     u"5: Video Tuner In", u"6: Video Tuner In", u"7: Video Tuner In"},
    {u"0: Video Composite In", u"1: Video Composite In", u"2: Video Composite In", u"3: Video Composite In",
     u"4: Video Composite In", u"5: Video Composite In", u"6: Video Composite In", u"7: Video Composite In"},
    {u"0: Video SVideo In", u"1: Video SVideo In", u"2: Video SVideo In", u"3: Video SVideo In",
     u"4: Video SVideo In", u"5: Video SVideo In", u"6: Video SVideo In", u"7: Video SVideo In"},
};
const char16_t* kAudioPinNames[2][10] = {
    {u"0: Audio Tuner In", u"1: Audio Tuner In", u"2: Audio Tuner In", u"3: Audio Tuner In", u"4: Audio Tuner In",
     u"5: Audio Tuner In", u"6: Audio Tuner In", u"7: Audio Tuner In", u"8: Audio Tuner In", u"9: Audio Tuner In"},
    {u"0: Audio Line In", u"1: Audio Line In", u"2: Audio Line In", u"3: Audio Line In", u"4: Audio Line In",
     u"5: Audio Line In", u"6: Audio Line In", u"7: Audio Line In", u"8: Audio Line In", u"9: Audio Line In"},
};
constexpr size_t kMostVideoInputs = 8;

std::vector<AnalogPinDescription> CrossbarInputs(const std::vector<V4l2Input>& inputs) {
  std::vector<AnalogPinDescription> pins;
  for (size_t i = 0; i < inputs.size() && i < kMostVideoInputs; ++i) {
    const LONG type = inputs[i].physicalType;
    const int row = type == PhysConn_Video_Tuner ? 0 : type == PhysConn_Video_SVideo ? 2 : 1;
    pins.push_back({kVideoPinNames[row][i], MEDIATYPE_AnalogVideo, type});
  }
  const size_t n = pins.size();
  pins.push_back({kAudioPinNames[0][n], MEDIATYPE_AnalogAudio, PhysConn_Audio_Tuner});
  pins.push_back({kAudioPinNames[1][n + 1], MEDIATYPE_AnalogAudio, PhysConn_Audio_Line});
  return pins;
}

// The North American plans accept these countries.
bool NorthAmerican(LONG country) { return country == 1 || country == 2 || country == 52; }

}  // namespace

uint32_t NorthAmericanChannelKHz(LONG n, bool cable) {
  if (n >= 2 && n <= 4) return 55250 + 6000 * static_cast<uint32_t>(n - 2);
  if (n == 5 || n == 6) return 77250 + 6000 * static_cast<uint32_t>(n - 5);
  if (n >= 7 && n <= 13) return 175250 + 6000 * static_cast<uint32_t>(n - 7);
  if (!cable) return n >= 14 && n <= 69 ? 471250 + 6000 * static_cast<uint32_t>(n - 14) : 0;
  if (n == 1) return 73250;
  if (n >= 14 && n <= 22) return 121250 + 6000 * static_cast<uint32_t>(n - 14);
  if (n >= 23 && n <= 94) return 217250 + 6000 * static_cast<uint32_t>(n - 23);
  if (n >= 95 && n <= 99) return 91250 + 6000 * static_cast<uint32_t>(n - 95);
  if (n >= 100 && n <= 125) return 649250 + 6000 * static_cast<uint32_t>(n - 100);
  return 0;
}

HRESULT V4l2Card::Tuner(V4l2Device** device) {
  V4l2Device* node = fm ? radio.get() : video.get();
  if (!node) return E_UNEXPECTED;
  HRESULT hr = node->Open();
  if (FAILED(hr)) return hr;
  *device = node;
  return S_OK;
}

std::shared_ptr<V4l2Card> SharedV4l2Card(const std::string& videoNode, const std::string& radioNode) {
  static std::mutex mutex;
  static std::map<std::string, std::weak_ptr<V4l2Card>> cards;
  std::lock_guard hold(mutex);
  auto& slot = cards[videoNode];
  if (auto card = slot.lock()) return card;
  auto card = std::make_shared<V4l2Card>();
  card->video = SharedV4l2Device(videoNode);
  if (!radioNode.empty()) card->radio = SharedV4l2Device(radioNode, V4l2Node::Radio);
  slot = card;
  return card;
}

// TV tuner

CV4l2TVTunerFilter::CV4l2TVTunerFilter(std::shared_ptr<V4l2Card> card, HRESULT* phr)
    : CAnalogControlFilter("CV4l2TVTunerFilter", CLSID_CorvexaV4l2TVTuner, {},
                           {{u"Analog Video", MEDIATYPE_AnalogVideo, PhysConn_Video_Tuner},
                            {u"Analog Audio", MEDIATYPE_AnalogAudio, PhysConn_Audio_Tuner}},
                           phr),
      card_(std::move(card)) {}

HRESULT CV4l2TVTunerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMTVTuner) return GetInterface(static_cast<IAMTVTuner*>(this), ppv);
  if (riid == IID_IAMTuner) return GetInterface(static_cast<IAMTuner*>(this), ppv);
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  return CAnalogControlFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CV4l2TVTunerFilter::TuneKHz(uint32_t kHz) {
  V4l2Device* device = nullptr;
  HRESULT hr = card_->Tuner(&device);
  return FAILED(hr) ? hr : device->SetFrequencyKHz(kHz);
}

HRESULT CV4l2TVTunerFilter::FrequencyKHz(uint32_t* kHz) {
  V4l2Device* device = nullptr;
  HRESULT hr = card_->Tuner(&device);
  return FAILED(hr) ? hr : device->GetFrequencyKHz(kHz);
}

HRESULT CV4l2TVTunerFilter::put_Channel(LONG channel, LONG, LONG) {
  CAutoLock hold(&lock_);
  uint32_t kHz = 0;
  if (card_->fm) {
    if (channel <= 0) return E_INVALIDARG;
    kHz = static_cast<uint32_t>((static_cast<int64_t>(channel) + 500) / 1000);
  } else {
    if (!NorthAmerican(country_)) {
      Log("no channel plan for country " + std::to_string(country_) + "; tune by frequency");
      return E_INVALIDARG;
    }
    kHz = NorthAmericanChannelKHz(channel, inputType_ == TunerInputCable);
    if (kHz == 0) return E_INVALIDARG;
  }
  HRESULT hr = TuneKHz(kHz);
  if (SUCCEEDED(hr)) channel_ = channel;
  return hr;
}

HRESULT CV4l2TVTunerFilter::get_Channel(LONG* channel, LONG* videoSub, LONG* audioSub) {
  if (!channel || !videoSub || !audioSub) return E_POINTER;
  CAutoLock hold(&lock_);
  *channel = channel_;
  *videoSub = *audioSub = AMTUNER_SUBCHAN_DEFAULT;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::ChannelMinMax(LONG* minimum, LONG* maximum) {
  if (!minimum || !maximum) return E_POINTER;
  CAutoLock hold(&lock_);
  if (card_->fm) {
    V4l2Device* device = nullptr;
    V4l2TunerState state;
    HRESULT hr = card_->Tuner(&device);
    if (SUCCEEDED(hr)) hr = device->GetTunerState(&state);
    if (FAILED(hr)) return hr;
    *minimum = static_cast<LONG>(state.rangeLowKHz * 1000);
    *maximum = static_cast<LONG>(std::min<uint64_t>(state.rangeHighKHz * 1000ull, 0x7FFFFFFF));
    return S_OK;
  }
  if (!NorthAmerican(country_)) return E_FAIL;
  const bool cable = inputType_ == TunerInputCable;
  *minimum = cable ? 1 : 2;
  *maximum = cable ? 125 : 69;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::put_CountryCode(LONG country) {
  CAutoLock hold(&lock_);
  country_ = country;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::get_CountryCode(LONG* country) {
  if (!country) return E_POINTER;
  CAutoLock hold(&lock_);
  *country = country_;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::put_TuningSpace(LONG space) {
  CAutoLock hold(&lock_);
  tuningSpace_ = space;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::get_TuningSpace(LONG* space) {
  if (!space) return E_POINTER;
  CAutoLock hold(&lock_);
  *space = tuningSpace_;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::SignalPresent(LONG* strength) {
  if (!strength) return E_POINTER;
  *strength = AMTUNER_NOSIGNAL;
  V4l2Device* device = nullptr;
  V4l2TunerState state;
  HRESULT hr = card_->Tuner(&device);
  if (SUCCEEDED(hr)) hr = device->GetTunerState(&state);
  if (FAILED(hr)) return hr;
  *strength = state.signalPercent > 0 ? AMTUNER_SIGNALPRESENT : AMTUNER_NOSIGNAL;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::put_Mode(AMTunerModeType mode) {
  if (mode == AMTUNER_MODE_FM_RADIO) {
    if (!card_->radio) return E_INVALIDARG;
    HRESULT hr = card_->radio->Open();
    if (FAILED(hr)) return hr;
    card_->fm = true;
    return S_OK;
  }
  if (mode != AMTUNER_MODE_TV && mode != AMTUNER_MODE_DEFAULT) return E_INVALIDARG;
  card_->fm = false;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::get_Mode(AMTunerModeType* mode) {
  if (!mode) return E_POINTER;
  *mode = card_->fm ? AMTUNER_MODE_FM_RADIO : AMTUNER_MODE_TV;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::GetAvailableModes(LONG* modes) {
  if (!modes) return E_POINTER;
  *modes = AMTUNER_MODE_TV | (card_->radio ? AMTUNER_MODE_FM_RADIO : 0);
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::get_AvailableTVFormats(LONG* standards) {
  if (!standards) return E_POINTER;
  *standards = AnalogVideo_NTSC_Mask | AnalogVideo_PAL_Mask | AnalogVideo_SECAM_Mask;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::get_TVFormat(LONG* standard) {
  if (!standard) return E_POINTER;
  *standard = card_->video->Standard();
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::AutoTune(LONG channel, LONG* found) {
  if (!found) return E_POINTER;
  *found = 0;
  HRESULT hr = put_Channel(channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT);
  if (FAILED(hr)) return hr;
  LONG signal = AMTUNER_NOSIGNAL;
  hr = SignalPresent(&signal);
  *found = signal == AMTUNER_SIGNALPRESENT ? 1 : 0;
  return hr;
}

HRESULT CV4l2TVTunerFilter::get_NumInputConnections(LONG* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::put_InputType(LONG index, TunerInputType type) {
  if (index != 0 || (type != TunerInputCable && type != TunerInputAntenna)) return E_INVALIDARG;
  CAutoLock hold(&lock_);
  inputType_ = type;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::get_InputType(LONG index, TunerInputType* type) {
  if (!type) return E_POINTER;
  if (index != 0) return E_INVALIDARG;
  CAutoLock hold(&lock_);
  *type = inputType_;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::put_ConnectInput(LONG index) { return index == 0 ? S_OK : E_INVALIDARG; }

HRESULT CV4l2TVTunerFilter::get_ConnectInput(LONG* index) {
  if (!index) return E_POINTER;
  *index = 0;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::get_VideoFrequency(LONG* hz) {
  if (!hz) return E_POINTER;
  *hz = 0;
  if (card_->fm) return S_OK;
  uint32_t kHz = 0;
  HRESULT hr = FrequencyKHz(&kHz);
  if (SUCCEEDED(hr)) *hz = static_cast<LONG>(kHz * 1000);
  return hr;
}

HRESULT CV4l2TVTunerFilter::get_AudioFrequency(LONG* hz) {
  if (!hz) return E_POINTER;
  *hz = 0;
  uint32_t kHz = 0;
  HRESULT hr = FrequencyKHz(&kHz);
  if (FAILED(hr) || kHz == 0) return hr;
  // The sound carrier sits 4.5 MHz (525 lines) or 5.5 MHz (625 lines) above the picture.
  const uint32_t offset = LineSystemOf(card_->video->Standard()) == LineSystem::Lines625 ? 5500 : 4500;
  *hz = static_cast<LONG>((card_->fm ? kHz : kHz + offset) * 1000);
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::Set(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataLength) {
  if (set != PROPSETID_TUNER) return E_PROP_SET_UNSUPPORTED;
  if (!data) return E_POINTER;
  if (id == KSPROPERTY_TUNER_FREQUENCY) {
    if (dataLength < sizeof(KSPROPERTY_TUNER_FREQUENCY_S)) return E_INVALIDARG;
    KSPROPERTY_TUNER_FREQUENCY_S value;
    std::memcpy(&value, data, sizeof value);
    return TuneKHz((value.Frequency + 500) / 1000);
  }
  if (id == KSPROPERTY_TUNER_STANDARD) {
    if (dataLength < sizeof(KSPROPERTY_TUNER_STANDARD_S)) return E_INVALIDARG;
    KSPROPERTY_TUNER_STANDARD_S value;
    std::memcpy(&value, data, sizeof value);
    HRESULT hr = card_->video->Open();
    return FAILED(hr) ? hr : card_->video->SetStandard(static_cast<LONG>(value.Standard));
  }
  return E_PROP_ID_UNSUPPORTED;
}

HRESULT CV4l2TVTunerFilter::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataLength, DWORD* returned) {
  if (set != PROPSETID_TUNER) return E_PROP_SET_UNSUPPORTED;
  if (!data) return E_POINTER;
  if (id == KSPROPERTY_TUNER_FREQUENCY) {
    if (dataLength < sizeof(KSPROPERTY_TUNER_FREQUENCY_S)) return E_INVALIDARG;
    uint32_t kHz = 0;
    HRESULT hr = FrequencyKHz(&kHz);
    if (FAILED(hr)) return hr;
    KSPROPERTY_TUNER_FREQUENCY_S value{};
    value.Property = {PROPSETID_TUNER, id, 0};
    value.Frequency = kHz * 1000;
    CAutoLock hold(&lock_);
    value.Channel = static_cast<ULONG>(channel_);
    value.Country = static_cast<ULONG>(country_);
    std::memcpy(data, &value, sizeof value);
    if (returned) *returned = sizeof value;
    return S_OK;
  }
  if (id == KSPROPERTY_TUNER_STANDARD) {
    if (dataLength < sizeof(KSPROPERTY_TUNER_STANDARD_S)) return E_INVALIDARG;
    KSPROPERTY_TUNER_STANDARD_S value{};
    value.Property = {PROPSETID_TUNER, id, 0};
    value.Standard = static_cast<ULONG>(card_->video->Standard());
    std::memcpy(data, &value, sizeof value);
    if (returned) *returned = sizeof value;
    return S_OK;
  }
  return E_PROP_ID_UNSUPPORTED;
}

HRESULT CV4l2TVTunerFilter::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (set != PROPSETID_TUNER) return E_PROP_SET_UNSUPPORTED;
  if (id != KSPROPERTY_TUNER_FREQUENCY && id != KSPROPERTY_TUNER_STANDARD) return E_PROP_ID_UNSUPPORTED;
  if (support) *support = 3;  // get and set
  return S_OK;
}

// TV audio

CV4l2TVAudioFilter::CV4l2TVAudioFilter(std::shared_ptr<V4l2Card> card, HRESULT* phr)
    : CAnalogControlFilter("CV4l2TVAudioFilter", CLSID_CorvexaV4l2TVAudio,
                           {{u"TVAudio In", MEDIATYPE_AnalogAudio, PhysConn_Audio_Tuner}},
                           {{u"TVAudio Out", MEDIATYPE_AnalogAudio, PhysConn_Audio_Tuner}}, phr),
      card_(std::move(card)) {}

HRESULT CV4l2TVAudioFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMTVAudio) return GetInterface(static_cast<IAMTVAudio*>(this), ppv);
  return CAnalogControlFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CV4l2TVAudioFilter::State(V4l2TunerState* state) {
  V4l2Device* device = nullptr;
  HRESULT hr = card_->Tuner(&device);
  return FAILED(hr) ? hr : device->GetTunerState(state);
}

HRESULT CV4l2TVAudioFilter::GetHardwareSupportedTVAudioModes(LONG* modes) {
  if (!modes) return E_POINTER;
  V4l2TunerState state;
  HRESULT hr = State(&state);
  *modes = SUCCEEDED(hr) ? state.supportedAudioModes : 0;
  return hr;
}

HRESULT CV4l2TVAudioFilter::GetAvailableTVAudioModes(LONG* modes) {
  if (!modes) return E_POINTER;
  V4l2TunerState state;
  HRESULT hr = State(&state);
  *modes = SUCCEEDED(hr) ? state.availableAudioModes : 0;
  return hr;
}

HRESULT CV4l2TVAudioFilter::get_TVAudioMode(LONG* mode) {
  if (!mode) return E_POINTER;
  V4l2TunerState state;
  HRESULT hr = State(&state);
  *mode = SUCCEEDED(hr) ? state.audioMode : 0;
  return hr;
}

HRESULT CV4l2TVAudioFilter::put_TVAudioMode(LONG mode) {
  V4l2TunerState state;
  HRESULT hr = State(&state);
  if (FAILED(hr)) return hr;
  if (mode == 0 || (mode & ~state.supportedAudioModes) != 0) return E_INVALIDARG;
  V4l2Device* device = nullptr;
  hr = card_->Tuner(&device);
  return FAILED(hr) ? hr : device->SetAudioMode(mode);
}

// Crossbar

CV4l2CrossbarFilter::CV4l2CrossbarFilter(std::shared_ptr<V4l2Card> card, const std::vector<AnalogPinDescription>& inputs,
                                         HRESULT* phr)
    : CAnalogControlFilter("CV4l2CrossbarFilter", CLSID_CorvexaV4l2Crossbar, inputs, kCrossbarOutputs, phr),
      card_(std::move(card)),
      videoInputs_(static_cast<LONG>(inputs.size()) - 2),
      audioRoute_(0) {
  audioRoute_ = RelatedAudio(static_cast<LONG>(card_->video->Input()));
}

HRESULT CV4l2CrossbarFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMCrossbar) return GetInterface(static_cast<IAMCrossbar*>(this), ppv);
  return CAnalogControlFilter::NonDelegatingQueryInterface(riid, ppv);
}

LONG CV4l2CrossbarFilter::RelatedAudio(LONG videoInput) const {
  // The tuner's picture comes with the tuner's sound, every other input with line in.
  const bool tuner = videoInput >= 0 && videoInput < videoInputs_ &&
                     inputSpecs_[static_cast<size_t>(videoInput)].physicalType == PhysConn_Video_Tuner;
  return tuner ? videoInputs_ : videoInputs_ + 1;
}

HRESULT CV4l2CrossbarFilter::get_PinCounts(LONG* outputs, LONG* inputs) {
  if (!outputs || !inputs) return E_POINTER;
  *outputs = static_cast<LONG>(kCrossbarOutputs.size());
  *inputs = static_cast<LONG>(inputSpecs_.size());
  return S_OK;
}

HRESULT CV4l2CrossbarFilter::CanRoute(LONG output, LONG input) {
  if (output < 0 || output > 1 || input < 0 || input >= static_cast<LONG>(inputSpecs_.size())) return E_INVALIDARG;
  return inputSpecs_[static_cast<size_t>(input)].majorType == kCrossbarOutputs[static_cast<size_t>(output)].majorType
             ? S_OK
             : S_FALSE;
}

HRESULT CV4l2CrossbarFilter::Route(LONG output, LONG input) {
  HRESULT hr = CanRoute(output, input);
  if (hr != S_OK) return hr == S_FALSE ? E_INVALIDARG : hr;
  CAutoLock hold(&lock_);
  if (output == 1) {
    audioRoute_ = input;  // the sound goes through the card's own audio device
    return S_OK;
  }
  hr = card_->video->Open();
  if (SUCCEEDED(hr)) hr = card_->video->SetInput(static_cast<uint32_t>(input));
  if (SUCCEEDED(hr)) audioRoute_ = RelatedAudio(input);
  return hr;
}

HRESULT CV4l2CrossbarFilter::get_IsRoutedTo(LONG output, LONG* input) {
  if (!input) return E_POINTER;
  if (output < 0 || output > 1) return E_INVALIDARG;
  CAutoLock hold(&lock_);
  *input = output == 0 ? static_cast<LONG>(card_->video->Input()) : audioRoute_;
  return S_OK;
}

HRESULT CV4l2CrossbarFilter::get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* physicalType) {
  if (!related || !physicalType) return E_POINTER;
  const auto& specs = isInput ? inputSpecs_ : outputSpecs_;
  if (index < 0 || index >= static_cast<LONG>(specs.size())) return E_INVALIDARG;
  *physicalType = specs[static_cast<size_t>(index)].physicalType;
  if (!isInput) {
    *related = index == 0 ? 1 : 0;
  } else if (index < videoInputs_) {
    *related = RelatedAudio(index);
  } else {
    // An audio input's partner: the first video input that takes its sound.
    *related = 0;
    for (LONG v = 0; v < videoInputs_; ++v)
      if (RelatedAudio(v) == index) {
        *related = v;
        break;
      }
  }
  return S_OK;
}

V4l2CardFilters CreateV4l2CardFilters(const std::string& videoNode, const std::string& radioNode) {
  V4l2CardFilters filters;
  auto card = SharedV4l2Card(videoNode, radioNode);
  if (FAILED(card->video->Open())) return filters;
  HRESULT hr = S_OK;
  filters.crossbar = AsFilter(new CV4l2CrossbarFilter(card, CrossbarInputs(card->video->Inputs()), &hr), hr);
  hr = S_OK;
  filters.tvAudio = AsFilter(new CV4l2TVAudioFilter(card, &hr), hr);
  hr = S_OK;
  filters.tvTuner = AsFilter(new CV4l2TVTunerFilter(card, &hr), hr);
  return filters;
}

namespace {

bool HasTuner(const V4l2DeviceEntry& entry) {
  return entry.hasTuner || !entry.radioNode.empty();
}

using Pick = ComPtr<IBaseFilter> V4l2CardFilters::*;

DeviceSource CardSource(const GUID& category, Pick pick, bool tunerOnly) {
  return [category, pick, tunerOnly] {
    std::vector<DeviceEntry> entries;
    for (const V4l2DeviceEntry& d : FindV4l2Devices(SystemDeviceTree())) {
      if (d.radio || (tunerOnly && !HasTuner(d))) continue;
      const std::string video = d.devnode, radio = d.radioNode;
      entries.push_back({d.friendlyName, V4l2DevicePath(d, category), [video, radio, pick](REFIID riid, void** ppv) {
                           ComPtr<IBaseFilter> filter = CreateV4l2CardFilters(video, radio).*pick;
                           return filter ? filter->QueryInterface(riid, ppv) : E_FAIL;
                         }});
    }
    return entries;
  };
}

}  // namespace

void RegisterV4l2Devices() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterDeviceSource(CLSID_VideoInputDeviceCategory, [] {
      std::vector<DeviceEntry> entries;
      for (const V4l2DeviceEntry& d : FindV4l2Devices(SystemDeviceTree())) {
        if (d.radio) continue;
        const std::string node = d.devnode, vbi = d.vbiNode;
        entries.push_back({d.friendlyName, d.devicePath, [node, vbi](REFIID riid, void** ppv) {
                             ComPtr<IBaseFilter> filter = CreateV4l2CaptureFilter(node, vbi);
                             return filter ? filter->QueryInterface(riid, ppv) : E_FAIL;
                           }});
      }
      return entries;
    });
    RegisterDeviceSource(AM_KSCATEGORY_CROSSBAR, CardSource(AM_KSCATEGORY_CROSSBAR, &V4l2CardFilters::crossbar, false));
    RegisterDeviceSource(AM_KSCATEGORY_TVTUNER, CardSource(AM_KSCATEGORY_TVTUNER, &V4l2CardFilters::tvTuner, true));
    RegisterDeviceSource(AM_KSCATEGORY_TVAUDIO, CardSource(AM_KSCATEGORY_TVAUDIO, &V4l2CardFilters::tvAudio, true));
    RegisterDeviceEnumClassObject();
  });
}
