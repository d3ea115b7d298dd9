// Helpers the recording filters share: a log line on the debug output, and handing encoded
// bytes downstream as one sample.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <optional>

#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/core/cmediatype.h"

// printf-style; the text goes to the debug output with the filter's tag.
void LogRecording(const char* tag, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The type's format block when it is a whole VIDEOINFOHEADER / WAVEFORMATEX; null otherwise.
const VIDEOINFOHEADER* VideoInfo(const CMediaType& mt);
const WAVEFORMATEX* WaveFormat(const CMediaType& mt);
inline const VIDEOINFOHEADER* VideoInfo(const CMediaType* mt) { return VideoInfo(*mt); }
inline const WAVEFORMATEX* WaveFormat(const CMediaType* mt) { return WaveFormat(*mt); }
// A raw picture's header, from a VIDEOINFOHEADER or (as decoders state it) a VIDEOINFOHEADER2.
std::optional<VIDEOINFOHEADER> PictureInfo(const CMediaType& mt);

struct EncodedUnit {
  const BYTE* data = nullptr;
  LONG size = 0;
  REFERENCE_TIME start = 0;  // presentation time
  REFERENCE_TIME stop = 0;
  bool hasDecodeTime = false;
  REFERENCE_TIME decodeTime = 0;  // carried as the sample's media time
  bool syncPoint = false;
};

// Asks the allocator for at least `minBuffers` buffers of at least `minBytes`; E_FAIL when the
// buffers it settles on are smaller than an encoded unit may be.
HRESULT DecideEncodedBuffers(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop, LONG minBuffers, LONG minBytes);

// Copies the unit into a buffer of the pin's allocator and delivers it.
HRESULT DeliverUnit(CBaseOutputPin* pin, const EncodedUnit& unit);

CORVEXA_EXPORT_END
