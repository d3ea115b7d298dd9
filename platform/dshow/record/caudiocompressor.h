// CAudioCompressor: the installed audio compressors ("PCM", "IMA ADPCM", "Microsoft ADPCM",
// "CCITT A-Law", "CCITT u-Law", "GSM 6.10", "Windows Media Audio V2", "MPEG Layer-3"), the ACM
// Wrapper (PCM to PCM of another rate, size or channel count) and the "LAME Audio Encoder", one
// class on libavcodec and libswresample. 16-bit PCM in; the output pin's IAMStreamConfig lists
// the formats the compressor makes, and the one set there is what it makes.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <vector>

#include "platform/dshow/base/ctransformfilter.h"
#include "platform/dshow/core/cmediatype.h"

class CAudioCompressor final : public CTransformFilter {
 public:
  enum class Kind { Pcm, ImaAdpcm, MsAdpcm, ALaw, MuLaw, Gsm610, Wma2, Mp3 };

  static CUnknown* Create(Kind kind, REFCLSID clsid, IUnknown* pUnkOuter, HRESULT* phr);
  static CUnknown* CreateACMWrapper(IUnknown* pUnkOuter, HRESULT* phr);
  static CUnknown* CreateLameEncoder(IUnknown* pUnkOuter, HRESULT* phr);
  // The name the audio compressor category lists the kind under.
  static const char16_t* CategoryName(Kind kind);

  CAudioCompressor(Kind kind, REFCLSID clsid, IUnknown* pUnkOuter, HRESULT* phr);
  ~CAudioCompressor() override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;
  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;

  // What the output pin's IAMStreamConfig answers with.
  const std::vector<CMediaType>& Formats();
  // One of Formats() by its tag, rate, channels, bits and (when nonzero) byte rate.
  HRESULT SetFormat(const AM_MEDIA_TYPE* pmt);
  // The set format, else the one nearest the input's.
  HRESULT CurrentFormat(CMediaType* pmt);

 protected:
  void CreatePins() override;

 private:
  struct Stream;
  HRESULT DeliverPcm(const BYTE* data, size_t bytes, bool flush);

  Kind m_kind;
  CCritSec m_formatLock;
  std::vector<CMediaType> m_formats;
  bool m_formatsBuilt = false;
  int m_chosen = -1;                // into m_formats
  std::unique_ptr<Stream> m_stream;  // while streaming
};

CORVEXA_EXPORT_END
