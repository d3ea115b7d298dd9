/*
 * Counts references and live objects, and picks the IUnknown that callers are routed to: the outer
 * object if one is given, otherwise the object's own. A new object starts at zero references, so
 * its creator must take the first one.
 */
#include "platform/dshow/base/cunknown.h"

namespace {
std::atomic<LONG> g_objectCount{0};
}

HRESULT GetInterface(IUnknown* pUnk, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = pUnk;
  pUnk->AddRef();
  return S_OK;
}

CUnknown::CUnknown(const char* pName, IUnknown* pUnk) : m_pName(pName) {
  m_own.self = this;
  m_pUnknown = pUnk ? pUnk : static_cast<IUnknown*>(&m_own);
  ++g_objectCount;
}

CUnknown::~CUnknown() { --g_objectCount; }

LONG CUnknown::ObjectCount() { return g_objectCount.load(); }

HRESULT CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  // Returns m_own and not the owner, so an outer object can count this one without looping back to
  // itself.
  if (riid == IID_IUnknown) return GetInterface(&m_own, ppv);
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NonDelegatingAddRef() { return static_cast<ULONG>(++m_cRef); }

ULONG CUnknown::NonDelegatingRelease() {
  LONG left = --m_cRef;
  if (left == 0) {
    // Guard against a re-entrant Release from the destructor.
    m_cRef = 1;
    delete this;
    return 0;
  }
  return static_cast<ULONG>(left);
}
