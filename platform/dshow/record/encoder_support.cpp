/*
 * Reads format blocks out of media types, sizes allocators and turns an encoded unit into a
 * delivered media sample. The format readers check type, length and presence before any field is
 * touched, and two of them return pointers into the media type itself, so these last no longer
 * than its format block.
 */
#include "platform/dshow/record/encoder_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/win32/debug.h"

void LogRecording(const char* tag, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Text beyond 511 characters is cut off, not overrun.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string line = std::string("[") + tag + "] " + text + "\n";
  OutputDebugStringA(line.c_str());
}

const VIDEOINFOHEADER* VideoInfo(const CMediaType& mt) {
  if (*mt.FormatType() != FORMAT_VideoInfo || mt.FormatLength() < sizeof(VIDEOINFOHEADER) || !mt.Format())
    return nullptr;
  return reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format());
}

std::optional<VIDEOINFOHEADER> PictureInfo(const CMediaType& mt) {
  if (const VIDEOINFOHEADER* vih = VideoInfo(mt)) return *vih;
  if (*mt.FormatType() != FORMAT_VideoInfo2 || mt.FormatLength() < sizeof(VIDEOINFOHEADER2) || !mt.Format())
    return std::nullopt;
  // A VIDEOINFOHEADER2 has interlace and aspect fields ahead of bmiHeader, so a plain cast would
  // misread the bitmap header; the shared fields are carried over one by one and the others are
  // lost.
  VIDEOINFOHEADER2 v2;
  std::memcpy(&v2, mt.Format(), sizeof v2);
  VIDEOINFOHEADER v{};
  v.rcSource = v2.rcSource;
  v.rcTarget = v2.rcTarget;
  v.dwBitRate = v2.dwBitRate;
  v.dwBitErrorRate = v2.dwBitErrorRate;
  v.AvgTimePerFrame = v2.AvgTimePerFrame;
  v.bmiHeader = v2.bmiHeader;
  return v;
}

const WAVEFORMATEX* WaveFormat(const CMediaType& mt) {
  // cbSize may be left out of a plain PCM format.
  if (*mt.FormatType() != FORMAT_WaveFormatEx || mt.FormatLength() < sizeof(WAVEFORMATEX) - sizeof(WORD) ||
      !mt.Format())
    return nullptr;
  // The block may be only 16 bytes long, so check FormatLength() before reading cbSize.
  return reinterpret_cast<const WAVEFORMATEX*>(mt.Format());
}

HRESULT DecideEncodedBuffers(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop, LONG minBuffers, LONG minBytes) {
  ALLOCATOR_PROPERTIES want = *pprop, actual{};
  if (want.cBuffers < minBuffers) want.cBuffers = minBuffers;
  if (want.cbBuffer < minBytes) want.cbBuffer = minBytes;
  HRESULT hr = pAllocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer < minBytes ? E_FAIL : S_OK;
}

HRESULT DeliverUnit(CBaseOutputPin* pin, const EncodedUnit& unit) {
  if (!pin->IsConnected()) return S_OK;
  IMediaSample* sample = nullptr;
  HRESULT hr = pin->GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
  if (FAILED(hr)) return hr;
  BYTE* buffer = nullptr;
  sample->GetPointer(&buffer);
  // The size is checked before the copy, and the sample has to be released on this path too or the
  // allocator would run short of buffers.
  if (unit.size > sample->GetSize()) {
    LogRecording("Recording", "unit of %d bytes exceeds the %d-byte buffer", static_cast<int>(unit.size),
                 static_cast<int>(sample->GetSize()));
    sample->Release();
    return E_FAIL;
  }
  std::memcpy(buffer, unit.data, static_cast<size_t>(unit.size));
  sample->SetActualDataLength(unit.size);
  REFERENCE_TIME start = unit.start, stop = unit.stop;
  sample->SetTime(&start, &stop);
  if (unit.hasDecodeTime) {
    // The decode time travels as the media start; the stop is just one past it to form a valid
    // span and says nothing about duration.
    LONGLONG mediaStart = unit.decodeTime, mediaStop = unit.decodeTime + 1;
    sample->SetMediaTime(&mediaStart, &mediaStop);
  } else {
    // Samples come back from a pool, so a media time left by an earlier unit has to be cleared.
    sample->SetMediaTime(nullptr, nullptr);
  }
  sample->SetSyncPoint(unit.syncPoint ? TRUE : FALSE);
  hr = pin->Deliver(sample);
  sample->Release();
  return hr;
}
