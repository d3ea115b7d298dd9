/*
 * Wraps GDI calls around a single HDC, with one flag that decides whether the destructor deletes
 * it. Attach sets the flag and Detach clears it, while FromHandle fills a per-thread temporary
 * wrapper without setting it, so one class serves both owned and borrowed DCs. Selecting an object
 * hands back a wrapper of the one it replaced, and null wrapper arguments are passed on as null
 * handles.
 */
#include "platform/mfc/ui/cdc.h"

#include <map>
#include <memory>

#include "platform/gdi/gdi.h"

IMPLEMENT_DYNAMIC(CDC, CObject)

namespace {

// Temporary wrappers per thread; they never own their DC, also when the thread ends.
struct TempWrappers {
  std::map<HDC, std::unique_ptr<CDC>> map;
  ~TempWrappers() {
    // Detach clears the handle and the flag, so ~CDC finds nothing to delete when the map frees
    // its wrappers.
    for (auto& [handle, wrapper] : map) wrapper->Detach();
  }
};

std::map<HDC, std::unique_ptr<CDC>>& TempDcs() {
  thread_local TempWrappers wrappers;
  return wrappers.map;
}

HDC HandleOf(const CDC* dc) { return dc ? dc->GetSafeHdc() : nullptr; }

}  // namespace

CDC::~CDC() {
  if (owned_) DeleteDC();
}

BOOL CDC::Attach(HDC dc) {
  // An object that already holds a DC refuses another, since overwriting the handle would lose the
  // first one.
  if (!dc || m_hDC) return FALSE;
  m_hDC = m_hAttribDC = dc;
  // Ownership is taken whatever the source of the DC, so one that needs a release other than
  // DeleteDC must be detached before ~CDC runs.
  owned_ = true;
  return TRUE;
}

HDC CDC::Detach() {
  HDC dc = m_hDC;
  m_hDC = m_hAttribDC = nullptr;
  owned_ = false;
  return dc;
}

BOOL CDC::CreateCompatibleDC(CDC* like) {
  // Checked before creating: Attach would refuse the new DC and nothing would delete it.
  if (m_hDC) return FALSE;
  // A null like gives a memory DC compatible with the screen.
  HDC dc = ::CreateCompatibleDC(HandleOf(like));
  if (!dc) return FALSE;
  return Attach(dc);
}

BOOL CDC::DeleteDC() {
  if (!m_hDC) return FALSE;
  // Detach runs before the deletion, so the object ends up empty and reusable even when the call
  // fails.
  BOOL ok = ::DeleteDC(Detach());
  return ok;
}

CDC* CDC::FromHandle(HDC dc) {
  if (!dc) return nullptr;
  auto& map = TempDcs();
  // Adds an empty slot the first time; later calls with the same handle on this thread get the
  // same wrapper.
  auto& slot = map[dc];
  if (!slot) {
    slot = std::make_unique<CDC>();
    // The fields are set directly because Attach would make the wrapper an owner.
    slot->m_hDC = slot->m_hAttribDC = dc;  // not owned
  }
  return slot.get();
}

void CDC::DeleteTempMap() {
  // Detached first so that clear() frees the wrappers without touching their DCs; pointers from
  // FromHandle dangle afterwards.
  for (auto& [handle, wrapper] : TempDcs()) wrapper->Detach();
  TempDcs().clear();
}

// Returns a wrapper of the pen selected before, which the caller selects again before deleting its
// own.
CPen* CDC::SelectObject(CPen* pen) {
  return CPen::FromHandle(::SelectObject(m_hDC, pen ? pen->m_hObject : nullptr));
}
CBrush* CDC::SelectObject(CBrush* brush) {
  return CBrush::FromHandle(::SelectObject(m_hDC, brush ? brush->m_hObject : nullptr));
}
CFont* CDC::SelectObject(CFont* font) {
  return CFont::FromHandle(::SelectObject(m_hDC, font ? font->m_hObject : nullptr));
}
CBitmap* CDC::SelectObject(CBitmap* bitmap) {
  return CBitmap::FromHandle(::SelectObject(m_hDC, bitmap ? bitmap->m_hObject : nullptr));
}
CGdiObject* CDC::SelectObject(CGdiObject* object) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, object ? object->m_hObject : nullptr));
}
// Sets the clip region, so the result is a region complexity code and not the previous object;
// null removes the clip.
int CDC::SelectObject(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? region->m_hObject : nullptr); }
CGdiObject* CDC::SelectStockObject(int index) {
  return CGdiObject::FromHandle(::SelectObject(m_hDC, ::GetStockObject(index)));
}

