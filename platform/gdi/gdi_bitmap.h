// Bitmaps: compatible bitmaps, DIB sections, bits in and out, copies and pixels.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/gdi/gdi_types.h"

// Always a 32-bit top-down surface, whatever the DC (no monochrome trap).
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// 32-bit (BI_RGB or BI_BITFIELDS BGRA) and 24-bit; biHeight < 0 makes rows top-down.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);
// Reads `lines` rows from `start` (counted from the bottom, as the platform does) into `bits`
// in the layout `info` asks (24 or 32 bits, either row order); null bits fills in the header.
int GetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, void* bits, BITMAPINFO* info, UINT usage);
int SetDIBits(HDC dc, HBITMAP bitmap, UINT start, UINT lines, const void* bits, const BITMAPINFO* info, UINT usage);
LONG GetBitmapBits(HBITMAP bitmap, LONG size, void* bits);
// IMAGE_BITMAP only; width/height 0 keep the size, otherwise the copy is stretched (halftone).
HANDLE CopyImage(HANDLE image, UINT type, int width, int height, UINT flags);
COLORREF GetPixel(HDC dc, int x, int y);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
BOOL GetBitmapDimensionEx(HBITMAP bitmap, SIZE* size);

CORVEXA_EXPORT_END
