/*
 * Presents one ALSA capture device as a DirectShow source filter with a single PCM stream. The
 * types on offer come from crossing a fixed rate table with the device's limits. The current type
 * is the one stored by SetMediaType or KeepFormat, or else the first on offer, and it sets the
 * buffer size, the way the device is opened and the timestamps. The device is opened in
 * OnThreadCreate, read in FillBuffer and closed in OnThreadDestroy. Registration adds a device
 * source that builds a filter when an entry is activated.
 */
#include "platform/analog/calsacapture.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include "platform/analog/analog_devices.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/win32/errors.h"

namespace {

// Highest first, because Current() falls back to the front of Offered(): a device limited to 44100
// that takes 16-bit stereo defaults to exactly that.
constexpr DWORD kStandardRates[] = {48000, 44100, 32000, 22050, 16000, 11025, 8000};
constexpr int kBuffersPerSecond = 50;

}  // namespace

CAlsaCaptureStream::CAlsaCaptureStream(HRESULT* phr, CAlsaCaptureFilter* filter)
    : CCaptureStreamFace("CAlsaCaptureStream", phr, filter), filter_(filter) {}

// The order is part of the contract: GetStreamCaps indexes this list directly and GetMediaType
// does so one position later. A 16-bit, stereo-only device covering 44100 to 48000 yields two
// types, 48000 first.
std::vector<CMediaType> CAlsaCaptureStream::Offered() const {
  const AlsaCaptureInfo& info = filter_->Info();
  std::vector<CMediaType> types;
  for (DWORD rate : kStandardRates) {
    if (rate < info.minRate || rate > info.maxRate) continue;
    for (WORD channels : {static_cast<WORD>(2), static_cast<WORD>(1)}) {
      if (channels < info.minChannels || channels > info.maxChannels) continue;
      if (info.takes16Bit) types.push_back(MakePcmType(rate, 16, channels));
      if (info.takes8Bit) types.push_back(MakePcmType(rate, 8, channels));
    }
  }
  return types;
}

// An empty format_ means nothing has been chosen yet. If the device fits no standard rate the
// result has no format block, which callers must test for before reading a WAVEFORMATEX.
CMediaType CAlsaCaptureStream::Current() const {
  if (format_.FormatLength() != 0) return format_;
  auto offered = Offered();
  return offered.empty() ? CMediaType() : offered.front();
}

HRESULT CAlsaCaptureStream::GetMediaType(int position, CMediaType* mediaType) {
  CAutoLock hold(filter_->pStateLock());
  if (position < 0) return E_INVALIDARG;
  // The current format first, then what the device takes.
  if (position == 0) {
    *mediaType = Current();
    return mediaType->FormatLength() != 0 ? S_OK : VFW_S_NO_MORE_ITEMS;
  }
  // Position 1 is offered[0], so until a format is chosen it repeats the type given at position 0.
  auto offered = Offered();
  if (static_cast<size_t>(position) > offered.size()) return VFW_S_NO_MORE_ITEMS;
  *mediaType = offered[static_cast<size_t>(position - 1)];
  return S_OK;
}

HRESULT CAlsaCaptureStream::CheckMediaType(const CMediaType* mediaType) {
  CMediaType normal;
  return NormalisePcmType(*mediaType, filter_->Limits(), &normal) == S_OK ? S_OK : E_FAIL;
}

HRESULT CAlsaCaptureStream::SetMediaType(const CMediaType* mediaType) {
  HRESULT hr = CSourceStream::SetMediaType(mediaType);
  CMediaType normal;
  // Keeps the normalised copy rather than the peer's own block. A type that fails to normalise
  // leaves format_ as it was.
  if (SUCCEEDED(hr) && NormalisePcmType(*mediaType, filter_->Limits(), &normal) == S_OK) format_ = normal;
  return hr;
}

HRESULT CAlsaCaptureStream::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  CMediaType type = Current();
  const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
  if (!wfx) return E_FAIL;
  ALLOCATOR_PROPERTIES want = *properties, actual;
  // Room for one fiftieth of a second, with the frame count rounded up: 11025 Hz gives 221 frames,
  // or 884 bytes in 16-bit stereo.
  const LONG bytes = static_cast<LONG>((wfx->nSamplesPerSec + kBuffersPerSecond - 1) / kBuffersPerSecond * wfx->nBlockAlign);
  want.cbBuffer = std::max(want.cbBuffer, bytes);
  want.cBuffers = std::max(want.cBuffers, 8);
  want.cbAlign = std::max(want.cbAlign, 1);
  HRESULT hr = allocator->SetProperties(&want, &actual);
  // An allocator may grant less than it was asked for, so success also needs room for that one
  // period.
  return FAILED(hr) ? hr : (actual.cbBuffer >= bytes ? S_OK : E_FAIL);
}

