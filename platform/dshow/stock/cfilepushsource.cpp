/*
 * Holds the file name and chunk sizes that CFilePushStream reads when it agrees on buffers and
 * opens the file. Load requires a stopped filter, because the pin's thread opens the file by this
 * name when it starts.
 */
#include "platform/dshow/stock/cfilepushsource.h"

#include <cstdio>

#include "platform/dshow/stock/cfilepushstream.h"
#include "platform/win32/utf.h"

CFilePushSource::CFilePushSource(IUnknown* pUnk, HRESULT* phr)
    : CSource("CFilePushSource", pUnk, CLSID_FilePushSource, phr) {
  HRESULT hr = S_OK;
  new CFilePushStream(&hr, this);  // the pin registers itself with the filter, which owns it
  if (phr && FAILED(hr)) *phr = hr;
}

CUnknown* CFilePushSource::CreateInstance(IUnknown* pUnk, HRESULT* phr) { return new CFilePushSource(pUnk, phr); }

HRESULT CFilePushSource::Load(LPCWSTR pszFileName) {
  if (!pszFileName) return E_POINTER;
  CAutoLock lock(&m_cStateLock);
  if (!IsStopped()) return VFW_E_NOT_STOPPED;
  std::string name = Utf16ToUtf8(pszFileName);
  std::FILE* probe = std::fopen(name.c_str(), "rb");
  if (!probe) return HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
  std::fclose(probe);
  // Stored after the probe succeeds, so a failed Load keeps the earlier name.
  m_fileName = name;
  return S_OK;
}

void CFilePushSource::SetChunking(LONG bytesPerSample, LONG samples) {
  CAutoLock lock(&m_cStateLock);
  // Rounds down to whole 188-byte packets with a minimum of one: 1000 becomes 940, and 100 becomes
  // 188.
  m_chunkBytes = bytesPerSample < 188 ? 188 : bytesPerSample / 188 * 188;
  m_chunkCount = samples < 1 ? 1 : samples;
}
