/*
 * Implements the tuner, TV audio and crossbar filters through which an application steers an
 * analog card. No media moves through them: their pins can be wired in a graph and check the major
 * type, while the control calls do the work. The base classes turn interface and property-set
 * calls into a few virtual hooks, such as RouteVideo, VideoInput and PutTunerFrequencyKHz, and the
 * virtual card's classes answer these from a shared VirtualAnalogCard. CreateAnalogCardFilters
 * builds them and the capture filter around the same card, so a channel, input or audio mode set
 * on one filter is card state common to them.
 */
#include "platform/analog/canalogcontrols.h"

#include "platform/analog/canalogcapture.h"

#include <cstring>
#include "platform/dshow/core/codes.h"
#include "platform/win32/clock.h"

namespace {

// Input end of an analog wire. It accepts a connection by major type alone and takes no part in
// moving data.
class CAnalogSignalInputPin : public CBaseInputPin {
 public:
  CAnalogSignalInputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, const AnalogPinDescription& pin)
      : CBaseInputPin("CAnalogSignalInputPin", filter, lock, phr, pin.name), majorType_(pin.majorType) {}
  HRESULT CheckMediaType(const CMediaType* mediaType) override {
    // Subtype and format are ignored. S_FALSE is a success code, so a caller has to compare with
    // S_OK rather than use SUCCEEDED to learn whether the type was accepted.
    return *mediaType->Type() == majorType_ ? S_OK : S_FALSE;
  }
  // Samples are dropped with S_OK, so an upstream filter that does deliver here sees no error.
  HRESULT Receive(IMediaSample*) override { return S_OK; }

 private:
  GUID majorType_;
};

// Crossbar pins by index (the card's inputs in CardInput order): video inputs 0-3 and audio inputs
// 4-5; outputs 0 (video) and 1 (audio).
const std::vector<AnalogPinDescription> kCrossbarInputs = {
    {u"0: Video Tuner In", MEDIATYPE_AnalogVideo, PhysConn_Video_Tuner},
    {u"1: Video Composite In", MEDIATYPE_AnalogVideo, PhysConn_Video_Composite},
    {u"2: Video SVideo In", MEDIATYPE_AnalogVideo, PhysConn_Video_SVideo},
    {u"3: Video SVideo In", MEDIATYPE_AnalogVideo, PhysConn_Video_SVideo},
    {u"4: Audio Tuner In", MEDIATYPE_AnalogAudio, PhysConn_Audio_Tuner},
    {u"5: Audio Line In", MEDIATYPE_AnalogAudio, PhysConn_Audio_Line},
};
// The crossbar code relies on there being exactly two outputs in this order: CanRoute rejects an
// output above 1, Route treats 1 as audio, and get_CrossbarPinInfo names each output as the
// other's partner. Adding or reordering outputs means changing those methods too.
const std::vector<AnalogPinDescription> kCrossbarOutputs = {
    {u"0: Video Decoder Out", MEDIATYPE_AnalogVideo, PhysConn_Video_VideoDecoder},
    {u"1: Audio Decoder Out", MEDIATYPE_AnalogAudio, PhysConn_Audio_AudioDecoder},
};

// Turns a newly constructed filter into an owning IBaseFilter pointer. With a failed hr the query
// is skipped, the release below drops the filter, and the caller gets an empty pointer.
template <class T>
ComPtr<IBaseFilter> AsFilter(T* filter, HRESULT hr) {
  // This temporary reference keeps the filter alive through the query. After a successful query
  // the returned pointer holds its own reference, so the release leaves the filter alive.
  filter->NonDelegatingAddRef();
  ComPtr<IBaseFilter> out;
  if (SUCCEEDED(hr)) filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&out));
  filter->NonDelegatingRelease();
  return out;
}

}  // namespace

CAnalogSignalOutputPin::CAnalogSignalOutputPin(CBaseFilter* filter, CCritSec* lock, HRESULT* phr, const AnalogPinDescription& pin)
    : CBaseOutputPin("CAnalogSignalOutputPin", filter, lock, phr, pin.name), majorType_(pin.majorType) {}

