/*
 * Drives a V4L2 card's tuner, TV sound and input switch through three DirectShow control filters,
 * and lists these and the capture filter in their device categories. The three filters for one
 * video node share a V4l2Card, whose fm flag decides in Tuner whether tuning and sound calls reach
 * the radio node or the video node, so a mode change on the tuner filter moves the TV audio filter
 * with it. Enumeration only describes the devices; filters are built when an entry is activated,
 * after the video node has been opened. Devices are tuned in kHz, while the COM methods speak Hz.
 */
#include "platform/analog/cv4l2controls.h"

#include <algorithm>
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

// Takes over a newly built filter and returns it as IBaseFilter, or null when hr is a failure. The
// temporary reference keeps the object alive across the query; its release leaves the caller's
// reference as the only one, or deletes the filter when none was taken.
template <class T>
ComPtr<IBaseFilter> AsFilter(T* filter, HRESULT hr) {
  filter->NonDelegatingAddRef();
  ComPtr<IBaseFilter> out;
  if (SUCCEEDED(hr)) filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&out));
  filter->NonDelegatingRelease();
  return out;
}

// Pin names keep the number the crossbar gives them, as the card's own filters do.
const char16_t* kVideoPinNames[3][8] = {
    {u"0: Video Tuner In", u"1: Video Tuner In", u"2: Video Tuner In", u"3: Video Tuner In", u"4: Video Tuner In",
     u"5: Video Tuner In", u"6: Video Tuner In", u"7: Video Tuner In"},
    {u"0: Video Composite In", u"1: Video Composite In", u"2: Video Composite In", u"3: Video Composite In",
     u"4: Video Composite In", u"5: Video Composite In", u"6: Video Composite In", u"7: Video Composite In"},
    {u"0: Video SVideo In", u"1: Video SVideo In", u"2: Video SVideo In", u"3: Video SVideo In",
     u"4: Video SVideo In", u"5: Video SVideo In", u"6: Video SVideo In", u"7: Video SVideo In"},
};
// Two entries longer than the video table: the audio pins follow up to eight video pins, so the
// tuner sound can be number 8 and the line input number 9.
const char16_t* kAudioPinNames[2][10] = {
    {u"0: Audio Tuner In", u"1: Audio Tuner In", u"2: Audio Tuner In", u"3: Audio Tuner In", u"4: Audio Tuner In",
     u"5: Audio Tuner In", u"6: Audio Tuner In", u"7: Audio Tuner In", u"8: Audio Tuner In", u"9: Audio Tuner In"},
    {u"0: Audio Line In", u"1: Audio Line In", u"2: Audio Line In", u"3: Audio Line In", u"4: Audio Line In",
     u"5: Audio Line In", u"6: Audio Line In", u"7: Audio Line In", u"8: Audio Line In", u"9: Audio Line In"},
};
// Must not exceed the width of kVideoPinNames, and kAudioPinNames needs two names more than this.
constexpr size_t kMostVideoInputs = 8;

// Lists the video inputs in the driver's order, then the two audio pins. The order matters because
// RouteVideo passes the pin number on as the card's input number. A card with tuner, composite and
// S-Video inputs gets video pins 0 to 2, "3: Audio Tuner In" and "4: Audio Line In".
std::vector<AnalogPinDescription> CrossbarInputs(const std::vector<V4l2Input>& inputs) {
  std::vector<AnalogPinDescription> pins;
  for (size_t i = 0; i < inputs.size() && i < kMostVideoInputs; ++i) {
    const LONG type = inputs[i].physicalType;
    // A type that is neither tuner nor S-Video takes a composite name, but the pin still reports
    // its own type.
    const int row = type == PhysConn_Video_Tuner ? 0 : type == PhysConn_Video_SVideo ? 2 : 1;
    pins.push_back({kVideoPinNames[row][i], MEDIATYPE_AnalogVideo, type});
  }
  // Taken before the audio pins are added, since both of their numbers count from it.
  const size_t n = pins.size();
  pins.push_back({kAudioPinNames[0][n], MEDIATYPE_AnalogAudio, PhysConn_Audio_Tuner});
  pins.push_back({kAudioPinNames[1][n + 1], MEDIATYPE_AnalogAudio, PhysConn_Audio_Line});
  return pins;
}

// The North American plans accept these countries.
bool NorthAmerican(LONG country) { return country == 1 || country == 2 || country == 52; }

}  // namespace

