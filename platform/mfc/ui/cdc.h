// CDC: the framework's device context, a thin owner of an HDC.
#pragma once

#include "platform/win32/export.h"
// Declares a device context object whose handle is either owned or borrowed, with most drawing
// calls forwarded inline to GDI on m_hDC. A caller gets a DC through Attach, CreateCompatibleDC or
// FromHandle, sets its state, draws, and puts the state back through the returned old values or
// SaveDC and RestoreDC. That state lives in the DC and not in this object, so two wrappers of one
// handle see each other's changes.
CORVEXA_EXPORT_BEGIN

#include "platform/gdi/gdi.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/object.h"
#include "platform/mfc/ui/geometry.h"
#include "platform/mfc/ui/gdi_object.h"

class CDC : public CObject {
  DECLARE_DYNAMIC(CDC)

 public:
  CDC() = default;
  ~CDC() override;
  // A copy would hold the same handle, and two owners would both delete it.
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC m_hDC = nullptr;
  // Set and cleared together with m_hDC; the calls in this class, queries included, go through
  // m_hDC.
  HDC m_hAttribDC = nullptr;

  HDC GetSafeHdc() const { return m_hDC; }
  // Lets the object be passed where GDI wants an HDC; ownership stays here.
  operator HDC() const { return m_hDC; }
  BOOL Attach(HDC dc);
  // Hands the DC to the caller, who must then release it; returns null if there was none.
  HDC Detach();
  BOOL CreateCompatibleDC(CDC* like);
  // Returns FALSE on an empty object, so a second call is harmless.
  BOOL DeleteDC();
  // A wrapper that does not own the DC, valid until DeleteTempMap on this thread.
  static CDC* FromHandle(HDC dc);
  static void DeleteTempMap();

  CPen* SelectObject(CPen* pen);
  CBrush* SelectObject(CBrush* brush);
  CFont* SelectObject(CFont* font);
  CBitmap* SelectObject(CBitmap* bitmap);
  CGdiObject* SelectObject(CGdiObject* object);
  // Unlike the overloads above, this returns an int, so there is no old region to restore; use
  // SaveDC to keep the clip.
  int SelectObject(CRgn* region);
  CGdiObject* SelectStockObject(int index);

  // Returns a level for RestoreDC, or 0 on failure.
  int SaveDC() { return ::SaveDC(m_hDC); }
  // A positive level is one that SaveDC returned, and a negative one counts back, so -1 undoes the
  // latest save. Saves made after the restored level are dropped too.
  BOOL RestoreDC(int level) { return ::RestoreDC(m_hDC, level); }

