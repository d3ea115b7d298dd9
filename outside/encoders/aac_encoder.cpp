/*
 * Turns 16-bit mono or stereo PCM into raw AAC by configuring a libavcodec frame encoder from a
 * block of numeric settings. While the pins connect, CheckInputType limits what may come in and
 * GetMediaType builds the one output type from the connected input. The settings block is shared
 * between the caller's GetBlock and SetBlock and the filter's own methods, under m_settingsLock.
 * It is replaced only while the filter is stopped, and StartStreaming checks its figures and opens
 * the codec from them.
 */
#include "outside/encoders/aac_encoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/dshow/record/encoder_support.h"
#include "outside/encoders/recording_media_types.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"

namespace {

constexpr const char* kTag = "AACEncoder";
constexpr LONG kOutputBufferSize = 16 * 1024;
constexpr WORD kWaveFormatRawAac = 0x00FF;

// MPEG-4 sampling frequency index order.
constexpr int kAacRates[] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};

// Positions in AACEncoderBlock::values, not values themselves. kConstantRate is set by default but
// not read here; kVariableRate alone chooses the mode in StartStreaming.
enum BlockValue { kSampleRate = 0, kBitRate = 2, kCutoff = 5, kQuality = 7, kConstantRate = 16, kVariableRate = 17 };

// The position found is also the frequency index that GetMediaType writes into the
// AudioSpecificConfig, so the order of kAacRates must not change. 44100 gives 4; an unlisted rate
// gives -1, which CheckInputType refuses.
int RateIndex(DWORD rate) {
  for (int i = 0; i < static_cast<int>(std::size(kAacRates)); ++i)
    if (static_cast<DWORD>(kAacRates[i]) == rate) return i;
  return -1;
}

}  // namespace

CUnknown* CAACEncoder::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CAACEncoder(pUnkOuter, phr);
  // The constructor leaves phr alone, so a failed allocation is the one error reported here.
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CAACEncoder::CAACEncoder(IUnknown* pUnkOuter, HRESULT*)
    : CFrameEncoderFilter("CAACEncoder", pUnkOuter, CLSID_CorvexaAACEncoder), m_block{} {
  // The initialiser zeroed the rest, kVariableRate included, so an encoder whose block was never
  // set runs at a constant 128000 bits a second.
  m_block.values[kBitRate] = 128000;
  m_block.values[3] = 1;
  m_block.values[kCutoff] = 24000;
  m_block.values[kQuality] = 100;
  m_block.values[kConstantRate] = 1;
}

CAACEncoder::~CAACEncoder() = default;

HRESULT CAACEncoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IAACEncoderParams) return GetInterface(static_cast<IAACEncoderParams*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAACEncoder::CheckInputType(const CMediaType* mtIn) {
  if (*mtIn->Type() != MEDIATYPE_Audio || *mtIn->Subtype() != MEDIASUBTYPE_PCM) return VFW_E_TYPE_NOT_ACCEPTED;
  const WAVEFORMATEX* wf = WaveFormat(mtIn);
  // A rate outside the table has no frequency index, and letting it through would put -1 into the
  // config bytes of GetMediaType.
  if (!wf || wf->wBitsPerSample != 16 || wf->nChannels < 1 || wf->nChannels > 2 || RateIndex(wf->nSamplesPerSec) < 0)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CAACEncoder::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  const WAVEFORMATEX* in = WaveFormat(&m_pInput->CurrentMediaType());
  if (!in) return E_UNEXPECTED;
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Audio);
  pMediaType->SetSubtype(&MEDIASUBTYPE_RAW_AAC1);
  pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
  pMediaType->SetVariableSize();
  // AudioSpecificConfig of AAC-LC: object type 2, frequency index, channel configuration.
  const int index = RateIndex(in->nSamplesPerSec);
  // Five bits of object type, four of frequency index and four of channels, packed across two
  // bytes. For 48000 Hz stereo the index is 3: the first byte is 0x10 | 1 = 0x11, the second 0x80
  // | 0x10 = 0x90.
  const BYTE config[2] = {static_cast<BYTE>((2 << 3) | (index >> 1)),
                          static_cast<BYTE>(((index & 1) << 7) | (in->nChannels << 3))};
  BYTE* format = pMediaType->AllocFormatBuffer(sizeof(WAVEFORMATEX) + sizeof config);
  if (!format) return E_OUTOFMEMORY;
  auto* wf = reinterpret_cast<WAVEFORMATEX*>(format);
  std::memset(wf, 0, sizeof *wf);
  wf->wFormatTag = kWaveFormatRawAac;
  wf->nChannels = in->nChannels;
  wf->nSamplesPerSec = in->nSamplesPerSec;
  {
    CAutoLock lock(&m_settingsLock);
    LONG rate = m_block.values[kBitRate];
    // Bits to bytes: the default 128000 gives 16000, which is also the figure used when the stored
    // rate is zero or negative.
    wf->nAvgBytesPerSec = rate > 0 ? static_cast<DWORD>(rate) / 8u : 16000u;
  }
  wf->nBlockAlign = 1;
  // Tells a reader of the type that the two config bytes follow the structure; they must sit
  // directly behind it.
  wf->cbSize = sizeof config;
  std::memcpy(format + sizeof(WAVEFORMATEX), config, sizeof config);
  return S_OK;
}