// Gives the picture carrier of a channel in kHz, or 0 when the plan has no such channel. Channels
// 2 to 13 are the same on air and cable; from 14 up they part, so channel 14 is 471250 by antenna
// and 121250 by cable. Cable numbers do not rise steadily with frequency: 95 to 99 run from 91250
// to 115250, below channel 14, and 100 at 649250 continues 6 MHz above 94 at 643250.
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

// Picks the node for the current mode and opens it before handing it out, so callers need no Open
// of their own. The pointer is written only on success and stays owned by the card.
HRESULT V4l2Card::Tuner(V4l2Device** device) {
  V4l2Device* node = fm ? radio.get() : video.get();
  if (!node) return E_UNEXPECTED;
  HRESULT hr = node->Open();
  if (FAILED(hr)) return hr;
  *device = node;
  return S_OK;
}

// Keeps one card per video node for as long as some filter holds it; the map's weak pointers do
// not prolong its life. The lock spans lookup and creation, so two callers at once get the same
// card. The radio node counts only in the call that builds the card, as the key is the video node
// alone.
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
    : CAnalogTunerFilter("CV4l2TVTunerFilter", CLSID_CorvexaV4l2TVTuner, phr), card_(std::move(card)) {}

HRESULT CV4l2TVTunerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // Only a card whose radio node captures RDS answers for it.
  if (riid == IID_ICorvexaRdsSource) {
    BOOL supported = FALSE;
    RdsSupported(&supported);
    if (!supported) {
      if (ppv) *ppv = nullptr;
      return E_NOINTERFACE;
    }
    return GetInterface(static_cast<ICorvexaRdsSource*>(this), ppv);
  }
  return CAnalogTunerFilter::NonDelegatingQueryInterface(riid, ppv);
}

// A missing radio node, or one that will not open, is reported as FALSE with S_OK rather than as
// an error.
HRESULT CV4l2TVTunerFilter::RdsSupported(BOOL* supported) {
  if (!supported) return E_POINTER;
  *supported = FALSE;
  if (!card_->radio || FAILED(card_->radio->Open())) return S_OK;
  *supported = card_->radio->RdsCapable() ? TRUE : FALSE;
  return S_OK;
}

HRESULT CV4l2TVTunerFilter::RdsAvailable(BOOL* available) {
  if (!available) return E_POINTER;
  *available = FALSE;
  bool received = false;
  // Needs S_OK exactly: another success code leaves the answer FALSE. Outside FM mode the radio
  // node is not asked.
  if (card_->fm && card_->radio && SUCCEEDED(card_->radio->Open()) && card_->radio->RdsReceived(&received) == S_OK)
    *available = received ? TRUE : FALSE;
  return S_OK;
}

// Moves the blocks the driver has ready through the assembler into rdsWaiting_, then hands out the
// oldest complete groups. S_FALSE with a count of 0 means nothing is ready, which includes TV mode
// and a radio node that does not open.
HRESULT CV4l2TVTunerFilter::ReadRdsGroups(RdsGroup* groups, ULONG capacity, ULONG* count) {
  if (!groups || !count) return E_POINTER;
  *count = 0;
  if (!card_->fm || !card_->radio || FAILED(card_->radio->Open())) return S_FALSE;
  std::lock_guard hold(rdsLock_);
  uint32_t kHz = 0;
  // The frequency is read back from the device, so a retune is noticed whichever route it came by.
  // If the read fails, the current assembly simply goes on.
  if (SUCCEEDED(card_->radio->GetFrequencyKHz(&kHz)) && kHz != rdsFrequencyKHz_) {
    // Blocks half a group from the last station must not start the new one's.
    rds_ = RdsBlockAssembler();
    // Complete groups still queued belong to the last station too.
    rdsWaiting_.clear();
    rdsFrequencyKHz_ = kHz;
  }
  std::vector<uint8_t> blocks;
  if (SUCCEEDED(card_->radio->ReadRdsBlocks(&blocks))) {
    // Each block takes three bytes; a shorter remainder is ignored, so 10 bytes yield blocks at 0,
    // 3 and 6.
    for (size_t i = 0; i + 3 <= blocks.size(); i += 3) {
      if (auto group = rds_.Add(&blocks[i])) rdsWaiting_.push_back(*group);
    }
  }
  // Groups beyond the caller's capacity stay queued: with five waiting and room for three, two are
  // left for the next call.
  const size_t n = std::min<size_t>(capacity, rdsWaiting_.size());
  std::copy(rdsWaiting_.begin(), rdsWaiting_.begin() + static_cast<std::ptrdiff_t>(n), groups);
  rdsWaiting_.erase(rdsWaiting_.begin(), rdsWaiting_.begin() + static_cast<std::ptrdiff_t>(n));
  *count = static_cast<ULONG>(n);
  return n > 0 ? S_OK : S_FALSE;
}

