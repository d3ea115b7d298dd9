/*
 * Answers the engine's configuration interfaces from an in-memory copy of the settings, backed by
 * a registry key once SetHKEY has supplied one. The setters for folder, file count and duration
 * check the values, write them to the key if there is one, and only then change the copy, so a
 * failed write leaves the object as it was. Getters read the copy and not the key. Packet size,
 * transition rates and the recording start option stay in this object and are not written to the
 * key.
 */
#include "platform/dshow/sbe/stream_buffer_config.h"

#include <cstring>

#include "platform/com/combase.h"

StreamBufferConfig::StreamBufferConfig(IUnknown* pUnk, HRESULT* phr) : CUnknown("StreamBufferConfig", pUnk) {
  if (phr) *phr = S_OK;
}

StreamBufferConfig::~StreamBufferConfig() = default;

CUnknown* StreamBufferConfig::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new StreamBufferConfig(pUnk, phr); }

HRESULT StreamBufferConfig::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  // The third interface extends the first two, so one pointer serves all three ids.
  if (riid == IID_IStreamBufferConfigure || riid == IID_IStreamBufferConfigure2 || riid == IID_IStreamBufferConfigure3)
    return GetInterface(static_cast<IStreamBufferConfigure3*>(this), ppv);
  if (riid == IID_IStreamBufferInitialize) return GetInterface(static_cast<IStreamBufferInitialize*>(this), ppv);
  return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT StreamBufferConfig::SetDirectory(LPCWSTR pszDirectoryName) {
  if (!pszDirectoryName) return E_POINTER;
  // Trimming stops at one character, so "/tv//" becomes "/tv" but the root "/" stays. A name left
  // without any separator, such as "tv/", is refused by the check that follows.
  std::u16string directory(pszDirectoryName);
  // A trailing separator is how callers hand a folder over; it is not part of the name.
  while (directory.size() > 1 && directory.back() == u'/') directory.pop_back();
  HRESULT hr = SbeCheckDirectory(directory);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_key.Get() && FAILED(hr = SbeWriteDirectory(m_key.Get(), directory))) return hr;
  m_settings.directory = directory;
  return S_OK;
}

HRESULT StreamBufferConfig::GetDirectory(LPWSTR* ppszDirectoryName) {
  if (!ppszDirectoryName) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  // With no folder set the caller sees the default one, or an empty string if there is no private
  // runtime folder.
  std::u16string directory = m_settings.directory.empty() ? SbeDefaultDirectory() : m_settings.directory;
  size_t bytes = (directory.size() + 1) * sizeof(char16_t);
  // The caller owns the copy and frees it with CoTaskMemFree. The size includes the terminating
  // null.
  auto* text = static_cast<LPWSTR>(CoTaskMemAlloc(bytes));
  if (!text) return E_OUTOFMEMORY;
  std::memcpy(text, directory.c_str(), bytes);
  *ppszDirectoryName = text;
  return S_OK;
}

HRESULT StreamBufferConfig::SetBackingFileCount(DWORD dwMin, DWORD dwMax) {
  HRESULT hr = SbeCheckFileCount(dwMin, dwMax);
  if (FAILED(hr)) return hr;
  std::lock_guard<std::mutex> lock(m_lock);
  // Without a key the write is skipped and the counts live in memory only.
  if (m_key.Get() && FAILED(hr = SbeWriteFileCount(m_key.Get(), dwMin, dwMax))) return hr;
  m_settings.minFiles = dwMin;
  m_settings.maxFiles = dwMax;
  return S_OK;
}

HRESULT StreamBufferConfig::GetBackingFileCount(DWORD* pdwMin, DWORD* pdwMax) {
  if (!pdwMin || !pdwMax) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  *pdwMin = m_settings.minFiles;
  *pdwMax = m_settings.maxFiles;
  return S_OK;
}

