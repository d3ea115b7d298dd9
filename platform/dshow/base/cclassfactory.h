// CClassFactory: the class object of one CFactoryTemplate row.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>

#include "platform/dshow/base/cfactorytemplate.h"

class CClassFactory final : public IClassFactory {
 public:
  explicit CClassFactory(const CFactoryTemplate* pTemplate) : m_pTemplate(pTemplate) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) override;
  HRESULT LockServer(BOOL fLock) override;

  // Module-wide count of LockServer(TRUE) calls not yet undone.
  static LONG ServerLocks();

 private:
  ~CClassFactory() = default;
  const CFactoryTemplate* m_pTemplate;
  std::atomic<ULONG> m_cRef{0};
};

CORVEXA_EXPORT_END
