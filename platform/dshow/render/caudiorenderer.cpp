#include "platform/dshow/render/caudiorenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dshow/core/codes.h"
#include "platform/dshow/render/audio_output.h"
#include "platform/dshow/stock/csystemclock.h"

namespace {
constexpr LONG kSilence = -10000;  // hundredths of a dB: -100 dB is off
}  // namespace

CAudioRenderer::CAudioRenderer(AudioRendererFace face, IUnknown* pUnk, HRESULT* phr)
    : CRendererBase("CAudioRenderer", pUnk, face == AudioRendererFace::WaveOut ? CLSID_AudioRender : CLSID_DSoundRender,
                    u"Audio Input pin (rendered)") {
  HRESULT hr = S_OK;
  // The clock is aggregated: its interface belongs to this object's identity.
  m_clock = new CSystemClock(GetOwner(), &hr);
  m_clock->NonDelegatingAddRef();
  if (phr) *phr = hr;
}

CAudioRenderer::~CAudioRenderer() {
  OnStop();
  m_clock->NonDelegatingRelease();
}

HRESULT CAudioRenderer::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IBasicAudio) return GetInterface(static_cast<IBasicAudio*>(this), ppv);
  if (riid == IID_IReferenceClock) return m_clock->NonDelegatingQueryInterface(riid, ppv);
  return CRendererBase::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAudioRenderer::CheckMediaType(const CMediaType* pmt) {
  if (*pmt->Type() != MEDIATYPE_Audio || *pmt->Subtype() != MEDIASUBTYPE_PCM ||
      *pmt->FormatType() != FORMAT_WaveFormatEx || pmt->FormatLength() < sizeof(WAVEFORMATEX))
    return VFW_E_TYPE_NOT_ACCEPTED;
  WAVEFORMATEX wfx;
  std::memcpy(&wfx, pmt->Format(), sizeof wfx);
  if (wfx.wBitsPerSample != 16 || wfx.nChannels < 1 || wfx.nChannels > 8 || wfx.nSamplesPerSec < 8000 ||
      wfx.nSamplesPerSec > 192000)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CAudioRenderer::SetMediaType(const CMediaType* pmt) {
  if (CheckMediaType(pmt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
  WAVEFORMATEX wfx;
  std::memcpy(&wfx, pmt->Format(), sizeof wfx);
  if (wfx.nChannels != m_channels || static_cast<int>(wfx.nSamplesPerSec) != m_rate) OnStop();  // reopen
  m_channels = wfx.nChannels;
  m_rate = static_cast<int>(wfx.nSamplesPerSec);
  return S_OK;
}

REFERENCE_TIME CAudioRenderer::RenderAhead() const {
  // A device plays from its queue: keep a fifth of a second in it.
  return m_streamOpen ? 2000000 : 0;
}

void CAudioRenderer::ChannelGains(LONG volume, LONG balance, double* left, double* right) {
  auto gain = [](LONG hundredthsDb) { return hundredthsDb <= kSilence ? 0.0 : std::pow(10.0, hundredthsDb / 2000.0); };
  double all = gain(volume);
  // Balance takes the other side down by its amount.
  *left = all * (balance > 0 ? gain(-balance) : 1.0);
  *right = all * (balance < 0 ? gain(balance) : 1.0);
}

void CAudioRenderer::ApplyGains(BYTE* pcm, size_t bytes, int channels, double left, double right) {
  if (left == 1.0 && right == 1.0) return;
  size_t count = bytes / 2;
  for (size_t i = 0; i < count; ++i) {
    int16_t s;
    std::memcpy(&s, pcm + 2 * i, 2);
    int channel = static_cast<int>(i % static_cast<size_t>(channels));
    // Stereo and beyond: even channels are left-side, odd ones right-side; mono takes the mean.
    double g = channels == 1 ? (left + right) / 2 : (channel % 2 == 0 ? left : right);
    long v = std::lround(s * g);
    s = static_cast<int16_t>(std::clamp(v, -32768L, 32767L));
    std::memcpy(pcm + 2 * i, &s, 2);
  }
}

void CAudioRenderer::OpenStreamOnce() {
  if (m_stream || m_streamTried) return;
  m_streamTried = true;
  m_stream = OpenAudioStream(m_rate, m_channels);
  m_streamOpen = m_stream != nullptr;
}

HRESULT CAudioRenderer::Pause() {
  // The output opens before the clock runs: a device slow to open (a sound server's first
  // connection) would hold the first sample back while the clock, and the position, ran on.
  if (m_State == State_Stopped && m_pin->IsConnected()) {
    std::lock_guard lock(m_streamLock);
    OpenStreamOnce();
  }
  return CRendererBase::Pause();
}

HRESULT CAudioRenderer::Render(IMediaSample* pSample, bool preroll) {
  if (preroll) return S_OK;  // sound starts with the clock
  BYTE* data = nullptr;
  if (FAILED(pSample->GetPointer(&data)) || !data) return S_OK;
  LONG length = pSample->GetActualDataLength();
  if (length <= 0) return S_OK;
  m_bytesPlayed += static_cast<ULONGLONG>(length);
  std::lock_guard lock(m_streamLock);
  OpenStreamOnce();
  if (!m_stream) return S_OK;  // headless: consumed at its time
  double left = 1, right = 1;
  ChannelGains(m_volume, m_balance, &left, &right);
  std::vector<BYTE> pcm(data, data + length);
  ApplyGains(pcm.data(), pcm.size(), m_channels, left, right);
  m_stream->Queue(pcm.data(), pcm.size());
  return S_OK;
}

void CAudioRenderer::OnStop() {
  std::unique_ptr<IAudioStream> closing;
  {
    std::lock_guard lock(m_streamLock);
    closing = std::move(m_stream);
    m_streamTried = false;
    m_streamOpen = false;
  }
  // Closed outside the lock: SDL waits for the device's own thread.
}

void CAudioRenderer::OnFlush() { OnStop(); }

HRESULT CAudioRenderer::put_Volume(LONG lVolume) {
  if (lVolume > 0 || lVolume < kSilence) return E_INVALIDARG;
  m_volume = lVolume;
  return S_OK;
}

HRESULT CAudioRenderer::get_Volume(LONG* plVolume) {
  if (!plVolume) return E_POINTER;
  *plVolume = m_volume;
  return S_OK;
}

HRESULT CAudioRenderer::put_Balance(LONG lBalance) {
  if (lBalance < kSilence || lBalance > -kSilence) return E_INVALIDARG;
  m_balance = lBalance;
  return S_OK;
}

HRESULT CAudioRenderer::get_Balance(LONG* plBalance) {
  if (!plBalance) return E_POINTER;
  *plBalance = m_balance;
  return S_OK;
}
