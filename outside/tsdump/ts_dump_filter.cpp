/*
 * Passes transport stream samples through a filter and, while a dump runs, also writes their bytes
 * to a file. Receive hands each sample to Transform for writing and then delivers it downstream if
 * something is connected there. SetDumpFile only stores the name and must come before StartDump,
 * which opens the file; StopDump closes it. One mutex guards the file, its name and the byte count
 * between the streaming thread and the callers. RegisterTSDumpFilter makes the class available
 * inside the process.
 */
#include "outside/tsdump/ts_dump_filter.h"

#include <new>

#include "platform/com/combase.h"
#include "platform/dshow/base/cclassfactory.h"
#include "platform/dshow/base/cfactorytemplate.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"

namespace {

// Streams with nothing connected downstream: the dump is the filter's own job.
class CDumpInputPin final : public CTransformInputPin {
 public:
  using CTransformInputPin::CTransformInputPin;
  // Goes directly to CBaseInputPin, because CTransformInputPin's check in the DirectShow base
  // classes refuses to stream when the output pin is not connected.
  HRESULT CheckStreaming() override { return CBaseInputPin::CheckStreaming(); }
};

}  // namespace

void CTSDumpFilter::CreatePins() {
  HRESULT hr = S_OK;
  m_pInput = new CDumpInputPin("Dump input pin", this, &hr, u"Input");
  m_pOutput = new CTransformOutputPin("Dump output pin", this, &hr, u"Output");
}

CUnknown* CTSDumpFilter::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CTSDumpFilter(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CTSDumpFilter::CTSDumpFilter(IUnknown* pUnkOuter, HRESULT* phr)
    : CTransInPlaceFilter("CTSDumpFilter", pUnkOuter, CLSID_CorvexaTSDumpFilter, phr) {}

// Closes a dump that is still running; with none open, StopDump does nothing.
CTSDumpFilter::~CTSDumpFilter() { StopDump(); }

HRESULT CTSDumpFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_ITSDumpFilter || riid == IID_ITSDumpFilter2)
    return GetInterface(static_cast<ITSDumpFilter2*>(this), ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

// A null subtype is accepted as well, so a source that leaves it open can connect.
HRESULT CTSDumpFilter::CheckInputType(const CMediaType* mtIn) {
  if (mtIn->majortype != MEDIATYPE_Stream) return VFW_E_TYPE_NOT_ACCEPTED;
  if (mtIn->subtype != MEDIASUBTYPE_MPEG2_TRANSPORT && mtIn->subtype != KSDATAFORMAT_SUBTYPE_BDA_MPEG2_TRANSPORT &&
      mtIn->subtype != GUID_NULL)
    return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CTSDumpFilter::Transform(IMediaSample* pSample) {
  // Held during the write, so StopDump cannot close the file under it.
  std::lock_guard<std::mutex> lock(m_dumpLock);
  if (!m_file) return S_OK;
  BYTE* data = nullptr;
  if (FAILED(pSample->GetPointer(&data)) || !data) return S_OK;
  long length = pSample->GetActualDataLength();
  // Only complete writes are counted: a sample of 188 bytes that is cut short adds 0. The result
  // stays S_OK, so a dump problem does not stop the stream.
  if (length > 0 && std::fwrite(data, 1, static_cast<size_t>(length), m_file) == static_cast<size_t>(length))
    m_dumped += length;
  return S_OK;
}

HRESULT CTSDumpFilter::Receive(IMediaSample* pSample) {
  Transform(pSample);
  // Nothing downstream is no error: the dump is this filter's own job.
  if (!m_pOutput || !m_pOutput->IsConnected()) return S_OK;
  return m_pOutput->Deliver(pSample);
}

// With no filter downstream, only CBaseFilter's state change is made, under the filter lock;
// CTransInPlaceFilter's own handling is skipped. Stop follows the same pattern.
HRESULT CTSDumpFilter::Pause() {
  if (m_pOutput && m_pOutput->IsConnected()) return CTransInPlaceFilter::Pause();
  CAutoLock lock(&m_csFilter);
  return CBaseFilter::Pause();
}

// The dump file is left open here; only StopDump, a new StartDump or the destructor closes it.
HRESULT CTSDumpFilter::Stop() {
  if (m_pOutput && m_pOutput->IsConnected()) return CTransInPlaceFilter::Stop();
  CAutoLock lock(&m_csFilter);
  return CBaseFilter::Stop();
}

// A running dump goes on writing to its old file; the new name takes effect at the next StartDump.
HRESULT CTSDumpFilter::SetDumpFile(const char* fileName, LONG value1, LONG value2) {
  if (!fileName || !*fileName) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_dumpLock);
  m_fileName = fileName;
  m_values[0] = value1;
  m_values[1] = value2;
  return S_OK;
}

HRESULT CTSDumpFilter::SetDumpFileEx(const char* fileName, LONG value1, LONG value2) {
  return SetDumpFile(fileName, value1, value2);
}

HRESULT CTSDumpFilter::StartDump() {
  std::lock_guard<std::mutex> lock(m_dumpLock);
  if (m_fileName.empty()) return E_FAIL;
  // Starting again closes the running dump first. Mode "wb" empties an existing file, so a restart
  // under the same name discards the earlier bytes.
  if (m_file) std::fclose(m_file);
  m_file = std::fopen(m_fileName.c_str(), "wb");
  m_dumped = 0;
  return m_file ? S_OK : E_FAIL;
}

HRESULT CTSDumpFilter::StopDump() {
  std::lock_guard<std::mutex> lock(m_dumpLock);
  if (!m_file) return S_FALSE;
  // fclose flushes buffered data, so a write error may show only here. The pointer is cleared
  // either way, because the stream is unusable after fclose.
  bool closed = std::fclose(m_file) == 0;
  m_file = nullptr;
  return closed ? S_OK : E_FAIL;
}

HRESULT CTSDumpFilter::SetDumpParams(LONG value1, LONG value2) {
  std::lock_guard<std::mutex> lock(m_dumpLock);
  m_values[0] = value1;
  m_values[1] = value2;
  return S_OK;
}

// The count survives StopDump and goes back to 0 at the next StartDump.
long long CTSDumpFilter::DumpedBytes() {
  std::lock_guard<std::mutex> lock(m_dumpLock);
  return m_dumped;
}

namespace {

const CFactoryTemplate kTSDumpTemplate = {kTSDumpFilterName, &CLSID_CorvexaTSDumpFilter, CTSDumpFilter::CreateInstance,
                                          nullptr, nullptr};

}  // namespace

HRESULT RegisterTSDumpFilter() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  // Registration is tried once per process, and later calls return the same result, even when it
  // was a failure.
  std::call_once(once, [] {
    auto* factory = new (std::nothrow) CClassFactory(&kTSDumpTemplate);
    if (!factory) {
      result = E_OUTOFMEMORY;
      return;
    }
    // This reference keeps the factory alive during the call; once it is released, only the
    // registration's own reference holds it.
    factory->AddRef();
    DWORD cookie = 0;
    result = CoRegisterClassObject(CLSID_CorvexaTSDumpFilter, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();
  });
  return result;
}