HRESULT CAnalogSignalOutputPin::CheckMediaType(const CMediaType* mediaType) {
  return *mediaType->Type() == majorType_ ? S_OK : S_FALSE;
}

// Offers one type, at position 0: the pin's major type with no format block. Position 1 and up
// return VFW_S_NO_MORE_ITEMS, also a success code, which ends an enumeration; a negative position
// is an error.
HRESULT CAnalogSignalOutputPin::GetMediaType(int position, CMediaType* mediaType) {
  if (position < 0) return E_INVALIDARG;
  if (position > 0) return VFW_S_NO_MORE_ITEMS;
  mediaType->InitMediaType();
  mediaType->SetType(&majorType_);
  mediaType->SetFormatType(&FORMAT_None);
  return S_OK;
}

HRESULT CAnalogSignalOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  // The signal is wiring only; one small buffer satisfies the allocator.
  ALLOCATOR_PROPERTIES want = *properties, actual;
  // Each value is only raised to a minimum of 1, so a request of 0 buffers of 0 bytes becomes 1
  // buffer of 1 byte, while larger requests from the other pin pass unchanged.
  want.cBuffers = std::max(want.cBuffers, 1);
  want.cbBuffer = std::max(want.cbBuffer, 1);
  want.cbAlign = std::max(want.cbAlign, 1);
  return allocator->SetProperties(&want, &actual);
}

// Builds one pin for each description, in list order. That order gives the pin numbers in GetPin
// and the indexes into inputSpecs_ and outputSpecs_, so the pins and the specs must stay parallel.
// All pins share the filter's lock_.
CAnalogControlFilter::CAnalogControlFilter(const char* name, REFCLSID clsid, const std::vector<AnalogPinDescription>& inputs,
                                           const std::vector<AnalogPinDescription>& outputs, HRESULT* phr)
    : CBaseFilter(name, nullptr, &lock_, clsid, phr), inputSpecs_(inputs), outputSpecs_(outputs) {
  HRESULT hr = S_OK;
  for (const auto& pin : inputs) inputs_.push_back(std::make_unique<CAnalogSignalInputPin>(this, &lock_, &hr, pin));
  for (const auto& pin : outputs) outputs_.push_back(std::make_unique<CAnalogSignalOutputPin>(this, &lock_, &hr, pin));
  // Written only on failure, so an error that the base constructor may have stored in phr is not
  // replaced by S_OK.
  if (phr && FAILED(hr)) *phr = hr;
}

CAnalogControlFilter::~CAnalogControlFilter() = default;

int CAnalogControlFilter::GetPinCount() { return static_cast<int>(inputs_.size() + outputs_.size()); }

// Inputs are numbered first, then outputs. With the crossbar's 6 inputs and 2 outputs, 0 to 5 are
// inputs, 6 and 7 are outputs 0 and 1, and 8 gives null.
CBasePin* CAnalogControlFilter::GetPin(int n) {
  if (n < 0) return nullptr;
  const size_t i = static_cast<size_t>(n);
  if (i < inputs_.size()) return inputs_[i].get();
  if (i - inputs_.size() < outputs_.size()) return outputs_[i - inputs_.size()].get();
  return nullptr;
}

// Either card's tuner

CAnalogTunerFilter::CAnalogTunerFilter(const char* name, REFCLSID clsid, HRESULT* phr)
    : CAnalogControlFilter(name, clsid, {},
                           {{u"Analog Video", MEDIATYPE_AnalogVideo, PhysConn_Video_Tuner},
                            {u"Analog Audio", MEDIATYPE_AnalogAudio, PhysConn_Audio_Tuner}},
                           phr) {}

