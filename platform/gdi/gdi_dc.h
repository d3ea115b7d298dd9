// Device contexts: memory DCs, DCs over a window surface, saved states, modes and transforms.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/gdi/gdi_types.h"

// A memory DC holding a 1 x 1 stock bitmap; `like` may be null.
HDC CreateCompatibleDC(HDC like);
BOOL DeleteDC(HDC dc);
// A screen DC ("DISPLAY"): a memory DC over the screen surface set by the window layer.
HDC CreateDCW(const WCHAR* driver, const WCHAR* device, const WCHAR* output, const void* mode);
// For the window layer: a DC that draws on `surface` (a bitmap it owns) with device (0, 0) at
// `origin` of the surface and drawing limited to `bounds` (surface pixels; null for all).
HDC GdiCreateSurfaceDC(HBITMAP surface, POINT origin, const RECT* bounds);
// The screen bitmap that "DISPLAY" DCs draw on; null gives a 1920 x 1080 surface of its own.
void GdiSetScreenSurface(HBITMAP surface);
HBITMAP GdiGetScreenSurface();
// For a writer that fills pixels itself (a video picture): the rows of the 32-bit top-down
// surface `dc` draws on, where the DC's (0, 0) lies on it, and the one rectangle of surface
// pixels drawing may touch. FALSE when the DC has no such surface, maps logical units other than
// one to one, or may touch more than one rectangle (a child window cut out of it).
BOOL GdiSurfaceRows(HDC dc, BYTE** bits, INT* rowBytes, POINT* origin, RECT* drawable);

int SaveDC(HDC dc);
// `level` > 0: that saved state; < 0: relative to the newest.
BOOL RestoreDC(HDC dc, int level);

COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);
int SetStretchBltMode(HDC dc, int mode);
int GetStretchBltMode(HDC dc);
int SetPolyFillMode(HDC dc, int mode);
int GetPolyFillMode(HDC dc);

int SetGraphicsMode(HDC dc, int mode);
int GetGraphicsMode(HDC dc);
// Refused unless the DC is in GM_ADVANCED.
BOOL SetWorldTransform(HDC dc, const XFORM* xform);
BOOL GetWorldTransform(HDC dc, XFORM* xform);
BOOL ModifyWorldTransform(HDC dc, const XFORM* xform, DWORD mode);
BOOL CombineTransform(XFORM* out, const XFORM* first, const XFORM* second);

int SetMapMode(HDC dc, int mode);
int GetMapMode(HDC dc);
BOOL SetWindowExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetViewportExtEx(HDC dc, int x, int y, SIZE* old);
BOOL SetWindowOrgEx(HDC dc, int x, int y, POINT* old);
BOOL SetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL OffsetViewportOrgEx(HDC dc, int x, int y, POINT* old);
BOOL GetViewportOrgEx(HDC dc, POINT* out);
BOOL GetWindowOrgEx(HDC dc, POINT* out);
DWORD SetLayout(HDC dc, DWORD layout);
DWORD GetLayout(HDC dc);
BOOL LPtoDP(HDC dc, POINT* points, int count);
BOOL DPtoLP(HDC dc, POINT* points, int count);

// Capabilities the pages ask: HORZRES, VERTRES, BITSPIXEL, LOGPIXELSX/Y (96).
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90
int GetDeviceCaps(HDC dc, int index);

CORVEXA_EXPORT_END
