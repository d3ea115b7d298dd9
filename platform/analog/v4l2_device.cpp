/*
 * Drives a V4L2 capture, VBI or radio node and gives its answers as HRESULTs and DirectShow
 * constants. A device is opened first, which checks its capabilities and lists its inputs; then a
 * format may be set, streaming started, and frames pulled with ReadFrame, which copies each
 * picture out of a mapped buffer and queues the buffer again. Changes of standard, input or format
 * during streaming go through Restart, which tears the ring down and rebuilds it. One mutex guards
 * the state, and public methods call each other while holding it, so it has to be recursive.
 * Kernel calls return a negative errno, which Fail logs and translates.
 */
#include "platform/analog/v4l2_device.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

#include "platform/analog/analog_interfaces.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/core/videoprocamp.h"
#include "platform/win32/debug.h"
#include "platform/win32/errors.h"

namespace {

// Pairs one analog bit with one or more kernel bits. Both lookups test for overlap, so a single
// kernel bit of a row is enough to bring back its analog standard: V4L2_STD_PAL_K alone gives
// AnalogVideo_PAL_D. A kernel bit repeated in a second row would make that answer ambiguous.
struct StandardRow {
  LONG analog;
  uint64_t v4l2;
};

// The decoders' standards and the kernel's; D and K sound carriers are one choice here.
constexpr StandardRow kStandards[] = {
    {AnalogVideo_NTSC_M, V4L2_STD_NTSC_M},
    {AnalogVideo_NTSC_M_J, V4L2_STD_NTSC_M_JP},
    {AnalogVideo_NTSC_433, V4L2_STD_NTSC_443},
    {AnalogVideo_PAL_B, V4L2_STD_PAL_B | V4L2_STD_PAL_B1},
    {AnalogVideo_PAL_D, V4L2_STD_PAL_D | V4L2_STD_PAL_D1 | V4L2_STD_PAL_K},
    {AnalogVideo_PAL_G, V4L2_STD_PAL_G},
    {AnalogVideo_PAL_H, V4L2_STD_PAL_H},
    {AnalogVideo_PAL_I, V4L2_STD_PAL_I},
    {AnalogVideo_PAL_M, V4L2_STD_PAL_M},
    {AnalogVideo_PAL_N, V4L2_STD_PAL_N},
    {AnalogVideo_PAL_60, V4L2_STD_PAL_60},
    {AnalogVideo_SECAM_B, V4L2_STD_SECAM_B},
    {AnalogVideo_SECAM_D, V4L2_STD_SECAM_D},
    {AnalogVideo_SECAM_G, V4L2_STD_SECAM_G},
    {AnalogVideo_SECAM_H, V4L2_STD_SECAM_H},
    {AnalogVideo_SECAM_K, V4L2_STD_SECAM_K},
    {AnalogVideo_SECAM_K1, V4L2_STD_SECAM_K1},
    {AnalogVideo_SECAM_L, V4L2_STD_SECAM_L},
    {AnalogVideo_SECAM_L1, V4L2_STD_SECAM_LC},
    {AnalogVideo_PAL_N_COMBO, V4L2_STD_PAL_Nc},
};

// YUYV and UYVY: the same samples, bytes swapped in pairs.
bool PackedYuv(uint32_t pixelformat) { return pixelformat == V4L2_PIX_FMT_YUYV || pixelformat == V4L2_PIX_FMT_UYVY; }

// Kept apart from E_FAIL so that callers can tell a device that has gone from a call that merely
// failed.
constexpr HRESULT kDeviceGone = HRESULT_FROM_WIN32(1167);  // ERROR_DEVICE_NOT_CONNECTED

void Log(const std::string& text) { OutputDebugStringA(("[Analog][V4L2] " + text + "\n").c_str()); }

}  // namespace

// Bits without a row are dropped silently, so zero means that nothing in the mask was known.
uint64_t V4l2StandardFor(LONG analog) {
  uint64_t out = 0;
  for (const auto& row : kStandards)
    if ((analog & row.analog) != 0) out |= row.v4l2;
  return out;
}

// May return several bits, since one kernel id often names a family; Open narrows the result to
// one.
LONG AnalogStandardsFor(uint64_t v4l2) {
  LONG out = 0;
  for (const auto& row : kStandards)
    if ((v4l2 & row.v4l2) != 0) out |= row.analog;
  return out;
}

// The coarse branch adds 500 to round to the nearest step: 61250 * 16 = 980000, plus 500, over
// 1000 gives 980. It multiplies in 64 bits so the product cannot wrap.
uint32_t TunerUnitsFromKHz(uint32_t kHz, bool lowUnits) {
  // 62.5 Hz units are 16 per kHz; 62.5 kHz units are 16 per MHz.
  return lowUnits ? kHz * 16 : static_cast<uint32_t>((static_cast<uint64_t>(kHz) * 16 + 500) / 1000);
}

// Fine units round to the nearest kHz by adding half of 16. Coarse units cut the fraction: 981
// steps are 61312.5 kHz and give 61312.
uint32_t KHzFromTunerUnits(uint32_t units, bool lowUnits) {
  return lowUnits ? (units + 8) / 16 : static_cast<uint32_t>(static_cast<uint64_t>(units) * 1000 / 16);
}

