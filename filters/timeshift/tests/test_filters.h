// Filters for the graph tests: the shared recording renderer, and a source whose samples the
// test pushes by hand.
#pragma once

#include <memory>
#include <vector>

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/testing/recording_renderer.h"

using dshow_testing::RecordingPin;
using dshow_testing::RecordingRenderer;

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
