/*
 * Wraps drawing-layer handles in objects that own them. The creating calls hand their result to
 * Attach, which takes a handle only into an empty wrapper, and the destructor deletes what is
 * still held. FromHandle takes the other way: it looks a foreign handle up in a map kept per
 * thread and returns a wrapper that must not delete it. Both kinds are the same classes with the
 * same destructor, so a temporary wrapper is always detached before the map drops it.
 */
#include "platform/mfc/ui/gdi_object.h"

#include <map>
#include <memory>

#include "platform/gdi/gdi.h"
#include "platform/mfc/ui/cdc.h"

IMPLEMENT_DYNAMIC(CGdiObject, CObject)
IMPLEMENT_DYNAMIC(CPen, CGdiObject)
IMPLEMENT_DYNAMIC(CBrush, CGdiObject)
IMPLEMENT_DYNAMIC(CFont, CGdiObject)
IMPLEMENT_DYNAMIC(CBitmap, CGdiObject)
IMPLEMENT_DYNAMIC(CRgn, CGdiObject)

namespace {

// Temporary wrappers per thread; they never own their handle, also when the thread ends.
struct TempWrappers {
  // Holds each wrapper by pointer, so the addresses FromHandle gives out stay the same while other
  // entries come and go.
  std::map<HGDIOBJ, std::unique_ptr<CGdiObject>> map;
  ~TempWrappers() {
    for (auto& [handle, wrapper] : map) wrapper->Detach();
  }
};

std::map<HGDIOBJ, std::unique_ptr<CGdiObject>>& TempMap() {
  thread_local TempWrappers wrappers;
  return wrappers.map;
}

// Finds or makes this thread's wrapper for a handle. Repeated calls for one handle and kind give
// the same pointer, but asking for a kind the stored wrapper is not frees that wrapper, and
// pointers to it die with it.
template <class T>
T* TempWrapper(HGDIOBJ object) {
  if (!object) return nullptr;
  auto& map = TempMap();
  auto it = map.find(object);
  if (it != map.end()) {
    // A wrapper of another kind for a recycled handle value: replace it.
    CGdiObject* existing = it->second.get();
    // The cast also accepts a class derived from T. A plain CGdiObject stored for the handle does
    // not pass as a CPen and is replaced.
    if (T* typed = dynamic_cast<T*>(existing)) return typed;
    // Without this, erasing the entry would run the destructor and delete a handle that belongs to
    // someone else.
    if (existing) existing->Detach();
    map.erase(it);
  }
  auto wrapper = std::make_unique<T>();
  wrapper->m_hObject = object;
  T* raw = wrapper.get();
  map[object] = std::move(wrapper);
  return raw;
}

}  // namespace

// A refused deletion leaves the handle without an owner, so an object selected into a DC has to be
// deselected before its wrapper dies.
CGdiObject::~CGdiObject() { DeleteObject(); }

// A null handle gives FALSE, which is how a failed creation reaches the caller of the Create
// methods below. The wrapper must be empty: call DeleteObject or Detach before creating again.
BOOL CGdiObject::Attach(HGDIOBJ object) {
  if (!object || m_hObject) return FALSE;
  m_hObject = object;
  return TRUE;
}

HGDIOBJ CGdiObject::Detach() {
  HGDIOBJ h = m_hObject;
  m_hObject = nullptr;
  return h;
}

BOOL CGdiObject::DeleteObject() {
  if (!m_hObject) return FALSE;
  // On refusal the handle is kept, so the caller can deselect the object and try again.
  if (!::DeleteObject(m_hObject)) return FALSE;
  m_hObject = nullptr;
  return TRUE;
}

BOOL CGdiObject::CreateStockObject(int index) {
  if (m_hObject) return FALSE;
  // Stock objects are never deleted, so owning the handle is harmless.
  m_hObject = ::GetStockObject(index);
  return m_hObject != nullptr;
}

int CGdiObject::GetObject(int size, void* out) const { return ::GetObjectW(m_hObject, size, out); }
UINT CGdiObject::GetObjectType() const { return ::GetObjectType(m_hObject); }

// Asks the drawing layer for the handle's type, so the wrapper's class fits the object and a later
// dynamic_cast on the result works.
CGdiObject* CGdiObject::FromHandle(HGDIOBJ object) {
  switch (::GetObjectType(object)) {
    case OBJ_PEN: return TempWrapper<CPen>(object);
    case OBJ_BRUSH: return TempWrapper<CBrush>(object);
    case OBJ_FONT: return TempWrapper<CFont>(object);
    case OBJ_BITMAP: return TempWrapper<CBitmap>(object);
    case OBJ_REGION: return TempWrapper<CRgn>(object);
    // A handle of none of the five types still gets a plain wrapper; null gives null.
    default: return object ? TempWrapper<CGdiObject>(object) : nullptr;
  }
}