// Each interface is a separate base subobject, so the cast must name the exact interface asked
// for. Unknown IDs go on to the base class.
HRESULT CAnalogTunerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMTVTuner) return GetInterface(static_cast<IAMTVTuner*>(this), ppv);
  if (riid == IID_IAMTuner) return GetInterface(static_cast<IAMTuner*>(this), ppv);
  if (riid == IID_IKsPropertySet) return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
  return CAnalogControlFilter::NonDelegatingQueryInterface(riid, ppv);
}

// The number is only stored for get_TuningSpace; changing it does not retune.
HRESULT CAnalogTunerFilter::put_TuningSpace(LONG space) {
  CAutoLock hold(&lock_);
  tuningSpace_ = space;
  return S_OK;
}

HRESULT CAnalogTunerFilter::get_TuningSpace(LONG* space) {
  if (!space) return E_POINTER;
  CAutoLock hold(&lock_);
  *space = tuningSpace_;
  return S_OK;
}

// The tuner reports a single antenna input although it has no input pins. The other input methods
// agree with this count, accepting or returning index 0 only.
HRESULT CAnalogTunerFilter::get_NumInputConnections(LONG* count) {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT CAnalogTunerFilter::put_ConnectInput(LONG index) { return index == 0 ? S_OK : E_INVALIDARG; }

HRESULT CAnalogTunerFilter::get_ConnectInput(LONG* index) {
  if (!index) return E_POINTER;
  *index = 0;
  return S_OK;
}

// Handles the settable tuner properties. A wrong set and a wrong ID give different errors, and
// status falls through to the ID error because it can only be read. A buffer longer than the
// structure is accepted and its tail ignored.
HRESULT CAnalogTunerFilter::Set(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataLength) {
  if (set != PROPSETID_TUNER) return E_PROP_SET_UNSUPPORTED;
  if (!data) return E_POINTER;
  if (id == KSPROPERTY_TUNER_FREQUENCY) {
    if (dataLength < sizeof(KSPROPERTY_TUNER_FREQUENCY_S)) return E_INVALIDARG;
    KSPROPERTY_TUNER_FREQUENCY_S value;
    // Copied rather than cast, because the caller's buffer carries no alignment guarantee.
    std::memcpy(&value, data, sizeof value);
    // The property is in Hz and the hook takes kHz, so the value is rounded to the nearest kHz:
    // 55,250,400 becomes 55250 and 55,250,500 becomes 55251.
    return PutTunerFrequencyKHz((value.Frequency + 500) / 1000);
  }
  if (id == KSPROPERTY_TUNER_STANDARD) {
    if (dataLength < sizeof(KSPROPERTY_TUNER_STANDARD_S)) return E_INVALIDARG;
    KSPROPERTY_TUNER_STANDARD_S value;
    std::memcpy(&value, data, sizeof value);
    return PutTunerStandard(static_cast<LONG>(value.Standard));
  }
  return E_PROP_ID_UNSUPPORTED;
}

// Reads a property by filling a local structure through the derived tuner's hook and copying it
// out only on success, so a failed read leaves the caller's buffer and returned length untouched.
// The returned length is optional and is the structure's size, not the buffer's.
HRESULT CAnalogTunerFilter::Get(REFGUID set, DWORD id, void*, DWORD, void* data, DWORD dataLength, DWORD* returned) {
  if (set != PROPSETID_TUNER) return E_PROP_SET_UNSUPPORTED;
  if (!data) return E_POINTER;
  if (id == KSPROPERTY_TUNER_FREQUENCY) {
    if (dataLength < sizeof(KSPROPERTY_TUNER_FREQUENCY_S)) return E_INVALIDARG;
    KSPROPERTY_TUNER_FREQUENCY_S value{};
    value.Property = {PROPSETID_TUNER, id, 0};
    HRESULT hr = GetTunerFrequency(&value);
    if (FAILED(hr)) return hr;
    std::memcpy(data, &value, sizeof value);
    if (returned) *returned = sizeof value;
    return S_OK;
  }
  if (id == KSPROPERTY_TUNER_STANDARD) {
    if (dataLength < sizeof(KSPROPERTY_TUNER_STANDARD_S)) return E_INVALIDARG;
    KSPROPERTY_TUNER_STANDARD_S value{};
    value.Property = {PROPSETID_TUNER, id, 0};
    value.Standard = static_cast<ULONG>(TunerStandard());
    std::memcpy(data, &value, sizeof value);
    if (returned) *returned = sizeof value;
    return S_OK;
  }
  if (id == KSPROPERTY_TUNER_STATUS) {
    if (dataLength < sizeof(KSPROPERTY_TUNER_STATUS_S)) return E_INVALIDARG;
    KSPROPERTY_TUNER_STATUS_S value{};
    value.Property = {PROPSETID_TUNER, id, 0};
    HRESULT hr = GetTunerStatus(&value);
    if (FAILED(hr)) return hr;
    std::memcpy(data, &value, sizeof value);
    if (returned) *returned = sizeof value;
    return S_OK;
  }
  return E_PROP_ID_UNSUPPORTED;
}

// The answers must match what Get and Set accept. The support pointer may be null, which lets a
// caller test for a property by the return code alone.
HRESULT CAnalogTunerFilter::QuerySupported(REFGUID set, DWORD id, DWORD* support) {
  if (set != PROPSETID_TUNER) return E_PROP_SET_UNSUPPORTED;
  if (id == KSPROPERTY_TUNER_STATUS) {
    KSPROPERTY_TUNER_STATUS_S probe{};
    // Status depends on the derived tuner, so it is asked with a scratch structure. Only
    // E_PROP_ID_UNSUPPORTED means the property is absent; any other failure still counts as
    // supported.
    if (GetTunerStatus(&probe) == E_PROP_ID_UNSUPPORTED) return E_PROP_ID_UNSUPPORTED;
    if (support) *support = 1;  // get only
    return S_OK;
  }
  if (id != KSPROPERTY_TUNER_FREQUENCY && id != KSPROPERTY_TUNER_STANDARD) return E_PROP_ID_UNSUPPORTED;
  if (support) *support = 3;  // get and set
  return S_OK;
}

// Either card's crossbar

CAnalogCrossbarFilter::CAnalogCrossbarFilter(const char* name, REFCLSID clsid,
                                             const std::vector<AnalogPinDescription>& inputs, HRESULT* phr)
    : CAnalogControlFilter(name, clsid, inputs, kCrossbarOutputs, phr),
      videoInputs_(static_cast<LONG>(inputs.size()) - 2),
      audioRoute_(videoInputs_) {}

HRESULT CAnalogCrossbarFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMCrossbar) return GetInterface(static_cast<IAMCrossbar*>(this), ppv);
  return CAnalogControlFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Gives the audio input that belongs to a video input. The last two inputs must be tuner audio and
