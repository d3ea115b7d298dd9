// Invalidation and painting. A window's update area is kept as its bounding rectangle; the
// thread gets WM_PAINT for it when its queue has nothing else to give.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/user/user_types.h"

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);

// What DefWindowProc does for WM_PAINT and WM_ERASEBKGND.
void DefaultPaint(HWND hwnd);
LRESULT EraseWithClassBackground(HWND hwnd, void* dc);

// Drawing on windows (the drawing layer's DCs over the top-level window's surface).
#include "platform/gdi/gdi_types.h"

struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* paint);
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
// A DC on the window's client area (null: the screen), clipped to what of it can be seen.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
INT ReleaseDC(HWND hwnd, HDC dc);
// The window region; the window owns the region afterwards.
INT SetWindowRgn(HWND hwnd, HRGN region, BOOL redraw);
// Replaces a layered window's picture: `source` (at `sourcePoint`) over the window's surface,
// with the colour key and the blend (AC_SRC_ALPHA: premultiplied per-pixel alpha).
BOOL UpdateLayeredWindow(HWND hwnd, HDC screen, POINT* position, SIZE* size, HDC source, POINT* sourcePoint,
                         COLORREF colorKey, BLENDFUNCTION* blend, DWORD flags);

// System colours of our look.
#define COLOR_SCROLLBAR 0
#define COLOR_BACKGROUND 1
#define COLOR_WINDOW 5
#define COLOR_WINDOWFRAME 6
#define COLOR_WINDOWTEXT 8
#define COLOR_HIGHLIGHT 13
#define COLOR_HIGHLIGHTTEXT 14
#define COLOR_BTNFACE 15
#define COLOR_3DFACE 15
#define COLOR_BTNSHADOW 16
#define COLOR_3DSHADOW 16
#define COLOR_GRAYTEXT 17
#define COLOR_BTNTEXT 18
#define COLOR_BTNHIGHLIGHT 20
#define COLOR_3DHILIGHT 20
#define COLOR_3DDKSHADOW 21
#define COLOR_3DLIGHT 22
COLORREF GetSysColor(INT index);
HBRUSH GetSysColorBrush(INT index);
BOOL DrawFocusRect(HDC dc, const RECT* rect);

CORVEXA_EXPORT_END
