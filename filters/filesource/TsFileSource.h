// CTsFileSource: a source filter that plays a transport-stream file into a graph.
#pragma once

#include "interfaces/ts_file_interfaces.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/core/stock_interfaces.h"

class CTsFileStream;

class CTsFileSource final : public CSource, public ISpecifyPropertyPages, public ITsFileSourceControl {
 public:
  static CUnknown* CreateInstance(IUnknown* pUnkOuter, HRESULT* phr);

  CTsFileSource(IUnknown* pUnkOuter, HRESULT* phr);
  ~CTsFileSource() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT GetPages(CAUUID* pPages) override;

  HRESULT GetFileName(BSTR* name) override;
  HRESULT SetFileName(BSTR name) override;
  HRESULT GetLoop(VARIANT_BOOL* loop) override;
  HRESULT SetLoop(VARIANT_BOOL loop) override;

 private:
  CTsFileStream* m_pStream = nullptr;  // owned: the pin list of CSource deletes it
};

// "transport.ts" in the user's home folder: the default file before any is set.
std::u16string DefaultTransportFile();
