// The Teletext Filter on streams from our EN 300 472 writer (tools/make_teletext.py): the
// chosen page arrives as a picture and as the text libzvbi reads from it; another page shows
// its own rows; a page that is never sent shows nothing.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "interfaces/subtitle_interfaces.h"
#include "outside/decoders/cteletextfilter.h"
#include "platform/com/combase.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/stock/csamplegrabber.h"
#include "platform/dshow/testing/test_graph.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/testing/process_home.h"
#include "platform/win32/call_token.h"
#include "platform/win32/utf.h"

namespace {

namespace fs = std::filesystem;

class PageCounter : public dshow_testing::SampleWatcher {
 public:
  int pictures = 0;
  REFERENCE_TIME firstTime = -1;
  LONG lastOpaque = 0;

 protected:
  void OnSample(IMediaSample*, const BYTE* data, LONG length, REFERENCE_TIME start) override {
    LONG opaque = 0;
    for (LONG i = 3; i < length; i += 4) opaque += data[i] != 0;
    ++pictures;
    if (start >= 0 && firstTime < 0) firstTime = start;
    lastOpaque = opaque;
  }
};

struct TeletextCase {
  const char* name;
  LONG page;
  const char* expected;  // text on the page; null: no page at all
};

const TeletextCase kTeletextCases[] = {
    {"FirstPage", 0x100, "HELLO FROM ROW ONE"},
    {"SecondPage", 0x101, "OTHER PAGE"},
    {"AbsentPage", 0x555, nullptr},
};

class Teletext : public ::testing::TestWithParam<TeletextCase> {
 protected:
  static void SetUpTestSuite() {
    home_ = MakeProcessHome("teletext");
    ASSERT_EQ(S_OK, RegisterTeletextFilter());
  }
  static fs::path home_;
};
fs::path Teletext::home_;

// The writer's two pages on PID 0x102 through the demultiplexer into the filter, whose pictures
// a grabber counts.
struct TeletextRig {
  ComPtr<CFilterGraph> graph;
  ComPtr<IBaseFilter> filter;
  CTeletextFilter* teletext = nullptr;
  PageCounter counter;

  void Build(const fs::path& ts) {
    std::string command = std::string("python3 '") + CORVEXA_TOOLS_DIR + "/make_teletext.py' '" + ts.string() +
                          "' --page 0x100 --row 'HELLO FROM ROW ONE' --row 'SECOND ROW' --page 0x101 --row 'OTHER PAGE'";
    ASSERT_EQ(0, std::system(command.c_str()));
    graph = MakeObject<CFilterGraph>();
    ComPtr<CMpeg2Demultiplexer> demux;
    ASSERT_NO_FATAL_FAILURE(dshow_testing::AddFileDemux(graph.Get(), ts, demux));
    ComPtr<IPin> pin;
    ASSERT_NO_FATAL_FAILURE(dshow_testing::AddStreamPin(
        demux.Get(), dshow_testing::StreamType(MEDIATYPE_Stream, KSDATAFORMAT_SUBTYPE_TELETEXT), u"Teletext", 0x102,
        pin));
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CorvexaTeletextFilter, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&filter)));
    teletext = static_cast<CTeletextFilter*>(filter.Get());
    auto grabber = MakeObject<CSampleGrabber>();
    auto renderer = MakeObject<CNullRenderer>();
    ASSERT_NO_FATAL_FAILURE(dshow_testing::AddChain(
        graph.Get(), pin.Get(), {{teletext, kTeletextFilterName}, {grabber.Get(), u"Grabber"}, {renderer.Get(), u"Renderer"}}));
    ASSERT_EQ(S_OK, grabber->SetCallback(&counter, 0));
  }
  void RunToEnd() {
    ASSERT_EQ(S_OK, graph->Run());
    LONG code = 0;
    ASSERT_EQ(S_OK, graph->WaitForCompletion(static_cast<LONG>(INFINITE), &code));
    EXPECT_EQ(EC_COMPLETE, code);
  }
  int Pictures() {
    std::lock_guard guard(counter.lock);
    return counter.pictures;
  }
  LONG LastOpaque() {
    std::lock_guard guard(counter.lock);
    return counter.lastOpaque;
  }
};

