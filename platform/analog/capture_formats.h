// The capture pins' format rules. Video: YUY2 and UYVY in a VIDEOINFOHEADER, the image size
// derived from the subtype's bits per pixel and the size checked against what the card captures;
// audio: PCM whose block alignment and byte rate always follow channels, bits and rate.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <optional>

#include "platform/dshow/core/cmediatype.h"
#include "platform/analog/analog_interfaces.h"

// 525-line (29.97 frames/s) or 625-line (25 frames/s) television.
enum class LineSystem { Lines525, Lines625 };

LineSystem LineSystemOf(LONG analogVideoStandard);
inline int FullHeight(LineSystem system) { return system == LineSystem::Lines525 ? 480 : 576; }
// 333667 and 400000 in 100-ns units: 10,000,000 / frames per second, truncated.
REFERENCE_TIME FrameDuration(LineSystem system);

struct VideoFormatLimits {
  int minWidth = 160, maxWidth = 720;
  int minHeight = 120, maxHeight = 576;
  int widthStep = 2;   // packed 4:2:2 carries two pixels per macropixel
  int heightStep = 2;  // whole field pairs
  REFERENCE_TIME minFrameDuration = 333667, maxFrameDuration = 10000000;

  // What a card decoding this line system captures: up to its full picture, at most its frame rate.
  static VideoFormatLimits For(LineSystem system);
};

// Bits per pixel of the subtypes the pins capture; nullopt for any other.
std::optional<int> CaptureBitsPerPixel(const GUID& subtype);
// Bytes of one picture: the stride is rounded up to whole 32-bit words, as the platform's
// bitmaps are laid out.
DWORD ImageBytes(const GUID& subtype, int width, int height);

CMediaType MakeVideoCaptureType(const GUID& subtype, int width, int height, REFERENCE_TIME frameDuration);
// The type a pin keeps for a caller's SetFormat: sizes recomputed from the subtype;
// VFW_E_INVALIDMEDIATYPE for a subtype, size or frame duration the card cannot capture.
HRESULT NormaliseVideoCaptureType(const AM_MEDIA_TYPE& requested, const VideoFormatLimits& limits, CMediaType* out);
// The format a video pin keeps (empty: none chosen), under the standard set now: as kept while
// the standard can give it, else at the standard's frame rate and at most its full height (a
// kept NTSC format does not stop a PAL preview); the standard's full picture in YUY2 otherwise.
CMediaType VideoFormatUnder(const CMediaType& kept, LineSystem system);
VIDEO_STREAM_CONFIG_CAPS VideoCaps(const GUID& subtype, LineSystem system, const VideoFormatLimits& limits);

struct AudioFormatLimits {
  DWORD minRate = 8000, maxRate = 48000;
  WORD minBits = 8, maxBits = 16;
  WORD minChannels = 1, maxChannels = 2;
};

// As for video: alignment and byte rate come from channels, bits and rate, whatever the caller
// left in them; a rate, depth or channel count outside the limits is refused.
HRESULT NormalisePcmType(const AM_MEDIA_TYPE& requested, const AudioFormatLimits& limits, CMediaType* out);
AUDIO_STREAM_CONFIG_CAPS AudioCaps(const AudioFormatLimits& limits);

// A capture pin's IKsPropertySet: the pin category is the one property it answers.
HRESULT GetPinCategoryProperty(const GUID& category, REFGUID set, DWORD id, void* data, DWORD dataLength,
                               DWORD* returned);
HRESULT QueryPinCategorySupport(REFGUID set, DWORD id, DWORD* support);

CORVEXA_EXPORT_END
