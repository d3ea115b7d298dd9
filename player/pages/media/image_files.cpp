/*
 * Loads, identifies, scales and saves pictures through GDI+. Files go through
 * ReadPictureFileHeader, which supplies a size to test before LoadBitmap decodes anything. Packed
 * DIBs go through DibPixelOffset, whose result ImageFromDib needs before it builds a bitmap. The
 * save functions turn a format code or MIME type into an encoder class through GetEncoderClsid and
 * then call the image's own Save. Failure comes back as null, false, 0 or -1, and bitmaps returned
 * as raw pointers belong to the caller.
 */
#include "player/pages/media/image_files.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/gdi/gdiplus.h"
#include "platform/win32/utf.h"
#include "platform/win32/whole_file.h"

using namespace Gdiplus;

namespace {

// Indexed by the format codes kImageBmp (0) to kImagePng (4), so the order must follow that enum.
// kImageOther (5) has no entry, hence the range tests before each lookup.
constexpr const WCHAR* kMimeTypes[] = {u"image/bmp", u"image/tiff", u"image/jpeg", u"image/gif", u"image/png"};

// The first bytes of a regular file (at most `size`), or -1 for anything else or a failed read.
// A FIFO named like a picture is refused without being opened, so it cannot block the reader
// nor release a writer waiting at its other end.
ssize_t ReadHead(const std::string& file, unsigned char* head, size_t size) {
  int fd = -1;
  unsigned long long length = 0;
  if (OpenRegularFile(file, &fd, &length) != WholeFileRead::ok) return -1;
  const ssize_t got = read(fd, head, size);
  close(fd);
  // May be less than `size` for a short file, and -1 when the read failed; the descriptor is
  // closed in both cases.
  return got;
}

// Refuses a picture whose size is too large before anything is decoded.
bool SizeAcceptable(const CString& path) {
  PictureFileHeader header;
  if (!ReadPictureFileHeader(path, &header)) return false;
  if (header.width == 0) return true;  // unknown here: the loader decides
  // The signs are tested before the casts, which would turn a negative into a huge number. The
  // product is taken in 64 bits because 70000 x 70000 no longer fits 32. The limit itself passes:
  // 10000 x 10000 is accepted, 10001 x 10000 is not.
  return header.width > 0 && header.height > 0 &&
         static_cast<uint64_t>(header.width) * static_cast<uint64_t>(header.height) <= kMaxImagePixels;
}

Bitmap* LoadBitmap(const CString& path) {
  if (!SizeAcceptable(path)) return nullptr;
  Bitmap* bitmap = Bitmap::FromFile(path, FALSE);
  if (bitmap == nullptr) return nullptr;
  // FromFile can hand back an object that failed to load, so the status decides; the failed object
  // is deleted here and callers need only test for null.
  if (bitmap->GetLastStatus() != Ok) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}

}  // namespace

bool ReadPictureFileHeader(const CString& path, PictureFileHeader* header) {
  *header = PictureFileHeader{};
  const std::string file = path.ToUtf8();
  unsigned char head[2] = {};
  const ssize_t got = ReadHead(file, head, sizeof head);
  if (got < 0) return false;
  if (got == 2 && head[0] == 'B' && head[1] == 'M') return true;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(file.c_str(), &header->width, &header->height);
  if (format == nullptr) {
    // An unknown format is not a failure: the file could be read, and the zero width tells
    // SizeAcceptable to leave the decision to the loader.
    header->width = header->height = 0;
    return true;
  }
  // The name is a fresh copy that has to be freed; the format object belongs to gdk-pixbuf and
  // must not be.
  gchar* name = gdk_pixbuf_format_get_name(format);
  header->jpeg = name != nullptr && std::strcmp(name, "jpeg") == 0;
  g_free(name);
  return true;
}

