// The DVB Subtitle Filter on streams from our EN 300 743 writer (tools/make_dvb_subtitles.py):
// each display set becomes one display-sized picture with the boxes where the writer put them,
// in their colours, at their times; only the chosen page shows, an absent page shows nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "interfaces/subtitle_interfaces.h"
#include "outside/decoders/cdvbsubtitlefilter.h"
#include "platform/com/combase.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/stock/csamplegrabber.h"
#include "platform/dshow/testing/test_graph.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

namespace {

namespace fs = std::filesystem;

// Runs a generated transport stream through the demultiplexer, the subtitle filter, a sample
// grabber and a null renderer, then examines the pictures the grabber saw. Each page case writes
// its own stream, switches the filter on, may choose a page, and runs the graph to its end before
// reading the collected pictures. When the page should show, position, size, start time and colour
// are compared with the values given to the writer; otherwise no picture may hold an opaque pixel.
struct Picture {
  REFERENCE_TIME start = -1;
  std::vector<BYTE> bgra;
};

class Pictures : public dshow_testing::SampleWatcher {
 public:
  std::vector<Picture> list;

 protected:
  void OnSample(IMediaSample*, const BYTE* data, LONG length, REFERENCE_TIME start) override {
    // Copies the bytes, since the sample's buffer may be reused once the callback returns and the
    // checks run after the graph has finished.
    list.push_back({start, std::vector<BYTE>(data, data + length)});
  }
};

struct Box {
  int x, y, w, h;
};

// The opaque pixels' bounding box; w = 0 when there are none.
Box OpaqueBounds(const std::vector<BYTE>& bgra) {
  // Both ends start outside the picture, so the first opaque pixel replaces all four values, and a
  // maxX still at -1 means none was found.
  int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
  for (int y = 0; y < CDvbSubtitleFilter::kHeight; ++y)
    for (int x = 0; x < CDvbSubtitleFilter::kWidth; ++x)
      if (bgra[(static_cast<size_t>(y) * CDvbSubtitleFilter::kWidth + x) * 4 + 3] != 0) {
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
      }
  if (maxX < 0) return {0, 0, 0, 0};
  // Both ends are inclusive, hence the + 1: columns 100 to 299 give a width of 200.
  return {minX, minY, maxX - minX + 1, maxY - minY + 1};
}

struct PageCase {
  const char* name;
  // When false, SetPage is not called and the two page numbers below are unused.
  bool setPage;
  WORD composition;
  WORD ancillary;
  bool shown;  // the boxes appear
};

// The stream is written with page 1,1. The pair 9,1 can therefore match only by its ancillary
// number, and 7,7 matches neither.
const PageCase kPages[] = {
    {"EveryPageWhenNoneIsChosen", false, 0, 0, true},
    {"TheWrittenPage", true, 1, 1, true},
    {"TheWrittenPageAsAncillary", true, 9, 1, true},
    {"AnAbsentPageShowsNothing", true, 7, 7, false},
};

class DvbSubtitles : public ::testing::TestWithParam<PageCase> {
 protected:
  static void SetUpTestSuite() {
    home_ = MakeProcessHome("dvbsub");
    ASSERT_EQ(S_OK, RegisterDvbSubtitleFilter());
  }
  // Shared by the whole suite; cases stay apart because each names its .ts file after itself.
  static fs::path home_;
};
fs::path DvbSubtitles::home_;

TEST_P(DvbSubtitles, DisplaySetsBecomePicturesAtTheirTimes) {
  const PageCase& c = GetParam();
  fs::path ts = home_ / (std::string(c.name) + ".ts");
  // A white box low on the screen from 0.5 s to 1.5 s, a blue one higher up from 2 s to 3 s;
  // the writer's clock starts at 1 s.
  std::string command = std::string("python3 '") + CORVEXA_TOOLS_DIR + "/make_dvb_subtitles.py' '" + ts.string() +
                        "' --page 1,1 --show 0.5,1.5,100,400,200,40,0xEB8080 --show 2.0,3.0,300,100,120,60,0x515AF0";
  ASSERT_EQ(0, std::system(command.c_str()));

  Pictures pictures;  // outlives the graph's grabber
  auto graph = MakeObject<CFilterGraph>();
  ComPtr<CMpeg2Demultiplexer> demux;
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddFileDemux(graph.Get(), ts, demux));
  ComPtr<IPin> pin;
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddStreamPin(
      demux.Get(), dshow_testing::StreamType(MEDIATYPE_Stream, MEDIASUBTYPE_DVB_SUBTITLES), u"Subtitle", 0x101, pin));

  ComPtr<IBaseFilter> filter;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CorvexaDVBSubtitleFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&filter)));
  ComPtr<IDVBSubtitleFilter> control;
  ASSERT_EQ(S_OK, filter->QueryInterface(IID_IDVBSubtitleFilter, reinterpret_cast<void**>(&control)));
  LONG enabled = -1;
  ASSERT_EQ(S_OK, control->GetEnable(&enabled));
  EXPECT_EQ(0, enabled) << "off until the host switches subtitles on";
  ASSERT_EQ(S_OK, control->Enable(1));
  if (c.setPage) {
    ASSERT_EQ(S_OK, control->SetPage(c.composition, c.ancillary, 0x10));
  }
  // The cast holds because this class ID creates a CDvbSubtitleFilter in the same process.
  auto* subtitles = static_cast<CDvbSubtitleFilter*>(filter.Get());
  auto grabber = MakeObject<CSampleGrabber>();
  auto renderer = MakeObject<CNullRenderer>();
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddChain(
      graph.Get(), pin.Get(),
      {{subtitles, kDVBSubtitleFilterName}, {grabber.Get(), u"Grabber"}, {renderer.Get(), u"Renderer"}}));
  ASSERT_EQ(S_OK, grabber->SetCallback(&pictures, 0));
  RunToCompletion(graph.Get());

  std::lock_guard guard(pictures.lock);
  if (!c.shown) {
    // Pictures may still arrive for an absent page, but they must be fully transparent; an empty
    // list passes too.
    for (const Picture& p : pictures.list) EXPECT_EQ(0, OpaqueBounds(p.bgra).w) << "a picture of another page";
    return;
  }
  // Two shows give four pictures: one with the box when it appears and an empty one when it ends.
  ASSERT_EQ(4u, pictures.list.size());
  struct Want {
    REFERENCE_TIME start;
    Box box;
  };
  // Times are in 100 ns units and include the writer's 1 s offset: a show from 0.5 s starts at 1.5
  // s, or 15000000, and its end at 1.5 s becomes 25000000.
  const Want want[] = {{15000000, {100, 400, 200, 40}}, {25000000, {0, 0, 0, 0}},
                       {30000000, {300, 100, 120, 60}}, {40000000, {0, 0, 0, 0}}};
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const Picture& p = pictures.list[i];
    // Has to stop the test on a mismatch, because OpaqueBounds indexes a full-sized picture
    // without checking the length.
    ASSERT_EQ(static_cast<size_t>(CDvbSubtitleFilter::kWidth * CDvbSubtitleFilter::kHeight * 4), p.bgra.size());
    EXPECT_EQ(want[i].start, p.start);
    Box b = OpaqueBounds(p.bgra);
    EXPECT_EQ(want[i].box.x, b.x);
    EXPECT_EQ(want[i].box.y, b.y);
    EXPECT_EQ(want[i].box.w, b.w);
    EXPECT_EQ(want[i].box.h, b.h);
  }
  // The colours: the CLUT's Y, Cr, Cb through BT.601, opaque.
  struct Colour {
    size_t picture;
    int x, y;
    int luma, cr, cb;
  };
  // Each point lies inside its box: 110,410 in the one at 100,400 and 310,120 in the one at
  // 300,100. Pictures 0 and 2 are the two that hold boxes.
  for (const Colour& colour : {Colour{0, 110, 410, 0xEB, 0x80, 0x80}, Colour{2, 310, 120, 0x51, 0x5A, 0xF0}}) {
    const BYTE* px = &pictures.list[colour.picture].bgra[(static_cast<size_t>(colour.y) * CDvbSubtitleFilter::kWidth +
                                                          colour.x) * 4];
    // For the blue box, luma 0x51 is 81, so l is 1.164 * 65, about 75.7. Cr 90 brings red down to
    // about 15, green comes to about 63, and Cb 240 lifts blue to about 302, which is clamped to
    // 255.
    double l = 1.164 * (colour.luma - 16);
    auto clamp = [](double v) { return std::min(255.0, std::max(0.0, v)); };
    double r = clamp(l + 1.596 * (colour.cr - 128));
    double g = clamp(l - 0.813 * (colour.cr - 128) - 0.392 * (colour.cb - 128));
    double b = clamp(l + 2.017 * (colour.cb - 128));
    // Bytes are in blue, green, red, alpha order. The margin of 3 allows for rounding in the
    // filter's own conversion, while alpha must match exactly.
    EXPECT_NEAR(b, px[0], 3);
    EXPECT_NEAR(g, px[1], 3);
    EXPECT_NEAR(r, px[2], 3);
    EXPECT_EQ(255, px[3]);
  }
}

INSTANTIATE_TEST_SUITE_P(Pages, DvbSubtitles, ::testing::ValuesIn(kPages),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
