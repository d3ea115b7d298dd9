// The pins every multiplexer has: inputs that hand each sample and their stream's end to the
// multiplexer by their number, and one output of a byte stream. Each multiplexer keeps its own
// type rules for the inputs and names its output's subtype.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseinputpin.h"
#include "platform/dshow/base/cbaseoutputpin.h"

// What the inputs hand on.
class IMuxInputSink {
 public:
  virtual HRESULT ReceiveOn(int index, IMediaSample* sample) = 0;
  virtual HRESULT EndOfStreamOn(int index) = 0;

 protected:
  ~IMuxInputSink() = default;
};

class CMuxInputPin : public CBaseInputPin {
 public:
  CMuxInputPin(const char* objectName, CBaseFilter* filter, IMuxInputSink* sink, int index, CCritSec* lock,
               HRESULT* phr, LPCWSTR name);
  HRESULT Receive(IMediaSample* sample) override;
  HRESULT EndOfStream() override;
  int Index() const { return m_index; }

 private:
  IMuxInputSink* m_sink;
  int m_index;
};

// At least `buffers` buffers of `bytes` are asked for; fewer than `leastBytes` a buffer refuses
// the allocator.
struct MuxOutputBuffers {
  LONG buffers;
  LONG bytes;
  LONG leastBytes;
};

class CMuxOutputPin : public CBaseOutputPin {
 public:
  CMuxOutputPin(const char* objectName, CBaseFilter* filter, CCritSec* lock, HRESULT* phr, LPCWSTR name,
                MuxOutputBuffers buffers);
  // Any byte stream; the first (only) type offered is the multiplexer's subtype.
  HRESULT CheckMediaType(const CMediaType* pmt) override;
  HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
  HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pProp) override;

 protected:
  virtual const GUID& StreamSubtype() const = 0;

 private:
  MuxOutputBuffers m_buffers;
};

CORVEXA_EXPORT_END