void CGdiObject::DeleteTempMap() {
  // Detaching comes first because clear() runs the destructors, which would delete the handles.
  for (auto& [handle, wrapper] : TempMap()) wrapper->Detach();
  TempMap().clear();
}

BOOL CPen::CreatePen(int style, int width, COLORREF color) { return Attach(::CreatePen(style, width, color)); }
BOOL CPen::CreatePenIndirect(const LOGPEN* pen) { return Attach(::CreatePenIndirect(pen)); }
CPen* CPen::FromHandle(HPEN pen) { return TempWrapper<CPen>(pen); }

BOOL CBrush::CreateSolidBrush(COLORREF color) { return Attach(::CreateSolidBrush(color)); }
BOOL CBrush::CreateBrushIndirect(const LOGBRUSH* brush) { return Attach(::CreateBrushIndirect(brush)); }
CBrush* CBrush::FromHandle(HBRUSH brush) { return TempWrapper<CBrush>(brush); }

BOOL CFont::CreateFontIndirect(const LOGFONTW* font) { return Attach(::CreateFontIndirectW(font)); }
// The size is in tenths of a point, so 120 asks for 12 points. Without a DC a null one is passed
// on.
BOOL CFont::CreatePointFont(int pointTenths, const WCHAR* face, CDC* dc) {
  return Attach(::CreatePointFont(pointTenths, face, dc ? dc->GetSafeHdc() : nullptr));
}
BOOL CFont::CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic,
                       BYTE underline, BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision,
                       BYTE quality, BYTE pitchAndFamily, const WCHAR* face) {
  return Attach(::CreateFontW(height, width, escapement, orientation, weight, italic, underline, strikeOut, charSet,
                              outPrecision, clipPrecision, quality, pitchAndFamily, face));
}
CFont* CFont::FromHandle(HFONT font) { return TempWrapper<CFont>(font); }

BOOL CBitmap::CreateCompatibleBitmap(CDC* dc, int width, int height) {
  return Attach(::CreateCompatibleBitmap(dc ? dc->GetSafeHdc() : nullptr, width, height));
}
BOOL CBitmap::CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  return Attach(::CreateBitmap(width, height, planes, bitsPerPixel, bits));
}
LONG CBitmap::GetBitmapBits(LONG size, void* bits) const { return ::GetBitmapBits(m_hObject, size, bits); }
CBitmap* CBitmap::FromHandle(HBITMAP bitmap) { return TempWrapper<CBitmap>(bitmap); }

BOOL CRgn::CreateRectRgn(int l, int t, int r, int b) { return Attach(::CreateRectRgn(l, t, r, b)); }
BOOL CRgn::CreateRectRgnIndirect(const RECT* rect) { return Attach(::CreateRectRgnIndirect(rect)); }
BOOL CRgn::CreateRoundRectRgn(int l, int t, int r, int b, int width, int height) {
  return Attach(::CreateRoundRectRgn(l, t, r, b, width, height));
}
BOOL CRgn::CreateEllipticRgn(int l, int t, int r, int b) { return Attach(::CreateEllipticRgn(l, t, r, b)); }
BOOL CRgn::CreatePolygonRgn(const POINT* points, int count, int fillMode) {
  return Attach(::CreatePolygonRgn(points, count, fillMode));
}
BOOL CRgn::CreateFromPath(CDC* dc) { return dc ? Attach(::PathToRegion(dc->GetSafeHdc())) : FALSE; }
// Changes the region already held instead of attaching a new one, so one of the Create methods has
// to come first.
void CRgn::SetRectRgn(int l, int t, int r, int b) { ::SetRectRgn(m_hObject, l, t, r, b); }
// Writes its result into this wrapper's existing region, which must have been created before, if
// only as an empty rectangle. A null operand is passed on as a null handle, as CopyRgn needs for
// its second one.
int CRgn::CombineRgn(const CRgn* a, const CRgn* b, int mode) {
  return ::CombineRgn(m_hObject, a ? a->m_hObject : nullptr, b ? b->m_hObject : nullptr, mode);
}
int CRgn::OffsetRgn(int x, int y) { return ::OffsetRgn(m_hObject, x, y); }
int CRgn::GetRgnBox(RECT* box) const { return ::GetRgnBox(m_hObject, box); }
BOOL CRgn::PtInRegion(int x, int y) const { return ::PtInRegion(m_hObject, x, y); }
// A null wrapper compares as unequal.
BOOL CRgn::EqualRgn(const CRgn* other) const { return other && ::EqualRgn(m_hObject, other->m_hObject); }
CRgn* CRgn::FromHandle(HRGN region) { return TempWrapper<CRgn>(region); }