HRESULT CV4l2TVTunerFilter::PutTunerFrequencyKHz(uint32_t kHz) {
  V4l2Device* device = nullptr;
  HRESULT hr = card_->Tuner(&device);
  return FAILED(hr) ? hr : device->SetFrequencyKHz(kHz);
}

HRESULT CV4l2TVTunerFilter::FrequencyKHz(uint32_t* kHz) {
  V4l2Device* device = nullptr;
  HRESULT hr = card_->Tuner(&device);
  return FAILED(hr) ? hr : device->GetFrequencyKHz(kHz);
}

// In FM mode the channel is a frequency in Hz; in TV mode it is a number looked up in the plan for
// the country and input type. channel_ changes only once the device has accepted the frequency, so
// a failed call leaves the old channel to read back. The sub-channels are ignored.
HRESULT CV4l2TVTunerFilter::put_Channel(LONG channel, LONG, LONG) {
  CAutoLock hold(&lock_);
  uint32_t kHz = 0;
  if (card_->fm) {
    if (channel <= 0) return E_INVALIDARG;
    // Rounds to the nearest kHz, so 98700500 Hz becomes 98701. The sum is made in 64 bits because
    // adding 500 could overflow a LONG near its maximum.
    kHz = static_cast<uint32_t>((static_cast<int64_t>(channel) + 500) / 1000);
  } else {
    if (!NorthAmerican(country_)) {
      Log("no channel plan for country " + std::to_string(country_) + "; tune by frequency");
      return E_INVALIDARG;
    }
    kHz = NorthAmericanChannelKHz(channel, inputType_ == TunerInputCable);
    if (kHz == 0) return E_INVALIDARG;
  }
  HRESULT hr = PutTunerFrequencyKHz(kHz);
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

// The limits are in the units put_Channel takes: Hz from the driver's tuner range in FM mode,
// channel numbers in TV mode.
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
  // These bounds mirror NorthAmericanChannelKHz and must change together with it.
  const bool cable = inputType_ == TunerInputCable;
  *minimum = cable ? 1 : 2;
  *maximum = cable ? 125 : 69;
  return S_OK;
}

// Any code is stored. One without a channel plan only shows later, when put_Channel and
// ChannelMinMax fail in TV mode; tuning by frequency still works.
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

// Any strength above 0 percent counts as present. The result is set to no signal first, so a
// failed query leaves a defined value.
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

// The flag lives on the shared card, so the TV audio filter follows at once. The radio is opened
// before the flag is set, so a failed open leaves the mode as it was. No frequency is set here.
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

// Tunes the channel and reports whether a signal is there, without searching around the carrier. A
// tuned channel with no signal is S_OK with found at 0.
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

// There is a single input, index 0. The new type takes effect at the next put_Channel; the current
// frequency stays.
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
  // A frequency of 0 is returned as it is, with no sound offset added. Otherwise a 525-line
  // picture at 55250 kHz gives 59750000 Hz, while in FM the tuned frequency is itself the sound.
  if (FAILED(hr) || kHz == 0) return hr;
  // The sound carrier sits 4.5 MHz (525 lines) or 5.5 MHz (625 lines) above the picture.
  const uint32_t offset = LineSystemOf(card_->video->Standard()) == LineSystem::Lines625 ? 5500 : 4500;
  *hz = static_cast<LONG>((card_->fm ? kHz : kHz + offset) * 1000);
  return S_OK;
}

// Goes to the video node even in FM mode, as TunerStandard and get_TVFormat read the standard from
// there.
HRESULT CV4l2TVTunerFilter::PutTunerStandard(LONG standard) {
  HRESULT hr = card_->video->Open();
  return FAILED(hr) ? hr : card_->video->SetStandard(standard);
}

