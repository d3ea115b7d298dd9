// GDI+ subset: status codes, colours, geometry, pixel formats, units and encoder records.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>

#include "platform/com/guid.h"
#include "platform/gdi/gdi_types.h"

namespace Gdiplus {

using REAL = float;
using ARGB = DWORD;
using PixelFormat = INT;

// The numbers are the platform's GDI+ status codes, so they must not be renumbered. Ok is 0, which
// means a status used as a condition is true on failure.
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

enum Unit { UnitWorld = 0, UnitDisplay = 1, UnitPixel = 2, UnitPoint = 3, UnitInch = 4, UnitDocument = 5, UnitMillimeter = 6 };
enum SmoothingMode {
  SmoothingModeInvalid = -1,
  SmoothingModeDefault = 0,
  SmoothingModeHighSpeed = 1,
  SmoothingModeHighQuality = 2,
  SmoothingModeNone = 3,
  SmoothingModeAntiAlias = 4,
};
enum InterpolationMode {
  InterpolationModeInvalid = -1,
  InterpolationModeDefault = 0,
  InterpolationModeLowQuality = 1,
  InterpolationModeHighQuality = 2,
  InterpolationModeBilinear = 3,
  InterpolationModeBicubic = 4,
  InterpolationModeNearestNeighbor = 5,
  InterpolationModeHighQualityBilinear = 6,
  InterpolationModeHighQualityBicubic = 7,
};
enum CombineMode {
  CombineModeReplace = 0,
  CombineModeIntersect = 1,
  CombineModeUnion = 2,
  CombineModeXor = 3,
  CombineModeExclude = 4,
  CombineModeComplement = 5,
};
enum MatrixOrder { MatrixOrderPrepend = 0, MatrixOrderAppend = 1 };
enum FillMode { FillModeAlternate = 0, FillModeWinding = 1 };
enum StringAlignment { StringAlignmentNear = 0, StringAlignmentCenter = 1, StringAlignmentFar = 2 };
// Bit flags that may be combined with |, unlike the plain choices in StringAlignment.
enum StringFormatFlags {
  StringFormatFlagsDirectionRightToLeft = 0x0001,
  StringFormatFlagsNoWrap = 0x1000,
  StringFormatFlagsNoClip = 0x4000,
};
// Bold, italic, underline and strikeout are separate bits: bold italic is 1 | 2 = 3, and bold
// underlined is 1 | 4 = 5.
enum FontStyle { FontStyleRegular = 0, FontStyleBold = 1, FontStyleItalic = 2, FontStyleBoldItalic = 3,
                 FontStyleUnderline = 4, FontStyleStrikeout = 8 };
enum LinearGradientMode {
  LinearGradientModeHorizontal = 0,
  LinearGradientModeVertical = 1,
  LinearGradientModeForwardDiagonal = 2,
  LinearGradientModeBackwardDiagonal = 3,
};
enum ColorAdjustType { ColorAdjustTypeDefault = 0, ColorAdjustTypeBitmap = 1 };
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0 };
enum EncoderParameterValueType { EncoderParameterValueTypeLong = 4 };
// Values for EncoderSaveFlag, in the order a multi-page TIFF uses them: MultiFrame with Save,
// FrameDimensionPage with SaveAdd for each further page, then Flush to write the file.
enum EncoderValue {
  EncoderValueMultiFrame = 18,
  EncoderValueFlush = 20,
  EncoderValueFrameDimensionPage = 23,
};

// Pixel formats with the platform's values: index, bits per pixel, flags.
constexpr PixelFormat PixelFormatIndexed = 0x00010000;
constexpr PixelFormat PixelFormatGDI = 0x00020000;
// Either this bit or PixelFormatPAlpha makes an image keep its alpha; without both, its pixels are
// forced opaque.
constexpr PixelFormat PixelFormatAlpha = 0x00040000;
constexpr PixelFormat PixelFormatPAlpha = 0x00080000;
constexpr PixelFormat PixelFormatCanonical = 0x00200000;
// The low byte is the index, the next byte the bits per pixel, and the rest are flags: 0x00030803
// is index 3, 8 bits, GDI and indexed.
constexpr PixelFormat PixelFormat8bppIndexed = 0x00030803;
constexpr PixelFormat PixelFormat16bppRGB555 = 0x00021005;
constexpr PixelFormat PixelFormat16bppRGB565 = 0x00021006;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
// 0x0026200A is index 10, 0x20 = 32 bits, with the GDI, alpha and canonical flags.
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
// Carries both alpha flags. The format names premultiplied pixels, but images store those for each
// format anyway.
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