V4l2Device::V4l2Device(V4l2Kernel& kernel, std::string path, V4l2Node node)
    : kernel_(kernel), path_(std::move(path)), node_(node) {}

// Close also stops the stream and unmaps the buffers, so an owner may simply let the device go.
V4l2Device::~V4l2Device() { Close(); }

// Expects the negative errno as the kernel wrapper returned it; strerror needs it positive again.
// Codes without a mapping of their own end as E_FAIL, and the log line keeps the detail.
HRESULT V4l2Device::Fail(int error, const char* what) {
  Log(path_ + ": " + what + ": " + std::strerror(-error));
  if (error == -ENODEV || error == -ENXIO) return kDeviceGone;
  if (error == -EINVAL) return E_INVALIDARG;
  if (error == -EBUSY) return HRESULT_FROM_WIN32(170);  // ERROR_BUSY
  return E_FAIL;
}

// REQBUFS, QUERYBUF, QBUF, DQBUF, STREAMON and STREAMOFF must name the same type for one ring, so
// sliced_ has to be settled before StartStreaming and stay put until StopStreaming.
uint32_t V4l2Device::BufferType() const {
  if (node_ != V4l2Node::Vbi) return V4L2_BUF_TYPE_VIDEO_CAPTURE;
  return sliced_ ? V4L2_BUF_TYPE_SLICED_VBI_CAPTURE : V4L2_BUF_TYPE_VBI_CAPTURE;
}

// Returns S_FALSE when already open, which lets several holders of a shared device call it. On
// failure the descriptor is closed again, so a later call starts afresh.
HRESULT V4l2Device::Open() {
  std::lock_guard hold(mutex_);
  if (fd_ >= 0) return S_FALSE;
  const int fd = kernel_.Open(path_);
  if (fd < 0) return Fail(fd, "open");
  // Stored before the capability checks, because Close works on fd_ and the failure paths below
  // rely on it.
  fd_ = fd;
  v4l2_capability caps{};
  if (int e = kernel_.Ioctl(fd_, VIDIOC_QUERYCAP, &caps); e < 0) {
    Close();
    return Fail(e, "VIDIOC_QUERYCAP");
  }
  // capabilities describes the whole physical device, while device_caps describes just this node.
  // Without the narrower set, a VBI node of a card could pass as a video node.
  const uint32_t device = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
  // Video and VBI need streaming because frames are read only through mapped buffers; a radio node
  // needs a tuner instead.
  const bool fit = node_ == V4l2Node::Video ? (device & V4L2_CAP_VIDEO_CAPTURE) && (device & V4L2_CAP_STREAMING)
                   : node_ == V4l2Node::Vbi ? (device & (V4L2_CAP_VBI_CAPTURE | V4L2_CAP_SLICED_VBI_CAPTURE)) &&
                                                  (device & V4L2_CAP_STREAMING)
                                            : (device & V4L2_CAP_RADIO) && (device & V4L2_CAP_TUNER);
  if (!fit) {
    Close();
    Log(path_ + (node_ == V4l2Node::Video ? ": no streaming video capture"
                 : node_ == V4l2Node::Vbi ? ": no streaming VBI capture"
                                          : ": no radio tuner"));
    return E_FAIL;
  }
  // The list survives Close, so it is emptied here or a second Open would append the inputs again.
  inputs_.clear();
  rdsCapable_ = node_ == V4l2Node::Radio && (device & V4L2_CAP_RDS_CAPTURE) != 0;
  if (node_ == V4l2Node::Radio) return S_OK;  // a radio node has its tuner and nothing else
  // The kernel numbers inputs from 0 without gaps and fails past the last one, which ends the
  // loop. A position in inputs_ is therefore also the kernel's index, as SetInput and CurrentTuner
  // assume.
  for (uint32_t i = 0;; ++i) {
    v4l2_input in{};
    in.index = i;
    if (kernel_.Ioctl(fd_, VIDIOC_ENUMINPUT, &in) < 0) break;
    V4l2Input input;
    input.index = in.index;
    input.name = reinterpret_cast<const char*>(in.name);
    input.tuner = in.type == V4L2_INPUT_TYPE_TUNER;
    input.tunerIndex = in.tuner;
    // V4L2 has one input type for composite and S-Video alike, so the name has to decide. The
    // match is case-sensitive, and a name without either spelling counts as composite.
    const bool svideo = input.name.find("S-Video") != std::string::npos || input.name.find("SVideo") != std::string::npos;
    input.physicalType = input.tuner ? PhysConn_Video_Tuner : svideo ? PhysConn_Video_SVideo : PhysConn_Video_Composite;
    inputs_.push_back(input);
  }
  int current = 0;
  if (kernel_.Ioctl(fd_, VIDIOC_G_INPUT, &current) == 0) input_ = static_cast<uint32_t>(current);
  v4l2_std_id id = 0;
  // Asked only while no standard is known, so one set before a Close is still remembered after the
  // next Open.
  if (standard_ == 0 && kernel_.Ioctl(fd_, VIDIOC_G_STD, &id) == 0) {
    const LONG all = AnalogStandardsFor(id);
    // With NTSC_M (1) and NTSC_M_J (2) both reported, 3 & -3 leaves 1. Zero stays zero.
    standard_ = all & -all;  // the lowest bit: one standard
  }
  return S_OK;
}

