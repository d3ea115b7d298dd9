/*
 * Encodes YUY2 or I420 pictures to H.264 with libx264, steered by a map of numeric properties
 * keyed by GUID. The constructor seeds the map, and SetValue changes it only while the filter is
 * stopped, without judging the numbers. StartStreaming does the judging: it reads each property
 * through Value, swaps unusable ones for fallbacks, and opens the codec with the result. The
 * picture size and pixel format come from the connected input type instead.
 */
#include "outside/encoders/h264_encoder.h"

#include <algorithm>
#include <cstring>
#include <numeric>
#include <new>
#include <string>

#include "platform/dshow/record/encoder_support.h"
#include "outside/encoders/recording_media_types.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/base/ctransformoutputpin.h"
#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/media_types.h"

namespace {

constexpr const char* kTag = "H264Encoder";
constexpr LONG kOutputBufferSize = 2 * 1024 * 1024;

struct Default {
  const GUID* property;
  LONG value;
};
// Values before the graph writes any: main profile, level 3.0, 29.97 frames/s, one second GOPs,
// 2 Mbit/s constant.
constexpr Default kDefaults[] = {
    {&H264_PROFILE, 77},     {&H264_LEVEL, 30},         {&H264_FRAME_RATE, 2997},  {&H264_ASPECT_UNSET, 1},
    {&H264_GOP_LENGTH, 30},  {&H264_B_PICTURES, 2},     {&H264_RATE_CONTROL, 2},   {&H264_BIT_RATE, 2000000},
    {&H264_PEAK_BIT_RATE, 0},
};

constexpr LONG kLevels[] = {10, 11, 12, 13, 20, 21, 22, 30, 31, 32, 40, 41, 42, 50, 51, 52};
// Stands in for a level missing from the table. It is the highest one listed, so it is the least
// likely to be too low for the picture.
constexpr LONG kDefaultLevel = 52;

struct Rate {
  LONG hundredths;
  int num, den;
};
// Frame rates in hundredths, with the exact fraction for each. StartStreaming falls back to the
// entry at index 3, so inserting or reordering rows means changing that index too.
constexpr Rate kRates[] = {{2397, 24000, 1001}, {2400, 24, 1}, {2500, 25, 1}, {2997, 30000, 1001}, {3000, 30, 1}};

// Used for heights: a bitmap header marks a top-down picture with a negative biHeight.
LONG Abs(LONG v) { return v < 0 ? -v : v; }

}  // namespace

CUnknown* CH264Encoder::CreateInstance(IUnknown* pUnkOuter, HRESULT* phr) {
  auto* filter = new (std::nothrow) CH264Encoder(pUnkOuter, phr);
  if (!filter && phr) *phr = E_OUTOFMEMORY;
  return filter;
}

CH264Encoder::CH264Encoder(IUnknown* pUnkOuter, HRESULT*)
    : CFrameEncoderFilter("CH264Encoder", pUnkOuter, CLSID_CorvexaH264Encoder) {
  // Properties without a default, such as H264_ASPECT_X, are absent from the map until SetValue
  // writes them.
  for (const Default& d : kDefaults) m_values[*d.property] = d.value;
}

CH264Encoder::~CH264Encoder() = default;

HRESULT CH264Encoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  if (riid == IID_IH264EncoderProperties) return GetInterface(static_cast<IH264EncoderProperties*>(this), ppv);
  return CTransformFilter::NonDelegatingQueryInterface(riid, ppv);
}

// An absent property reads as 0, so StartStreaming needs no separate test for one never written.
// GetValue treats the same case as an error.
LONG CH264Encoder::Value(const GUID& property) const {
  CAutoLock lock(&m_settingsLock);
  auto it = m_values.find(property);
  return it == m_values.end() ? 0 : it->second;
}