// then line audio, as videoInputs_ is the input count less 2. With 6 inputs it is 4, so video
// input 0 (the tuner) pairs with 4 and inputs 1 to 3 pair with 5. An index that is not a video
// input also gets the line input.
LONG CAnalogCrossbarFilter::RelatedAudio(LONG videoInput) const {
  const bool tuner = videoInput >= 0 && videoInput < videoInputs_ &&
                     inputSpecs_[static_cast<size_t>(videoInput)].physicalType == PhysConn_Video_Tuner;
  return tuner ? videoInputs_ : videoInputs_ + 1;
}

HRESULT CAnalogCrossbarFilter::get_PinCounts(LONG* outputs, LONG* inputs) {
  if (!outputs || !inputs) return E_POINTER;
  *outputs = static_cast<LONG>(outputSpecs_.size());
  *inputs = static_cast<LONG>(inputSpecs_.size());
  return S_OK;
}

// Tells an impossible index (E_INVALIDARG) from a valid pair whose signal kinds differ (S_FALSE).
// Output 0 with input 4 exists but would join video to audio, so it gives S_FALSE.
HRESULT CAnalogCrossbarFilter::CanRoute(LONG output, LONG input) {
  if (output < 0 || output > 1 || input < 0 || input >= static_cast<LONG>(inputSpecs_.size())) return E_INVALIDARG;
  // Video to video, audio to audio.
  return inputSpecs_[static_cast<size_t>(input)].majorType == outputSpecs_[static_cast<size_t>(output)].majorType
             ? S_OK
             : S_FALSE;
}

