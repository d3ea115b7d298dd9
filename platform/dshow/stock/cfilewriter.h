// CFileWriter: writes every byte it receives to a file, in order. The file opens when the
// filter leaves Stopped and closes when it stops; with AM_FILE_OVERWRITE an existing file
// is cut to nothing first, without it the file is written over from its start.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdio>
#include <memory>
#include <string>

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/core/stock_interfaces.h"

class CFileWriterInputPin;

class CFileWriter : public CBaseFilter, public IFileSinkFilter2 {
 public:
  CFileWriter(IUnknown* pUnk, HRESULT* phr);
  ~CFileWriter() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

  HRESULT SetFileName(LPCWSTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
  HRESULT GetCurFile(LPWSTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;
  HRESULT SetMode(DWORD dwFlags) override;
  HRESULT GetMode(DWORD* pdwFlags) override;

  // Called by the pin on the streaming thread.
  HRESULT Write(const BYTE* data, LONG size);
  void OnEndOfStream();

 private:
  CCritSec m_lock;
  CCritSec m_fileLock;
  std::unique_ptr<CFileWriterInputPin> m_pin;
  std::u16string m_fileName;
  CMediaType m_fileType;
  DWORD m_mode = 0;
  std::FILE* m_file = nullptr;
  bool m_eosPending = false;
};

CORVEXA_EXPORT_END