HRESULT StreamBufferConfig::SetBackingFileDuration(DWORD dwSeconds) {
  // Zero is refused because SbeReadSettings ignores a stored zero, so it would not survive a
  // reload.
  if (dwSeconds == 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_lock);
  HRESULT hr = S_OK;
  if (m_key.Get() && FAILED(hr = SbeWriteDuration(m_key.Get(), dwSeconds))) return hr;
  m_settings.durationSeconds = dwSeconds;
  return S_OK;
}

HRESULT StreamBufferConfig::GetBackingFileDuration(DWORD* pdwSeconds) {
  if (!pdwSeconds) return E_POINTER;
  std::lock_guard<std::mutex> lock(m_lock);
  *pdwSeconds = m_settings.durationSeconds;
  return S_OK;
}

HRESULT StreamBufferConfig::SetMultiplexedPacketSize(DWORD cbBytesPerPacket) {
  // 188 bytes is one MPEG transport packet, the smallest size accepted.
  if (cbBytesPerPacket < 188) return E_INVALIDARG;
  m_packetSize = cbBytesPerPacket;
  return S_OK;
}

HRESULT StreamBufferConfig::GetMultiplexedPacketSize(DWORD* pcbBytesPerPacket) {
  if (!pcbBytesPerPacket) return E_POINTER;
  *pcbBytesPerPacket = m_packetSize;
  return S_OK;
}

HRESULT StreamBufferConfig::SetFFTransitionRates(DWORD dwMaxFullFrameRate, DWORD dwMaxNonSkippingRate) {
  // The full-frame rate must be at least 1 and may not exceed the non-skipping rate: 4 and 6 pass,
  // 6 and 4 do not.
  if (dwMaxFullFrameRate == 0 || dwMaxNonSkippingRate < dwMaxFullFrameRate) return E_INVALIDARG;
  m_fullFrameRate = dwMaxFullFrameRate;
  m_nonSkippingRate = dwMaxNonSkippingRate;
  return S_OK;
}

HRESULT StreamBufferConfig::GetFFTransitionRates(DWORD* pdwMaxFullFrameRate, DWORD* pdwMaxNonSkippingRate) {
  if (!pdwMaxFullFrameRate || !pdwMaxNonSkippingRate) return E_POINTER;
  *pdwMaxFullFrameRate = m_fullFrameRate;
  *pdwMaxNonSkippingRate = m_nonSkippingRate;
  return S_OK;
}

HRESULT StreamBufferConfig::SetStartRecConfig(BOOL fStartStopsCur) {
  m_startStopsCurrent = fStartStopsCur;
  return S_OK;
}

HRESULT StreamBufferConfig::GetStartRecConfig(BOOL* pfStartStopsCur) {
  if (!pfStartStopsCur) return E_POINTER;
  *pfStartStopsCur = m_startStopsCurrent;
  return S_OK;
}

// Only the shared (null) namespace exists here.
HRESULT StreamBufferConfig::SetNamespace(LPWSTR pszNamespace) {
  return pszNamespace == nullptr ? S_OK : E_NOTIMPL;
}

HRESULT StreamBufferConfig::GetNamespace(LPWSTR* ppszNamespace) {
  if (!ppszNamespace) return E_POINTER;
  *ppszNamespace = nullptr;
  return S_OK;
}

HRESULT StreamBufferConfig::SetHKEY(HKEY hkeyRoot) {
  // The object works on its own handle, so the caller may close the one it passed in.
  HKEY own = SbeDuplicateKey(hkeyRoot);
  if (!own) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(m_lock);
  m_key.Reset(own);
  // Values found under the key replace those in memory; missing ones keep what was set before.
  // Nothing is written here, so a duration set earlier is not stored in the new key until
  // SetBackingFileDuration is called again.
  SbeReadSettings(own, &m_settings);
  return S_OK;
}

HRESULT StreamBufferConfig::SetSIDs(DWORD, void**) { return S_OK; }