// Routing audio changes audioRoute_ alone, while routing video goes to the card through RouteVideo
// and then resets the audio route. A caller that wants other sound must therefore route video
// first: output 0 to input 2 sets audio to 5, and a later route of output 1 to input 4 overrides
// that until the next video route.
HRESULT CAnalogCrossbarFilter::Route(LONG output, LONG input) {
  HRESULT hr = CanRoute(output, input);
  // A mismatch is only an answer in CanRoute but an error here. Passing S_FALSE on would look like
  // success to a caller using SUCCEEDED.
  if (hr != S_OK) return hr == S_FALSE ? E_INVALIDARG : hr;
  CAutoLock hold(&lock_);
  if (output == 1) {
    audioRoute_ = input;
    return S_OK;
  }
  hr = RouteVideo(input);
  // If the video switch fails, the previous audio route stays in place.
  if (SUCCEEDED(hr)) audioRoute_ = RelatedAudio(input);  // the sound follows the picture
  return hr;
}

// The video route is asked of the derived filter each time, whereas the audio route is the value
// this class remembers.
HRESULT CAnalogCrossbarFilter::get_IsRoutedTo(LONG output, LONG* input) {
  if (!input) return E_POINTER;
  if (output < 0 || output > 1) return E_INVALIDARG;
  CAutoLock hold(&lock_);
  *input = output == 0 ? VideoInput() : audioRoute_;
  return S_OK;
}

// Reports a pin's connector type and its partner of the other kind. Both pointers are required,
// even by a caller that wants one value.
HRESULT CAnalogCrossbarFilter::get_CrossbarPinInfo(BOOL isInput, LONG index, LONG* related, LONG* physicalType) {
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
    // Several video inputs can share one audio input, so the lowest index wins. With the virtual
    // card's inputs, audio 4 gives video 0 and audio 5 gives video 1, although 2 and 3 also use 5.
    for (LONG v = 0; v < videoInputs_; ++v)
      if (RelatedAudio(v) == index) {
        *related = v;
        break;
      }
  }
  return S_OK;
}

// The virtual card's tuner

CTVTunerFilter::CTVTunerFilter(std::shared_ptr<VirtualAnalogCard> card, HRESULT* phr)
    : CAnalogTunerFilter("CTVTunerFilter", CLSID_CorvexaTVTuner, phr), card_(std::move(card)) {}

HRESULT CTVTunerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_ICorvexaRdsSource) return GetInterface(static_cast<ICorvexaRdsSource*>(this), ppv);
  return CAnalogTunerFilter::NonDelegatingQueryInterface(riid, ppv);
}

// Depends on whether the card has any radio stations, not on the current mode or signal;
// RdsAvailable covers those.
HRESULT CTVTunerFilter::RdsSupported(BOOL* supported) {
  if (!supported) return E_POINTER;
  const auto& radio = card_->Card().radio;
  *supported = radio.empty() ? FALSE : TRUE;
  return S_OK;
}

// Needs radio mode, a signal and a station that carries RDS, the same conditions under which
// ReadRdsGroups finds a station.
HRESULT CTVTunerFilter::RdsAvailable(BOOL* available) {
  if (!available) return E_POINTER;
  const OnAir air = card_->Now();
  *available = card_->Radio() && air.signal && air.rds != nullptr ? TRUE : FALSE;
  return S_OK;
}