TEST_P(Teletext, TheChosenPageArrivesAsPictureAndText) {
  const TeletextCase& c = GetParam();
  TeletextRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Build(home_ / (std::string(c.name) + ".ts")));
  ComPtr<ITeletextFilter> control;
  ASSERT_EQ(S_OK, rig.filter->QueryInterface(IID_ITeletextFilter, reinterpret_cast<void**>(&control)));
  EXPECT_EQ(E_INVALIDARG, control->SetPage(0x99, 0, 1));
  ASSERT_EQ(S_OK, control->SetPage(c.page, 0, 1));
  RunToCompletion(rig.graph.Get());

  PageCounter& counter = rig.counter;
  std::lock_guard guard(counter.lock);
  if (!c.expected) {
    EXPECT_EQ(0, counter.pictures);
    EXPECT_EQ("", rig.teletext->PageText());
    return;
  }
  // The writer sends each page three times; a page is whole when the next header closes it.
  EXPECT_GE(counter.pictures, 2);
  // Untimed: a page lies over whatever picture is on screen, on whatever time line it plays.
  EXPECT_EQ(counter.firstTime, -1);
  EXPECT_GT(counter.lastOpaque, CTeletextFilter::kWidth * CTeletextFilter::kHeight / 2) << "a page is opaque";
  std::string text = rig.teletext->PageText();
  EXPECT_NE(std::string::npos, text.find(c.expected)) << text;
  char header[16];
  snprintf(header, sizeof header, "CORVEXA %03X", static_cast<unsigned>(c.page));
  EXPECT_NE(std::string::npos, text.find(header)) << text;
}

// The filter sits in every digital chain: a page only chosen draws nothing over the programme;
// shown on the video it draws; hidden again, or at a new programme, a transparent picture takes
// the page off at once, whether or not more teletext comes; shown again, or another page chosen,
// the page the decoder holds is drawn at once.
TEST_F(Teletext, DrawsOnlyWhileShownAndLeavesNoPageBehind) {
  TeletextRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Build(home_ / "shown.ts"));
  ComPtr<ITeletextPage> page;
  ASSERT_EQ(S_OK, rig.filter->QueryInterface(IID_ITeletextPage, reinterpret_cast<void**>(&page)));
  LONG shown = -1;
  ASSERT_EQ(S_OK, page->GetDisplayMode(&shown));
  EXPECT_EQ(0, shown);
  ASSERT_EQ(S_OK, page->SetCurrentPage(100, 0));
  ASSERT_NO_FATAL_FAILURE(rig.RunToEnd());
  EXPECT_EQ(0, rig.Pictures()) << "a chosen page is not drawn until shown";
  ASSERT_EQ(S_OK, rig.graph->Stop());

  ASSERT_EQ(S_OK, page->SetDisplayMode(1));
  ASSERT_NO_FATAL_FAILURE(rig.RunToEnd());
  const int drawn = rig.Pictures();
  EXPECT_GE(drawn, 2);
  EXPECT_GT(rig.LastOpaque(), 0);
  ASSERT_EQ(S_OK, page->SetDisplayMode(0));
  EXPECT_EQ(drawn + 1, rig.Pictures());
  EXPECT_EQ(0, rig.LastOpaque()) << "hiding clears the page";
  ASSERT_EQ(S_OK, page->SetDisplayMode(1));
  EXPECT_EQ(drawn + 2, rig.Pictures()) << "showing draws the page the decoder holds at once";
  EXPECT_GT(rig.LastOpaque(), 0);
  ASSERT_EQ(S_OK, page->SetCurrentPage(101, 0));
  EXPECT_EQ(drawn + 3, rig.Pictures()) << "a page chosen while shown is drawn at once";
  EXPECT_NE(std::string::npos, rig.teletext->PageText().find("OTHER PAGE")) << rig.teletext->PageText();
  ASSERT_EQ(S_OK, page->SetCurrentPage(555, 0));
  EXPECT_EQ(drawn + 3, rig.Pictures()) << "a page the decoder does not hold waits for the broadcast";
  ASSERT_EQ(S_OK, page->Reset());
  EXPECT_EQ(drawn + 4, rig.Pictures());
  EXPECT_EQ(0, rig.LastOpaque()) << "a new programme clears the old one's page";
  ASSERT_EQ(S_OK, page->SetCurrentPage(100, 0));
  EXPECT_EQ(drawn + 4, rig.Pictures()) << "the old programme's pages are gone";
  ASSERT_EQ(S_OK, rig.graph->Stop());
  ASSERT_EQ(S_OK, page->SetDisplayMode(0));
  ASSERT_EQ(S_OK, page->SetDisplayMode(1));
  EXPECT_EQ(drawn + 4, rig.Pictures()) << "nothing is sent while stopped";
}

