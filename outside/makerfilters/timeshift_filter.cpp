/*
 * Joins one input and one output to a ring buffer and chooses, sample by sample, between two
 * paths. OnSample offers the bytes to the buffer; when Write answers S_FALSE they go straight to
 * DeliverBytes on the upstream thread. Otherwise the buffer keeps them, and its reader thread,
 * started by Pause and ended by Stop, calls DeliverBytes through a callback. Flushes and the end
 * of the stream divide the same way, by PassesThrough.
 */
#include "outside/makerfilters/timeshift_filter.h"

#include <algorithm>
#include <cstring>

#include "interfaces/maker_filter_classes.h"
#include "platform/dshow/core/codes.h"

namespace {

constexpr LONG kOutputBuffers = 4;

}  // namespace

CTimeShiftInputPin::CTimeShiftInputPin(CTimeShiftFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseInputPin("CTimeShiftInputPin", filter, lock, phr, u"In"), m_shift(filter) {}

// S_FALSE from the base counts as a refusal too and goes back upstream unchanged; the buffer never
// sees such a sample.
HRESULT CTimeShiftInputPin::Receive(IMediaSample* sample) {
  HRESULT hr = CBaseInputPin::Receive(sample);
  if (hr != S_OK) return hr;
  return m_shift->OnSample(sample);
}

HRESULT CTimeShiftInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  return m_shift->OnEndOfStream();
}

// A flush upstream clears downstream only while passing through: the buffer keeps what it holds.
HRESULT CTimeShiftInputPin::BeginFlush() {
  // The input is put into flushing first, so no new sample follows the flush downstream; EndFlush
  // goes the other way round and reopens the input last.
  HRESULT hr = CBaseInputPin::BeginFlush();
  if (m_shift->PassesThrough() && m_shift->Output()->IsConnected()) m_shift->Output()->DeliverBeginFlush();
  return hr;
}

HRESULT CTimeShiftInputPin::EndFlush() {
  if (m_shift->PassesThrough() && m_shift->Output()->IsConnected()) m_shift->Output()->DeliverEndFlush();
  return CBaseInputPin::EndFlush();
}

CTimeShiftOutputPin::CTimeShiftOutputPin(CTimeShiftFilter* filter, CCritSec* lock, HRESULT* phr)
    : CBaseOutputPin("CTimeShiftOutputPin", filter, lock, phr, u"Out"), m_shift(filter) {}

namespace {

// An MPEG-1 system stream is a program stream too: a program-stream reader takes it as one.
bool ReadsAsProgramStream(const GUID& in, const GUID& out) {
  return in == MEDIASUBTYPE_MPEG1System && out == MEDIASUBTYPE_MPEG2_PROGRAM;
}

}  // namespace

// The stream that comes in is the stream that goes out: never another kind that the next filter
// would read wrongly.
HRESULT CTimeShiftOutputPin::CheckMediaType(const CMediaType* type) {
  CTimeShiftInputPin* input = m_shift->Input();
  if (!type) return E_POINTER;
  if (!input->IsConnected()) return S_OK;
  AM_MEDIA_TYPE in{};
  if (FAILED(input->ConnectionMediaType(&in))) return S_FALSE;
  // The format block is not compared, just the two GUIDs. MPEG-1 system in and MPEG-2 program out
  // passes, the reverse does not.
  const bool same = *type->Type() == in.majortype &&
                    (*type->Subtype() == in.subtype || ReadsAsProgramStream(in.subtype, *type->Subtype()));
  FreeMediaType(in);
  return same ? S_OK : S_FALSE;
}

HRESULT CTimeShiftOutputPin::GetMediaType(int position, CMediaType* type) {
  if (position < 0) return E_INVALIDARG;
  CTimeShiftInputPin* input = m_shift->Input();
  if (position > 1 || !input->IsConnected()) return VFW_S_NO_MORE_ITEMS;
  AM_MEDIA_TYPE mt{};
  HRESULT hr = input->ConnectionMediaType(&mt);
  if (FAILED(hr)) return hr;
  // Position 0 offers the input's own type; position 1 exists for an MPEG-1 system stream alone
  // and differs from it in the subtype.
  const bool systemStream = mt.subtype == MEDIASUBTYPE_MPEG1System;
  if (position == 1) {
    if (!systemStream) {
      FreeMediaType(mt);
      return VFW_S_NO_MORE_ITEMS;
    }
    mt.subtype = MEDIASUBTYPE_MPEG2_PROGRAM;
  }
  *type = mt;
  FreeMediaType(mt);
  return S_OK;
}