  // Returns the previous colour, which is what a caller keeps to undo the change; CLR_INVALID
  // means failure.
  COLORREF SetTextColor(COLORREF c) { return ::SetTextColor(m_hDC, c); }
  COLORREF GetTextColor() const { return ::GetTextColor(m_hDC); }
  COLORREF SetBkColor(COLORREF c) { return ::SetBkColor(m_hDC, c); }
  COLORREF GetBkColor() const { return ::GetBkColor(m_hDC); }
  int SetBkMode(int mode) { return ::SetBkMode(m_hDC, mode); }
  int GetBkMode() const { return ::GetBkMode(m_hDC); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(m_hDC, mode); }
  int SetPolyFillMode(int mode) { return ::SetPolyFillMode(m_hDC, mode); }
  // GM_ADVANCED must be set before a world transform can be, and the mode cannot go back until the
  // transform is the identity again.
  int SetGraphicsMode(int mode) { return ::SetGraphicsMode(m_hDC, mode); }
  BOOL SetWorldTransform(const XFORM* x) { return ::SetWorldTransform(m_hDC, x); }
  // Combines x with the current transform; the order of the product depends on mode, and
  // MWT_IDENTITY ignores x and resets.
  BOOL ModifyWorldTransform(const XFORM* x, DWORD mode) { return ::ModifyWorldTransform(m_hDC, x, mode); }
  BOOL GetWorldTransform(XFORM* x) const { return ::GetWorldTransform(m_hDC, x); }
  int SetMapMode(int mode) { return ::SetMapMode(m_hDC, mode); }
  CSize SetWindowExt(int x, int y);
  // Takes effect only in the isotropic and anisotropic map modes, so SetMapMode comes first; in
  // isotropic mode the window extent must be set before this one.
  CSize SetViewportExt(int x, int y);
  CPoint SetWindowOrg(int x, int y);
  CPoint SetViewportOrg(int x, int y);
  CPoint OffsetViewportOrg(int x, int y);
  DWORD SetLayout(DWORD layout) { return ::SetLayout(m_hDC, layout); }
  DWORD GetLayout() const { return ::GetLayout(m_hDC); }
  void LPtoDP(POINT* points, int count = 1) const { ::LPtoDP(m_hDC, points, count); }
  // Treats the four LONGs of the RECT as two points, left/top and right/bottom. With a viewport
  // origin of (10,20) in MM_TEXT, {0,0,5,5} becomes {10,20,15,25}.
  void LPtoDP(RECT* rect) const { ::LPtoDP(m_hDC, reinterpret_cast<POINT*>(rect), 2); }
  void DPtoLP(POINT* points, int count = 1) const { ::DPtoLP(m_hDC, points, count); }
  // The inverse of LPtoDP, converting the same two corners in place; a mirrored mapping can leave
  // left greater than right.
  void DPtoLP(RECT* rect) const { ::DPtoLP(m_hDC, reinterpret_cast<POINT*>(rect), 2); }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(m_hDC, index); }

  BOOL BitBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, DWORD rop);
  BOOL StretchBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, DWORD rop);
  // Source pixels of the colour transparent are skipped, leaving the destination as it was.
  BOOL TransparentBlt(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, UINT transparent);
  BOOL AlphaBlend(int x, int y, int w, int h, CDC* src, int xs, int ys, int ws, int hs, BLENDFUNCTION blend);
  // The mode decides how mesh is read: as GRADIENT_RECT entries for the rectangle modes, as
  // GRADIENT_TRIANGLE entries for the triangle mode. meshCount counts those entries, not vertices.
  BOOL GradientFill(TRIVERTEX* vertices, ULONG count, void* mesh, ULONG meshCount, DWORD mode) {
    return ::GradientFill(m_hDC, vertices, count, mesh, meshCount, mode);
  }
  // Combines the selected brush with the destination; no source DC takes part.
  BOOL PatBlt(int x, int y, int w, int h, DWORD rop) { return ::PatBlt(m_hDC, x, y, w, h, rop); }
  // Gives CLR_INVALID for a point outside the clip region.
  COLORREF GetPixel(int x, int y) const { return ::GetPixel(m_hDC, x, y); }
  COLORREF GetPixel(POINT p) const { return ::GetPixel(m_hDC, p.x, p.y); }
  COLORREF SetPixel(int x, int y, COLORREF c) { return ::SetPixel(m_hDC, x, y, c); }

  void FillRect(const RECT* rect, CBrush* brush);
  // Changes the background colour as a side effect, which later opaque text will show.
  void FillSolidRect(const RECT* rect, COLORREF color);
  void FillSolidRect(int x, int y, int w, int h, COLORREF color);
  void FrameRect(const RECT* rect, CBrush* brush);
  BOOL FillRgn(CRgn* region, CBrush* brush);
  // Outlines with the selected pen and fills with the selected brush, so both must be chosen
  // beforehand.
  BOOL Rectangle(int l, int t, int r, int b) { return ::Rectangle(m_hDC, l, t, r, b); }
  BOOL Rectangle(const RECT* r) { return ::Rectangle(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL RoundRect(int l, int t, int r, int b, int w, int h) { return ::RoundRect(m_hDC, l, t, r, b, w, h); }
  // corner holds the width and height of the corner ellipse, which is twice the radius: (8,8)
  // rounds by 4.
  BOOL RoundRect(const RECT* r, POINT corner) {
    return ::RoundRect(m_hDC, r->left, r->top, r->right, r->bottom, corner.x, corner.y);
  }
  BOOL Ellipse(int l, int t, int r, int b) { return ::Ellipse(m_hDC, l, t, r, b); }
  BOOL Ellipse(const RECT* r) { return ::Ellipse(m_hDC, r->left, r->top, r->right, r->bottom); }
  BOOL Polygon(const POINT* points, int count) { return ::Polygon(m_hDC, points, count); }
  BOOL Polyline(const POINT* points, int count) { return ::Polyline(m_hDC, points, count); }
  CPoint MoveTo(int x, int y);
  CPoint MoveTo(POINT p) { return MoveTo(p.x, p.y); }
  // Draws from the current position up to but not including the end point, then makes that point
  // current.
  BOOL LineTo(int x, int y) { return ::LineTo(m_hDC, x, y); }
  BOOL LineTo(POINT p) { return ::LineTo(m_hDC, p.x, p.y); }

  // Drawing calls between BeginPath and EndPath are recorded instead of shown; the path can be
  // used only after EndPath.
  BOOL BeginPath() { return ::BeginPath(m_hDC); }
  BOOL EndPath() { return ::EndPath(m_hDC); }
  BOOL AbortPath() { return ::AbortPath(m_hDC); }
  BOOL CloseFigure() { return ::CloseFigure(m_hDC); }
  BOOL SelectClipPath(int mode) { return ::SelectClipPath(m_hDC, mode); }
  // Closes open figures, fills with the selected brush and uses up the path, so a StrokePath after
  // it has nothing to draw.
  BOOL FillPath() { return ::FillPath(m_hDC); }
  BOOL StrokePath() { return ::StrokePath(m_hDC); }
  int SelectClipRgn(CRgn* region) { return ::SelectClipRgn(m_hDC, region ? region->m_hObject : nullptr); }
  // A null region is valid only with RGN_COPY, where it removes the clip.
  int SelectClipRgn(CRgn* region, int mode) {
    return ::ExtSelectClipRgn(m_hDC, region ? region->m_hObject : nullptr, mode);
  }
  int ExcludeClipRect(int l, int t, int r, int b) { return ::ExcludeClipRect(m_hDC, l, t, r, b); }
  int ExcludeClipRect(const RECT* r) { return ::ExcludeClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  // Can only shrink the clip; to widen it again, restore a saved state or select a new region.
  int IntersectClipRect(int l, int t, int r, int b) { return ::IntersectClipRect(m_hDC, l, t, r, b); }
  int IntersectClipRect(const RECT* r) { return ::IntersectClipRect(m_hDC, r->left, r->top, r->right, r->bottom); }
  int OffsetClipRgn(int x, int y) { return ::OffsetClipRgn(m_hDC, x, y); }
  int GetClipBox(RECT* rect) const { return ::GetClipBox(m_hDC, rect); }

  // A count of -1 means null-terminated text. With DT_CALCRECT the rect is resized to fit and
  // nothing is drawn.
  int DrawText(const WCHAR* text, int count, RECT* rect, UINT format);
  int DrawText(const CString& text, RECT* rect, UINT format);
  BOOL TextOut(int x, int y, const WCHAR* text, int count) { return ::TextOutW(m_hDC, x, y, text, count); }
  BOOL TextOut(int x, int y, const CString& text);
  CSize GetTextExtent(const WCHAR* text, int count) const;
  CSize GetTextExtent(const CString& text) const;
  BOOL GetTextMetrics(TEXTMETRICW* metrics) const { return ::GetTextMetricsW(m_hDC, metrics); }
  BOOL GetCharABCWidths(UINT first, UINT last, ABC* widths) const {
    return ::GetCharABCWidthsW(m_hDC, first, last, widths);
  }
  CFont* GetCurrentFont() const;
  CBitmap* GetCurrentBitmap() const;
  CPen* GetCurrentPen() const;
  CBrush* GetCurrentBrush() const;

 private:
  bool owned_ = false;  // made by CreateCompatibleDC: deleted with the object
};

CORVEXA_EXPORT_END
