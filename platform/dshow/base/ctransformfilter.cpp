/*
 * Runs a filter with one input and one output: a sample arriving at the input pin gets an output
 * buffer, goes through Transform and is delivered downstream. State changes hold m_csFilter, while
 * the input pin holds m_csReceive around samples; code that needs both takes m_csFilter first,
 * since mixing the orders could deadlock. End of stream, flushes and new segments pass straight to
 * the output pin.
 */
#include "platform/dshow/base/ctransformfilter.h"

#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"

CTransformFilter::CTransformFilter(const char* pName, IUnknown* pUnk, REFCLSID clsid)
    : CBaseFilter(pName, pUnk, &m_csFilter, clsid) {}

CTransformFilter::~CTransformFilter() {
  delete m_pInput;
  delete m_pOutput;
}

// Both pins are made together, so a non-null m_pInput means m_pOutput exists too; Stop and Pause
// rely on that.
void CTransformFilter::CreatePins() {
  HRESULT hr = S_OK;
  m_pInput = new CTransformInputPin("Transform input pin", this, &hr, u"XForm In");
  m_pOutput = new CTransformOutputPin("Transform output pin", this, &hr, u"XForm Out");
}

CBasePin* CTransformFilter::GetPin(int n) {
  // Pins are made on first use: a virtual CreatePins called from the constructor would not reach a
  // derived override.
  if (!m_pInput) CreatePins();
  if (n == 0) return m_pInput;
  if (n == 1) return m_pOutput;
  return nullptr;
}

HRESULT CTransformFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
  if (!Id || !ppPin) return E_POINTER;
  std::u16string_view id(Id);
  // The short ids "In" and "Out" map to pins 0 and 1; any other id goes to the base lookup.
  CBasePin* pin = id == u"In" ? GetPin(0) : id == u"Out" ? GetPin(1) : nullptr;
  if (!pin) return CBaseFilter::FindPin(Id, ppPin);
  return GetInterface(static_cast<IPin*>(pin), reinterpret_cast<void**>(ppPin));
}

HRESULT CTransformFilter::Stop() {
  CAutoLock lock(&m_csFilter);
  if (m_State == State_Stopped) return S_OK;
  if (!m_pInput || !m_pInput->IsConnected() || !m_pOutput->IsConnected()) {
    m_State = State_Stopped;
    // Cleared so that the next Pause without an input connection announces the end of stream
    // again.
    m_bEOSDelivered = false;
    return S_OK;
  }
  // Input first, so no new sample starts; then wait out the one in progress.
  m_pInput->Inactive();
  CAutoLock receive(&m_csReceive);
  m_pOutput->Inactive();
  HRESULT hr = StopStreaming();
  if (SUCCEEDED(hr)) {
    m_State = State_Stopped;
    m_bEOSDelivered = false;
  }
  return hr;
}

HRESULT CTransformFilter::Pause() {
  CAutoLock lock(&m_csFilter);
  HRESULT hr = S_OK;
  if (m_State == State_Paused) return S_OK;
  if (!m_pInput) CreatePins();
  if (!m_pInput->IsConnected()) {
    // Nothing will ever arrive: tell downstream at once.
    if (m_pOutput->IsConnected() && !m_bEOSDelivered) {
      m_pOutput->DeliverEndOfStream();
      m_bEOSDelivered = true;
    }
    m_State = State_Paused;
  } else if (!m_pOutput->IsConnected()) {
    m_State = State_Paused;
  } else {
    // Coming from State_Running, streaming has already started, so StartStreaming runs only on the
    // way up from State_Stopped.
    if (m_State == State_Stopped) {
      CAutoLock receive(&m_csReceive);
      hr = StartStreaming();
    }
    if (SUCCEEDED(hr)) hr = CBaseFilter::Pause();
  }
  m_bSampleSkipped = false;
  return hr;
}

HRESULT CTransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_UNEXPECTED; }

HRESULT CTransformFilter::InitializeOutputSample(IMediaSample* pSample, IMediaSample** ppOutSample) {
  IMediaSample* out = nullptr;
  HRESULT hr = m_pOutput->GetDeliveryBuffer(&out, nullptr, nullptr, m_bSampleSkipped ? AM_GBF_PREVFRAMESKIPPED : 0);
  if (FAILED(hr)) return hr;
  REFERENCE_TIME start, stop;
  hr = pSample->GetTime(&start, &stop);
  // With VFW_S_NO_STOP_TIME only the start is valid, so no stop is copied; on failure neither time
  // is set.
  if (hr == S_OK)
    out->SetTime(&start, &stop);
  else if (hr == VFW_S_NO_STOP_TIME)
    out->SetTime(&start, nullptr);
  LONGLONG mstart, mstop;
  if (pSample->GetMediaTime(&mstart, &mstop) == S_OK) out->SetMediaTime(&mstart, &mstop);
  out->SetSyncPoint(pSample->IsSyncPoint() == S_OK);
  out->SetPreroll(pSample->IsPreroll() == S_OK);
  out->SetDiscontinuity(m_bSampleSkipped || pSample->IsDiscontinuity() == S_OK);
  m_bSampleSkipped = false;
  *ppOutSample = out;
  return S_OK;
}

// Say Transform returns S_FALSE for sample 1: nothing is delivered, S_OK goes upstream and
// m_bSampleSkipped is set. Sample 2 then asks for its buffer with AM_GBF_PREVFRAMESKIPPED, is
// marked as a discontinuity and clears the flag.
HRESULT CTransformFilter::Receive(IMediaSample* pSample) {
  IMediaSample* out = nullptr;
  HRESULT hr = InitializeOutputSample(pSample, &out);
  if (FAILED(hr)) return hr;
  hr = Transform(pSample, out);
  if (hr == S_OK) {
    hr = m_pOutput->Deliver(out);
  } else if (hr == S_FALSE) {
    // The filter chose to skip this sample; the next one carries a discontinuity.
    m_bSampleSkipped = true;
    hr = S_OK;
  }
  // Drops the reference that came with GetDeliveryBuffer, whether or not the sample was delivered.
  out->Release();
  return hr;
}

HRESULT CTransformFilter::EndOfStream() { return m_pOutput->DeliverEndOfStream(); }
HRESULT CTransformFilter::BeginFlush() { return m_pOutput->DeliverBeginFlush(); }
HRESULT CTransformFilter::EndFlush() { return m_pOutput->DeliverEndFlush(); }
HRESULT CTransformFilter::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
  return m_pOutput->DeliverNewSegment(tStart, tStop, dRate);
}
