// StreamBufferConfig: the engine's configuration object. Its values live under the registry key
// handed over with SetHKEY (in memory until then), where the sink reads them.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <mutex>

#include "platform/dshow/base/cunknown.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/dshow/sbe/sbe_settings.h"

class StreamBufferConfig : public CUnknown, public IStreamBufferConfigure3, public IStreamBufferInitialize {
 public:
  StreamBufferConfig(IUnknown* pUnk, HRESULT* phr);
  ~StreamBufferConfig() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  // Sends the public IUnknown calls to the owning object, which is the outer one when aggregated;
  // NonDelegatingQueryInterface is where this object's own interfaces are found.
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT SetDirectory(LPCWSTR pszDirectoryName) override;
  HRESULT GetDirectory(LPWSTR* ppszDirectoryName) override;
  HRESULT SetBackingFileCount(DWORD dwMin, DWORD dwMax) override;
  HRESULT GetBackingFileCount(DWORD* pdwMin, DWORD* pdwMax) override;
  HRESULT SetBackingFileDuration(DWORD dwSeconds) override;
  HRESULT GetBackingFileDuration(DWORD* pdwSeconds) override;
  HRESULT SetMultiplexedPacketSize(DWORD cbBytesPerPacket) override;
  HRESULT GetMultiplexedPacketSize(DWORD* pcbBytesPerPacket) override;
  HRESULT SetFFTransitionRates(DWORD dwMaxFullFrameRate, DWORD dwMaxNonSkippingRate) override;
  HRESULT GetFFTransitionRates(DWORD* pdwMaxFullFrameRate, DWORD* pdwMaxNonSkippingRate) override;
  HRESULT SetStartRecConfig(BOOL fStartStopsCur) override;
  HRESULT GetStartRecConfig(BOOL* pfStartStopsCur) override;
  HRESULT SetNamespace(LPWSTR pszNamespace) override;
  HRESULT GetNamespace(LPWSTR* ppszNamespace) override;

  HRESULT SetHKEY(HKEY hkeyRoot) override;
  HRESULT SetSIDs(DWORD cSIDs, void** ppSID) override;

 private:
  // Guards m_settings and m_key. The setters hold it across the registry write and the change in
  // memory, so the two stay in step.
  std::mutex m_lock;
  // Loaded from the key in SetHKEY only; later changes made to the key by others do not show here.
  SbeSettings m_settings;
  // Null until SetHKEY succeeds; a later call closes the handle held before.
  SbeKey m_key;
  DWORD m_packetSize = 65536;
  // The setter keeps this above zero and no higher than m_nonSkippingRate.
  DWORD m_fullFrameRate = 4;
  DWORD m_nonSkippingRate = 6;
  BOOL m_startStopsCurrent = FALSE;
};

CORVEXA_EXPORT_END