// The type comes from the leading bytes, never from the file name, and is set even when loading
// then fails: a damaged JPEG gives kImageJpeg with a null bitmap. A loadable file outside the
// table gives kImageOther with a bitmap.
Bitmap* GetImageFileType(const CString& path, int* type) {
  *type = kImageOther;
  unsigned char head[9] = {};
  const ssize_t got = ReadHead(path.ToUtf8(), head, sizeof head);
  if (got <= 0) return nullptr;
  const auto read = static_cast<size_t>(got);
  struct Magic {
    const char* bytes;
    size_t length;
    int type;
  };
  // No entry is the beginning of another, so the order of the table does not affect the result.
  // Keep that true when adding one, since the first match wins.
  static constexpr Magic kMagic[] = {{"BM", 2, kImageBmp},
                                     {"\xFF\xD8", 2, kImageJpeg},
                                     {"GIF", 3, kImageGif},
                                     {"II", 2, kImageTiff},
                                     {"MM", 2, kImageTiff},
                                     {"\x89PNG\r\n\x1A\n", 8, kImagePng}};
  for (const Magic& m : kMagic) {
    if (read >= m.length && std::memcmp(head, m.bytes, m.length) == 0) {
      *type = m.type;
      break;
    }
  }
  return LoadBitmap(path);
}

HBITMAP LoadImageAsHBitmap(const CString& path) {
  std::unique_ptr<Bitmap> bitmap(LoadBitmap(path));
  if (!bitmap) return nullptr;
  HBITMAP handle = nullptr;
  // Transparent parts are laid on opaque black, as the handle is made against one background
  // colour. The handle outlives the bitmap and the caller must delete it.
  if (bitmap->GetHBITMAP(Color(255, 0, 0, 0), &handle) != Ok) return nullptr;
  return handle;
}

// Stretches the whole image to exactly width x height; the proportions are the caller's concern.
// The source stays as it is and the caller owns the result.
Bitmap* ScaleImage(Image* image, int width, int height) {
  if (image == nullptr || width <= 0 || height <= 0) return nullptr;
  const PixelFormat format = (image->GetPixelFormat() & 0x10) != 0 ? image->GetPixelFormat() : PixelFormat16bppRGB565;
  auto* scaled = new (std::nothrow) Bitmap(width, height, format);
  if (scaled == nullptr) return nullptr;
  if (scaled->GetLastStatus() != Ok) {
    delete scaled;
    return nullptr;
  }
  Graphics graphics(scaled);
  graphics.SetInterpolationMode(InterpolationModeHighQualityBicubic);
  graphics.DrawImage(image, 0.0f, 0.0f, static_cast<REAL>(width), static_cast<REAL>(height));
  return scaled;
}

