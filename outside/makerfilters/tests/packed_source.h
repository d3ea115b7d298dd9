// A test source of one packed video picture (YUY2, UYVY) of given bytes and size, then the end
// of the stream: what the maker filter tests feed the picture filters.
#pragma once

#include <cstring>
#include <utility>
#include <vector>

#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/core/uuids.h"

namespace maker_testing {

// Feeds a graph one fixed picture and then ends the stream. The filter holds the subtype, bytes
// and size; its single output pin reads them through a back pointer to offer the media type, size
// the buffer and fill the sample. The sent_ flag, reset whenever the streaming thread starts to
// play, limits each run to one picture.
DS_GUID(CLSID_TestPackedSource, 0x5E1A0C11, 0x7A0B, 0x4C55, 0x9E, 0x21, 0x6B, 0x0A, 0x51, 0x3D, 0x77, 0x03);

class PackedSource : public CSource {
 public:
  PackedSource(const GUID& subtype, std::vector<BYTE> bytes, int width, int height)
      : CSource("PackedSource", nullptr, CLSID_TestPackedSource), subtype(subtype), bytes(std::move(bytes)),
        width(width), height(height) {
    HRESULT hr = S_OK;
    // The base constructor adds the pin to this filter, and CSource deletes its pins, so the
    // pointer need not be kept.
    new Stream(&hr, this);
  }
  GUID subtype;
  std::vector<BYTE> bytes;
  int width, height;

 private:
  class Stream : public CSourceStream {
   public:
    Stream(HRESULT* phr, PackedSource* parent) : CSourceStream("PackedStream", phr, parent, u"Out"), p_(parent) {}
    HRESULT GetMediaType(CMediaType* mt) override {
      CMediaType type(&MEDIATYPE_Video);
      type.SetSubtype(&p_->subtype);
      type.SetFormatType(&FORMAT_VideoInfo);
      VIDEOINFOHEADER v{};
      // In units of 100 ns: 40 ms a frame, the same span as the sample's stop time.
      v.AvgTimePerFrame = 400000;
      v.bmiHeader.biSize = 40;
      v.bmiHeader.biWidth = p_->width;
      v.bmiHeader.biHeight = p_->height;
      v.bmiHeader.biPlanes = 1;
      v.bmiHeader.biBitCount = 16;
      v.bmiHeader.biCompression = p_->subtype.Data1;  // the FourCC
      v.bmiHeader.biSizeImage = static_cast<DWORD>(p_->bytes.size());
      type.SetFormat(reinterpret_cast<const BYTE*>(&v), sizeof v);
      *mt = type;
      return S_OK;
    }
    using CSourceStream::GetMediaType;
    HRESULT DecideBufferSize(IMemAllocator* alloc, ALLOCATOR_PROPERTIES* props) override {
      ALLOCATOR_PROPERTIES want = *props, actual;
      // One buffer for the whole picture, since FillBuffer copies all the bytes at once.
      want.cBuffers = 1;
      want.cbBuffer = static_cast<LONG>(p_->bytes.size());
      return alloc->SetProperties(&want, &actual);
    }
    HRESULT OnThreadStartPlay() override {
      sent_ = false;
      return S_OK;
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
      // S_FALSE makes the base class's loop deliver the end of the stream and stop asking for
      // samples.
      if (sent_) return S_FALSE;
      sent_ = true;
      BYTE* out = nullptr;
      sample->GetPointer(&out);
      std::memcpy(out, p_->bytes.data(), p_->bytes.size());
      sample->SetActualDataLength(static_cast<LONG>(p_->bytes.size()));
      REFERENCE_TIME start = 0, stop = 400000;
      sample->SetTime(&start, &stop);
      sample->SetSyncPoint(TRUE);
      return S_OK;
    }

   private:
    PackedSource* p_;
    bool sent_ = false;
  };
};

}  // namespace maker_testing