// Does nothing on a closed device. Buffers are released first, since unmapping and freeing them
// goes through the descriptor that is closed last.
void V4l2Device::Close() {
  std::lock_guard hold(mutex_);
  if (fd_ < 0) return;
  if (streaming_ || !buffers_.empty()) StopStreaming();
  kernel_.Close(fd_);
  fd_ = -1;
}

// Hands out a copy, so the caller can walk it without the lock while another thread reopens the
// device.
std::vector<V4l2Input> V4l2Device::Inputs() const {
  std::lock_guard hold(mutex_);
  return inputs_;
}

uint32_t V4l2Device::Input() const {
  std::lock_guard hold(mutex_);
  return input_;
}

bool V4l2Device::Streaming() const {
  std::lock_guard hold(mutex_);
  return streaming_;
}

bool V4l2Device::Sliced() const {
  std::lock_guard hold(mutex_);
  return sliced_;
}

// Zero until Open finds a standard the table knows or SetStandard succeeds; after SetStandard it
// is the mask as the caller passed it.
LONG V4l2Device::Standard() const {
  std::lock_guard hold(mutex_);
  return standard_;
}

// Runs a change that the driver would refuse while buffers are allocated. The caller holds the
// lock throughout, so no frame is taken from a half-built ring. Without a running stream it is
// just the change itself.
HRESULT V4l2Device::Restart(const std::function<HRESULT()>& change) {
  const bool wasStreaming = streaming_;
  // Read before StopStreaming, which empties buffers_; otherwise the restart would ask for zero
  // buffers.
  const uint32_t count = static_cast<uint32_t>(buffers_.size());
  if (wasStreaming) StopStreaming();
  // The result is kept and not returned at once: after a refused change the stream must still come
  // back with the old settings.
  HRESULT hr = change();
  if (wasStreaming) {
    // The old format may not fit the new standard; the driver answers with what it can do.
    HRESULT format = ApplyFormat();
    HRESULT again = SUCCEEDED(format) ? StartStreaming(count) : format;
    // A stream that did not come back outweighs the result of the change, even a successful one.
    if (FAILED(again)) return again;
  }
  return hr;
}

// An unknown standard is refused before Restart, so a bad argument does not interrupt the
// pictures.
HRESULT V4l2Device::SetStandard(LONG analogVideoStandard) {
  std::lock_guard hold(mutex_);
  if (fd_ < 0) return E_UNEXPECTED;
  v4l2_std_id id = V4l2StandardFor(analogVideoStandard);
  if (id == 0) return E_INVALIDARG;
  return Restart([&] {
    const int e = kernel_.Ioctl(fd_, VIDIOC_S_STD, &id);
    if (e < 0) return Fail(e, "VIDIOC_S_STD");
    // Recorded only after the driver agreed, so Standard() never reports a refused one.
    standard_ = analogVideoStandard;
    return S_OK;
  });
}

// Only the index is checked beforehand; whether the input can be selected is the driver's answer,
// and input_ moves only when it says yes.
HRESULT V4l2Device::SetInput(uint32_t index) {
  std::lock_guard hold(mutex_);
  if (fd_ < 0) return E_UNEXPECTED;
  if (index >= inputs_.size()) return E_INVALIDARG;
  return Restart([&] {
    int value = static_cast<int>(index);
    const int e = kernel_.Ioctl(fd_, VIDIOC_S_INPUT, &value);
    if (e < 0) return Fail(e, "VIDIOC_S_INPUT");
    input_ = index;
    return S_OK;
  });
}

// Finds the tuner that frequency and audio calls address; the caller holds the lock. The radio
// case comes first because Open leaves inputs_ empty there. An input without a tuner gives
// E_UNEXPECTED.
HRESULT V4l2Device::CurrentTuner(uint32_t* index) const {
  if (fd_ < 0) return E_UNEXPECTED;
  if (node_ == V4l2Node::Radio) {
    *index = 0;
    return S_OK;
  }
  if (input_ >= inputs_.size() || !inputs_[input_].tuner) return E_UNEXPECTED;
  *index = inputs_[input_].tunerIndex;
  return S_OK;
}

