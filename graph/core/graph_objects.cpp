/*
 * Keeps the reference count and the live-object count of graph objects, which start with one
 * reference owned by their maker. QueryInterface answers IUnknown, IBaseGraph and the family
 * identifiers with one pointer, as COM identity requires; Release destroys the object at zero,
 * which lowers the live count.
 */
#include "graph/core/graph_objects.h"

namespace {

std::atomic<LONG> g_objectsAlive{0};

}  // namespace

LONG GraphObjectsAlive() { return g_objectsAlive.load(); }

CGraphObject::CGraphObject() { ++g_objectsAlive; }

CGraphObject::~CGraphObject() { --g_objectsAlive; }

HRESULT CGraphObject::QueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == IID_IBaseGraph || IsFamilyIdentifier(riid))
    *ppv = static_cast<IBaseGraph*>(this);
  else if (riid == IID_IBaseVideoCtrl)
    *ppv = static_cast<IBaseVideoCtrl*>(this);
  else if (riid == IID_IBaseEVRControl)
    *ppv = static_cast<IBaseEVRControl*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG CGraphObject::AddRef() { return static_cast<ULONG>(++m_refCount); }

ULONG CGraphObject::Release() {
  LONG count = --m_refCount;
  if (count == 0) delete this;
  return static_cast<ULONG>(count);
}
