// A renderer for the tests: keeps every sample it receives, counts flushes and waits for the
// end of the stream.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/dshow/cbasefilter.h"
#include "platform/dshow/cbaseinputpin.h"

class RecordingRenderer;

class RecordingPin final : public CBaseInputPin {
 public:
  RecordingPin(RecordingRenderer* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;

 private:
  RecordingRenderer* m_renderer;
};

class RecordingRenderer final : public CBaseFilter {
 public:
  struct Event {
    enum Kind { kSample, kFlush } kind;
    std::vector<BYTE> bytes;
  };

  RecordingRenderer(IUnknown* pUnk, HRESULT* phr);
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? m_pin.get() : nullptr; }

  void Add(Event event);
  void SetEndOfStream();
  // Waits until the stream ended or `samples` samples arrived.
  bool WaitFor(size_t samples, bool endOfStream);
  std::vector<Event> Events();

 private:
  CCritSec m_lock;
  std::unique_ptr<RecordingPin> m_pin;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::vector<Event> m_events;
  size_t m_samples = 0;
  bool m_ended = false;
};
