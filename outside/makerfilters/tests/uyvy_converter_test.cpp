// The UYVY To YUY2 Converter between a UYVY picture source and a capturing renderer: the bytes of
// each pixel pair reordered, the size kept, other input types refused.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "interfaces/maker_filter_classes.h"
#include "outside/makerfilters/tests/maker_test_support.h"
#include "outside/makerfilters/tests/packed_source.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/testing/test_filters.h"

namespace {

using namespace maker_testing;

// Two tests build a small filter graph around a converter made by Create and link the pins with
// ConnectDirect, so each link must be agreed by exactly the two pins named. The first reads the
// output type while the pins are connected, then runs the graph to its end and compares the one
// captured sample byte for byte. The second stops at the input connection, which must fail.
class UYVYConverter : public MakerFilterTest {};

// The picture's subtype, size and bit depth as a connection carries them.
struct Shape {
  GUID subtype;
  LONG width, height;
  WORD bits;
};
// Reads the format block as a VIDEOINFOHEADER without looking at formattype, so the caller checks
// that first and calls this before FreeMediaType releases the block.
Shape ShapeOf(const AM_MEDIA_TYPE& type) {
  const auto* v = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
  return {type.subtype, v->bmiHeader.biWidth, v->bmiHeader.biHeight, v->bmiHeader.biBitCount};
}

TEST_F(UYVYConverter, ReordersEachPixelPairAndKeepsTheSize) {
  const int width = 8, height = 4;
  std::vector<BYTE> uyvy(static_cast<size_t>(width) * height * 2);
  // Four bytes carry two pixels. The luma runs 0, 1, 4, 5 up to 60, 61, so swapped pixels or
  // misplaced pairs show up in the comparison.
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
  // For i = 4 the input 10 04 F0 05 must come out as 04 10 05 F0.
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
  // 64 bytes is a whole 8 by 4 picture at two bytes a pixel.
  ComPtr<PackedSource> source(new PackedSource(MEDIASUBTYPE_YUY2, std::vector<BYTE>(64), 8, 4));
  ComPtr<IBaseFilter> converter = Create(CLSID_CorvexaUYVYToYUY2);
  graph->AddFilter(source.Get(), u"Source");
  graph->AddFilter(converter.Get(), u"Converter");
  EXPECT_TRUE(FAILED(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(converter.Get(), PINDIR_INPUT), nullptr)));
}

}  // namespace
