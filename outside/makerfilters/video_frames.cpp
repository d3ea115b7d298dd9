/*
 * Describes uncompressed video pictures and converts between them with libswscale. A media type is
 * first turned into a VideoPicture, whose subtype, positive size and row order drive what follows.
 * The size and plane helpers derive byte layouts from it, so one Convert handles planar and packed
 * pictures, whichever end their rows start at. PictureToDib runs that conversion into a bitmap
 * held in memory, and BlendDibFields then works on such a bitmap in place.
 */
#include "outside/makerfilters/video_frames.h"

#include <cstring>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"

namespace {

// AV_PIX_FMT_NONE marks a subtype that ReadVideoPicture refuses. The RGB subtypes map to BGR names
// because their bytes lie blue first in memory.
AVPixelFormat pixelFormatOf(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_YUY2) return AV_PIX_FMT_YUYV422;
  if (subtype == MEDIASUBTYPE_UYVY) return AV_PIX_FMT_UYVY422;
  if (subtype == MEDIASUBTYPE_I420) return AV_PIX_FMT_YUV420P;
  if (subtype == MEDIASUBTYPE_YV12) return AV_PIX_FMT_YUV420P;  // planes swapped below
  if (subtype == MEDIASUBTYPE_RGB24) return AV_PIX_FMT_BGR24;
  if (subtype == MEDIASUBTYPE_RGB32) return AV_PIX_FMT_BGRA;
  return AV_PIX_FMT_NONE;
}

// Average bits per pixel: the 4:2:0 layouts have 8 for luma plus two chroma samples shared by four
// pixels, 8 + 16 / 4 = 12. The fallback 16 serves YUY2 and UYVY.
WORD bitsOf(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB24) return 24;
  if (subtype == MEDIASUBTYPE_RGB32) return 32;
  if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_YV12) return 12;
  return 16;
}

// Data1 of a YUV subtype GUID is its FOURCC; uncompressed RGB is written as 0, which is BI_RGB.
DWORD fourccOf(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32) return 0;
  return subtype.Data1;
}

bool isRgb(const GUID& subtype) { return subtype == MEDIASUBTYPE_RGB24 || subtype == MEDIASUBTYPE_RGB32; }

DWORD imageSizeOf(const GUID& subtype, LONG width, LONG height) {
  if (subtype == MEDIASUBTYPE_I420 || subtype == MEDIASUBTYPE_YV12)
    return static_cast<DWORD>(width * height + 2 * ((width + 1) / 2) * ((height + 1) / 2));
  // Packed rows are padded to 4 bytes: RGB24 at width 5 needs 120 bits, (120 + 31) / 32 = 4 words,
  // so 16 bytes a row. planesOf must use the same rounding.
  DWORD stride = ((static_cast<DWORD>(width) * bitsOf(subtype) + 31) / 32) * 4;
  return stride * static_cast<DWORD>(height);
}

// Plane pointers and strides of one picture, rows top first.
void planesOf(const VideoPicture& p, const BYTE* data, const uint8_t* planes[4], int strides[4]) {
  for (int i = 0; i < 4; ++i) planes[i] = nullptr, strides[i] = 0;
  if (p.subtype == MEDIASUBTYPE_I420 || p.subtype == MEDIASUBTYPE_YV12) {
    int chromaWidth = (p.width + 1) / 2, chromaHeight = (p.height + 1) / 2;
    const BYTE* first = data + p.width * p.height;
    const BYTE* second = first + chromaWidth * chromaHeight;
    planes[0] = data;
    // YV12 stores V before U, so the pointers are exchanged and one YUV420P format fits both
    // subtypes.
    planes[1] = p.subtype == MEDIASUBTYPE_I420 ? first : second;
    planes[2] = p.subtype == MEDIASUBTYPE_I420 ? second : first;
    strides[0] = p.width;
    strides[1] = strides[2] = chromaWidth;
    return;
  }
  int stride = static_cast<int>(((static_cast<DWORD>(p.width) * bitsOf(p.subtype) + 31) / 32) * 4);
  if (p.bottomUp) {
    // A negative stride walks upward from the last stored row: 3 rows of 16 bytes start at offset
    // 32, then 16, then 0, so libswscale sees the top row first.
    planes[0] = data + static_cast<size_t>(stride) * (p.height - 1);
    strides[0] = -stride;
  } else {
    planes[0] = data;
    strides[0] = stride;
  }
}

}  // namespace

