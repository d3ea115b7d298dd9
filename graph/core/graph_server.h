// The library's COM server: its class factory, the library-wide counters and self-registration.
#pragma once

#include <atomic>
#include <string>

#include "platform/com/unknown.h"

class CFactory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  // The requested identifier picks the analog or the digital object.
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL lock) override;

 private:
  ~CFactory() = default;
  std::atomic<LONG> m_refCount{1};
};

class CGraphObject;
// The maker of the analog graph object (graph/analog installs it); without one the analog
// identifiers give CLASS_E_CLASSNOTAVAILABLE.
using AnalogGraphCreator = CGraphObject* (*)();
void SetAnalogGraphCreator(AnalogGraphCreator creator);

HRESULT GraphServerGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);

// The maker of the digital graph object (graph/digital installs it); without one the digital
// identifiers give CLASS_E_CLASSNOTAVAILABLE.
class CGraphObject;
using DigitalGraphCreator = CGraphObject* (*)();
void SetDigitalGraphCreator(DigitalGraphCreator creator);
HRESULT GraphServerCanUnloadNow();
// Writes every row of the registration table for the library at `modulePath`; a row that could
// not be written makes the answer SELFREG_E_CLASS, after the rest were still written.
HRESULT GraphServerRegister(const std::u16string& modulePath);
HRESULT GraphServerUnregister();
