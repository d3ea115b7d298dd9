#include "platform/dshow/render/crendererbase.h"

#include "platform/dshow/core/codes.h"

CStreamTimeBase::Mapped CStreamTimeBase::Map(REFERENCE_TIME sampleTime, REFERENCE_TIME streamNow, bool picture) {
  constexpr REFERENCE_TIME kJump = 100000000;  // 10 s
  // Nothing decoded comes this far before its time (the lead and what the paths hold): a stream
  // that leapt forward (back to live after a time-shift play) starts a new line.
  constexpr REFERENCE_TIME kAheadJump = 20000000;  // 2 s
  // The 33-bit 90 kHz time stamps of a transport stream wrap every 26.5 hours; picture and sound
  // wrap a moment apart, so a wrapped time stays on the line rather than starting a new one.
  constexpr REFERENCE_TIME kWrap = (REFERENCE_TIME{1} << 33) * 1000 / 9;
  std::lock_guard guard(m_lock);
  Mapped out;
  out.time = sampleTime - m_base;
  if (m_set && out.time - streamNow < -kWrap / 2) out.time += kWrap;
  if (m_set && out.time - streamNow > kWrap / 2) out.time -= kWrap;
  if (!m_set && !picture && m_expectPicture) {
    // The sound waits for the picture's time line, but not for a picture that never comes.
    if (!m_soundSeen) m_firstSound = sampleTime, m_soundSeen = true;
    if (sampleTime - m_firstSound < kSoundAloneAfter && sampleTime >= m_firstSound) {
      out.early = true;
      return out;
    }
  }
  // Sound that reaches its renderer after its time stays as late for good on a live stream (a
  // stall after the first picture, a play after a time-shift pause, sound multiplexed further
  // behind its pictures than the lead): a device would play none of it. The line moves back by
  // the lateness and a little more; the pictures wait that much longer.
  if (m_set && !picture && streamNow - out.time > kSoundBehind && streamNow - out.time <= kJump) {
    m_base -= streamNow - out.time + kSoundAhead;
    out.time = sampleTime - m_base;
    return out;
  }
  if (!m_set || out.time - streamNow > kAheadJump || streamNow - out.time > kJump) {
    m_base = sampleTime - streamNow - m_lead;
    m_set = true;
    out.time = sampleTime - m_base;
    out.first = picture;
  }
  return out;
}

CRendererInputPin::CRendererInputPin(CRendererBase* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBaseInputPin("CRendererInputPin", pFilter, pLock, phr, pName), m_pRenderer(pFilter) {}

HRESULT CRendererInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (ppv && m_pRenderer->PinQueryInterface(0, riid, ppv) == S_OK) return S_OK;
  return CBaseInputPin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CRendererInputPin::CheckMediaType(const CMediaType* pmt) { return m_pRenderer->CheckMediaType(pmt); }

HRESULT CRendererInputPin::SetMediaType(const CMediaType* pmt) {
  HRESULT hr = CBaseInputPin::SetMediaType(pmt);
  if (FAILED(hr)) return hr;
  return m_pRenderer->SetMediaType(pmt);
}

HRESULT CRendererInputPin::CompleteConnect(IPin* pReceivePin) { return CBaseInputPin::CompleteConnect(pReceivePin); }

HRESULT CRendererInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  if (hr != S_OK) return hr;
  AM_MEDIA_TYPE* changed = nullptr;
  if (pSample->GetMediaType(&changed) == S_OK && changed) {
    // The upstream filter moved to a new type mid-stream (it asked QueryAccept first).
    CMediaType mt(*changed);
    DeleteMediaType(changed);
    if (m_pRenderer->CheckMediaType(&mt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    CBaseInputPin::SetMediaType(&mt);
    m_pRenderer->SetMediaType(&mt);
  }
  return m_pRenderer->ReceiveSample(pSample);
}

HRESULT CRendererInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_pRenderer->EndOfStreamArrived();
}

HRESULT CRendererInputPin::BeginFlush() {
  m_pRenderer->BeginFlushArrived();
  return CBaseInputPin::BeginFlush();
}

HRESULT CRendererInputPin::EndFlush() {
  m_pRenderer->EndFlushArrived();
  return CBaseInputPin::EndFlush();
}

CRendererBase::CRendererBase(const char* pName, IUnknown* pUnk, REFCLSID clsid, LPCWSTR pinName)
    : CBaseFilter(pName, pUnk, &m_lock, clsid) {
  HRESULT hr = S_OK;
  m_pin = std::make_unique<CRendererInputPin>(this, &m_lock, &hr, pinName);
}

CRendererBase::~CRendererBase() = default;

CBasePin* CRendererBase::GetPin(int n) { return n == 0 ? m_pin.get() : nullptr; }

HRESULT CRendererBase::Stop() {
  {
    // Wake a sample waiting for its time before taking the filter lock it may need.
    std::lock_guard guard(m_wake.Mutex());
    m_eosPending = false;
    m_completeSent = false;
  }
  m_State = State_Stopped;
  m_wake.NotifyAll();
  CAutoLock lock(&m_lock);
  OnStop();
  return CBaseFilter::Stop();
}

HRESULT CRendererBase::Pause() {
  CAutoLock lock(&m_lock);
  HRESULT hr = CBaseFilter::Pause();
  m_wake.NotifyAll();
  return hr;
}

HRESULT CRendererBase::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_lock);
  HRESULT hr = CBaseFilter::Run(tStart);
  m_wake.NotifyAll();
  // An end of stream that arrived while paused is reported now.
  if (SUCCEEDED(hr)) SendCompleteIfDue();
  return hr;
}

