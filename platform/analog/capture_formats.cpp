/*
 * Decides which video and audio formats a capture pin accepts, and builds the media types and
 * capability records that describe them. A caller's type is never kept as it came in: the
 * Normalise functions check its key fields against a set of limits, then build a fresh type from
 * those fields alone. VideoFormatLimits::For ties the video limits to the line system, so a change
 * of television standard changes what passes, and VideoFormatUnder refits an earlier choice by
 * running it through the same check. The last two functions answer the pin category property.
 */
#include "platform/analog/capture_formats.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/bda/device_interfaces.h"
#include "platform/dshow/core/codes.h"

LineSystem LineSystemOf(LONG standard) {
  // One 525-line bit is enough to decide, even in a mask of several standards. Everything else,
  // zero included, counts as 625 lines.
  constexpr LONG k525 = AnalogVideo_NTSC_Mask | AnalogVideo_PAL_M | AnalogVideo_PAL_60;
  return (standard & k525) != 0 ? LineSystem::Lines525 : LineSystem::Lines625;
}

REFERENCE_TIME FrameDuration(LineSystem system) {
  // 29.97 frames/s truncated, the figure the callers compute themselves (30000/1001 would be 333666).
  return system == LineSystem::Lines525 ? static_cast<REFERENCE_TIME>(10000000.0 / 29.97) : 400000;
}

VideoFormatLimits VideoFormatLimits::For(LineSystem system) {
  VideoFormatLimits limits;
  limits.maxHeight = FullHeight(system);
  limits.minFrameDuration = FrameDuration(system);
  return limits;
}

std::optional<int> CaptureBitsPerPixel(const GUID& subtype) {
  if (subtype == MEDIASUBTYPE_YUY2 || subtype == MEDIASUBTYPE_UYVY) return 16;
  return std::nullopt;
}

DWORD ImageBytes(const GUID& subtype, int width, int height) {
  auto bits = CaptureBitsPerPixel(subtype);
  if (!bits || width <= 0 || height <= 0) return 0;
  // The width in bits is rounded up to 32: 720 pixels at 16 bits give 1440 bytes, while 161 pixels
  // need 322 and get 324. A 720x480 picture is thus 691200 bytes.
  const DWORD stride = ((static_cast<DWORD>(width) * static_cast<DWORD>(*bits) + 31) / 32) * 4;
  return stride * static_cast<DWORD>(height);
}

// Checks nothing itself: an unsupported subtype or a size of zero gives a type with an image size
// of 0. Callers with outside input go through NormaliseVideoCaptureType.
CMediaType MakeVideoCaptureType(const GUID& subtype, int width, int height, REFERENCE_TIME frameDuration) {
  CMediaType mt;
  mt.InitMediaType();
  mt.SetType(&MEDIATYPE_Video);
  mt.SetSubtype(&subtype);
  mt.SetFormatType(&FORMAT_VideoInfo);
  auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
  std::memset(vih, 0, sizeof(VIDEOINFOHEADER));
  vih->rcSource = {0, 0, width, height};
  vih->rcTarget = {0, 0, width, height};
  vih->AvgTimePerFrame = frameDuration;
  vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  vih->bmiHeader.biWidth = width;
  vih->bmiHeader.biHeight = height;
  vih->bmiHeader.biPlanes = 1;
  vih->bmiHeader.biBitCount = static_cast<WORD>(CaptureBitsPerPixel(subtype).value_or(0));
  vih->bmiHeader.biCompression = subtype.Data1;  // the FOURCC
  vih->bmiHeader.biSizeImage = ImageBytes(subtype, width, height);
  const DWORD bytes = vih->bmiHeader.biSizeImage;
  // Worked in floating point because the product exceeds 32 bits. 691200 bytes every 333667 units
  // come to 165722112 bits/s. Without a frame duration the rate stays 0.
  if (frameDuration > 0)
    vih->dwBitRate = static_cast<DWORD>(static_cast<double>(bytes) * 8.0 * 10000000.0 / static_cast<double>(frameDuration));
  mt.SetSampleSize(bytes);
  mt.SetTemporalCompression(FALSE);
  return mt;
}

