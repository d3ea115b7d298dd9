// CFilePushSource: reads a transport-stream file from start to end and pushes it downstream
// in whole-packet chunks on its own thread, then sends end of stream.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

#include "platform/dshow/base/csource.h"

class CFilePushSource : public CSource {
 public:
  CFilePushSource(IUnknown* pUnk, HRESULT* phr);
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  // Names the file; fails when it cannot be opened for reading.
  HRESULT Load(LPCWSTR pszFileName);
  const std::string& FileName() const { return m_fileName; }
  // Bytes per delivered sample (a multiple of 188) and samples in flight; set before connecting.
  void SetChunking(LONG bytesPerSample, LONG samples);
  LONG ChunkBytes() const { return m_chunkBytes; }
  LONG ChunkCount() const { return m_chunkCount; }

 private:
  std::string m_fileName;
  LONG m_chunkBytes = 188 * 1024;
  LONG m_chunkCount = 8;
};

CORVEXA_EXPORT_END