bool CRendererBase::StreamTimeNow(REFERENCE_TIME* now) {
  IReferenceClock* clock = m_pClock;
  if (!clock || m_State != State_Running) return false;
  REFERENCE_TIME t = 0;
  if (FAILED(clock->GetTime(&t))) return false;
  *now = t - m_tStart;
  return true;
}

CRendererBase::Wait CRendererBase::WaitWhilePaused() {
  std::unique_lock lock(m_wake.Mutex());
  m_wake.WaitUntil(lock, kClockForever, [this] { return m_flushing || m_State != State_Paused; }, 50);
  return (m_flushing || m_State == State_Stopped) ? Wait::Abort : Wait::Due;
}

CRendererBase::Wait CRendererBase::WaitUntilDue(REFERENCE_TIME start) {
  for (;;) {
    if (m_State == State_Paused && WaitWhilePaused() == Wait::Abort) return Wait::Abort;
    REFERENCE_TIME now = 0;
    if (!StreamTimeNow(&now)) return m_State == State_Running ? Wait::Due : Wait::Abort;
    if (now >= start) return Wait::Due;
    uint64_t waitMs = static_cast<uint64_t>((start - now + 9999) / 10000);
    std::unique_lock lock(m_wake.Mutex());
    bool woken = m_wake.WaitUntil(lock, ClockTickMs() + waitMs,
                                  [this] { return m_flushing || m_State != State_Running; }, 20);
    if (woken && (m_flushing || m_State == State_Stopped)) return Wait::Abort;
  }
}

HRESULT CRendererBase::ReceiveSample(IMediaSample* pSample) {
  REFERENCE_TIME start = 0, stop = 0;
  bool timed = SUCCEEDED(pSample->GetTime(&start, &stop));
  if (m_State == State_Paused) {
    Render(pSample, true);
    if (WaitWhilePaused() == Wait::Abort) return S_OK;
  }
  bool showNow = false;
  if (timed && m_timeBase) {
    REFERENCE_TIME now = 0;
    if (!StreamTimeNow(&now)) now = 0;
    const CStreamTimeBase::Mapped mapped = m_timeBase->Map(start, now, ShowsPictures());
    if (mapped.early) return S_OK;  // sound before the first picture
    start = mapped.time;
    // The first picture after a (re)tune is shown when it is decoded, not after the lead.
    showNow = mapped.first;
  }
  if (timed && !showNow && WaitUntilDue(start - RenderAhead()) == Wait::Abort) return S_OK;
  REFERENCE_TIME now = 0;
  const bool clocked = StreamTimeNow(&now);
  if (timed && !showNow && LateLimit() > 0 && clocked && now - start > LateLimit()) {
    // Late pictures are dropped to catch up, but a machine too slow to catch up still shows
    // one now and then rather than none at all.
    constexpr REFERENCE_TIME kLongestBlank = 2500000;  // 250 ms
    const bool blank = m_lastShown < 0 || now < m_lastShown || now - m_lastShown > kLongestBlank;
    if (!blank) {
      ++m_dropped;
      return S_OK;
    }
  }
  m_due = timed ? start : -1;
  HRESULT hr = Render(pSample, false);
  ++m_rendered;
  if (clocked) m_lastShown = now;
  return hr;
}

void CRendererBase::SendCompleteIfDue() {
  if (m_eosPending && !m_completeSent && m_State == State_Running) {
    m_completeSent = true;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
  }
}

HRESULT CRendererBase::EndOfStreamArrived() {
  CAutoLock lock(&m_lock);
  m_eosPending = true;
  SendCompleteIfDue();
  return S_OK;
}

void CRendererBase::BeginFlushArrived() {
  {
    std::lock_guard guard(m_wake.Mutex());
    m_flushing = true;
  }
  m_wake.NotifyAll();
  CAutoLock lock(&m_lock);
  m_eosPending = false;
  m_completeSent = false;
  OnFlush();
}

void CRendererBase::EndFlushArrived() {
  std::lock_guard guard(m_wake.Mutex());
  m_flushing = false;
}
