// CTSDumpFilter: the maker's transport-stream dump filter. It passes the stream on unchanged
// (to its output when connected) and, between StartDump and StopDump, appends every byte it
// receives to the file named by SetDumpFile or SetDumpFileEx.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdio>
#include <mutex>
#include <string>

#include "interfaces/ts_dump_interfaces.h"
#include "platform/dshow/base/ctransinplacefilter.h"

class CTSDumpFilter final : public CTransInPlaceFilter, public ITSDumpFilter2 {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);
  ~CTSDumpFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT Transform(IMediaSample* pSample) override;
  HRESULT Receive(IMediaSample* pSample) override;
  // The dump is a sink too: it streams with nothing downstream.
  HRESULT Pause() override;
  HRESULT Stop() override;
  void CreatePins() override;

  HRESULT SetDumpFile(const char* fileName, LONG value1, LONG value2) override;
  HRESULT StartDump() override;
  HRESULT StopDump() override;
  HRESULT SetDumpParams(LONG value1, LONG value2) override;
  HRESULT SetDumpFileEx(const char* fileName, LONG value1, LONG value2) override;

  // Bytes written to the dump file since the last start.
  long long DumpedBytes();

 private:
  CTSDumpFilter(IUnknown* pUnkOuter, HRESULT* phr);

  std::mutex m_dumpLock;
  std::string m_fileName;
  std::FILE* m_file = nullptr;
  long long m_dumped = 0;
  LONG m_values[2] = {};
};

// Registers the class in this process (CLSID_CorvexaTSDumpFilter); later calls do nothing.
HRESULT RegisterTSDumpFilter();

CORVEXA_EXPORT_END
