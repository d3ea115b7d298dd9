// Filters used only by the tests: a source that pushes a byte buffer in chunks of any size,
// and a renderer whose Receive can be held until the graph stops or flushes it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"

DS_GUID(CLSID_TestMemorySource, 0x1B2C3D4E, 0x0001, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01);
DS_GUID(CLSID_TestCapturingRenderer, 0x1B2C3D4E, 0x0006, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06);
DS_GUID(CLSID_TestBlockingRenderer, 0x1B2C3D4E, 0x0002, 0x4000, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02);

class MemorySource : public CSource {
 public:
  MemorySource(IUnknown* pUnk, HRESULT* phr);
  void SetData(std::vector<BYTE> data, LONG chunk) {
    m_data = std::move(data);
    m_chunk = chunk;
  }
  // With repeat, the buffer is sent again and again until the filter stops.
  void SetRepeat(bool repeat) { m_repeat = repeat; }
  // The stream subtype offered (a transport stream unless told).
  void SetSubtype(const GUID& subtype) { m_subtype = subtype; }
  const GUID& Subtype() const { return m_subtype; }
  const std::vector<BYTE>& Data() const { return m_data; }
  LONG Chunk() const { return m_chunk; }
  bool Repeat() const { return m_repeat; }

 private:
  std::vector<BYTE> m_data;
  LONG m_chunk = 188;
  bool m_repeat = false;
  GUID m_subtype = MEDIASUBTYPE_MPEG2_TRANSPORT;
};

class MemoryStream : public CSourceStream {
 public:
  MemoryStream(HRESULT* phr, MemorySource* parent)
      : CSourceStream("MemoryStream", phr, parent, u"Out"), m_parent(parent) {}
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadStartPlay() override {
    m_offset = 0;
    return S_OK;
  }
  HRESULT GetMediaType(CMediaType* mt) override;
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override;

 private:
  MemorySource* m_parent;
  size_t m_offset = 0;
};

// Keeps a copy of every sample it gets, with its flags and time.
struct CapturedSample {
  std::vector<BYTE> bytes;
  bool discontinuity;
  bool syncPoint;
  bool timed;
  REFERENCE_TIME start;
  bool mediaTimed;  // media times: a section's PID (platform/dshow/stock/section_sample.h)
  LONGLONG mediaStart, mediaStop;
};

class CapturingRenderer;

class CapturingInputPin : public CBaseInputPin {
 public:
  CapturingInputPin(CapturingRenderer* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT EndFlush() override;

 private:
  CapturingRenderer* m_renderer;
};

class CapturingRenderer : public CBaseFilter {
 public:
  CapturingRenderer(IUnknown* pUnk, HRESULT* phr);
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }
  std::vector<CapturedSample> samples;
  std::atomic<int> endOfStreams{0};
  // Runs on the streaming thread after each sample is kept.
  std::function<void()> onSample;
  // Samples the pin refused (flushing, stopped).
  std::atomic<int> refused{0};
  // Runs as a flush ends, before the pin takes samples again.
  std::function<void()> onEndFlush;

 private:
  CCritSec m_lock;
  std::unique_ptr<CapturingInputPin> m_pin;
};

class BlockingRenderer;

class BlockingInputPin : public CBaseInputPin {
 public:
  BlockingInputPin(BlockingRenderer* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT BeginFlush() override;

 private:
  BlockingRenderer* m_renderer;
};

class BlockingRenderer : public CBaseFilter {
 public:
  BlockingRenderer(IUnknown* pUnk, HRESULT* phr);
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }
  HRESULT Stop() override;

  // Holds the streaming thread inside Receive (with the sample) until released.
  void Hold(bool hold);
  // Waits until a streaming thread is held.
  void WaitUntilHeld();
  HRESULT HeldReceive(IMediaSample* sample);
  void ReleaseHeld();
  bool IsHeld() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_held;
  }

 private:
  CCritSec m_lock;
  std::unique_ptr<BlockingInputPin> m_pin;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_hold = false;
  bool m_held = false;
  bool m_released = false;
};
