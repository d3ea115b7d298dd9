#include "platform/dshow/render/caudiorenderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/dshow/core/codes.h"
#include "platform/dshow/render/audio_output.h"
#include "platform/dshow/stock/csystemclock.h"

namespace {
constexpr LONG kSilence = -10000;  // hundredths of a dB: -100 dB is off
// Sound is placed again only when it strays this far (100 ns units) from its time: each placement
// is a gap or a cut a listener may hear.
constexpr REFERENCE_TIME kSyncTolerance = 200000;  // 20 ms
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
  // A pause stops the sound with the picture: what the device has queued is not played out.
  if (m_State == State_Running) {
    std::lock_guard lock(m_streamLock);
    if (m_stream) m_stream->Clear();
  }
  return CRendererBase::Pause();
}

CAudioRenderer::Placement CAudioRenderer::Place(size_t queued, size_t held, REFERENCE_TIME lead, int rate,
                                                int channels, size_t length) {
  const size_t frame = static_cast<size_t>(channels) * 2;
  const double bytesPerUnit = static_cast<double>(rate) * static_cast<double>(frame) / 1e7;
  // Where the sample would be heard against where it is due, in bytes of this format. The device
  // takes its buffer from the queue a block at a time and may have played any part of it: the
  // sample is heard between `queued` and `queued + held` from now, and is placed again only when
  // all of that span is off its time (else every block taken reads as a queue run short).
  const double due = static_cast<double>(lead) * bytesPerUnit;
  const double earliest = due - static_cast<double>(queued + held);
  const double latest = due - static_cast<double>(queued);
  const double tolerance = kSyncTolerance * bytesPerUnit;
  Placement placement;
  if (earliest > tolerance) placement.silence = static_cast<size_t>(earliest) / frame * frame;
  else if (-latest > tolerance) placement.skip = std::min(static_cast<size_t>(-latest) / frame * frame, length);
  return placement;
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
  // Each sample is heard when it is due: the device's clock and the graph's drift apart, and the
  // first sample arrives a lead ahead of its time into an empty queue. Silence fills a queue that
  // ran short; sound that would be heard late is dropped.
  Placement placement;
  REFERENCE_TIME now = 0;
  if (m_stream->Drains() && DueTime() >= 0 && StreamTimeNow(&now))
    placement = Place(m_stream->QueuedBytes(), m_stream->DeviceBytes(), DueTime() - now, m_rate, m_channels,
                      static_cast<size_t>(length));
  if (placement.skip >= static_cast<size_t>(length)) return S_OK;
  double left = 1, right = 1;
  ChannelGains(m_volume, m_balance, &left, &right);
  m_pcm.assign(placement.silence, 0);
  m_pcm.insert(m_pcm.end(), data + placement.skip, data + length);
  ApplyGains(m_pcm.data() + placement.silence, m_pcm.size() - placement.silence, m_channels, left, right);
  m_stream->Queue(m_pcm.data(), m_pcm.size());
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

void CAudioRenderer::OnFlush() {
  // A seek or a service change: the old sound must not play on, but the stream (and the device
  // under it) stays for the new one.
  std::lock_guard lock(m_streamLock);
  if (m_stream) m_stream->Clear();
}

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
