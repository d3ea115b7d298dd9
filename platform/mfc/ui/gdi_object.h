// CGdiObject and its kinds: CPen, CBrush, CFont, CBitmap, CRgn, owning one drawing-layer handle.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/gdi/gdi_types.h"
#include "platform/mfc/object.h"

class CDC;

// Holds at most one handle, with null meaning empty. Whether the object owns the handle is not
// recorded: a wrapper from FromHandle looks the same as an owning one and differs only in being
// detached before it is destroyed.
class CGdiObject : public CObject {
  DECLARE_DYNAMIC(CGdiObject)

 public:
  CGdiObject() = default;
  ~CGdiObject() override;
  // Two copies would hold the same handle and both try to delete it.
  CGdiObject(const CGdiObject&) = delete;
  CGdiObject& operator=(const CGdiObject&) = delete;

  // Writing here directly skips the check in Attach and loses a handle already held.
  HGDIOBJ m_hObject = nullptr;

  HGDIOBJ GetSafeHandle() const { return m_hObject; }
  // Lends the handle to drawing calls; the wrapper keeps it and still deletes it, so the value
  // must not outlive the wrapper.
  operator HGDIOBJ() const { return m_hObject; }
  // On TRUE the wrapper takes over the handle; on FALSE it is unchanged and the handle stays with
  // the caller.
  BOOL Attach(HGDIOBJ object);
  // Passes the handle, and the duty to delete it, to the caller; null if there was none.
  HGDIOBJ Detach();
  // Deletes the handle; FALSE while it is still selected into a DC or is a stock object.
  BOOL DeleteObject();
  BOOL CreateStockObject(int index);
  int GetObject(int size, void* out) const;
  UINT GetObjectType() const;

  // A wrapper that does not own the handle, valid until DeleteTempMap on this thread.
  static CGdiObject* FromHandle(HGDIOBJ object);
  // Frees the calling thread's temporary wrappers but not their handles. Pointers from FromHandle
  // must not be used afterwards.
  static void DeleteTempMap();
};

class CPen : public CGdiObject {
  DECLARE_DYNAMIC(CPen)

 public:
  CPen() = default;
  // The result of the creation is dropped here, so a failure shows only as a null m_hObject.
  CPen(int style, int width, COLORREF color) { CreatePen(style, width, color); }
  BOOL CreatePen(int style, int width, COLORREF color);
  BOOL CreatePenIndirect(const LOGPEN* pen);
  int GetLogPen(LOGPEN* pen) const { return GetObject(sizeof(LOGPEN), pen); }
  operator HPEN() const { return m_hObject; }
  static CPen* FromHandle(HPEN pen);
};

class CBrush : public CGdiObject {
  DECLARE_DYNAMIC(CBrush)

 public:
  CBrush() = default;
  // Explicit, so that a plain colour number is not silently turned into a brush. As with CPen,
  // failure leaves the wrapper empty.
  explicit CBrush(COLORREF color) { CreateSolidBrush(color); }
  BOOL CreateSolidBrush(COLORREF color);
  BOOL CreateBrushIndirect(const LOGBRUSH* brush);
  int GetLogBrush(LOGBRUSH* brush) const { return GetObject(sizeof(LOGBRUSH), brush); }
  operator HBRUSH() const { return m_hObject; }
  static CBrush* FromHandle(HBRUSH brush);
};

class CFont : public CGdiObject {
  DECLARE_DYNAMIC(CFont)

 public:
  BOOL CreateFontIndirect(const LOGFONTW* font);
  BOOL CreatePointFont(int pointTenths, const WCHAR* face, CDC* dc = nullptr);
  BOOL CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
                  BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality,
                  BYTE pitchAndFamily, const WCHAR* face);
  int GetLogFont(LOGFONTW* font) const { return GetObject(sizeof(LOGFONTW), font); }
  operator HFONT() const { return m_hObject; }
  static CFont* FromHandle(HFONT font);
};

class CBitmap : public CGdiObject {
  DECLARE_DYNAMIC(CBitmap)

 public:
  BOOL CreateCompatibleBitmap(CDC* dc, int width, int height);
  BOOL CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
  int GetBitmap(BITMAP* bitmap) const { return GetObject(sizeof(BITMAP), bitmap); }
  LONG GetBitmapBits(LONG size, void* bits) const;
  operator HBITMAP() const { return m_hObject; }
  static CBitmap* FromHandle(HBITMAP bitmap);
};

class CRgn : public CGdiObject {
  DECLARE_DYNAMIC(CRgn)

 public:
  BOOL CreateRectRgn(int l, int t, int r, int b);
  BOOL CreateRectRgnIndirect(const RECT* rect);
  BOOL CreateRoundRectRgn(int l, int t, int r, int b, int width, int height);
  BOOL CreateEllipticRgn(int l, int t, int r, int b);
  BOOL CreatePolygonRgn(const POINT* points, int count, int fillMode);
  BOOL CreateFromPath(CDC* dc);
  void SetRectRgn(int l, int t, int r, int b);
  int CombineRgn(const CRgn* a, const CRgn* b, int mode);
  // RGN_COPY reads the first source only, hence the null second. This object must already hold a
  // region to be overwritten.
  int CopyRgn(const CRgn* source) { return CombineRgn(source, nullptr, RGN_COPY); }
  int OffsetRgn(int x, int y);
  int GetRgnBox(RECT* box) const;
  BOOL PtInRegion(int x, int y) const;
  BOOL PtInRegion(POINT p) const { return PtInRegion(p.x, p.y); }
  BOOL EqualRgn(const CRgn* other) const;
  operator HRGN() const { return m_hObject; }
  static CRgn* FromHandle(HRGN region);
};

CORVEXA_EXPORT_END
