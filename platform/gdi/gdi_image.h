// Image files: our BMP reader and writer, other formats through gdk-pixbuf.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"

// A BMP file (1 to 32 bits, bit fields, RLE, top-down) as a 32-bit DIB section; null when the
// file is damaged or unreasonably large. Other formats (PNG, JPEG, GIF, TIFF) load as well.
HANDLE LoadImageW(void* instance, const WCHAR* name, UINT type, int cx, int cy, UINT flags);
inline HANDLE LoadImage(void* instance, const WCHAR* name, UINT type, int cx, int cy, UINT flags) {
  return LoadImageW(instance, name, type, cx, cy, flags);
}
// Any supported format from a path, as a 32-bit top-down DIB section (alpha kept straight
// as the file holds it for BMP; premultiplied for formats with alpha when `premultiply`).
HBITMAP GdiLoadImageFile(const std::string& path, bool premultiply = false);
// Pictures of more pixels than this are refused before any memory is taken for them (400 MB of
// surface; the picture pages' thumbnails keep the same bound).
inline constexpr int64_t kMaxPicturePixels = 100'000'000;
// BMP bytes to a DIB section, or null. The pixels (for RLE, a stream of at least 2 bytes a row
// that reaches its end mark) must be in `data` before the surface is made.
HBITMAP GdiReadBmp(const BYTE* data, size_t size);
// A bitmap as BMP bytes: 24 bits, or 32 bits with its alpha when `withAlpha`.
bool GdiWriteBmp(HBITMAP bitmap, bool withAlpha, std::vector<BYTE>* out);
bool GdiSaveBmp(HBITMAP bitmap, const std::string& path, bool withAlpha);
// PNG (with alpha when `withAlpha`, straight), through gdk-pixbuf. `Quick` (libpng, one filter,
// fastest level) is for pictures taken to be looked at (screenshots), where time counts more than size.
enum class PngEffort { Small, Quick };
bool GdiSavePng(HBITMAP bitmap, const std::string& path, bool withAlpha, PngEffort effort = PngEffort::Small);

CORVEXA_EXPORT_END
