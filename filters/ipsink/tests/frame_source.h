// A source that pushes a list of Ethernet frames, one frame per sample, then ends the stream.
#pragma once

#include <cstring>
#include <vector>

#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/core/uuids.h"

// Feeds a prepared list of frames into a filter graph. The streaming thread copies one frame into
// each sample and reports S_FALSE once the list is used up, which ends the stream. The pin reads
// the vector inside its parent without a lock, so the list must be filled before the graph runs.
class FrameSource;

class FrameStream final : public CSourceStream {
 public:
  FrameStream(HRESULT* phr, FrameSource* parent);
  HRESULT FillBuffer(IMediaSample* sample) override;
  HRESULT OnThreadStartPlay() override {
    // Starting over here lets a second run send the list from its first frame.
    m_next = 0;
    return S_OK;
  }
  HRESULT GetMediaType(CMediaType* mt) override {
    mt->InitMediaType();
    mt->SetType(&MEDIATYPE_Stream);
    return S_OK;
  }
  using CSourceStream::GetMediaType;
  HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
    ALLOCATOR_PROPERTIES want = *props;
    want.cBuffers = std::max<LONG>(want.cBuffers, 4);
    want.cbBuffer = std::max<LONG>(want.cbBuffer, 70000);
    ALLOCATOR_PROPERTIES actual;
    return alloc->SetProperties(&want, &actual);
  }

 private:
  FrameSource* m_parent;
  size_t m_next = 0;
};

class FrameSource final : public CSource {
 public:
  FrameSource(IUnknown* pUnk, HRESULT* phr) : CSource("FrameSource", pUnk, GUID_NULL, phr) {
    HRESULT hr = S_OK;
    // The pointer is not kept: the CSourceStream constructor adds the pin to its CSource parent,
    // whose destructor deletes it.
    new FrameStream(&hr, this);
  }
  std::vector<std::vector<BYTE>> frames;
};

inline FrameStream::FrameStream(HRESULT* phr, FrameSource* parent)
    : CSourceStream("FrameStream", phr, parent, u"Out"), m_parent(parent) {}

inline HRESULT FrameStream::FillBuffer(IMediaSample* sample) {
  if (m_next >= m_parent->frames.size()) return S_FALSE;
  const std::vector<BYTE>& frame = m_parent->frames[m_next++];
  BYTE* out = nullptr;
  sample->GetPointer(&out);
  // A frame longer than the sample's buffer is cut to fit.
  size_t take = std::min<size_t>(frame.size(), static_cast<size_t>(sample->GetSize()));
  if (take) std::memcpy(out, frame.data(), take);
  sample->SetActualDataLength(static_cast<LONG>(take));
  return S_OK;
}
