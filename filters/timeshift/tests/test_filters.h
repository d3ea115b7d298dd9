// Filters for the graph tests: a renderer that keeps every sample (with its discontinuity flag),
// flush and end of stream, and a source whose samples the test pushes by hand.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/cbasefilter.h"
#include "platform/dshow/cbaseinputpin.h"
#include "platform/dshow/cbaseoutputpin.h"

class RecordingRenderer;

class RecordingPin final : public CBaseInputPin {
 public:
  RecordingPin(RecordingRenderer* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  // With acceptReconnect set, the connected peer may reconnect (a dynamic reconnection).
  HRESULT ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
  bool acceptReconnect = false;

 private:
  RecordingRenderer* m_renderer;
};

class RecordingRenderer final : public CBaseFilter {
 public:
  struct Event {
    enum Kind { kSample, kFlush } kind;
    std::vector<BYTE> bytes;
    bool discontinuity;
  };

  RecordingRenderer(IUnknown* pUnk, HRESULT* phr);
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }

  void Add(Event event);
  void SetEndOfStream();
  // Waits (bounded) until `bytes` sample bytes arrived, or the stream ended when `bytes` is 0.
  bool WaitForBytes(size_t bytes);
  bool WaitForEnd();
  std::vector<Event> Events();
  std::vector<BYTE> AllBytes();
  // The last `count` sample bytes (fewer when fewer came).
  std::vector<BYTE> LastBytes(size_t count);
  size_t Bytes();
  bool Ended();
  RecordingPin* Pin() { return m_pin.get(); }

 private:
  CCritSec m_lock;
  std::unique_ptr<RecordingPin> m_pin;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Event> m_events;
  size_t m_bytes = 0;
  bool m_ended = false;
};

class ManualSource;

class ManualPin final : public CBaseOutputPin {
 public:
  ManualPin(ManualSource* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;
  // Quality messages from downstream are counted and answered with `qualityAnswer`.
  HRESULT Notify(IBaseFilter*, Quality) override {
    ++qualityNotices;
    return qualityAnswer;
  }
  HRESULT qualityAnswer = S_OK;
  int qualityNotices = 0;

 private:
  ManualSource* m_source;
};

class ManualSource final : public CBaseFilter {
 public:
  // Offers one media type and agrees buffers of `bufferSize` bytes.
  ManualSource(const GUID& major, const GUID& sub, LONG bufferSize, HRESULT* phr);
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }

  // One sample downstream; the downstream pin's answer.
  HRESULT Push(const BYTE* data, LONG length, bool discontinuity);
  HRESULT PushAll(const std::vector<BYTE>& bytes, size_t sample);
  HRESULT EndOfStream() { return m_pin->DeliverEndOfStream(); }
  ManualPin* Pin() { return m_pin.get(); }

  GUID m_major, m_sub;
  LONG m_bufferSize;

 private:
  CCritSec m_lock;
  std::unique_ptr<ManualPin> m_pin;
};