// A non-zero biClrUsed wins over the bit depth. With zero, depths up to 8 have a full table and
// deeper ones have none.
UINT DibColorTableEntries(const BITMAPINFOHEADER& header) {
  if (header.biClrUsed != 0) return header.biClrUsed;
  switch (header.biBitCount) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

// Takes no length, so at least 54 bytes must be readable at `dib`: both headers are copied before
// the first test.
size_t DibPixelOffset(const void* dib) {
  if (dib == nullptr) return 0;
  BITMAPFILEHEADER file;
  BITMAPINFOHEADER info;
  std::memcpy(&file, dib, sizeof file);
  std::memcpy(&info, static_cast<const BYTE*>(dib) + sizeof file, sizeof info);
  // A negative height is allowed and means rows stored top down. INT32_MIN is excluded because it
  // has no positive counterpart in 32 bits.
  if (file.bfType != 0x4D42 || info.biSize != sizeof info || info.biWidth <= 0 || info.biHeight == 0 ||
      info.biHeight == INT32_MIN || info.biClrUsed > 256) {
    return 0;
  }
  // 8 bits with biClrUsed 0 gives 14 + 40 + 256 * 4 = 1078; 24 bits gives 54. bfOffBits must equal
  // this, so a block with a gap or colour masks before its pixels is refused.
  const size_t offset = sizeof file + sizeof info + static_cast<size_t>(DibColorTableEntries(info)) * 4;
  // Rows are padded to 4 bytes: 5 pixels at 24 bits are 15 bytes, and (120 + 31) / 32 * 4 makes
  // 16. Ten such rows need 160 bytes, so bfSize must be at least 214.
  const uint64_t rowBytes = ((static_cast<uint64_t>(info.biWidth) * info.biBitCount + 31) / 32) * 4;
  const uint64_t pixelBytes = rowBytes * static_cast<uint64_t>(std::abs(static_cast<int64_t>(info.biHeight)));
  // The block's own length is what the file header says: the pixels must fit it.
  if (file.bfOffBits != offset || file.bfSize < offset + pixelBytes) return 0;
  // The same limit as for files, repeated because a block in memory does not pass through
  // SizeAcceptable.
  if (static_cast<uint64_t>(info.biWidth) * static_cast<uint64_t>(std::abs(static_cast<int64_t>(info.biHeight))) >
      kMaxImagePixels) {
    return 0;
  }
  return offset;
}

Bitmap* ImageFromDib(const void* dib) {
  const size_t offset = DibPixelOffset(dib);
  if (offset == 0) return nullptr;
  const auto* bytes = static_cast<const BYTE*>(dib);
  // The information header sits 14 bytes into the block: copied out to be read aligned.
  const size_t headerBytes = offset - sizeof(BITMAPFILEHEADER);
  // Holds the colour table as well, which BITMAPINFO expects straight after its header. Whole
  // 32-bit words give the alignment: 40 bytes take 10 words.
  std::vector<uint32_t> header((headerBytes + 3) / 4);
  std::memcpy(header.data(), bytes + sizeof(BITMAPFILEHEADER), headerBytes);
  auto* bitmap = new (std::nothrow) Bitmap(reinterpret_cast<const BITMAPINFO*>(header.data()), bytes + offset);
  if (bitmap != nullptr && bitmap->GetLastStatus() != Ok) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}

bool SaveImageWithEncoder(Image* image, const CString& path, const WCHAR* mimeType, const EncoderParameters* params) {
  CLSID clsid;
  // The encoder is looked up before Save, so an unknown MIME type fails without touching the file.
  if (image == nullptr || GetEncoderClsid(mimeType, &clsid) < 0) return false;
  return image->Save(path, &clsid, params) == Ok;
}

bool SaveImageByFormat(Image* image, const CString& path, int format, const EncoderParameters* params) {
  // An unknown code, kImageOther included, is saved as BMP instead of failing, whatever extension
  // the path has. GetEncoderClsidByFormat answers -1 for the same codes.
  const int code = format < 0 || format > kImagePng ? kImageBmp : format;
  return SaveImageWithEncoder(image, path, kMimeTypes[code], params);
}

bool SaveImageFile(const void* dib, const CString& path, int format) {
  std::unique_ptr<Bitmap> image(ImageFromDib(dib));
  if (!image) return false;
  return SaveImageByFormat(image.get(), path, format, nullptr);
}

bool SaveJpegWithQuality(Image* image, const CString& path, UINT quality) {
  // Only an upper bound is needed as the type is unsigned: 250 becomes 100. `params` keeps a
  // pointer to this local, so it must live until the save returns.
  LONG value = static_cast<LONG>(std::min<UINT>(quality, 100));
  EncoderParameters params{};
  params.Count = 1;
  params.Parameter[0] = EncoderParameter{EncoderQuality, 1, EncoderParameterValueTypeLong, &value};
  return SaveImageWithEncoder(image, path, u"image/jpeg", &params);
}

bool SaveImageFileAsJpeg(const void* dib, const CString& path, UINT quality) {
  std::unique_ptr<Bitmap> image(ImageFromDib(dib));
  if (!image) return false;
  return SaveJpegWithQuality(image.get(), path, quality);
}

bool SaveMultiPageTiff(const std::vector<Image*>& images, const CString& path) {
  CLSID clsid;
  if (images.empty() || images[0] == nullptr || GetEncoderClsid(u"image/tiff", &clsid) < 0) return false;
  // `params` points at this variable, so each later assignment to it changes what the next call
  // asks for, with no need to rebuild `params`.
  LONG flag = EncoderValueMultiFrame;
  EncoderParameters params{};
  params.Count = 1;
  params.Parameter[0] = EncoderParameter{EncoderSaveFlag, 1, EncoderParameterValueTypeLong, &flag};
  // The first image carries the open file: Save starts it, SaveAdd appends each further page to
  // it, and a last SaveAdd closes it. Three images make one Save, two page calls and one flush.
  bool ok = images[0]->Save(path, &clsid, &params) == Ok;
  flag = EncoderValueFrameDimensionPage;
  for (size_t i = 1; i < images.size() && ok; ++i) ok = images[0]->SaveAdd(images[i], &params) == Ok;
  flag = EncoderValueFlush;
  // Flushed even after a failed page, so the file is never left half-open.
  const bool flushed = images[0]->SaveAdd(&params) == Ok;
  return ok && flushed;
}

int GetEncoderClsid(const WCHAR* mimeType, CLSID* clsid) {
  UINT count = 0, size = 0;
  if (GetImageEncodersSize(&count, &size) != Ok || size == 0) return -1;
  std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[size]);
  if (!buffer) return -1;
  // The codec array is followed in the same buffer by the strings its entries point to. That is
  // why the buffer is sized in bytes from GDI+ and not as count times the structure size, and why
  // it must live through the comparison below.
  auto* codecs = reinterpret_cast<ImageCodecInfo*>(buffer.get());
  if (GetImageEncoders(count, size, codecs) != Ok) return -1;
  for (UINT i = 0; i < count; ++i) {
    // An exact match, case included. `clsid` may be null when only the index, or the mere presence
    // of the encoder, is wanted.
    if (mimeType != nullptr && codecs[i].MimeType != nullptr && std::u16string_view(codecs[i].MimeType) == mimeType) {
      if (clsid != nullptr) *clsid = codecs[i].Clsid;
      return static_cast<int>(i);
    }
  }
  return -1;
}