HRESULT CH264Encoder::CheckInputType(const CMediaType* mtIn) {
  if (*mtIn->Type() != MEDIATYPE_Video) return VFW_E_TYPE_NOT_ACCEPTED;
  if (*mtIn->Subtype() != MEDIASUBTYPE_YUY2 && *mtIn->Subtype() != MEDIASUBTYPE_I420) return VFW_E_TYPE_NOT_ACCEPTED;
  const std::optional<VIDEOINFOHEADER> info = PictureInfo(*mtIn);
  if (!info) return VFW_E_TYPE_NOT_ACCEPTED;
  LONG w = info->bmiHeader.biWidth, h = Abs(info->bmiHeader.biHeight);
  // Both dimensions must be even because I420 keeps its chroma at half the width and half the
  // height.
  if (w < 16 || h < 16 || w > 8192 || h > 8192 || (w & 1) || (h & 1)) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CH264Encoder::GetMediaType(int iPosition, CMediaType* pMediaType) {
  if (iPosition < 0) return E_INVALIDARG;
  if (iPosition > 0) return VFW_S_NO_MORE_ITEMS;
  if (!m_pInput || !m_pInput->IsConnected()) return E_UNEXPECTED;
  const std::optional<VIDEOINFOHEADER> in = PictureInfo(m_pInput->CurrentMediaType());
  if (!in) return E_UNEXPECTED;
  pMediaType->InitMediaType();
  pMediaType->SetType(&MEDIATYPE_Video);
  pMediaType->SetSubtype(&MEDIASUBTYPE_H264);
  pMediaType->SetFormatType(&FORMAT_VideoInfo);
  pMediaType->SetVariableSize();
  pMediaType->SetTemporalCompression(TRUE);
  auto* info = reinterpret_cast<VIDEOINFOHEADER*>(pMediaType->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  if (!info) return E_OUTOFMEMORY;
  std::memset(info, 0, sizeof *info);
  info->AvgTimePerFrame = in->AvgTimePerFrame;
  // The stored figure as it stands; the fallback for an invalid rate is applied only in
  // StartStreaming.
  info->dwBitRate = static_cast<DWORD>(Value(H264_BIT_RATE));
  info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info->bmiHeader.biWidth = in->bmiHeader.biWidth;
  info->bmiHeader.biHeight = Abs(in->bmiHeader.biHeight);
  info->bmiHeader.biCompression = 0x34363248u;  // 'H264'
  return S_OK;
}

HRESULT CH264Encoder::CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) {
  if (FAILED(CheckInputType(mtIn))) return VFW_E_TYPE_NOT_ACCEPTED;
  if (*mtOut->Type() != MEDIATYPE_Video || *mtOut->Subtype() != MEDIASUBTYPE_H264) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CH264Encoder::DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) {
  return DecideEncodedBuffers(pAllocator, pprop, 4, kOutputBufferSize);
}

HRESULT CH264Encoder::StartStreaming() {
  const std::optional<VIDEOINFOHEADER> in = PictureInfo(m_pInput->CurrentMediaType());
  if (!in) return E_UNEXPECTED;
  VideoFrameEncoder::Settings v;
  v.encoder = "libx264";
  v.width = in->bmiHeader.biWidth;
  v.height = Abs(in->bmiHeader.biHeight);
  // CheckInputType lets through just two subtypes, so whatever is not YUY2 here is I420.
  v.yuy2 = *m_pInput->CurrentMediaType().Subtype() == MEDIASUBTYPE_YUY2;

  LONG profile = Value(H264_PROFILE);
  const char* profileName = "main";
  switch (profile) {
    case 66: profileName = "baseline"; break;
    case 77: break;
    case 100: profileName = "high"; break;
    default:
      // x264 makes no extended profile (88); main holds everything it would carry here.
      LogRecording(kTag, "profile %d is not made here; using main", static_cast<int>(profile));
  }
  v.options.emplace_back("profile", profileName);

  LONG level = Value(H264_LEVEL);
  // Only exact entries count: 43 is not rounded to 42 but becomes 52.
  if (std::find(std::begin(kLevels), std::end(kLevels), level) == std::end(kLevels)) {
    LogRecording(kTag, "level %d is not in the table; using %d", static_cast<int>(level),
                 static_cast<int>(kDefaultLevel));
    level = kDefaultLevel;
  }
  v.level = static_cast<int>(level);

  LONG hundredths = Value(H264_FRAME_RATE);
  const Rate* rate = nullptr;
  // The match must be exact as well: 2997 selects 30000/1001, while 2998 finds nothing and takes
  // the fallback. The input's AvgTimePerFrame plays no part in this choice.
  for (const Rate& r : kRates)
    if (r.hundredths == hundredths) rate = &r;
  if (!rate) {
    LogRecording(kTag, "frame rate %d/100 is not in the table; using 2997", static_cast<int>(hundredths));
    rate = &kRates[3];
  }
  v.frameRateNum = rate->num;
  v.frameRateDen = rate->den;

  LONG gop = Value(H264_GOP_LENGTH);
  // Zero or a negative length means 30 pictures, which is about a second at 29.97 frames a second.
  v.gop = gop > 0 ? static_cast<int>(gop) : 30;
  LONG bPictures = Value(H264_B_PICTURES);
  // Baseline profile has no B pictures, so the stored count is ignored for it. A count outside 0
  // to 16 turns them off instead of being clamped: 17 gives 0, not 16.
  v.maxBFrames = (profile == 66 || bPictures < 0 || bPictures > 16) ? 0 : static_cast<int>(bPictures);

  int64_t bitRate = Value(H264_BIT_RATE);
  if (bitRate <= 0) {
    LogRecording(kTag, "bit rate %lld is invalid; using 2000000", static_cast<long long>(bitRate));
    bitRate = 2000000;
  }
  v.bitRate = bitRate;
  // Value 3 selects a variable rate; every other value, the default 2 included, is constant.
  if (Value(H264_RATE_CONTROL) == 3) {
    int64_t peak = Value(H264_PEAK_BIT_RATE);
    // The peak may not lie below the average rate. With the default peak of 0 the maximum is the
    // average itself, and 2000000 with a peak of 4000000 gives 4000000.
    v.maxRate = peak > bitRate ? peak : bitRate;
  } else {
    v.maxRate = bitRate;
    // Constant means constant: the stream is padded up to the rate, as a hardware encoder's is.
    v.options.emplace_back("x264-params", "nal-hrd=cbr");
  }
  // The buffer holds one second at the maximum rate, so this must follow both branches that set
  // maxRate.
  v.bufferSize = v.maxRate;

  // The flag starts at 1, so no aspect is passed on until the caller clears it and gives two
  // positive figures.
  if (Value(H264_ASPECT_UNSET) == 0) {
    LONG x = Value(H264_ASPECT_X), y = Value(H264_ASPECT_Y);
    if (x > 0 && y > 0) {
      // Pixel aspect from the picture's: (x / y) * (height / width).
      int64_t num = int64_t{x} * v.height, den = int64_t{y} * v.width;
      // Reduced to lowest terms before narrowing to int. A 16:9 picture of 720x576 gives 16 * 576
      // = 9216 over 9 * 720 = 6480; the common divisor 144 leaves 64:45.
      int64_t common = std::gcd(num, den);
      num /= common;
      den /= common;
      v.sarNum = static_cast<int>(num);
      v.sarDen = static_cast<int>(den);
    }
  }
  v.options.emplace_back("preset", "ultrafast");
  m_codec = VideoFrameEncoder::Open(v, kTag);
  // Open yields null when it fails, and the error returned here reports that streaming could not
  // start.
  return m_codec ? S_OK : E_FAIL;
}

HRESULT CH264Encoder::SetValue(const GUID* property, VARIANT* value) {
  if (!property || !value) return E_POINTER;
  // Both accepted types carry a 32-bit integer, which is read through lVal either way.
  if (value->vt != kVtInt && value->vt != VT_I4) return E_INVALIDARG;
  if (m_State != State_Stopped) return VFW_E_NOT_STOPPED;
  CAutoLock lock(&m_settingsLock);
  // Any GUID is accepted and stored, even one StartStreaming does not read, and GetValue will then
  // return it.
  m_values[*property] = value->lVal;
  return S_OK;
}

HRESULT CH264Encoder::GetValue(const GUID* property, VARIANT* value) {
  if (!property || !value) return E_POINTER;
  CAutoLock lock(&m_settingsLock);
  auto it = m_values.find(*property);
  // An unknown property is refused, so a caller can tell it from one stored as 0.
  if (it == m_values.end()) return E_INVALIDARG;
  value->vt = kVtInt;
  value->lVal = it->second;
  return S_OK;
}

// Settings are not grouped: each SetValue takes effect at once, with or without this pair of calls
// around it, and EndSettings ignores its argument.
HRESULT CH264Encoder::BeginSettings() { return S_OK; }
HRESULT CH264Encoder::EndSettings(LONG) { return S_OK; }
