// CUnknown: the reference-counted, aggregatable root of the base classes.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>

#include "platform/com/unknown.h"

// Hands out an interface with one more reference.
HRESULT GetInterface(IUnknown* pUnk, void** ppv);

class CUnknown : public INonDelegatingUnknown {
 public:
  CUnknown(const char* pName, IUnknown* pUnk);
  virtual ~CUnknown();
  CUnknown(const CUnknown&) = delete;
  CUnknown& operator=(const CUnknown&) = delete;

  // The outer object when aggregated, else this object's own IUnknown.
  IUnknown* GetOwner() const { return m_pUnknown; }
  const char* Name() const { return m_pName; }

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  ULONG NonDelegatingAddRef() override;
  ULONG NonDelegatingRelease() override;

  // Number of live CUnknown objects in the process, for leak checks and unloading.
  static LONG ObjectCount();

 protected:
  std::atomic<LONG> m_cRef{0};

 private:
  // The object's own IUnknown: forwards to the non-delegating methods.
  struct OwnUnknown final : IUnknown {
    CUnknown* self;
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return self->NonDelegatingQueryInterface(riid, ppv); }
    ULONG AddRef() override { return self->NonDelegatingAddRef(); }
    ULONG Release() override { return self->NonDelegatingRelease(); }
  };
  const char* m_pName;
  OwnUnknown m_own;
  IUnknown* m_pUnknown;
};

// Routes a class's IUnknown methods to its owner.
#define DECLARE_IUNKNOWN                                                                      \
  HRESULT QueryInterface(REFIID riid, void** ppv) override {                                  \
    return GetOwner()->QueryInterface(riid, ppv);                                             \
  }                                                                                           \
  ULONG AddRef() override { return GetOwner()->AddRef(); }                                    \
  ULONG Release() override { return GetOwner()->Release(); }

CORVEXA_EXPORT_END
