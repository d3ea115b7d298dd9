/*
 * Writes incoming samples to a stdio file whose lifetime follows the filter state. Pause opens it,
 * the pin's Receive hands payloads to Write, EndOfStream flushes it and reports completion, and
 * Stop closes it. m_lock covers the filter state and m_fileLock keeps Write apart from opening and
 * closing. Pause and Stop take m_lock before m_fileLock, and OnEndOfStream lets go of m_fileLock
 * before it takes m_lock; new code must keep that order to avoid a deadlock.
 */
#include "platform/dshow/stock/cfilewriter.h"

#include <cerrno>
#include <cstring>

#include "platform/com/combase.h"
#include "platform/dshow/stock/cfilewriterinputpin.h"
#include "platform/win32/utf.h"

CFileWriter::CFileWriter(IUnknown* pUnk, HRESULT* phr)
    : CBaseFilter("CFileWriter", pUnk, &m_lock, CLSID_FileWriter, phr) {
  HRESULT hr = S_OK;
  m_pin = std::make_unique<CFileWriterInputPin>(this, &m_lock, &hr);
}

CFileWriter::~CFileWriter() {
  if (m_file) std::fclose(m_file);
}

CUnknown* CFileWriter::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new CFileWriter(pUnk, phr); }

HRESULT CFileWriter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IFileSinkFilter || riid == IID_IFileSinkFilter2)
    return GetInterface(static_cast<IFileSinkFilter2*>(this), ppv);
  return CBaseFilter::NonDelegatingQueryInterface(riid, ppv);
}

CBasePin* CFileWriter::GetPin(int n) { return n == 0 ? m_pin.get() : nullptr; }

// Stores the name without touching the disk; the file is opened by the next Pause, so a bad path
// shows up there.
HRESULT CFileWriter::SetFileName(LPCWSTR pszFileName, const AM_MEDIA_TYPE* pmt) {
  if (!pszFileName) return E_POINTER;
  CAutoLock lock(&m_lock);
  if (!IsStopped()) return VFW_E_WRONG_STATE;
  m_fileName = pszFileName;
  if (pmt)
    m_fileType = *pmt;
  else
    m_fileType.InitMediaType();
  return S_OK;
}

HRESULT CFileWriter::GetCurFile(LPWSTR* ppszFileName, AM_MEDIA_TYPE* pmt) {
  if (!ppszFileName) return E_POINTER;
  CAutoLock lock(&m_lock);
  *ppszFileName = nullptr;
  if (m_fileName.empty()) return E_FAIL;
  // The copy includes the terminator and belongs to the caller, who frees it with CoTaskMemFree.
  auto* text = static_cast<WCHAR*>(CoTaskMemAlloc((m_fileName.size() + 1) * sizeof(WCHAR)));
  if (!text) return E_OUTOFMEMORY;
  std::memcpy(text, m_fileName.c_str(), (m_fileName.size() + 1) * sizeof(WCHAR));
  *ppszFileName = text;
  if (pmt) CopyMediaType(pmt, &m_fileType);
  return S_OK;
}

HRESULT CFileWriter::SetMode(DWORD dwFlags) {
  if (dwFlags & ~AM_FILE_OVERWRITE) return E_INVALIDARG;
  CAutoLock lock(&m_lock);
  m_mode = dwFlags;
  return S_OK;
}

HRESULT CFileWriter::GetMode(DWORD* pdwFlags) {
  if (!pdwFlags) return E_POINTER;
  *pdwFlags = m_mode;
  return S_OK;
}

HRESULT CFileWriter::Pause() {
  CAutoLock lock(&m_lock);
  // Opening happens on the way out of Stopped; a pause from Running keeps the file and its
  // position.
  if (IsStopped()) {
    if (m_fileName.empty()) return E_FAIL;
    std::string path = Utf16ToUtf8(m_fileName);
    CAutoLock file(&m_fileLock);
    m_file = (m_mode & AM_FILE_OVERWRITE) ? std::fopen(path.c_str(), "wb") : std::fopen(path.c_str(), "r+b");
    // The mode "r+b" keeps the old contents but needs an existing file, so a missing one is
    // created here. Without the overwrite flag, 100 bytes written over a 300-byte file leave its
    // last 200 in place.
    if (!m_file && !(m_mode & AM_FILE_OVERWRITE)) m_file = std::fopen(path.c_str(), "wb");
    if (!m_file) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    m_eosPending = false;
  }
  return CBaseFilter::Pause();
}

HRESULT CFileWriter::Run(REFERENCE_TIME tStart) {
  CAutoLock lock(&m_lock);
  HRESULT hr = CBaseFilter::Run(tStart);
  // The stream may end while the filter is still paused; completion is then held back and sent
  // once on Run.
  if (SUCCEEDED(hr) && m_eosPending) {
    m_eosPending = false;
    NotifyEvent(EC_COMPLETE, S_OK, 0);
  }
  return hr;
}

HRESULT CFileWriter::Stop() {
  CAutoLock lock(&m_lock);
  HRESULT hr = CBaseFilter::Stop();
  CAutoLock file(&m_fileLock);
  if (m_file) {
    // Closing writes out what stdio still buffers, so a failed write may first show here. An
    // earlier failure from the base class takes precedence.
    if (std::fclose(m_file) != 0 && SUCCEEDED(hr)) hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
    m_file = nullptr;
  }
  return hr;
}

HRESULT CFileWriter::Write(const BYTE* data, LONG size) {
  CAutoLock file(&m_fileLock);
  if (!m_file) return VFW_E_WRONG_STATE;
  // Zero-length samples succeed without a write. On failure errno is read at once, before another
  // call can change it.
  if (size > 0 && std::fwrite(data, 1, static_cast<size_t>(size), m_file) != static_cast<size_t>(size)) {
    // A full disk (or a file that may grow no further) is told apart, so the user learns why.
    const bool full = errno == ENOSPC || errno == EFBIG || errno == EDQUOT;
    const HRESULT failed = HRESULT_FROM_WIN32(full ? ERROR_DISK_FULL : ERROR_WRITE_FAULT);
    NotifyEvent(EC_ERRORABORT, failed, 0);
    return failed;
  }
  return S_OK;
}

void CFileWriter::OnEndOfStream() {
  {
    CAutoLock file(&m_fileLock);
    // Flushed before completion is signalled, so whoever reacts to EC_COMPLETE finds the data in
    // the file.
    if (m_file) std::fflush(m_file);
  }
  CAutoLock lock(&m_lock);
  if (State() == State_Running)
    NotifyEvent(EC_COMPLETE, S_OK, 0);
  else
    m_eosPending = true;
}

CFileWriterInputPin::CFileWriterInputPin(CFileWriter* pWriter, CCritSec* pLock, HRESULT* phr)
    : CBaseInputPin("CFileWriterInputPin", pWriter, pLock, phr, u"in"), m_pWriter(pWriter) {}

HRESULT CFileWriterInputPin::Receive(IMediaSample* pSample) {
  HRESULT hr = CBaseInputPin::Receive(pSample);
  // S_FALSE from the base class is passed back too, and the sample is not written.
  if (hr != S_OK) return hr;
  BYTE* data = nullptr;
  pSample->GetPointer(&data);
  return m_pWriter->Write(data, pSample->GetActualDataLength());
}

HRESULT CFileWriterInputPin::EndOfStream() {
  HRESULT hr = CheckStreaming();
  if (hr != S_OK) return hr;
  m_pWriter->OnEndOfStream();
  return S_OK;
}