// Writes the result only on success, so a refused request leaves the caller's type as it was.
HRESULT NormaliseVideoCaptureType(const AM_MEDIA_TYPE& requested, const VideoFormatLimits& limits, CMediaType* out) {
  if (requested.majortype != MEDIATYPE_Video || requested.formattype != FORMAT_VideoInfo ||
      requested.cbFormat < sizeof(VIDEOINFOHEADER) || !requested.pbFormat)
    return VFW_E_INVALIDMEDIATYPE;
  if (!CaptureBitsPerPixel(requested.subtype)) return VFW_E_INVALIDMEDIATYPE;
  VIDEOINFOHEADER vih;
  std::memcpy(&vih, requested.pbFormat, sizeof vih);
  const LONG width = vih.bmiHeader.biWidth;
  // A negative height marks a top-down bitmap. The sign is dropped here, so the type that is built
  // carries a positive height.
  const LONG height = vih.bmiHeader.biHeight < 0 ? -vih.bmiHeader.biHeight : vih.bmiHeader.biHeight;
  if (width < limits.minWidth || width > limits.maxWidth || width % limits.widthStep != 0) return VFW_E_INVALIDMEDIATYPE;
  if (height < limits.minHeight || height > limits.maxHeight || height % limits.heightStep != 0)
    return VFW_E_INVALIDMEDIATYPE;
  REFERENCE_TIME duration = vih.AvgTimePerFrame;
  if (duration == 0) duration = limits.minFrameDuration;
  if (duration < limits.minFrameDuration || duration > limits.maxFrameDuration) return VFW_E_INVALIDMEDIATYPE;
  *out = MakeVideoCaptureType(requested.subtype, width, height, duration);
  return S_OK;
}

CMediaType VideoFormatUnder(const CMediaType& kept, LineSystem system) {
  const VideoFormatLimits limits = VideoFormatLimits::For(system);
  CMediaType normal;
  if (kept.FormatLength() != 0) {
    // A type that still passes is returned as kept, not in its rebuilt form.
    if (NormaliseVideoCaptureType(kept, limits, &normal) == S_OK) return kept;
    if (const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(kept.Format());
        vih && kept.FormatLength() >= sizeof(VIDEOINFOHEADER)) {
      // 720x480 at 333667 is too fast for 625 lines and becomes 720x480 at 400000; 720x576 under
      // 525 lines becomes 720x480 at 333667. Width and subtype are carried over, so the result is
      // checked again before use.
      CMediaType fitted = MakeVideoCaptureType(*kept.Subtype(), vih->bmiHeader.biWidth,
                                               std::min<int>(std::abs(vih->bmiHeader.biHeight), FullHeight(system)),
                                               FrameDuration(system));
      if (NormaliseVideoCaptureType(fitted, limits, &normal) == S_OK) return normal;
    }
  }
  return MakeVideoCaptureType(MEDIASUBTYPE_YUY2, 720, FullHeight(system), FrameDuration(system));
}

VIDEO_STREAM_CONFIG_CAPS VideoCaps(const GUID& subtype, LineSystem system, const VideoFormatLimits& limits) {
  VIDEO_STREAM_CONFIG_CAPS caps{};
  caps.guid = FORMAT_VideoInfo;
  // One standard stands for the whole line system here, so PAL-M also reports NTSC-M.
  caps.VideoStandard = system == LineSystem::Lines525 ? AnalogVideo_NTSC_M : AnalogVideo_PAL_B;
  caps.InputSize = {720, FullHeight(system)};
  caps.MinCroppingSize = {limits.minWidth, limits.minHeight};
  caps.MaxCroppingSize = {limits.maxWidth, limits.maxHeight};
  caps.CropGranularityX = limits.widthStep;
  caps.CropGranularityY = limits.heightStep;
  caps.CropAlignX = limits.widthStep;
  caps.CropAlignY = limits.heightStep;
  caps.MinOutputSize = {limits.minWidth, limits.minHeight};
  caps.MaxOutputSize = {limits.maxWidth, limits.maxHeight};
  caps.OutputGranularityX = limits.widthStep;
  caps.OutputGranularityY = limits.heightStep;
  caps.MinFrameInterval = limits.minFrameDuration;
  caps.MaxFrameInterval = limits.maxFrameDuration;
  const double biggest = ImageBytes(subtype, limits.maxWidth, limits.maxHeight) * 8.0;
  const double smallest = ImageBytes(subtype, limits.minWidth, limits.minHeight) * 8.0;
  // The lowest rate pairs the smallest picture with the longest frame, and the highest does the
  // reverse. By default 160x120 is 307200 bits, which at one frame a second gives 307200 bits/s.
  caps.MinBitsPerSecond = static_cast<LONG>(smallest * 10000000.0 / static_cast<double>(limits.maxFrameDuration));
  caps.MaxBitsPerSecond = static_cast<LONG>(biggest * 10000000.0 / static_cast<double>(limits.minFrameDuration));
  return caps;
}