CSize CDC::SetWindowExt(int x, int y) {
  // Stays 0,0 if the call fails, so a failure reads as a zero previous extent.
  SIZE old{0, 0};
  ::SetWindowExtEx(m_hDC, x, y, &old);
  return old;
}
CSize CDC::SetViewportExt(int x, int y) {
  SIZE old{0, 0};
  ::SetViewportExtEx(m_hDC, x, y, &old);
  return old;
}
CPoint CDC::SetWindowOrg(int x, int y) {
  POINT old{0, 0};
  ::SetWindowOrgEx(m_hDC, x, y, &old);
  return old;
}
// In MM_TEXT, SetViewportOrg(10, 20) puts logical (0,0) at device (10,20), whereas
// SetWindowOrg(10, 20) puts logical (10,20) at device (0,0).
CPoint CDC::SetViewportOrg(int x, int y) {
  POINT old{0, 0};
  ::SetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}
// Relative to the current origin: from (10,20), an offset of (5,-5) gives (15,15) and returns
// (10,20).
CPoint CDC::OffsetViewportOrg(int x, int y) {
  POINT old{0, 0};
  ::OffsetViewportOrgEx(m_hDC, x, y, &old);
  return old;
}

// A null src suits only raster operations that read no source.
BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop) {
  return ::BitBlt(m_hDC, x, y, w, h, HandleOf(src), xs, ys, rop);
}
BOOL CDC::StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop) {
  return ::StretchBlt(m_hDC, x, y, w, h, HandleOf(src), xs, ys, ws, hs, rop);
}
BOOL CDC::TransparentBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, UINT transparent) {
  return ::TransparentBlt(m_hDC, x, y, w, h, HandleOf(src), xs, ys, ws, hs, transparent);
}
BOOL CDC::AlphaBlend(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, BLENDFUNCTION blend) {
  return ::AlphaBlend(m_hDC, x, y, w, h, HandleOf(src), xs, ys, ws, hs, blend);
}

void CDC::FillRect(const RECT* rect, CBrush* brush) { ::FillRect(m_hDC, rect, brush ? brush->m_hObject : nullptr); }

void CDC::FillSolidRect(const RECT* rect, COLORREF color) {
  // The framework fills through the background colour, and leaves it changed.
  ::SetBkColor(m_hDC, color);
  // The brush lives for this one fill and is deleted below, so repeated calls leave no GDI objects
  // behind.
  HBRUSH brush = ::CreateSolidBrush(color);
  ::FillRect(m_hDC, rect, brush);
  ::DeleteObject(brush);
}

void CDC::FillSolidRect(int x, int y, int w, int h, COLORREF color) {
  // Turns a size into edges: 10, 20, 30, 40 becomes left 10, top 20, right 40, bottom 60, with the
  // right and bottom edges not filled.
  RECT r{x, y, x + w, y + h};
  FillSolidRect(&r, color);
}

void CDC::FrameRect(const RECT* rect, CBrush* brush) { ::FrameRect(m_hDC, rect, brush ? brush->m_hObject : nullptr); }

BOOL CDC::FillRgn(CRgn* region, CBrush* brush) {
  return ::FillRgn(m_hDC, region ? region->m_hObject : nullptr, brush ? brush->m_hObject : nullptr);
}

CPoint CDC::MoveTo(int x, int y) {
  POINT old{0, 0};
  ::MoveToEx(m_hDC, x, y, &old);
  return old;
}

int CDC::DrawText(const WCHAR* text, int count, RECT* rect, UINT format) {
  // DT_MODIFYSTRING would let the call write into the text; masking it out is what makes the
  // const_cast acceptable.
  return ::DrawTextW(m_hDC, const_cast<WCHAR*>(text), count, rect, format & ~DT_MODIFYSTRING);
}

int CDC::DrawText(const CString& text, RECT* rect, UINT format) {
  return DrawText(text.GetString(), text.GetLength(), rect, format);
}

BOOL CDC::TextOut(int x, int y, const CString& text) {
  return ::TextOutW(m_hDC, x, y, text.GetString(), text.GetLength());
}

CSize CDC::GetTextExtent(const WCHAR* text, int count) const {
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(m_hDC, text, count, &size);
  return size;
}

CSize CDC::GetTextExtent(const CString& text) const { return GetTextExtent(text.GetString(), text.GetLength()); }

// Reads the selected object without changing the selection.
CFont* CDC::GetCurrentFont() const { return CFont::FromHandle(::GetCurrentObject(m_hDC, OBJ_FONT)); }
CBitmap* CDC::GetCurrentBitmap() const { return CBitmap::FromHandle(::GetCurrentObject(m_hDC, OBJ_BITMAP)); }
CPen* CDC::GetCurrentPen() const { return CPen::FromHandle(::GetCurrentObject(m_hDC, OBJ_PEN)); }
CBrush* CDC::GetCurrentBrush() const { return CBrush::FromHandle(::GetCurrentObject(m_hDC, OBJ_BRUSH)); }
