// CAvDecoderFilter: the maker's decoders on libavcodec. One class, set up from a row of the
// decoder table (class id, name, the input types it takes): compressed video in, I420 pictures
// out with a VIDEOINFOHEADER; compressed audio in, 16-bit PCM out. A size or format change
// mid-stream is renegotiated with the downstream pin and marked as a discontinuity.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "interfaces/decoder_interfaces.h"
#include "platform/dshow/render/av_decoder.h"
#include "outside/decoders/picture_adjust.h"
#include "platform/dshow/base/coutputqueue.h"
#include "platform/dshow/base/ctransformfilter.h"
#include "platform/dshow/core/videoprocamp.h"
#include "platform/win32/clock.h"

struct DecoderInputType {
  const GUID* majortype;
  const GUID* subtype;
  AvCodecKind kind;
};

class CLine21OutputPin;

struct DecoderClass {
  const CLSID* clsid;
  const char16_t* name;
  bool video;
  bool line21;  // a third pin with the pictures' A/53 captions as line-21 byte pairs
  const DecoderInputType* inputs;
  int inputCount;
};

class CAvDecoderFilter : public CTransformFilter,
                         public IVideoDecoderImage,
                         public IVideoDecoderSettings,
                         public IVideoDecoderStatsData,
                         public IH264DecoderStatistics,
                         public IH264DecoderImage,
                         public IH264DecoderSettings,
                         public IH264DecoderDeinterlace,
                         public IAMVideoProcAmp {
 public:
  CAvDecoderFilter(const DecoderClass& row, IUnknown* pUnk, HRESULT* phr);
  ~CAvDecoderFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT CheckTransform(const CMediaType* mtIn, const CMediaType* mtOut) override;
  HRESULT DecideBufferSize(IMemAllocator* pAllocator, ALLOCATOR_PROPERTIES* pprop) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* pmt) override;
  HRESULT StartStreaming() override;
  HRESULT StopStreaming() override;

  HRESULT Receive(IMediaSample* pSample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

  // Decoder threads for the next start; 0 lets libavcodec choose.
  void SetThreadCount(int threads) { m_threads = threads; }

  // IVideoDecoderImage
  HRESULT GetCurrentImage(BYTE** image, DWORD waitMs, DWORD reserved) override;
  // IVideoDecoderSettings
  HRESULT SetDeinterlaceMode(LONG mode) override;
  HRESULT GetDeinterlaceMode(LONG* mode) override;
  HRESULT GetStatistics(DecoderStatistics* statistics) override;
  HRESULT Method6(LONG a, LONG b) override;
  HRESULT GetDXVAMode(LONG* mode) override;
  HRESULT SetDXVAMode(LONG mode) override;
  // IVideoDecoderStatsData
  HRESULT GetStatsData(DWORD* data) override;
  // IH264DecoderStatistics
  HRESULT GetStatistics(H264DecoderStatistics* statistics) override;
  // IH264DecoderSettings (IH264DecoderImage and IH264DecoderDeinterlace share the methods above)
  HRESULT GetSetting(LONG number, LONG* value) override;
  HRESULT SetSetting(LONG number, LONG value) override;
  // IAMVideoProcAmp: brightness, contrast, hue and saturation, applied to every picture sent
  HRESULT GetRange(LONG Property, LONG* pMin, LONG* pMax, LONG* pSteppingDelta, LONG* pDefault,
                   LONG* pCapsFlags) override;
  HRESULT Set(LONG Property, LONG lValue, LONG Flags) override;
  HRESULT Get(LONG Property, LONG* lValue, LONG* Flags) override;

 private:
  // A decoder for the input's coding (m_kind), with this filter's threads and callbacks.
  bool OpenDecoder();
  const DecoderInputType* InputRow(const CMediaType* mt) const;
  void MakeOutputType(int width, int height, int aspectX, int aspectY, LONGLONG frameTime, CMediaType* mt) const;
  void MakeAudioType(int channels, int rate, CMediaType* mt) const;
  void OnPicture(DecodedPicture& picture);
  void OnAudio(DecodedAudio& audio);
  // Moves the output to `mt` when the downstream pin accepts it; false otherwise.
  bool Renegotiate(const CMediaType& mt, LONG bytesNeeded);
  HRESULT DeliverBytes(const BYTE* data, size_t size, const LONGLONG* start, const LONGLONG* stop, bool sync);
  // A sample of `size` bytes filled in place by `fill` (false: nothing goes out).
  HRESULT Deliver(size_t size, const std::function<bool(IMediaSample*, BYTE*, size_t)>& fill, const LONGLONG* start,
                  const LONGLONG* stop, bool sync);
  void FillStatistics(DWORD values[11]);

  const DecoderClass& m_row;
  AvCodecKind m_kind = AvCodecKind::Mpeg2Video;
  AvCodecKind m_decoderKind = AvCodecKind::Mpeg2Video;  // what m_decoder was made for
  std::vector<BYTE> m_extra;
  std::unique_ptr<AvDecoder> m_decoder;
  // Pictures and sound go downstream on their own thread: a renderer waiting for a sample's
  // time then holds up only its own stream, never the demultiplexer's other outputs.
  std::unique_ptr<COutputQueue> m_queue;
  std::unique_ptr<CLine21OutputPin> m_line21;
  int m_threads = 0;
  // Set from the input type, then from what the stream really is.
  int m_width = 720;
  int m_height = 576;
  int m_aspectX = 4;
  int m_aspectY = 3;
  LONGLONG m_frameTime = 400000;
  int m_channels = 2;
  int m_rate = 48000;
  bool m_typeChanged = false;
  bool m_discontinuity = false;
  HRESULT m_deliveryResult = S_OK;

  // The last picture for GetCurrentImage, guarded by its own condition's mutex.
  ClockCondition m_imageReady;
  DecodedPicture m_lastPicture;
  bool m_havePicture = false;

  std::mutex m_settingsLock;
  ProcAmpSettings m_procAmp;
  LONG m_deinterlaceMode = 0;
  LONG m_dxvaMode = 0;
  std::map<LONG, LONG> m_h264Settings;
  DWORD m_delivered = 0;
  DWORD m_dropped = 0;
  bool m_interlaced = false;
};

// The table of the maker's decoders, and their registration in this process (later calls do
// nothing). The graph calls RegisterDecoderFilters before creating one by class id.
const DecoderClass* DecoderClasses(int* count);
HRESULT RegisterDecoderFilters();

CORVEXA_EXPORT_END
