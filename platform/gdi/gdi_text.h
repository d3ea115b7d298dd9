// Fonts and text through Pango; the system's font names map to DejaVu.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/gdi/gdi_types.h"

HFONT CreateFontIndirectW(const LOGFONTW* font);
inline HFONT CreateFontIndirect(const LOGFONTW* font) { return CreateFontIndirectW(font); }
HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, const WCHAR* face);
// Tenths of a point at 96 dpi.
HFONT CreatePointFont(int pointTenths, const WCHAR* face, HDC dc);

// `count` -1: up to the terminating zero. With DT_MODIFYSTRING the shown text is written back
// (the buffer must hold four more characters, as the platform requires).
int DrawTextW(HDC dc, WCHAR* text, int count, RECT* rect, UINT format);
inline int DrawTextW(HDC dc, const WCHAR* text, int count, RECT* rect, UINT format) {
  return DrawTextW(dc, const_cast<WCHAR*>(text), count, rect, format & ~DT_MODIFYSTRING);
}
inline int DrawText(HDC dc, const WCHAR* text, int count, RECT* rect, UINT format) {
  return DrawTextW(dc, text, count, rect, format);
}
BOOL TextOutW(HDC dc, int x, int y, const WCHAR* text, int count);
inline BOOL TextOut(HDC dc, int x, int y, const WCHAR* text, int count) { return TextOutW(dc, x, y, text, count); }
BOOL GetTextExtentPoint32W(HDC dc, const WCHAR* text, int count, SIZE* size);
inline BOOL GetTextExtentPoint32(HDC dc, const WCHAR* text, int count, SIZE* size) {
  return GetTextExtentPoint32W(dc, text, count, size);
}
// How many glyphs of `text` (`count` -1: up to the zero) neither the DC's font nor a font it falls
// back to has: each is drawn as a box. -1 for a bad DC.
int GdiUnknownGlyphs(HDC dc, const WCHAR* text, int count);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
inline BOOL GetTextMetrics(HDC dc, TEXTMETRICW* metrics) { return GetTextMetricsW(dc, metrics); }
BOOL GetCharABCWidthsW(HDC dc, UINT first, UINT last, ABC* widths);
inline BOOL GetCharABCWidths(HDC dc, UINT first, UINT last, ABC* widths) {
  return GetCharABCWidthsW(dc, first, last, widths);
}
// The DejaVu family a face name maps to.
const char* GdiMappedFamily(const WCHAR* face);

CORVEXA_EXPORT_END