// The frequency comes from the device but the channel from memory, and PutTunerFrequencyKHz does
// not update channel_, so the two need not match after tuning by frequency.
HRESULT CV4l2TVTunerFilter::GetTunerFrequency(KSPROPERTY_TUNER_FREQUENCY_S* value) {
  uint32_t kHz = 0;
  HRESULT hr = FrequencyKHz(&kHz);
  if (FAILED(hr)) return hr;
  value->Frequency = kHz * 1000;
  CAutoLock hold(&lock_);
  value->Channel = static_cast<ULONG>(channel_);
  value->Country = static_cast<ULONG>(country_);
  return S_OK;
}

LONG CV4l2TVTunerFilter::TunerStandard() { return card_->video->Standard(); }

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

// Reads the node of the current mode, so in FM the audio modes reported are those of the radio
// tuner.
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
  // Every requested bit must be supported: with a supported mask of 3, modes 1, 2 and 3 pass,
  // while 4 or 5 is refused.
  if (mode == 0 || (mode & ~state.supportedAudioModes) != 0) return E_INVALIDARG;
  V4l2Device* device = nullptr;
  hr = card_->Tuner(&device);
  return FAILED(hr) ? hr : device->SetAudioMode(mode);
}

// Crossbar

CV4l2CrossbarFilter::CV4l2CrossbarFilter(std::shared_ptr<V4l2Card> card, const std::vector<AnalogPinDescription>& inputs,
                                         HRESULT* phr)
    : CAnalogCrossbarFilter("CV4l2CrossbarFilter", CLSID_CorvexaV4l2Crossbar, inputs, phr), card_(std::move(card)) {
  // Starts the sound route at the partner of the input the card is already on. This must use
  // card_, since the parameter has been moved from by now.
  audioRoute_ = RelatedAudio(static_cast<LONG>(card_->video->Input()));
}

// The sound goes through the card's own audio device; only the picture switches on the card.
HRESULT CV4l2CrossbarFilter::RouteVideo(LONG input) {
  HRESULT hr = card_->video->Open();
  return FAILED(hr) ? hr : card_->video->SetInput(static_cast<uint32_t>(input));
}

LONG CV4l2CrossbarFilter::VideoInput() { return static_cast<LONG>(card_->video->Input()); }

// Builds all three filters on one shared card. If the video node does not open, all three are
// null; after that each gets its own hr, so one failing does not cost the others.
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

// A radio node on the same card also counts as a tuner, even when udev lists none for the video
// node.
bool HasTuner(const V4l2DeviceEntry& entry) {
  return entry.hasTuner || !entry.radioNode.empty();
}

using Pick = ComPtr<IBaseFilter> V4l2CardFilters::*;

// Returns a source that searches the device tree each time it is run, so its list follows cards
// coming and going. Radio entries are skipped because a radio node is reached through its card's
// video entry.
DeviceSource CardSource(const GUID& category, Pick pick, bool tunerOnly) {
  return [category, pick, tunerOnly] {
    std::vector<DeviceEntry> entries;
    for (const V4l2DeviceEntry& d : FindV4l2Devices(SystemDeviceTree())) {
      if (d.radio || (tunerOnly && !HasTuner(d))) continue;
      // Copied because the activation callback can run after d and the device list are gone.
      const std::string video = d.devnode, radio = d.radioNode;
      entries.push_back({d.friendlyName, V4l2DevicePath(d, category), [video, radio, pick](REFIID riid, void** ppv) {
                           // All three filters are created and the unpicked two released; the
                           // shared card lives on in the one kept. Activating another category
                           // later joins the same card while that filter exists.
                           ComPtr<IBaseFilter> filter = CreateV4l2CardFilters(video, radio).*pick;
                           return filter ? filter->QueryInterface(riid, ppv) : E_FAIL;
                         }});
    }
    return entries;
  };
}

}  // namespace

// Safe to repeat, as the sources are registered only on the first call.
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
    // Every video card gets a crossbar entry, while the tuner and TV audio categories list only
    // cards that pass HasTuner.
    RegisterDeviceSource(AM_KSCATEGORY_CROSSBAR, CardSource(AM_KSCATEGORY_CROSSBAR, &V4l2CardFilters::crossbar, false));
    RegisterDeviceSource(AM_KSCATEGORY_TVTUNER, CardSource(AM_KSCATEGORY_TVTUNER, &V4l2CardFilters::tvTuner, true));
    RegisterDeviceSource(AM_KSCATEGORY_TVAUDIO, CardSource(AM_KSCATEGORY_TVAUDIO, &V4l2CardFilters::tvAudio, true));
    RegisterDeviceEnumClassObject();
  });
}
