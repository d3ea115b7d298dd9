// Picture files for the media pages and snapshots, on the GDI+ subset: a file's type by its
// first bytes, loading, thumbnails, and saving a packed DIB (file header, information header,
// colour table, pixels in one block) as BMP, TIFF, JPEG, GIF or PNG. No state; any thread.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/com/guid.h"
#include "platform/gdi/gdi_types.h"
#include "platform/mfc/cstring.h"
#include "platform/win32/types.h"

namespace Gdiplus {
class Image;
class Bitmap;
struct EncoderParameters;
}  // namespace Gdiplus

// Image type and save format codes.
enum ImageFileType { kImageBmp = 0, kImageTiff = 1, kImageJpeg = 2, kImageGif = 3, kImagePng = 4, kImageOther = 5 };

// Pictures above this many pixels are refused before they are decoded.
inline constexpr uint64_t kMaxImagePixels = 100'000'000;

// What a picture file's header says before anything is decoded. False for what is not a regular
// file (a FIFO would block the reader). Width and height are 0 where gdk-pixbuf cannot tell and
// for a BMP file, which our own reader bounds against its data (gdk-pixbuf's BMP module takes
// the memory a damaged header names just to read the size).
struct PictureFileHeader {
  int width = 0;
  int height = 0;
  bool jpeg = false;
};
bool ReadPictureFileHeader(const CString& path, PictureFileHeader* header);

// The type from the first bytes, and the file loaded (null when it does not load); the caller
// owns the bitmap.
Gdiplus::Bitmap* GetImageFileType(const CString& path, int* type);
HBITMAP LoadImageAsHBitmap(const CString& path);
Gdiplus::Bitmap* ScaleImage(Gdiplus::Image* image, int width, int height);

// Colour-table entries of a packed DIB's information header.
UINT DibColorTableEntries(const BITMAPINFOHEADER& header);
// Where a packed DIB's pixels start, or 0 when its headers disagree with themselves (not "BM",
// a header size other than 40, an offset or file size that does not fit the picture).
size_t DibPixelOffset(const void* dib);
Gdiplus::Bitmap* ImageFromDib(const void* dib);

bool SaveImageFile(const void* dib, const CString& path, int format);
bool SaveImageFileAsJpeg(const void* dib, const CString& path, UINT quality);
bool SaveJpegWithQuality(Gdiplus::Image* image, const CString& path, UINT quality);
bool SaveImageWithEncoder(Gdiplus::Image* image, const CString& path, const WCHAR* mimeType,
                          const Gdiplus::EncoderParameters* params);
bool SaveImageByFormat(Gdiplus::Image* image, const CString& path, int format,
                       const Gdiplus::EncoderParameters* params);
bool SaveMultiPageTiff(const std::vector<Gdiplus::Image*>& images, const CString& path);
int GetEncoderClsid(const WCHAR* mimeType, CLSID* clsid);
int GetEncoderClsidByFormat(int format, CLSID* clsid);
CString GdiplusStatusText(int status);