// Retunes without touching the stream. G_TUNER comes first because it tells the unit, the type and
// the limits.
HRESULT V4l2Device::SetFrequencyKHz(uint32_t kHz) {
  std::lock_guard hold(mutex_);
  v4l2_tuner tuner{};
  if (HRESULT hr = CurrentTuner(&tuner.index); FAILED(hr)) return hr;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_TUNER, &tuner); e < 0) return Fail(e, "VIDIOC_G_TUNER");
  const bool low = (tuner.capability & V4L2_TUNER_CAP_LOW) != 0;
  v4l2_frequency frequency{};
  frequency.tuner = tuner.index;
  frequency.type = tuner.type;
  frequency.frequency = TunerUnitsFromKHz(kHz, low);
  // The limits are in the tuner's own units, so the comparison has to follow the conversion:
  // 1000000 kHz is 16000 coarse steps and is compared as such.
  if (frequency.frequency < tuner.rangelow || frequency.frequency > tuner.rangehigh) return E_INVALIDARG;
  const int e = kernel_.Ioctl(fd_, VIDIOC_S_FREQUENCY, &frequency);
  return e < 0 ? Fail(e, "VIDIOC_S_FREQUENCY") : S_OK;
}

HRESULT V4l2Device::GetFrequencyKHz(uint32_t* kHz) {
  if (!kHz) return E_POINTER;
  std::lock_guard hold(mutex_);
  v4l2_tuner tuner{};
  if (HRESULT hr = CurrentTuner(&tuner.index); FAILED(hr)) return hr;
  // The frequency alone is only a count of steps; the tuner's capability says whether a step is
  // 62.5 Hz or 62.5 kHz.
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_TUNER, &tuner); e < 0) return Fail(e, "VIDIOC_G_TUNER");
  v4l2_frequency frequency{};
  frequency.tuner = tuner.index;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_FREQUENCY, &frequency); e < 0) return Fail(e, "VIDIOC_G_FREQUENCY");
  *kHz = KHzFromTunerUnits(frequency.frequency, (tuner.capability & V4L2_TUNER_CAP_LOW) != 0);
  return S_OK;
}

namespace {

// The kernel's sub-channel bits to the TV audio modes.
LONG AudioModesFor(uint32_t subchannels) {
  // Several bits can be set at once, for example stereo together with a second language.
  LONG modes = 0;
  if (subchannels & V4L2_TUNER_SUB_MONO) modes |= AMTVAUDIO_MODE_MONO;
  if (subchannels & V4L2_TUNER_SUB_STEREO) modes |= AMTVAUDIO_MODE_STEREO;
  if (subchannels & V4L2_TUNER_SUB_LANG1) modes |= AMTVAUDIO_MODE_LANG_A;
  if (subchannels & V4L2_TUNER_SUB_LANG2) modes |= AMTVAUDIO_MODE_LANG_B;
  return modes;
}

// The selected mode is a single value, not a mask; only the two-language mode turns into two bits.
// An unknown value gives 0.
LONG AudioModeFor(uint32_t audmode) {
  switch (audmode) {
    case V4L2_TUNER_MODE_MONO: return AMTVAUDIO_MODE_MONO;
    case V4L2_TUNER_MODE_STEREO: return AMTVAUDIO_MODE_STEREO;
    case V4L2_TUNER_MODE_LANG2: return AMTVAUDIO_MODE_LANG_B;
    case V4L2_TUNER_MODE_LANG1: return AMTVAUDIO_MODE_LANG_A;
    case V4L2_TUNER_MODE_LANG1_LANG2: return AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B;
  }
  return 0;
}

}  // namespace

// The state is cleared before the tuner is asked, so after a failure the caller finds zeros and
// not old values.
HRESULT V4l2Device::GetTunerState(V4l2TunerState* state) {
  if (!state) return E_POINTER;
  std::lock_guard hold(mutex_);
  *state = {};
  v4l2_tuner tuner{};
  if (HRESULT hr = CurrentTuner(&tuner.index); FAILED(hr)) return hr;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_TUNER, &tuner); e < 0) return Fail(e, "VIDIOC_G_TUNER");
  // Set before the two limits, which are converted with it.
  state->lowUnits = (tuner.capability & V4L2_TUNER_CAP_LOW) != 0;
  state->rangeLowKHz = KHzFromTunerUnits(tuner.rangelow, state->lowUnits);
  state->rangeHighKHz = KHzFromTunerUnits(tuner.rangehigh, state->lowUnits);
  // The kernel's scale ends at 65535 and the division cuts the fraction: 65535 gives 100, 32768
  // gives 50.
  state->signalPercent = static_cast<LONG>(tuner.signal * 100 / 65535);
  state->availableAudioModes = AudioModesFor(tuner.rxsubchans);
  // Mono is reported without asking, as the capability bits tested below name only what a tuner
  // can do beyond it.
  state->supportedAudioModes = AMTVAUDIO_MODE_MONO;
  if (tuner.capability & V4L2_TUNER_CAP_STEREO) state->supportedAudioModes |= AMTVAUDIO_MODE_STEREO;
  if (tuner.capability & V4L2_TUNER_CAP_LANG1) state->supportedAudioModes |= AMTVAUDIO_MODE_LANG_A;
  if (tuner.capability & V4L2_TUNER_CAP_LANG2) state->supportedAudioModes |= AMTVAUDIO_MODE_LANG_B;
  state->audioMode = AudioModeFor(tuner.audmode);
  return S_OK;
}

