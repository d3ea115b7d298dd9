// Internal to outside/makerfilters: CTimeShiftFilter, the maker's TimeShift filter: one input,
// one output of the same stream. Once told its file it keeps the stream in CTimeShiftBuffer and
// its output plays from the buffer's read position (pause, seek, resume through the private
// interfaces); before that, or with the file let go, it passes every sample straight through.
// With nothing behind its output it takes the samples as a sink does.
#pragma once

#include <memory>

#include "outside/makerfilters/maker_interfaces.h"
#include "outside/makerfilters/timeshift_buffer.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/cbaseoutputpin.h"

class CTimeShiftFilter;

class CTimeShiftInputPin final : public CBaseInputPin {
 public:
  CTimeShiftInputPin(CTimeShiftFilter* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  HRESULT BeginFlush() override;
  HRESULT EndFlush() override;

 private:
  CTimeShiftFilter* m_shift;
};

class CTimeShiftOutputPin final : public CBaseOutputPin {
 public:
  CTimeShiftOutputPin(CTimeShiftFilter* filter, CCritSec* lock, HRESULT* phr);
  HRESULT CheckMediaType(const CMediaType* type) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;

 private:
  CTimeShiftFilter* m_shift;
};

class CTimeShiftFilter final : public CBaseFilter {
 public:
  explicit CTimeShiftFilter(HRESULT* phr);
  ~CTimeShiftFilter() override;

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  int GetPinCount() override { return 2; }
  CBasePin* GetPin(int n) override;
  HRESULT Pause() override;
  HRESULT Stop() override;

  // From the input pin, on the streaming thread.
  HRESULT OnSample(IMediaSample* sample);
  HRESULT OnEndOfStream();
  bool PassesThrough() const { return !m_buffer.HasFile(); }
  CTimeShiftInputPin* Input() const { return m_input.get(); }
  CTimeShiftOutputPin* Output() const { return m_output.get(); }

 private:
  // Copies `size` bytes into as many output samples as they need.
  HRESULT DeliverBytes(const BYTE* data, LONG size, bool discontinuity);

  CCritSec m_lock;
  std::unique_ptr<CTimeShiftInputPin> m_input;
  std::unique_ptr<CTimeShiftOutputPin> m_output;
  CTimeShiftBuffer m_buffer;
  MakerInterfaces m_interfaces;
};
