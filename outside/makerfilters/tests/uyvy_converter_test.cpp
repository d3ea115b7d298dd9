// The UYVY To YUY2 Converter between a UYVY picture source and a capturing renderer: the bytes of
// each pixel pair reordered, the size kept, other input types refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "interfaces/maker_filter_classes.h"
#include "outside/makerfilters/tests/maker_test_support.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/testing/test_filters.h"

namespace {

using namespace maker_testing;

DS_GUID(CLSID_TestPackedSource, 0x5E1A0C11, 0x7A0B, 0x4C55, 0x9E, 0x21, 0x6B, 0x0A, 0x51, 0x3D, 0x77, 0x03);

// One packed 4:2:2 picture of the given subtype, then the end of the stream.
class PackedSource : public CSource {
 public:
  PackedSource(const GUID& subtype, std::vector<BYTE> bytes, int width, int height)
      : CSource("PackedSource", nullptr, CLSID_TestPackedSource), subtype(subtype), bytes(std::move(bytes)),
        width(width), height(height) {
    HRESULT hr = S_OK;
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
      want.cBuffers = 1;
      want.cbBuffer = static_cast<LONG>(p_->bytes.size());
      return alloc->SetProperties(&want, &actual);
    }
    HRESULT OnThreadStartPlay() override {
      sent_ = false;
      return S_OK;
    }
    HRESULT FillBuffer(IMediaSample* sample) override {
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

class UYVYConverter : public MakerFilterTest {};

// The picture's subtype, size and bit depth as a connection carries them.
struct Shape {
  GUID subtype;
  LONG width, height;
  WORD bits;
};
Shape ShapeOf(const AM_MEDIA_TYPE& type) {
  const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
  return {type.subtype, v->bmiHeader.biWidth, v->bmiHeader.biHeight, v->bmiHeader.biBitCount};
}

TEST_F(UYVYConverter, ReordersEachPixelPairAndKeepsTheSize) {
  const int width = 8, height = 4;
  std::vector<BYTE> uyvy(static_cast<size_t>(width) * height * 2);
  for (size_t i = 0; i < uyvy.size(); i += 4) {
    uyvy[i] = 0x10;                          // U
    uyvy[i + 1] = static_cast<BYTE>(i);      // Y0
    uyvy[i + 2] = 0xF0;                      // V
    uyvy[i + 3] = static_cast<BYTE>(i + 1);  // Y1
  }
  auto graph = MakeObject<CFilterGraph>();
  ComPtr<PackedSource> source(new PackedSource(MEDIASUBTYPE_UYVY, uyvy, width, height));
  ComPtr<IBaseFilter> converter = Create(CLSID_CorvexaUYVYToYUY2);
  ASSERT_TRUE(converter);
  auto renderer = MakeObject<CapturingRenderer>();
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(converter.Get(), u"Corvexa UYVY To YUY2 Converter");
  graph->AddFilter(renderer.Get(), u"Renderer");
  ASSERT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(converter.Get(), PINDIR_INPUT), nullptr), S_OK);
  ASSERT_EQ(graph->ConnectDirect(Pin(converter.Get(), PINDIR_OUTPUT), PinAt(renderer.Get(), 0), nullptr), S_OK);
  AM_MEDIA_TYPE out{};
  ASSERT_EQ(Pin(converter.Get(), PINDIR_OUTPUT)->ConnectionMediaType(&out), S_OK);
  ASSERT_EQ(out.formattype, FORMAT_VideoInfo);
  const Shape shape = ShapeOf(out);
  FreeMediaType(out);
  EXPECT_EQ(shape.subtype, MEDIASUBTYPE_YUY2);
  EXPECT_EQ(shape.width, width);
  EXPECT_EQ(shape.height, height);
  EXPECT_EQ(shape.bits, 16);

  RunToCompletion(graph.Get());
  ASSERT_EQ(renderer->samples.size(), 1u);
  std::vector<BYTE> yuy2(uyvy.size());
  for (size_t i = 0; i < uyvy.size(); i += 4) {
    yuy2[i] = static_cast<BYTE>(i);
    yuy2[i + 1] = 0x10;
    yuy2[i + 2] = static_cast<BYTE>(i + 1);
    yuy2[i + 3] = 0xF0;
  }
  EXPECT_EQ(renderer->samples[0].bytes, yuy2);
}

TEST_F(UYVYConverter, RefusesAnythingButUYVY) {
  auto graph = MakeObject<CFilterGraph>();
  ComPtr<PackedSource> source(new PackedSource(MEDIASUBTYPE_YUY2, std::vector<BYTE>(64), 8, 4));
  ComPtr<IBaseFilter> converter = Create(CLSID_CorvexaUYVYToYUY2);
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(converter.Get(), u"Converter");
  EXPECT_TRUE(FAILED(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(converter.Get(), PINDIR_INPUT), nullptr)));
}

}  // namespace