int GetEncoderClsidByFormat(int format, CLSID* clsid) {
  if (format < 0 || format > kImagePng) return -1;
  return GetEncoderClsid(kMimeTypes[format], clsid);
}

CString GdiplusStatusText(int status) {
  // Indexed by the GDI+ Status value, so the order is fixed: 13 is the unknown image format.
  // Adjacent literals join into one text, and a lost comma would shift those after it.
  static constexpr const WCHAR* kTexts[] = {
      u"The method call was successful.",
      u"There was an error on the method call, which is identified as something other than those defined by the "
      u"other elements of this enumeration.",
      u"One of the arguments passed to the method was not valid.",
      u" The operating system is out of memory and could not allocate memory to process the method call.",
      u"One of the arguments specified in the API call is already in use in another thread.",
      u"A buffer specified as an argument in the API call is not large enough to hold the data to be received.",
      u"The method is not implemented.",
      u"The method generated a Win32Error.",
      u"The object is in an invalid state to satisfy the API call. For example, calling GetColor from a pen that "
      u"isn't a single, solid color results in a WrongState status.",
      u"The method was aborted..",
      u"The specified image file or metafile cannot be found.",
      u"The method performed an arithmetic operation that produced a numeric overflow.",
      u"A write operation is not allowed on the specified file.",
      u"The specified image file format is not known.",
      u"The specified font family cannot be found. Either the font family name is incorrect or the font family is "
      u"not installed.",
      u"The specified style is not available for the specified font family.",
      u"The font retrieved from an HDC or LOGFONT is not a TrueType font and cannot be used with GDI+.",
      u"The version of GDI+ that is installed on the system is incompatible with the version with which the "
      u"application was compiled.",
      u"The GDI+ API is not in an initialized state.",
      u"The specified property does not exist in the image.",
      u"The specified property is not supported by the format of the image and, therefore, cannot be set.",
  };
  // The bound follows the table's own size; a status outside it gives an empty string.
  if (status < 0 || static_cast<size_t>(status) >= std::size(kTexts)) return CString();
  return CString(kTexts[status]);
}