INSTANTIATE_TEST_SUITE_P(Pages, Teletext, ::testing::ValuesIn(kTeletextCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

// Page events reach the host through its call token while it holds one, each page as a viewer
// types its number; a token given back stops them at once.
TEST_F(Teletext, PageEventsGoThroughTheTokenUntilItIsGivenBack) {
  TeletextRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Build(home_ / "events.ts"));
  ComPtr<ITeletextPage> page;
  ASSERT_EQ(S_OK, rig.filter->QueryInterface(IID_ITeletextPage, reinterpret_cast<void**>(&page)));
  struct Seen {
    std::mutex lock;
    std::vector<std::array<INT, 3>> events;
  } seen;
  ScopedCallToken token(
      [](INT event, INT value, INT extra, void* context) {
        auto* s = static_cast<Seen*>(context);
        std::lock_guard hold(s->lock);
        s->events.push_back({event, value, extra});
      },
      &seen);
  ASSERT_EQ(S_OK, page->SetNotifyPageEvent(token.Token(), 0));
  ASSERT_NO_FATAL_FAILURE(rig.RunToEnd());
  ASSERT_EQ(S_OK, rig.graph->Stop());
  std::set<std::array<INT, 3>> kinds;
  {
    std::lock_guard hold(seen.lock);
    kinds.insert(seen.events.begin(), seen.events.end());
  }
  EXPECT_EQ(kinds, (std::set<std::array<INT, 3>>{{1, 100, 0}, {1, 101, 0}})) << "the writer's two pages, in decimal";

  ASSERT_EQ(S_OK, page->SetNotifyPageEvent(0, 0));
  const size_t before = seen.events.size();
  ASSERT_NO_FATAL_FAILURE(rig.RunToEnd());
  EXPECT_EQ(seen.events.size(), before) << "no event once the token is given back";
}

// The page interface takes and gives numbers as typed; jumps move from the page shown.
TEST_F(Teletext, PageNumbersAreTypedNumbersAndJumpsWrap) {
  TeletextRig rig;
  ASSERT_NO_FATAL_FAILURE(rig.Build(home_ / "jumps.ts"));
  ComPtr<ITeletextPage> page;
  ComPtr<ITeletextFilter> control;
  ASSERT_EQ(S_OK, rig.filter->QueryInterface(IID_ITeletextPage, reinterpret_cast<void**>(&page)));
  ASSERT_EQ(S_OK, rig.filter->QueryInterface(IID_ITeletextFilter, reinterpret_cast<void**>(&control)));
  struct Jump {
    LONG page, subPage, type;
    HRESULT result;
    LONG toPage, toSubPage;
  };
  constexpr Jump kJumps[] = {
      {123, 4, 0, S_OK, 100, 0},    // home: the index page
      {123, 4, 2, S_OK, 124, 0},    // next page
      {899, 0, 2, S_OK, 100, 0},    // past the last page: the first
      {123, 4, 5, S_OK, 122, 0},    // previous page
      {100, 0, 5, S_OK, 899, 0},    // before the first: the last
      {123, 4, 1, S_OK, 123, 5},    // next sub-page
      {123, 79, 1, S_OK, 123, 0},
      {123, 0, 4, S_OK, 123, 79},   // previous sub-page
      {123, 4, 3, E_INVALIDARG, 123, 4},
  };
  for (const Jump& j : kJumps) {
    SCOPED_TRACE(testing::Message() << j.page << "/" << j.subPage << " type " << j.type);
    ASSERT_EQ(S_OK, page->SetCurrentPage(j.page, j.subPage));
    EXPECT_EQ(j.result, page->JumpPage(j.type));
    LONG shown = 0, sub = -1;
    ASSERT_EQ(S_OK, page->GetCurrentPage(&shown, &sub));
    EXPECT_EQ(shown, j.toPage);
    EXPECT_EQ(sub, j.toSubPage);
  }
  // Numbers a viewer cannot type are refused; the standard's hex number through the control.
  for (const auto& [p, s] : {std::pair{99L, 0L}, {900L, 0L}, {100L, 80L}, {100L, -1L}}) {
    EXPECT_EQ(E_INVALIDARG, page->SetCurrentPage(p, s)) << p << "/" << s;
  }
  ASSERT_EQ(S_OK, control->SetPage(0x123, 0x12, 0));
  LONG shown = 0, sub = 0;
  ASSERT_EQ(S_OK, page->GetCurrentPage(&shown, &sub));
  EXPECT_EQ(shown, 123);
  EXPECT_EQ(sub, 12);
}