// Hands out, in order, the groups the station has sent since it was heard and this filter has not
// yet returned. Nothing is queued: rdsRead_ is the index of the next group, and each group is
// produced on demand. If 10 have been sent, 4 were read and capacity is 4, this call returns
// groups 4 to 7 and the next returns 8 and 9.
HRESULT CTVTunerFilter::ReadRdsGroups(RdsGroup* groups, ULONG capacity, ULONG* count) {
  if (!groups || !count) return E_POINTER;
  *count = 0;
  const OnAir air = card_->Now();
  // Guards the station, start time and read position, which must change together or two readers
  // could repeat or skip groups.
  std::lock_guard hold(rdsLock_);
  const RdsEncoder* station = card_->Radio() && air.signal ? air.rds.get() : nullptr;
  if (station == nullptr) {
    // Forgetting the station makes the next one heard start from group 0, even if it is the same
    // one.
    rdsStation_ = nullptr;
    return S_FALSE;
  }
  // Another station, or the same one tuned again: its groups start over from when it was heard.
  if (station != rdsStation_ || air.heardSinceMs != rdsSinceMs_) {
    rdsStation_ = station;
    rdsSinceMs_ = air.heardSinceMs;
    rdsRead_ = 0;
  }
  const uint64_t now = ClockTickMs();
  // The comparison guards an unsigned subtraction: a start time at or after now must count as no
  // groups, not wrap to a huge number.
  const uint64_t sent = now > rdsSinceMs_ ? RdsEncoder::GroupsBy(now - rdsSinceMs_) : 0;
  while (rdsRead_ < sent && *count < capacity) groups[(*count)++] = station->GroupAt(rdsRead_++);
  // S_FALSE with a zero count means nothing new at present, and a caller can poll again. A
  // capacity of 0 gives the same result.
  return *count > 0 ? S_OK : S_FALSE;
}

// The two subchannel arguments are ignored, and get_Channel reports both as the default.
HRESULT CTVTunerFilter::put_Channel(LONG channel, LONG, LONG) { return card_->SetChannel(channel); }

HRESULT CTVTunerFilter::get_Channel(LONG* channel, LONG* videoSub, LONG* audioSub) {
  if (!channel || !videoSub || !audioSub) return E_POINTER;
  *channel = card_->Channel();
  *videoSub = *audioSub = AMTUNER_SUBCHAN_DEFAULT;
  return S_OK;
}

// Scans the card's channel list, which need not be sorted: 7, 2, 11 gives 2 and 11. Numbers inside
// the range may have no channel, and an empty list has no range, so it fails.
HRESULT CTVTunerFilter::ChannelMinMax(LONG* minimum, LONG* maximum) {
  if (!minimum || !maximum) return E_POINTER;
  const auto& channels = card_->Card().channels;
  if (channels.empty()) return E_FAIL;
  *minimum = *maximum = channels.front().number;
  for (const auto& c : channels) *minimum = std::min(*minimum, c.number), *maximum = std::max(*maximum, c.number);
  return S_OK;
}

HRESULT CTVTunerFilter::put_CountryCode(LONG country) {
  card_->SetCountry(country);
  return S_OK;
}

HRESULT CTVTunerFilter::get_CountryCode(LONG* country) {
  if (!country) return E_POINTER;
  *country = card_->Country();
  return S_OK;
}

HRESULT CTVTunerFilter::GetTunerStatus(KSPROPERTY_TUNER_STATUS_S* value) {
  const OnAir air = card_->Now();
  value->CurrentFrequency = card_->FrequencyKHz() * 1000;
  value->SignalStrength = static_cast<ULONG>(air.strength);
  value->Busy = air.busy ? 1 : 0;
  return S_OK;
}

HRESULT CTVTunerFilter::SignalPresent(LONG* strength) {
  if (!strength) return E_POINTER;
  *strength = card_->Now().signal ? AMTUNER_SIGNALPRESENT : AMTUNER_NOSIGNAL;
  return S_OK;
}

// The default mode selects TV, so get_Mode answers TV afterwards, not default. Modes other than
// these three are refused before the card is touched.
HRESULT CTVTunerFilter::put_Mode(AMTunerModeType mode) {
  if (mode != AMTUNER_MODE_TV && mode != AMTUNER_MODE_FM_RADIO && mode != AMTUNER_MODE_DEFAULT) return E_INVALIDARG;
  card_->SetRadio(mode == AMTUNER_MODE_FM_RADIO);
  return S_OK;
}