HRESULT V4l2Device::SignalStrength(LONG* percent) {
  if (!percent) return E_POINTER;
  *percent = 0;
  std::lock_guard hold(mutex_);
  // Tested separately because the next failure is read as an input without a tuner, which a closed
  // device must not be taken for.
  if (fd_ < 0) return E_UNEXPECTED;
  uint32_t index = 0;
  // Answers S_OK with 0 percent, so a caller polling the signal sees no error on composite or
  // S-Video.
  if (FAILED(CurrentTuner(&index))) return S_OK;  // no tuner on this input
  V4l2TunerState state;
  HRESULT hr = GetTunerState(&state);
  if (SUCCEEDED(hr)) *percent = state.signalPercent;
  return hr;
}

// S_FALSE means the node cannot capture RDS; S_OK with false means it can but receives none now.
// rdsCapable_ is set only on radio nodes, so the zeroed tuner index is the right one.
HRESULT V4l2Device::RdsReceived(bool* received) {
  if (!received) return E_POINTER;
  *received = false;
  std::lock_guard hold(mutex_);
  if (fd_ < 0 || !rdsCapable_) return S_FALSE;
  v4l2_tuner tuner{};
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_TUNER, &tuner); e < 0) return Fail(e, "VIDIOC_G_TUNER");
  *received = (tuner.rxsubchans & V4L2_TUNER_SUB_RDS) != 0;
  return S_OK;
}

// Drains what the driver has ready. S_FALSE means nothing was waiting; after a read error, blocks
// gathered earlier in the same call stay in the vector.
HRESULT V4l2Device::ReadRdsBlocks(std::vector<uint8_t>* blocks) {
  if (!blocks) return E_POINTER;
  blocks->clear();
  std::lock_guard hold(mutex_);
  if (fd_ < 0 || !rdsCapable_) return S_FALSE;
  // The driver hands whole blocks only; a read asks for a whole number of them.
  uint8_t chunk[3 * 64];
  for (;;) {
    const int n = kernel_.Read(fd_, chunk, sizeof chunk);
    if (n == -EAGAIN || n == 0) break;
    if (n < 0) return Fail(n, "read RDS");
    // A block is three bytes, and a trailing fragment is cut off so that later blocks stay
    // aligned: 10 bytes would keep 9.
    blocks->insert(blocks->end(), chunk, chunk + n - n % 3);
    // Fewer bytes than the 192 asked for mean the queue is empty, which saves one more read.
    if (static_cast<size_t>(n) < sizeof chunk) break;
  }
  return blocks->empty() ? S_FALSE : S_OK;
}

HRESULT V4l2Device::SetAudioMode(LONG mode) {
  std::lock_guard hold(mutex_);
  v4l2_tuner tuner{};
  if (HRESULT hr = CurrentTuner(&tuner.index); FAILED(hr)) return hr;
  // The structure is filled by the driver first, so that S_TUNER sends back its own values with
  // only audmode altered.
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_TUNER, &tuner); e < 0) return Fail(e, "VIDIOC_G_TUNER");
  // The mask may hold several modes but the driver takes one, so the order of tests decides:
  // stereo, both languages, B, A, then mono. MONO with LANG_A thus selects language A.
  if (mode & AMTVAUDIO_MODE_STEREO) tuner.audmode = V4L2_TUNER_MODE_STEREO;
  else if ((mode & AMTVAUDIO_MODE_LANG_A) && (mode & AMTVAUDIO_MODE_LANG_B)) tuner.audmode = V4L2_TUNER_MODE_LANG1_LANG2;
  else if (mode & AMTVAUDIO_MODE_LANG_B) tuner.audmode = V4L2_TUNER_MODE_LANG2;
  else if (mode & AMTVAUDIO_MODE_LANG_A) tuner.audmode = V4L2_TUNER_MODE_LANG1;
  else if (mode & AMTVAUDIO_MODE_MONO) tuner.audmode = V4L2_TUNER_MODE_MONO;
  else return E_INVALIDARG;
  const int e = kernel_.Ioctl(fd_, VIDIOC_S_TUNER, &tuner);
  return e < 0 ? Fail(e, "VIDIOC_S_TUNER") : S_OK;
}

HRESULT V4l2Device::QueryControl(uint32_t id, V4l2ControlRange* range) {
  if (!range) return E_POINTER;
  std::lock_guard hold(mutex_);
  if (fd_ < 0) return E_UNEXPECTED;
  v4l2_queryctrl query{};
  query.id = id;
  // EINVAL means this control is absent and ENOTTY that the driver has no such query; both read as
  // unsupported and are not logged.
  if (int e = kernel_.Ioctl(fd_, VIDIOC_QUERYCTRL, &query); e < 0)
    return e == -EINVAL || e == -ENOTTY ? E_PROP_ID_UNSUPPORTED : Fail(e, "VIDIOC_QUERYCTRL");
  // Only integer controls have a range to scale onto. Turning down a reversed range also keeps the
  // precondition of std::clamp below.
  if ((query.flags & V4L2_CTRL_FLAG_DISABLED) != 0 || query.type != V4L2_CTRL_TYPE_INTEGER ||
      query.minimum > query.maximum)
    return E_PROP_ID_UNSUPPORTED;
  range->minimum = query.minimum;
  range->maximum = query.maximum;
  range->step = query.step > 0 ? query.step : 1;
  range->defaultValue = std::clamp(query.default_value, query.minimum, query.maximum);
  return S_OK;
}