bool ReadVideoPicture(const CMediaType& type, VideoPicture* picture) {
  if (*type.Type() != MEDIATYPE_Video || pixelFormatOf(*type.Subtype()) == AV_PIX_FMT_NONE) return false;
  const BITMAPINFOHEADER* header = nullptr;
  // The length is checked before the cast, so a truncated format block leaves header null and the
  // type is refused.
  if (*type.FormatType() == FORMAT_VideoInfo && type.FormatLength() >= sizeof(VIDEOINFOHEADER))
    header = &reinterpret_cast<const VIDEOINFOHEADER*>(type.Format())->bmiHeader;
  else if (*type.FormatType() == FORMAT_VideoInfo2 && type.FormatLength() >= sizeof(VIDEOINFOHEADER2))
    header = &reinterpret_cast<const VIDEOINFOHEADER2*>(type.Format())->bmiHeader;
  // The 8192 limits keep later size arithmetic within range: 8192 x 8192 at 4 bytes is
  // 268,435,456. They also make negating biHeight below free of overflow.
  if (!header || header->biWidth <= 0 || header->biHeight == 0 || header->biWidth > 8192 ||
      header->biHeight > 8192 || header->biHeight < -8192)
    return false;
  picture->subtype = *type.Subtype();
  picture->width = header->biWidth;
  picture->height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  // Only for RGB does the sign of biHeight set the row order; YUV rows are taken as top first with
  // either sign.
  picture->bottomUp = isRgb(picture->subtype) && header->biHeight > 0;
  picture->imageSize = imageSizeOf(picture->subtype, picture->width, picture->height);
  return true;
}

// The positive height makes an RGB type bottom-up when ReadVideoPicture reads it back. If like has
// neither known format, AvgTimePerFrame stays 0.
CMediaType MakeVideoType(const GUID& subtype, LONG width, LONG height, const CMediaType& like) {
  CMediaType type;
  type.InitMediaType();
  type.SetType(&MEDIATYPE_Video);
  type.SetSubtype(&subtype);
  type.SetFormatType(&FORMAT_VideoInfo);
  VIDEOINFOHEADER info{};
  info.rcSource = {0, 0, width, height};
  info.rcTarget = info.rcSource;
  if (*like.FormatType() == FORMAT_VideoInfo && like.FormatLength() >= sizeof(VIDEOINFOHEADER))
    info.AvgTimePerFrame = reinterpret_cast<const VIDEOINFOHEADER*>(like.Format())->AvgTimePerFrame;
  else if (*like.FormatType() == FORMAT_VideoInfo2 && like.FormatLength() >= sizeof(VIDEOINFOHEADER2))
    info.AvgTimePerFrame = reinterpret_cast<const VIDEOINFOHEADER2*>(like.Format())->AvgTimePerFrame;
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = bitsOf(subtype);
  info.bmiHeader.biCompression = fourccOf(subtype);
  info.bmiHeader.biSizeImage = imageSizeOf(subtype, width, height);
  type.SetFormat(reinterpret_cast<const BYTE*>(&info), sizeof info);
  type.SetSampleSize(info.bmiHeader.biSizeImage);
  type.SetTemporalCompression(FALSE);
  return type;
}

struct PictureConverter::State {
  SwsContext* context = nullptr;
};

PictureConverter::PictureConverter() : state_(std::make_unique<State>()) {}
PictureConverter::~PictureConverter() { sws_freeContext(state_->context); }