HRESULT NormalisePcmType(const AM_MEDIA_TYPE& requested, const AudioFormatLimits& limits, CMediaType* out) {
  if (requested.majortype != MEDIATYPE_Audio || requested.formattype != FORMAT_WaveFormatEx ||
      requested.cbFormat < sizeof(WAVEFORMATEX) - sizeof(WORD) || !requested.pbFormat)
    return VFW_E_INVALIDMEDIATYPE;
  WAVEFORMATEX wfx{};
  std::memcpy(&wfx, requested.pbFormat, std::min<size_t>(requested.cbFormat, sizeof wfx));
  if (wfx.wFormatTag != WAVE_FORMAT_PCM) return VFW_E_INVALIDMEDIATYPE;
  if (wfx.nSamplesPerSec < limits.minRate || wfx.nSamplesPerSec > limits.maxRate) return VFW_E_INVALIDMEDIATYPE;
  // Depth is tested by value as well as by range, since 12 bits would lie within limits of 8 to
  // 16.
  if ((wfx.wBitsPerSample != 8 && wfx.wBitsPerSample != 16) || wfx.wBitsPerSample < limits.minBits ||
      wfx.wBitsPerSample > limits.maxBits)
    return VFW_E_INVALIDMEDIATYPE;
  if (wfx.nChannels < limits.minChannels || wfx.nChannels > limits.maxChannels) return VFW_E_INVALIDMEDIATYPE;
  *out = MakePcmType(wfx.nSamplesPerSec, wfx.wBitsPerSample, wfx.nChannels);
  return S_OK;
}

AUDIO_STREAM_CONFIG_CAPS AudioCaps(const AudioFormatLimits& limits) {
  AUDIO_STREAM_CONFIG_CAPS caps{};
  caps.guid = MEDIATYPE_Audio;
  caps.MinimumChannels = limits.minChannels;
  caps.MaximumChannels = limits.maxChannels;
  caps.ChannelsGranularity = 1;
  caps.MinimumBitsPerSample = limits.minBits;
  caps.MaximumBitsPerSample = limits.maxBits;
  // Steps of 8 between 8 and 16 leave just the two depths that NormalisePcmType accepts.
  caps.BitsPerSampleGranularity = 8;
  caps.MinimumSampleFrequency = limits.minRate;
  caps.MaximumSampleFrequency = limits.maxRate;
  caps.SampleFrequencyGranularity = 1;
  return caps;
}

// The set is judged before the id and the id before the buffer, so a caller probing for support
// gets the property error even with a null buffer. The returned length is written only on success.
HRESULT GetPinCategoryProperty(const GUID& category, REFGUID set, DWORD id, void* data, DWORD dataLength,
                               DWORD* returned) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  if (!data) return E_POINTER;
  if (dataLength < sizeof(GUID)) return E_UNEXPECTED;
  std::memcpy(data, &category, sizeof(GUID));
  if (returned) *returned = sizeof(GUID);
  return S_OK;
}

HRESULT QueryPinCategorySupport(REFGUID set, DWORD id, DWORD* support) {
  if (set != AMPROPSETID_Pin) return E_PROP_SET_UNSUPPORTED;
  if (id != AMPROPERTY_PIN_CATEGORY) return E_PROP_ID_UNSUPPORTED;
  // The support pointer is optional; with null the return code alone gives the answer.
  if (support) *support = 1;  // KSPROPERTY_SUPPORT_GET
  return S_OK;
}