// An absent control is a normal answer here and skips Fail, so polling for it does not fill the
// log.
HRESULT V4l2Device::GetControl(uint32_t id, int32_t* value) {
  if (!value) return E_POINTER;
  std::lock_guard hold(mutex_);
  if (fd_ < 0) return E_UNEXPECTED;
  v4l2_control control{};
  control.id = id;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_CTRL, &control); e < 0)
    return e == -EINVAL ? E_PROP_ID_UNSUPPORTED : Fail(e, "VIDIOC_G_CTRL");
  *value = control.value;
  return S_OK;
}

// The value goes to the driver as given, in the driver's own scale; mapping and limiting it is the
// caller's part.
HRESULT V4l2Device::SetControl(uint32_t id, int32_t value) {
  std::lock_guard hold(mutex_);
  if (fd_ < 0) return E_UNEXPECTED;
  v4l2_control control{};
  control.id = id;
  control.value = value;
  const int e = kernel_.Ioctl(fd_, VIDIOC_S_CTRL, &control);
  return e < 0 ? Fail(e, "VIDIOC_S_CTRL") : S_OK;
}

// The wish is stored before it is applied, because ApplyFormat reads it from the members.
HRESULT V4l2Device::SetFormat(const GUID& subtype, int width, int height) {
  std::lock_guard hold(mutex_);
  if (node_ != V4l2Node::Video) return E_UNEXPECTED;
  if (subtype != MEDIASUBTYPE_YUY2 && subtype != MEDIASUBTYPE_UYVY) return E_INVALIDARG;
  subtype_ = subtype;
  width_ = width;
  height_ = height;
  // The empty change is enough: Restart calls ApplyFormat itself between stopping and starting.
  return streaming_ ? Restart([] { return S_OK; }) : ApplyFormat();
}

// Asks without committing: neither the driver's format nor the members change, so it needs no
// restart. Either packed order counts as acceptable, as ReadFrame can swap them.
HRESULT V4l2Device::TryFormat(const GUID& subtype, int width, int height) {
  std::lock_guard hold(mutex_);
  if (fd_ < 0 || node_ != V4l2Node::Video) return E_UNEXPECTED;
  if (subtype != MEDIASUBTYPE_YUY2 && subtype != MEDIASUBTYPE_UYVY) return E_INVALIDARG;
  const uint32_t wanted = subtype == MEDIASUBTYPE_UYVY ? V4L2_PIX_FMT_UYVY : V4L2_PIX_FMT_YUYV;
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = static_cast<uint32_t>(width);
  format.fmt.pix.height = static_cast<uint32_t>(height);
  format.fmt.pix.pixelformat = wanted;
  format.fmt.pix.field = V4L2_FIELD_INTERLACED;
  // A driver without TRY_FMT cannot say in advance; the answer is yes, and SetFormat finds out.
  if (int e = kernel_.Ioctl(fd_, VIDIOC_TRY_FMT, &format); e < 0)
    return e == -ENOTTY ? S_OK : Fail(e, "VIDIOC_TRY_FMT");
  return PackedYuv(format.fmt.pix.pixelformat) ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

// Selects raw VBI as well as describing it, so it undoes an earlier UseSlicedCaptions. The
// caller's structure is written only once the sample format has been accepted.
HRESULT V4l2Device::GetVbiFormat(V4l2VbiFormat* out) {
  if (!out) return E_POINTER;
  std::lock_guard hold(mutex_);
  if (fd_ < 0 || node_ != V4l2Node::Vbi) return E_UNEXPECTED;
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VBI_CAPTURE;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_G_FMT, &format); e < 0) return Fail(e, "VIDIOC_G_FMT (VBI)");
  // Asking for the driver's own format again makes it the current one.
  if (int e = kernel_.Ioctl(fd_, VIDIOC_S_FMT, &format); e < 0) return Fail(e, "VIDIOC_S_FMT (VBI)");
  const v4l2_vbi_format& vbi = format.fmt.vbi;
  if (vbi.sample_format != V4L2_PIX_FMT_GREY) {
    Log(path_ + ": raw VBI samples are not 8-bit");
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  out->samplingRate = vbi.sampling_rate;
  out->offset = vbi.offset;
  out->samplesPerLine = vbi.samples_per_line;
  // One entry for each of the two fields.
  for (int f = 0; f < 2; ++f) out->start[f] = static_cast<uint32_t>(vbi.start[f]), out->count[f] = vbi.count[f];
  sliced_ = false;
  return S_OK;
}

HRESULT V4l2Device::UseSlicedCaptions() {
  std::lock_guard hold(mutex_);
  if (fd_ < 0 || node_ != V4l2Node::Vbi) return E_UNEXPECTED;
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_SLICED_VBI_CAPTURE;
  format.fmt.sliced.service_set = V4L2_SLICED_CAPTION_525;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_S_FMT, &format); e < 0) return Fail(e, "VIDIOC_S_FMT (sliced VBI)");
  // The driver writes back the services it can really deliver, so success of the call alone does
  // not promise captions.
  if ((format.fmt.sliced.service_set & V4L2_SLICED_CAPTION_525) == 0) return VFW_E_TYPE_NOT_ACCEPTED;
  sliced_ = true;
  return S_OK;
}