bool PictureConverter::Convert(const VideoPicture& from, const BYTE* source, const VideoPicture& to, BYTE* target) {
  // The call returns the same context while sizes and formats match, else it frees the old one and
  // makes another, so the result must replace the stored pointer even when it is null.
  state_->context = sws_getCachedContext(state_->context, from.width, from.height, pixelFormatOf(from.subtype),
                                         to.width, to.height, pixelFormatOf(to.subtype), SWS_BICUBIC, nullptr,
                                         nullptr, nullptr);
  if (!state_->context) return false;
  const uint8_t* in[4];
  int inStrides[4];
  const uint8_t* out[4];
  int outStrides[4];
  planesOf(from, source, in, inStrides);
  planesOf(to, target, out, outStrides);
  uint8_t* outPlanes[4] = {const_cast<uint8_t*>(out[0]), const_cast<uint8_t*>(out[1]), const_cast<uint8_t*>(out[2]),
                           const_cast<uint8_t*>(out[3])};
  // sws_scale returns the number of rows written; fewer than the target height counts as failure.
  return sws_scale(state_->context, in, inStrides, 0, from.height, outPlanes, outStrides) == to.height;
}

std::vector<BYTE> PictureToDib(PictureConverter& converter, const VideoPicture& picture, const BYTE* data) {
  VideoPicture rgb;
  rgb.subtype = MEDIASUBTYPE_RGB24;
  rgb.width = picture.width;
  rgb.height = picture.height;
  rgb.bottomUp = true;
  rgb.imageSize = imageSizeOf(rgb.subtype, rgb.width, rgb.height);
  // 24-bit pixels need no colour table, so they start right after the header.
  std::vector<BYTE> dib(sizeof(BITMAPINFOHEADER) + rgb.imageSize);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof header;
  header.biWidth = rgb.width;
  header.biHeight = rgb.height;
  header.biPlanes = 1;
  header.biBitCount = 24;
  header.biSizeImage = rgb.imageSize;
  std::memcpy(dib.data(), &header, sizeof header);
  if (!converter.Convert(picture, data, rgb, dib.data() + sizeof header)) return {};
  return dib;
}

void BlendDibFields(std::vector<BYTE>& dib) {
  if (dib.size() < sizeof(BITMAPINFOHEADER)) return;
  BITMAPINFOHEADER header{};
  std::memcpy(&header, dib.data(), sizeof header);
  const LONG height = header.biHeight < 0 ? -header.biHeight : header.biHeight;
  if (header.biBitCount != 24 || header.biWidth <= 0 || height < 2) return;
  const size_t stride = (static_cast<size_t>(header.biWidth) * 3 + 3) & ~static_cast<size_t>(3);
  if (dib.size() < sizeof header + stride * static_cast<size_t>(height)) return;
  BYTE* pixels = dib.data() + sizeof header;
  std::vector<BYTE> below(stride);
  // Top to bottom in storage order; each row is blended with the next one as it was before.
  for (LONG row = 0; row + 1 < height; ++row) {
    BYTE* line = pixels + stride * static_cast<size_t>(row);
    const BYTE* next = pixels + stride * static_cast<size_t>(row + 1);
    // Going forward keeps the next row unblended when it is read. Bytes 10, 20, 40 in one column
    // become (10 + 20 + 1) / 2 = 15 and (20 + 40 + 1) / 2 = 30, and the last row then copies 30.
    for (size_t i = 0; i < static_cast<size_t>(header.biWidth) * 3; ++i)
      line[i] = static_cast<BYTE>((line[i] + next[i] + 1) / 2);
  }
  // The last row pairs with the (already blended) row before it, which holds its field too.
  BYTE* last = pixels + stride * static_cast<size_t>(height - 1);
  const BYTE* before = pixels + stride * static_cast<size_t>(height - 2);
  std::memcpy(last, before, static_cast<size_t>(header.biWidth) * 3);
}