HRESULT CTVTunerFilter::get_Mode(AMTunerModeType* mode) {
  if (!mode) return E_POINTER;
  *mode = card_->Radio() ? AMTUNER_MODE_FM_RADIO : AMTUNER_MODE_TV;
  return S_OK;
}

HRESULT CTVTunerFilter::GetAvailableModes(LONG* modes) {
  if (!modes) return E_POINTER;
  *modes = AMTUNER_MODE_TV | (card_->Card().radio.empty() ? 0 : AMTUNER_MODE_FM_RADIO);
  return S_OK;
}

// Standards are bit flags, so the card's own standard and those of its channels are combined with
// OR. NTSC M (0x1) and PAL B (0x10) together give 0x11.
HRESULT CTVTunerFilter::get_AvailableTVFormats(LONG* standards) {
  if (!standards) return E_POINTER;
  LONG all = card_->Card().standard;
  for (const auto& c : card_->Card().channels) all |= c.standard;
  *standards = all;
  return S_OK;
}

HRESULT CTVTunerFilter::get_TVFormat(LONG* standard) {
  if (!standard) return E_POINTER;
  *standard = card_->Standard();
  return S_OK;
}

// Tries the given channel only and does not search onward. The card stays on that channel whether
// or not a signal is found, so S_OK with found at 0 means it was tuned but is silent.
HRESULT CTVTunerFilter::AutoTune(LONG channel, LONG* found) {
  if (!found) return E_POINTER;
  HRESULT hr = card_->SetChannel(channel);
  *found = SUCCEEDED(hr) && card_->Now().signal ? 1 : 0;
  return hr;
}

HRESULT CTVTunerFilter::put_InputType(LONG index, TunerInputType type) {
  if (index != 0) return E_INVALIDARG;
  card_->SetInputType(type);
  return S_OK;
}

HRESULT CTVTunerFilter::get_InputType(LONG index, TunerInputType* type) {
  if (!type) return E_POINTER;
  if (index != 0) return E_INVALIDARG;
  *type = card_->InputType();
  return S_OK;
}

// A radio station has no picture carrier, so radio mode reports 0.
HRESULT CTVTunerFilter::get_VideoFrequency(LONG* hz) {
  if (!hz) return E_POINTER;
  *hz = card_->Radio() ? 0 : static_cast<LONG>(card_->FrequencyKHz() * 1000);
  return S_OK;
}

// In TV mode the sound carrier is derived from the picture carrier: 55,250 kHz in a 525-line
// standard gives 59,750,000 Hz. In radio mode the tuned frequency is itself the sound carrier, so
// no offset is added. An untuned card, at 0 kHz, reports 0 rather than the bare offset.
HRESULT CTVTunerFilter::get_AudioFrequency(LONG* hz) {
  if (!hz) return E_POINTER;
  const uint32_t kHz = card_->FrequencyKHz();
  // The sound carrier sits 4.5 MHz (525 lines) or 5.5 MHz (625 lines) above the picture.
  const uint32_t offset = LineSystemOf(card_->Standard()) == LineSystem::Lines525 ? 4500 : 5500;
  *hz = kHz == 0 ? 0 : static_cast<LONG>((card_->Radio() ? kHz : kHz + offset) * 1000);
  return S_OK;
}

HRESULT CTVTunerFilter::PutTunerFrequencyKHz(uint32_t kHz) {
  card_->SetFrequencyKHz(kHz);
  return S_OK;
}

HRESULT CTVTunerFilter::PutTunerStandard(LONG standard) { return card_->SetStandard(standard); }

// Converts the card's kHz back to Hz, so a frequency set through the property reads back in whole
// kHz.
HRESULT CTVTunerFilter::GetTunerFrequency(KSPROPERTY_TUNER_FREQUENCY_S* value) {
  value->Frequency = card_->FrequencyKHz() * 1000;
  value->Channel = static_cast<ULONG>(card_->Channel());
  value->Country = static_cast<ULONG>(card_->Country());
  return S_OK;
}