// Sends the stored size and order to the driver and adopts what comes back; the caller holds the
// lock. S_FALSE still counts as success, so Restart goes on for VBI nodes and for video without a
// chosen size.
HRESULT V4l2Device::ApplyFormat() {
  if (fd_ < 0) return E_UNEXPECTED;
  if (node_ != V4l2Node::Video || width_ == 0) return S_FALSE;  // nothing chosen yet: the driver's own
  v4l2_format format{};
  format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  format.fmt.pix.width = static_cast<uint32_t>(width_);
  format.fmt.pix.height = static_cast<uint32_t>(height_);
  format.fmt.pix.pixelformat = subtype_ == MEDIASUBTYPE_UYVY ? V4L2_PIX_FMT_UYVY : V4L2_PIX_FMT_YUYV;
  format.fmt.pix.field = V4L2_FIELD_INTERLACED;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_S_FMT, &format); e < 0) return Fail(e, "VIDIOC_S_FMT");
  // The driver may round the size; the other packed 4:2:2 order is swapped back as pictures
  // come, anything else is a refusal.
  if (!PackedYuv(format.fmt.pix.pixelformat)) return VFW_E_TYPE_NOT_ACCEPTED;
  swapBytes_ = format.fmt.pix.pixelformat != (subtype_ == MEDIASUBTYPE_UYVY ? V4L2_PIX_FMT_UYVY : V4L2_PIX_FMT_YUYV);
  if (swapBytes_) Log(path_ + ": the driver gives the other byte order of 4:2:2; pictures are swapped");
  // The rounded size replaces the wish, so ReadFrame measures pictures by what really arrives, and
  // a restart asks for that size again.
  width_ = static_cast<int>(format.fmt.pix.width);
  height_ = static_cast<int>(format.fmt.pix.height);
  // A driver may report a line length of zero or one too short; two bytes for each pixel is the
  // least a packed line can take.
  stride_ = std::max<uint32_t>(format.fmt.pix.bytesperline, format.fmt.pix.width * 2);
  shortLogged_ = false;
  return S_OK;
}

// Maps and queues each granted buffer before STREAMON, so the driver has somewhere to write from
// the first frame. Called again while streaming, it returns S_FALSE and ignores the new count.
HRESULT V4l2Device::StartStreaming(uint32_t count) {
  std::lock_guard hold(mutex_);
  if (fd_ < 0 || node_ == V4l2Node::Radio) return E_UNEXPECTED;
  if (streaming_) return S_FALSE;
  v4l2_requestbuffers request{};
  request.count = count;
  request.type = BufferType();
  request.memory = V4L2_MEMORY_MMAP;
  if (int e = kernel_.Ioctl(fd_, VIDIOC_REQBUFS, &request); e < 0) return Fail(e, "VIDIOC_REQBUFS");
  buffers_.clear();
  // The driver overwrites count with the number it granted, which may differ from the number asked
  // for.
  for (uint32_t i = 0; i < request.count; ++i) {
    v4l2_buffer buffer{};
    buffer.index = i;
    buffer.type = BufferType();
    buffer.memory = V4L2_MEMORY_MMAP;
    if (int e = kernel_.Ioctl(fd_, VIDIOC_QUERYBUF, &buffer); e < 0) {
      // Unmaps what has been mapped so far; streaming_ is still false, so no STREAMOFF is sent.
      StopStreaming();
      return Fail(e, "VIDIOC_QUERYBUF");
    }
    void* address = kernel_.Map(fd_, buffer.length, buffer.m.offset);
    if (!address) {
      StopStreaming();
      return E_OUTOFMEMORY;
    }
    // Stored before QBUF, so that the cleanup also finds this mapping if queuing fails. The
    // position equals the driver's buffer index, which ReadFrame uses for its lookup.
    buffers_.push_back({address, buffer.length});
    if (int e = kernel_.Ioctl(fd_, VIDIOC_QBUF, &buffer); e < 0) {
      StopStreaming();
      return Fail(e, "VIDIOC_QBUF");
    }
  }
  int type = static_cast<int>(BufferType());
  if (int e = kernel_.Ioctl(fd_, VIDIOC_STREAMON, &type); e < 0) {
    StopStreaming();
    return Fail(e, "VIDIOC_STREAMON");
  }
  streaming_ = true;
  return S_OK;
}

