// CClassFactory: the class object of one CFactoryTemplate row.
#pragma once

#include <atomic>

#include "platform/dshow/cfactorytemplate.h"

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
