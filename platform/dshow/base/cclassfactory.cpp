/*
 * Makes objects from a template row on behalf of COM and counts references and server locks. A
 * factory deletes itself on its last Release, so it has to live on the heap, while the lock count
 * is shared by the module's factories.
 */
#include "platform/dshow/base/cclassfactory.h"

namespace {
std::atomic<LONG> g_serverLocks{0};
}

LONG CClassFactory::ServerLocks() { return g_serverLocks.load(); }

HRESULT CClassFactory::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IClassFactory) {
    *ppv = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG CClassFactory::AddRef() { return ++m_cRef; }

ULONG CClassFactory::Release() {
  ULONG left = --m_cRef;
  if (left == 0) delete this;
  return left;
}

HRESULT CClassFactory::CreateInstance(IUnknown* pUnkOuter, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An aggregated object can only hand its inner unknown to the outer one.
  if (pUnkOuter && riid != IID_IUnknown) return E_NOINTERFACE;
  HRESULT hr = S_OK;
  CUnknown* object = m_pTemplate->CreateInstance(pUnkOuter, &hr);
  if (!object) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  // This temporary reference keeps the object alive through the query. Releasing it leaves the
  // caller's reference, or frees the object if the query failed.
  object->NonDelegatingAddRef();
  if (SUCCEEDED(hr)) hr = object->NonDelegatingQueryInterface(riid, ppv);
  object->NonDelegatingRelease();
  return hr;
}

HRESULT CClassFactory::LockServer(BOOL fLock) {
  if (fLock)
    ++g_serverLocks;
  else
    --g_serverLocks;
  return S_OK;
}
