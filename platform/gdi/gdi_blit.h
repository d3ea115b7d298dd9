// The blit family: our own integer code, honouring the clip and the world transform.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/gdi/gdi_types.h"

// SRCCOPY, BLACKNESS, WHITENESS and PATCOPY; other raster operations fail.
BOOL BitBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop);
// COLORONCOLOR (and the older modes) takes the nearest pixel centre; HALFTONE box-averages.
// Negative extents mirror.
BOOL StretchBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1, DWORD rop);
// Pixels whose RGB equals `transparent` are left out.
BOOL TransparentBlt(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                    UINT transparent);
// Source over destination; with AC_SRC_ALPHA the source is premultiplied BGRA.
BOOL AlphaBlend(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                BLENDFUNCTION blend);
BOOL GdiAlphaBlend(HDC dst, int x, int y, int cx, int cy, HDC src, int x1, int y1, int cx1, int cy1,
                   BLENDFUNCTION blend);
// Rectangles (GRADIENT_FILL_RECT_H/V) or triangles; 16-bit channels interpolated in integers.
BOOL GradientFill(HDC dc, const TRIVERTEX* vertices, ULONG vertexCount, const void* mesh, ULONG meshCount,
                  ULONG mode);
BOOL PatBlt(HDC dc, int x, int y, int w, int h, DWORD rop);

CORVEXA_EXPORT_END