// Delivers one frame with S_OK. S_FALSE covers a timeout, a restart in between and a damaged
// picture, and simply means to call again; real failures come through as errors.
HRESULT V4l2Device::ReadFrame(std::vector<BYTE>* frame, int timeoutMs) {
  if (!frame) return E_POINTER;
  int fd;
  {
    std::lock_guard hold(mutex_);
    if (!streaming_) return E_UNEXPECTED;
    // Copied so that the wait below does not read the member without the lock.
    fd = fd_;
  }
  // Waited without the lock, so a control filter's change is never held up by a frame.
  const int ready = kernel_.WaitReadable(fd, timeoutMs);
  // Things may have changed during the wait, so the state is tested afresh from here on.
  std::lock_guard hold(mutex_);
  if (ready < 0) return Fail(ready, "poll");
  if (ready == 0) return S_FALSE;
  if (!streaming_) return S_FALSE;  // restarted meanwhile: the next wait sees the new buffers
  v4l2_buffer buffer{};
  buffer.type = BufferType();
  buffer.memory = V4L2_MEMORY_MMAP;
  // EAGAIN means the frame was gone by the time the lock was held, which is no error.
  if (int e = kernel_.Ioctl(fd_, VIDIOC_DQBUF, &buffer); e < 0) return e == -EAGAIN ? S_FALSE : Fail(e, "VIDIOC_DQBUF");
  if (buffer.index >= buffers_.size()) return E_FAIL;
  // Limits the driver's count to the mapped length, so the copy cannot run past the mapping.
  const size_t used = std::min<size_t>(buffer.bytesused, buffers_[buffer.index].length);
  const BYTE* data = static_cast<const BYTE*>(buffers_[buffer.index].address);
  bool whole = true;
  if (node_ == V4l2Node::Video && width_ > 0 && height_ > 0) {
    const size_t line = static_cast<size_t>(width_) * 2, lines = static_cast<size_t>(height_);
    // The last line needs no padding after it: with 240 lines of 704 bytes at a stride of 768, 768
    // * 239 + 704 = 184256 bytes are enough, not 184320.
    whole = used >= stride_ * (lines - 1) + line;
    // Logged once until the next ApplyFormat, or a bad signal would write a line for each picture.
    if (!whole && !shortLogged_) {
      Log(path_ + ": a picture of " + std::to_string(used) + " bytes, " + std::to_string(stride_ * lines) +
          " expected; such pictures are skipped");
      shortLogged_ = true;
    }
    // Padded lines are packed one at a time; without padding the picture is contiguous and one
    // copy does. A torn picture leaves the caller's vector as it was.
    if (whole && stride_ != line) {
      frame->resize(line * lines);
      for (size_t y = 0; y < lines; ++y) std::memcpy(frame->data() + y * line, data + y * stride_, line);
    } else if (whole) {
      frame->assign(data, data + line * lines);
    }
    if (whole && swapBytes_)
      for (size_t i = 0; i + 1 < frame->size(); i += 2) std::swap((*frame)[i], (*frame)[i + 1]);
  } else {
    frame->assign(data, data + used);
  }
  // Back to the driver at once, so the ring never runs dry while we deliver.
  if (int e = kernel_.Ioctl(fd_, VIDIOC_QBUF, &buffer); e < 0) return Fail(e, "VIDIOC_QBUF");
  // A picture flagged by the driver has already been copied, so the vector may have changed
  // although the result is S_FALSE.
  return whole && (buffer.flags & V4L2_BUF_FLAG_ERROR) == 0 ? S_OK : S_FALSE;
}

// Also serves as the cleanup for a half-finished StartStreaming. Results of the kernel calls are
// ignored, so a device that has vanished still gets its mappings released.
HRESULT V4l2Device::StopStreaming() {
  std::lock_guard hold(mutex_);
  if (fd_ < 0) return E_UNEXPECTED;
  int type = static_cast<int>(BufferType());
  if (streaming_) kernel_.Ioctl(fd_, VIDIOC_STREAMOFF, &type);
  streaming_ = false;
  // Mappings go before the request that frees the buffers, since a driver may refuse to free what
  // is still mapped.
  for (const auto& b : buffers_) kernel_.Unmap(b.address, b.length);
  // Noted before the list is emptied, so that a device without buffers sends no needless REQBUFS.
  const bool had = !buffers_.empty();
  buffers_.clear();
  if (had) {
    v4l2_requestbuffers request{};
    request.type = BufferType();
    request.memory = V4L2_MEMORY_MMAP;
    kernel_.Ioctl(fd_, VIDIOC_REQBUFS, &request);  // count 0 frees them
  }
  return S_OK;
}

// Gives users of the same path and node one device, and with it one lock and one descriptor. It
// comes unopened the first time, so each user calls Open and accepts S_FALSE.
std::shared_ptr<V4l2Device> SharedV4l2Device(const std::string& path, V4l2Node node) {
  static std::mutex mutex;
  // Weak pointers, so the table does not keep a device open; it closes when its last user lets go.
  static std::map<std::pair<std::string, V4l2Node>, std::weak_ptr<V4l2Device>> open;
  std::lock_guard hold(mutex);
  auto& slot = open[{path, node}];
  // An expired entry gives null here and its slot is filled again below. The lock spans lookup and
  // creation, so two threads cannot make two devices for one node.
  if (auto device = slot.lock()) return device;
  auto device = std::make_shared<V4l2Device>(SystemV4l2Kernel(), path, node);
  slot = device;
  return device;
}