HRESULT CAACEncoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (FAILED(CheckInputType(mtIn))) return VFW_E_TYPE_NOT_ACCEPTED;
  if (*mtOut->Type() != MEDIATYPE_Audio || *mtOut->Subtype() != MEDIASUBTYPE_RAW_AAC1) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CAACEncoder::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  return DecideEncodedBuffers(pAllocator, pprop, 8, kOutputBufferSize);
}

HRESULT CAACEncoder::StartStreaming() {
  const WAVEFORMATEX* in = WaveFormat(&m_pInput->CurrentMediaType());
  if (!in) return E_UNEXPECTED;
  AACEncoderBlock block;
  {
    CAutoLock lock(&m_settingsLock);
    // One copy under the lock gives a consistent set of values, and the lock is not held while the
    // codec opens.
    block = m_block;
  }
  PcmFrameEncoder::Settings settings;
  settings.encoder = "aac";
  settings.sampleRate = static_cast<int>(in->nSamplesPerSec);
  settings.channels = in->nChannels;
  LONG rate = block.values[kSampleRate];
  // A differing rate is only logged. There is no resampling here, so the codec must run at the
  // input's rate.
  if (rate != 0 && rate != settings.sampleRate)
    LogRecording(kTag, "the block asks %d Hz; the input gives %d Hz", static_cast<int>(rate), settings.sampleRate);
  if (block.values[kVariableRate] == 1) {
    LONG quality = block.values[kQuality];
    // The accepted range reaches beyond the cap below: 150 becomes 1.5, while 250 and 300 both
    // become 2.0. Anything outside the range counts as 100, which is 1.0.
    if (quality < 55 || quality > 300) {
      LogRecording(kTag, "quality %d is out of range; using 100", static_cast<int>(quality));
      quality = 100;
    }
    // The maker's 100 is libavcodec's quality 1 (its useful range ends at 2).
    settings.quality = std::min(2.0, quality / 100.0);
  } else {
    LONG bitRate = block.values[kBitRate];
    // Out-of-range figures are replaced by 64000, not clamped to the nearer limit: 600000 also
    // ends up as 64000.
    if (bitRate < 8000 || bitRate > 512000) {
      LogRecording(kTag, "bit rate %d is out of range; using 64000", static_cast<int>(bitRate));
      bitRate = 64000;
    }
    settings.bitRate = bitRate;
  }
  LONG cutoff = block.values[kCutoff];
  // A cutoff above half the sample rate is meaningless, so it is left unset. The default 24000
  // applies at 48000 Hz, but at 44100 Hz the limit is 22050 and it is skipped.
  if (cutoff >= 3000 && cutoff <= settings.sampleRate / 2) settings.cutoff = static_cast<int>(cutoff);
  m_codec = PcmFrameEncoder::Open(settings, kTag);
  return m_codec ? S_OK : E_FAIL;
}

HRESULT CAACEncoder::GetBlock(AACEncoderBlock* block) {
  if (!block) return E_POINTER;
  CAutoLock lock(&m_settingsLock);
  *block = m_block;
  return S_OK;
}

HRESULT CAACEncoder::SetBlock(const AACEncoderBlock* block) {
  if (!block) return E_POINTER;
  // StartStreaming copies the block once, so a change made while running would not reach the open
  // codec.
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  CAutoLock lock(&m_settingsLock);
  // Stored without checks; StartStreaming replaces unusable figures when it reads them.
  m_block = *block;
  return S_OK;
}

// Nothing to do ahead of time, since the codec is opened in StartStreaming.
HRESULT CAACEncoder::Prepare() { return S_OK; }