LONG CTVTunerFilter::TunerStandard() { return card_->Standard(); }

// TV audio

CTVAudioFilter::CTVAudioFilter(std::shared_ptr<VirtualAnalogCard> card, HRESULT* phr)
    : CVirtualCardControlFilter("CTVAudioFilter", CLSID_CorvexaTVAudio, std::move(card),
                           {{u"TVAudio In", MEDIATYPE_AnalogAudio, PhysConn_Audio_Tuner}},
                           {{u"TVAudio Out", MEDIATYPE_AnalogAudio, PhysConn_Audio_Tuner}}, phr) {}

HRESULT CTVAudioFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IAMTVAudio) return GetInterface(static_cast<IAMTVAudio*>(this), ppv);
  return CVirtualCardControlFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CTVAudioFilter::GetHardwareSupportedTVAudioModes(LONG* modes) {
  if (!modes) return E_POINTER;
  *modes = AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B;
  return S_OK;
}

// Lists what the current signal offers, which can be less than the hardware modes. Without a
// signal the call still succeeds, with an empty mask.
HRESULT CTVAudioFilter::GetAvailableTVAudioModes(LONG* modes) {
  if (!modes) return E_POINTER;
  // The test tone is stereo (an FM station's as its pilot says); no second language airs.
  const OnAir air = card_->Now();
  if (!air.signal)
    *modes = 0;
  else if (card_->Radio())
    *modes = AMTVAUDIO_MODE_MONO | (air.stereo ? AMTVAUDIO_MODE_STEREO : 0);
  else
    *modes = AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO | AMTVAUDIO_MODE_LANG_A;
  return S_OK;
}

HRESULT CTVAudioFilter::get_TVAudioMode(LONG* mode) {
  if (!mode) return E_POINTER;
  *mode = card_->AudioMode();
  return S_OK;
}

// Checked against the hardware modes, not those now on air, so a mode can be chosen before a
// signal that offers it arrives.
HRESULT CTVAudioFilter::put_TVAudioMode(LONG mode) {
  LONG supported = 0;
  GetHardwareSupportedTVAudioModes(&supported);
  // The mask must have at least one bit and none outside the supported set of 0x33. Mono with
  // stereo (0x3) passes; language C (0x40) is refused.
  if (mode == 0 || (mode & ~supported) != 0) return E_INVALIDARG;
  card_->SetAudioMode(mode);
  return S_OK;
}

// The virtual card's crossbar

CCrossbarFilter::CCrossbarFilter(std::shared_ptr<VirtualAnalogCard> card, HRESULT* phr)
    : CAnalogCrossbarFilter("CCrossbarFilter", CLSID_CorvexaCrossbar, kCrossbarInputs, phr), card_(std::move(card)) {}

// The cast relies on the first four crossbar inputs being in CardInput order. Route has already
// limited input to a video index, 0 to 3, and holds lock_ during this call.
HRESULT CCrossbarFilter::RouteVideo(LONG input) {
  card_->SetInput(static_cast<CardInput>(input));
  return S_OK;
}

LONG CCrossbarFilter::VideoInput() { return static_cast<LONG>(card_->Input()); }

// Every filter receives the same card, which is what ties them together: no pins are connected
// here, so building the graph is left to the caller.
AnalogCardFilters CreateAnalogCardFilters(std::shared_ptr<VirtualAnalogCard> card) {
  AnalogCardFilters filters;
  filters.capture = CreateAnalogCaptureFilter(card);
  HRESULT hr = S_OK;
  filters.crossbar = AsFilter(new CCrossbarFilter(card, &hr), hr);
  hr = S_OK;
  filters.tvAudio = AsFilter(new CTVAudioFilter(card, &hr), hr);
  hr = S_OK;
  filters.tvTuner = AsFilter(new CTVTunerFilter(card, &hr), hr);
  return filters;
}