HRESULT CAlsaCaptureStream::OnThreadCreate() {
  CMediaType type = Current();
  const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
  if (!wfx) return E_FAIL;
  stream_ = SystemAlsa().Open(filter_->Info().pcm, wfx->nSamplesPerSec, wfx->wBitsPerSample, wfx->nChannels);
  // Timestamps derive from this count, so each new streaming thread starts again at time zero.
  frames_ = 0;
  if (!stream_) {
    filter_->NotifyEvent(EC_ERRORABORT, HRESULT_FROM_WIN32(1167), 0);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT CAlsaCaptureStream::OnThreadDestroy() {
  stream_.reset();
  return S_OK;
}

HRESULT CAlsaCaptureStream::FillBuffer(IMediaSample* sample) {
  CMediaType type = Current();
  const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(type.Format());
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const unsigned long room = static_cast<unsigned long>(sample->GetSize()) / wfx->nBlockAlign;
  // Capped at one period even when the allocator granted larger buffers, so a big buffer does not
  // add delay.
  const unsigned long want = std::min<unsigned long>(room, wfx->nSamplesPerSec / kBuffersPerSecond);
  for (;;) {
    // Tested before each read, so a silent device that keeps returning 0 cannot stop the thread
    // from seeing a pending command.
    if (CheckRequest(nullptr)) return S_FALSE;
    const long got = stream_->Read(data, want, 20);
    if (got < 0) return got == -ENODEV ? HRESULT_FROM_WIN32(1167) : E_FAIL;  // unplugged: an error event
    if (got == 0) continue;
    // Both times come from the running total, not from summed durations, so rounding does not
    // build up and one sample's stop equals the next one's start. At 44100 Hz, 882 frames run from
    // 0 to 200000.
    REFERENCE_TIME start = static_cast<REFERENCE_TIME>(frames_ * 10000000 / wfx->nSamplesPerSec);
    frames_ += static_cast<uint64_t>(got);
    REFERENCE_TIME stop = static_cast<REFERENCE_TIME>(frames_ * 10000000 / wfx->nSamplesPerSec);
    sample->SetActualDataLength(static_cast<LONG>(got * wfx->nBlockAlign));
    sample->SetTime(&start, &stop);
    sample->SetSyncPoint(TRUE);
    return S_OK;
  }
}

HRESULT CAlsaCaptureStream::KeepFormat(const AM_MEDIA_TYPE& requested) {
  CMediaType normal;
  HRESULT hr = NormalisePcmType(requested, filter_->Limits(), &normal);
  if (FAILED(hr)) return hr;
  format_ = normal;
  return S_OK;
}

HRESULT CAlsaCaptureStream::GetNumberOfCapabilities(int32_t* count, int32_t* size) {
  if (!count || !size) return E_POINTER;
  *count = static_cast<int32_t>(Offered().size());
  *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
  return S_OK;
}

HRESULT CAlsaCaptureStream::GetStreamCaps(int32_t index, AM_MEDIA_TYPE** ppmt, BYTE* caps) {
  if (!ppmt || !caps) return E_POINTER;
  auto offered = Offered();
  // S_FALSE marks the end of the list. The caps describe the device's whole range and are the same
  // for each index; the caller frees the returned type.
  if (index < 0 || static_cast<size_t>(index) >= offered.size()) return S_FALSE;
  AUDIO_STREAM_CONFIG_CAPS c = AudioCaps(filter_->Limits());
  std::memcpy(caps, &c, sizeof c);
  *ppmt = CreateMediaType(&offered[static_cast<size_t>(index)]);
  return *ppmt ? S_OK : E_OUTOFMEMORY;
}

CAlsaCaptureFilter::CAlsaCaptureFilter(AlsaCaptureInfo info, HRESULT* phr)
    : CSource("CAlsaCaptureFilter", nullptr, CLSID_CorvexaAlsaCapture, phr), info_(std::move(info)) {
  new CAlsaCaptureStream(phr, this);  // the filter owns its streams
}

CBasePin* CAlsaCaptureFilter::GetPin(int n) {
  return n >= 0 && n < static_cast<int>(m_paStreams.size()) ? m_paStreams[static_cast<size_t>(n)] : nullptr;
}

// A device taking both depths gives 8 to 16 bits. One taking neither gives a minimum of 16 and a
// maximum of 8, which no depth satisfies.
AudioFormatLimits CAlsaCaptureFilter::Limits() const {
  AudioFormatLimits limits;
  limits.minRate = info_.minRate;
  limits.maxRate = info_.maxRate;
  limits.minChannels = info_.minChannels;
  limits.maxChannels = info_.maxChannels;
  limits.minBits = info_.takes8Bit ? 8 : 16;
  limits.maxBits = info_.takes16Bit ? 16 : 8;
  return limits;
}

ComPtr<IBaseFilter> CreateAlsaCaptureFilter(const AlsaCaptureInfo& info) {
  HRESULT hr = S_OK;
  auto* filter = new CAlsaCaptureFilter(info, &hr);
  // Holds the filter through the query. On failure the release below drops the last reference,
  // destroying the filter, and the result is empty.
  filter->NonDelegatingAddRef();
  ComPtr<IBaseFilter> out;
  if (SUCCEEDED(hr)) filter->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&out));
  filter->NonDelegatingRelease();
  return out;
}

void RegisterAlsaDevices() {
  static std::once_flag once;
  std::call_once(once, [] {
    RegisterDeviceSource(CLSID_AudioInputDeviceCategory, [] {
      std::vector<DeviceEntry> entries;
      for (const AlsaCaptureInfo& info : SystemAlsa().CaptureDevices()) {
        // The activation lambda copies info because the entry outlives this loop; the filter
        // itself is built when the lambda is called.
        entries.push_back({AlsaFriendlyName(info),
                           AnalogDevicePath("sound", info.cardId, info.pcm, CLSID_AudioInputDeviceCategory, u"capture"),
                           [info](REFIID riid, void** ppv) {
                             ComPtr<IBaseFilter> filter = CreateAlsaCaptureFilter(info);
                             return filter ? filter->QueryInterface(riid, ppv) : E_OUTOFMEMORY;
                           }});
      }
      return entries;
    });
    RegisterDeviceEnumClassObject();
  });
}