// A straight (not premultiplied) colour packed as 0xAARRGGBB. Image pixels are premultiplied, so
// values must be converted when they pass between the two.
class Color {
 public:
  // The default is opaque black, not transparent.
  Color() : argb_(0xFF000000u) {}
  Color(BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : argb_(MakeARGB(a, r, g, b)) {}
  // Explicit, so that a plain integer or a COLORREF, whose bytes are in another order, is not
  // taken for a colour silently.
  explicit Color(ARGB argb) : argb_(argb) {}
  // The casts come before the shifts because a BYTE is promoted to int, where 255 << 24 does not
  // fit. (255, 16, 32, 48) gives 0xFF102030.
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    return (static_cast<ARGB>(a) << 24) | (static_cast<ARGB>(r) << 16) | (static_cast<ARGB>(g) << 8) | b;
  }
  BYTE GetA() const { return static_cast<BYTE>(argb_ >> 24); }
  BYTE GetR() const { return static_cast<BYTE>(argb_ >> 16); }
  BYTE GetG() const { return static_cast<BYTE>(argb_ >> 8); }
  BYTE GetB() const { return static_cast<BYTE>(argb_); }
  ARGB GetValue() const { return argb_; }
  // A COLORREF keeps red in its lowest byte, so the channels are taken apart and repacked:
  // 0x00332211 becomes 0xFF112233. It has no alpha, so the colour is made opaque.
  void SetFromCOLORREF(COLORREF c) { argb_ = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
  // Alpha is dropped here, so a round trip through COLORREF turns a translucent colour opaque.
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }

 private:
  ARGB argb_;
};

struct PointF {
  REAL X = 0, Y = 0;
  PointF() = default;
  PointF(REAL x, REAL y) : X(x), Y(y) {}
};
struct Point {
  INT X = 0, Y = 0;
  Point() = default;
  Point(INT x, INT y) : X(x), Y(y) {}
};
struct SizeF {
  REAL Width = 0, Height = 0;
  SizeF() = default;
  SizeF(REAL w, REAL h) : Width(w), Height(h) {}
};
// Holds a corner and a size, not two corners. The right and bottom edges are computed, and a
// negative size is kept as given, which puts the right edge left of X.
struct RectF {
  REAL X = 0, Y = 0, Width = 0, Height = 0;
  RectF() = default;
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  REAL GetLeft() const { return X; }
  REAL GetTop() const { return Y; }
  REAL GetRight() const { return X + Width; }
  REAL GetBottom() const { return Y + Height; }
};
struct Rect {
  INT X = 0, Y = 0, Width = 0, Height = 0;
  Rect() = default;
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  // Implicit, so a Rect can be passed where a RectF is expected. A float holds integers exactly
  // only up to 16777216.
  operator RectF() const {
    return RectF(static_cast<REAL>(X), static_cast<REAL>(Y), static_cast<REAL>(Width), static_cast<REAL>(Height));
  }
};

// Row vector times matrix on straight colour in 0..1: out = (r, g, b, a, 1) x m.
struct ColorMatrix {
  // Rows are inputs and columns outputs, so m[4][0] = 0.5 adds half of full scale to red. A zeroed
  // matrix is not the identity, which has ones on the diagonal.
  REAL m[5][5];
};

// `Value` points to NumberOfValues items of the kind named by Type. The readers in the image code
// take it as a LONG pointer without looking at Type.
struct EncoderParameter {
  GUID Guid;
  ULONG NumberOfValues;
  ULONG Type;
  void* Value;
};
// A variable-length record: for Count above 1 the caller allocates room for the extra entries
// directly behind the first.
struct EncoderParameters {
  UINT Count;
  EncoderParameter Parameter[1];
};

// Copying a record copies pointers, not text. FilenameExtension lists several patterns separated
// by semicolons, such as *.TIF;*.TIFF.
struct ImageCodecInfo {
  CLSID Clsid;
  GUID FormatID;
  const WCHAR* CodecName;
  const WCHAR* DllName;
  const WCHAR* FormatDescription;
  const WCHAR* FilenameExtension;
  const WCHAR* MimeType;
  DWORD Flags;
  DWORD Version;
  DWORD SigCount;
  DWORD SigSize;
  const BYTE* SigPattern;
  const BYTE* SigMask;
};

DEFINE_GUID(EncoderQuality, 0x1d5be4b5, 0xfa4a, 0x452d, 0x9c, 0xdd, 0x5d, 0xb3, 0x51, 0x05, 0xe7, 0xeb);
DEFINE_GUID(EncoderSaveFlag, 0x292266fc, 0xac40, 0x47bf, 0x8c, 0xfc, 0xa8, 0x5b, 0x89, 0xa6, 0x55, 0xde);

struct GdiplusStartupInput {
  UINT GdiplusVersion = 1;
  void* DebugEventCallback = nullptr;
  BOOL SuppressBackgroundThread = FALSE;
  BOOL SuppressExternalCodecs = FALSE;
};
struct GdiplusStartupOutput {
  void* NotificationHook = nullptr;
  void* NotificationUnhook = nullptr;
};
Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
void GdiplusShutdown(ULONG_PTR token);

}  // namespace Gdiplus

CORVEXA_EXPORT_END
