// The Snapshot filter's still of an interlaced picture: with its deinterlace mode on, the two
// fields are blended (no line differs from the next); with it off the still keeps every line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "outside/makerfilters/tests/maker_test_support.h"
#include "outside/makerfilters/tests/packed_source.h"
#include "platform/dshow/testing/test_filters.h"

namespace {

using namespace maker_testing;

class Snapshot : public MakerFilterTest {};

// A YUY2 picture whose fields differ completely, as a fast pan between two fields looks: the
// even lines white (Y 235), the odd ones black (Y 16), no colour.
std::vector<BYTE> CombedPicture(int width, int height) {
  std::vector<BYTE> yuy2(static_cast<size_t>(width) * height * 2);
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width * 2; x += 2) {
      BYTE* p = &yuy2[static_cast<size_t>(row) * width * 2 + x];
      p[0] = row % 2 == 0 ? 235 : 16;
      p[1] = 128;
    }
  return yuy2;
}

// The largest difference between a pixel and the one below it in a 24-bit DIB.
int LargestStepBetweenRows(const BYTE* dib) {
  BITMAPINFOHEADER header{};
  std::memcpy(&header, dib, sizeof header);
  const size_t stride = (static_cast<size_t>(header.biWidth) * 3 + 3) & ~size_t{3};
  const BYTE* pixels = dib + sizeof header;
  int largest = 0;
  for (LONG row = 0; row + 1 < std::abs(header.biHeight); ++row)
    for (size_t i = 0; i < static_cast<size_t>(header.biWidth) * 3; ++i)
      largest = std::max(largest, std::abs(pixels[stride * row + i] - pixels[stride * (row + 1) + i]));
  return largest;
}

TEST_F(Snapshot, DeinterlaceBlendsTheFieldsOfTheStill) {
  constexpr int kWidth = 16, kHeight = 8;
  const struct Case {
    LONG mode;
    bool combed;
  } kCases[] = {{0, true}, {2, false}, {1, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.mode);
    auto graph = MakeObject<CFilterGraph>();
    ComPtr<PackedSource> source(new PackedSource(MEDIASUBTYPE_YUY2, CombedPicture(kWidth, kHeight), kWidth, kHeight));
    ComPtr<IBaseFilter> snapshot = Create(CLSID_CorvexaSnapshot);
    ASSERT_TRUE(snapshot);
    auto renderer = MakeObject<CapturingRenderer>();
    graph->AddFilter(source.Get(), u"Source");
    graph->AddFilter(snapshot.Get(), u"Corvexa Snapshot");
    graph->AddFilter(renderer.Get(), u"Renderer");
    ASSERT_EQ(graph->ConnectDirect(PinAt(source.Get(), 0), Pin(snapshot.Get(), PINDIR_INPUT), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(snapshot.Get(), PINDIR_OUTPUT), PinAt(renderer.Get(), 0), nullptr), S_OK);
    ComPtr<ISnapshotFilter> control;
    ASSERT_EQ(snapshot->QueryInterface(IID_ISnapshotFilter, reinterpret_cast<void**>(&control)), S_OK);
    ASSERT_EQ(control->SetDeinterlaceMode(c.mode), S_OK);
    RunToCompletion(graph.Get());
    // The picture itself passes unchanged.
    ASSERT_EQ(renderer->samples.size(), 1u);
    EXPECT_EQ(renderer->samples[0].bytes, CombedPicture(kWidth, kHeight));
    BYTE* dib = nullptr;
    ASSERT_EQ(control->Capture(&dib, 1000), S_OK);
    const int step = LargestStepBetweenRows(dib);
    CoTaskMemFree(dib);
    if (c.combed)
      EXPECT_GT(step, 200);  // white against black, line by line
    else
      EXPECT_LE(step, 2);
  }
}

}  // namespace
