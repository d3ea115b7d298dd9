// CAvFileSource: a media file read by FFmpeg's demultiplexers (MP4, Matroska, AVI, MPEG program
// and transport streams, MP3, WAV, M4A, WMA, FLAC...), one output pin for its video and one for
// its sound. A stream the maker's decoders take (MPEG-1/2 video, H.264, MPEG audio, AC-3, AAC)
// leaves compressed, H.264 as Annex B; any other is decoded here into I420 or 16-bit PCM. The
// video type states the picture's display aspect from the stream's sample aspect ratio. Sample
// times are on the graph's stream-time line from the start or the last seek; IMediaSeeking gives
// the length and the position being played and seeks (a picture lands on the key frame before
// the target, and the position with it). A play whose first sample is ready only after the clock
// has run on starts with that sample. End of file is sent downstream on every pin.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>
#include <string>

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/media_time_seeking.h"
#include "platform/dshow/core/graph_interfaces.h"

DS_GUID(CLSID_CorvexaAvFileSource, 0x7C1E5A30, 0x4B2D, 0x4E8F, 0x9A, 0x61, 0x3D, 0x52, 0x0B, 0x7E, 0x94, 0xC8);

class CAvSourcePin;

class CAvFileSource : public CBaseFilter, public CMediaTimeSeeking {
 public:
  CAvFileSource(IUnknown* pUnk, HRESULT* phr);
  ~CAvFileSource() override;

  // Opens the file and makes the pins; fails when it holds no video or sound stream.
  HRESULT Open(const std::u16string& path);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  int GetPinCount() override;
  CBasePin* GetPin(int n) override;
  HRESULT Stop() override;
  HRESULT Pause() override;
  HRESULT Run(REFERENCE_TIME tStart) override;

  HRESULT GetCapabilities(DWORD* pCapabilities) override;
  HRESULT GetDuration(LONGLONG* pDuration) override;
  HRESULT GetStopPosition(LONGLONG* pStop) override;
  HRESULT GetCurrentPosition(LONGLONG* pCurrent) override;
  HRESULT SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
  HRESULT GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
  HRESULT GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
  HRESULT SetRate(double dRate) override;
  HRESULT GetRate(double* pdRate) override;
  HRESULT GetPreroll(LONGLONG* pllPreroll) override;

  // The file time (from its first sample, 100-ns units) the last seek landed on.
  LONGLONG LandedAt() const;

 private:
  struct Reader;
  void StartThread();
  void StopThread();
  void ThreadProc();
  REFERENCE_TIME StreamTimeNow() const;

  CCritSec m_lock;
  std::unique_ptr<Reader> m_reader;
};

// A source over `path`, held by the caller; fails as Open does.
HRESULT CreateAvFileSource(const std::u16string& path, IBaseFilter** filter);

CORVEXA_EXPORT_END
