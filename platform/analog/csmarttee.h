// Smart Tee: one input, a "Capture" output that gets every sample as it came and a "Preview"
// output that gets a copy without times, dropped when the capture is already late on the graph
// clock or when the preview has no free buffer, so a slow preview never holds up a recording.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <atomic>
#include <memory>

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/cbaseoutputpin.h"

DEFINE_GUID(CLSID_SmartTee, 0xCC58E280, 0x8AA1, 0x11D1, 0xB3, 0xF1, 0x00, 0xAA, 0x00, 0x37, 0x61, 0xC5);

class CSmartTee;

class CSmartTeeInputPin : public CBaseInputPin {
 public:
  CSmartTeeInputPin(CSmartTee* tee, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* mediaType) override;
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;
  HRESULT NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;
  HRESULT CompleteConnect(IPin* receivePin) override;

 private:
  CSmartTee* tee_;
};

class CSmartTeeOutputPin : public CBaseOutputPin {
 public:
  CSmartTeeOutputPin(CSmartTee* tee, HRESULT* phr, LPCWSTR name);
  HRESULT CheckMediaType(const CMediaType* mediaType) override;
  HRESULT GetMediaType(int position, CMediaType* mediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
  HRESULT CheckConnect(IPin* pin) override;

 private:
  CSmartTee* tee_;
};

class CSmartTee : public CBaseFilter {
 public:
  CSmartTee(IUnknown* pUnk, HRESULT* phr);
  ~CSmartTee() override;
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  int GetPinCount() override { return 3; }
  CBasePin* GetPin(int n) override;

  CSmartTeeInputPin* Input() { return input_.get(); }
  // Preview samples dropped since the graph last ran.
  LONG DroppedPreviewFrames() const { return dropped_; }
  HRESULT Pause() override;

 private:
  friend class CSmartTeeInputPin;
  friend class CSmartTeeOutputPin;
  bool PreviewIsLate(IMediaSample* sample);

  CCritSec lock_;
  std::unique_ptr<CSmartTeeInputPin> input_;
  std::unique_ptr<CSmartTeeOutputPin> capture_, preview_;
  std::atomic<LONG> dropped_{0};
};

CORVEXA_EXPORT_END