HRESULT CTimeShiftOutputPin::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) {
  properties->cBuffers = std::max(properties->cBuffers, kOutputBuffers);
  // At least 0x100000 (1,048,576) bytes are asked for, so a block of the largest unit fits one
  // sample. An allocator that grants less is still accepted, since DeliverBytes splits what does
  // not fit.
  properties->cbBuffer = std::max(properties->cbBuffer, CTimeShiftBuffer::kMaxUnit);
  if (properties->cbAlign <= 0) properties->cbAlign = 1;
  ALLOCATOR_PROPERTIES actual{};
  HRESULT hr = allocator->SetProperties(properties, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer > 0 ? S_OK : E_FAIL;
}

CTimeShiftFilter::CTimeShiftFilter(HRESULT* phr)
    : CBaseFilter("CTimeShiftFilter", nullptr, &m_lock, CLSID_CorvexaTimeShift, phr),
      m_interfaces(CLSID_CorvexaTimeShift) {
  HRESULT hr = S_OK;
  m_input = std::make_unique<CTimeShiftInputPin>(this, &m_lock, &hr);
  m_output = std::make_unique<CTimeShiftOutputPin>(this, &m_lock, &hr);
  // All three interfaces act on the one m_buffer directly, without passing through this class.
  // m_interfaces is declared after m_buffer and so is destroyed before it.
  m_interfaces.AddForwarder<ITimeShiftFilter>(GetOwner(), &m_buffer);
  m_interfaces.AddForwarder<ITimeShiftFile>(GetOwner(), &m_buffer);
  m_interfaces.AddForwarder<ITimeShiftRetune>(GetOwner(), &m_buffer);
}

// The reader's callbacks use this object and its output pin, so the thread must end before the
// members go.
CTimeShiftFilter::~CTimeShiftFilter() { m_buffer.Stop(); }

HRESULT CTimeShiftFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (m_interfaces.Answers(riid)) return m_interfaces.Query(riid, ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CTimeShiftFilter::GetPin(int n) {
  if (n == 0) return m_input.get();
  if (n == 1) return m_output.get();
  return nullptr;
}

// Leaving Stopped starts the reader on an empty buffer; the output's buffers are committed by then.
HRESULT CTimeShiftFilter::Pause() {
  CAutoLock lock(&m_lock);
  // Read before the base call, which changes m_State. A pause from Running must not start the
  // reader again, as Start empties the buffer.
  const bool starting = m_State == State_Stopped;
  HRESULT hr = CBaseFilter::Pause();
  if (FAILED(hr) || !starting) return hr;
  if (m_output->IsConnected()) {
    // These callbacks run on the reader thread: one block of data, the flush pair that clears
    // downstream after a seek, and the end of the stream.
    m_buffer.Start([this](const BYTE* data, LONG size, bool mark) { return DeliverBytes(data, size, mark); },
                   [this] {
                     m_output->DeliverBeginFlush();
                     m_output->DeliverEndFlush();
                   },
                   [this] { m_output->DeliverEndOfStream(); });
  }
  return hr;
}

// The filters downstream stop first, so a block on its way there returns; the buffers are
// released before the reader is joined, so one waiting for a buffer returns too.
HRESULT CTimeShiftFilter::Stop() {
  CAutoLock lock(&m_lock);
  HRESULT hr = CBaseFilter::Stop();
  // m_lock is still held while the reader is joined, so nothing the reader calls may wait for that
  // lock.
  m_buffer.Stop();
  return hr;
}

HRESULT CTimeShiftFilter::OnSample(IMediaSample* sample) {
  BYTE* data = nullptr;
  sample->GetPointer(&data);
  const LONG length = sample->GetActualDataLength();
  if (!data || length <= 0) return S_OK;
  // Whatever Write returns other than S_FALSE, a failure included, ends here as S_OK, and upstream
  // goes on sending.
  if (m_buffer.Write(data, static_cast<size_t>(length)) != S_FALSE) return S_OK;
  // Paused without a file: what comes meanwhile is not kept.
  if (!m_output->IsConnected() || m_buffer.Paused()) return S_OK;
  return DeliverBytes(data, length, sample->IsDiscontinuity() == S_OK);
}

HRESULT CTimeShiftFilter::OnEndOfStream() {
  if (!PassesThrough()) {
    m_buffer.EndOfInput();
    // With a file and a connected output, the reader announces the end once it gets there.
    // Unconnected, no reader was started, so the filter reports completion below.
    if (m_output->IsConnected()) return S_OK;
  }
  if (m_output->IsConnected()) return m_output->DeliverEndOfStream();
  // A filter at the end of a chain completes the stream itself.
  NotifyEvent(EC_COMPLETE, S_OK, 0);
  return S_OK;
}

// Splits by the size of the samples granted: with samples of 32,768 bytes, a block of 49,152 goes
// out as 32,768 and 16,384, the break marked on the first alone. Time stamps are not set.
// GetDeliveryBuffer can block until a sample is free, and fails once the allocator is decommitted.
HRESULT CTimeShiftFilter::DeliverBytes(const BYTE* data, LONG size, bool discontinuity) {
  while (size > 0) {
    IMediaSample* sample = nullptr;
    HRESULT hr = m_output->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
    if (FAILED(hr) || !sample) return FAILED(hr) ? hr : E_FAIL;
    BYTE* out = nullptr;
    sample->GetPointer(&out);
    const LONG n = std::min(size, sample->GetSize());
    if (!out || n <= 0) {
      sample->Release();
      return E_FAIL;
    }
    std::memcpy(out, data, static_cast<size_t>(n));
    sample->SetActualDataLength(n);
    sample->SetDiscontinuity(discontinuity ? TRUE : FALSE);
    sample->SetSyncPoint(TRUE);
    hr = m_output->Deliver(sample);
    sample->Release();
    // S_FALSE from downstream also stops the loop, and the rest of the block is dropped.
    if (hr != S_OK) return hr;
    data += n;
    size -= n;
    discontinuity = false;
  }
  return S_OK;
}
