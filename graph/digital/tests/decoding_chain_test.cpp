// The decoding chain and preview mode from one table: stream kinds, renderer setting, data
// services and one injected failure give the filters, their links and the result. Then the
// graph control with a fake playback object.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "graph/digital/cdtvctrl.h"
#include "graph/digital/tests/digital_on_demux.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/decoders/cdvbsubtitlefilter.h"
#include "outside/decoders/cteletextfilter.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

namespace {

// The tests build chains on a bare demultiplexer and read the outcome back from the graph itself:
// FilterNames lists the filters present and Feeds follows connected output pins to the filters
// behind them. ChainDigital replaces two virtual methods, so a test can refuse chosen chain steps
// and fix the stream position. The last test instead attaches FakePlayback, which logs each
// forwarded call and answers with a result the test picks.
const bool headless = (setenv("CORVEXA_HEADLESS", "1", 1), true);

// The object on a bare demultiplexer, with one chain step made to fail.
class ChainDigital final : public CDTVCtrl {
 public:
  // Roles listed here are refused by CreateChainFilter; the others are still created by the base
  // class. It must be filled before PreviewMode, which builds the chain.
  std::set<ChainRole> failing;
  double basePosition = 3.0;
  using CDTVBuildGraph::m_record;

 protected:
  // A fixed position in place of a running stream's makes the sums in the position checks exact.
  HRESULT BasePosition(double* seconds) override {
    *seconds = basePosition;
    return S_OK;
  }
  HRESULT CreateChainFilter(ChainRole role, IBaseFilter** filter) override {
    if (failing.count(role)) return E_FAIL;
    return CDTVCtrl::CreateChainFilter(role, filter);
  }
};


std::set<std::string> FilterNames(IGraphBuilder* graph) {
  std::set<std::string> names;
  ComPtr<IEnumFilters> filters;
  graph->EnumFilters(&filters);
  ComPtr<IBaseFilter> filter;
  while (filters->Next(1, &filter, nullptr) == S_OK) {
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    // QueryFilterInfo hands out a counted reference to the graph; without this release each
    // listing would keep the graph alive after the test lets go of it.
    if (info.pGraph) info.pGraph->Release();
    names.insert(Utf16ToUtf8(info.achName));
  }
  return names;
}

// Names of the filters the named filter's outputs feed.
std::set<std::string> Feeds(IGraphBuilder* graph, const char16_t* name) {
  std::set<std::string> out;
  ComPtr<IBaseFilter> filter;
  // An unknown filter name gives an empty set, just as an unconnected filter does; callers that
  // need to tell the two apart look in FilterNames.
  if (FAILED(graph->FindFilterByName(name, &filter))) return out;
  ComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    ComPtr<IPin> peer;
    // Input pins and unconnected outputs are passed over, so the set holds only filters that
    // really receive something from this one.
    if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT || pin->ConnectedTo(&peer) != S_OK)
      continue;
    PIN_INFO info{};
    peer->QueryPinInfo(&info);
    FILTER_INFO filterInfo{};
    info.pFilter->QueryFilterInfo(&filterInfo);
    if (filterInfo.pGraph) filterInfo.pGraph->Release();
    // QueryPinInfo returned a counted filter pointer. It is released only after its name has been
    // read, and on every pass, or the filter would leak.
    info.pFilter->Release();
    out.insert(Utf16ToUtf8(filterInfo.achName));
  }
  return out;
}

class DecodingChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MakeProcessHome("dtv-decoding-chain");
    RegisterStockClassObjects();
    RegisterRendererClasses();
    RegisterDecoderFilters();
    RegisterTeletextFilter();
    RegisterDvbSubtitleFilter();
  }
};

TEST_F(DecodingChain, OneTableOfSettingsGivesFiltersLinksAndResult) {
  // A row sets the inputs, then lists links that must exist and filters that must not. For
  // example, renderer 4 with EVR refused expects VMR-9 and S_OK; with VMR9 refused as well it
  // expects E_FAIL, and the audio renderer must be absent too.
  struct Case {
    const char* name;
    bool h264, aac;
    LONG renderer, services;
    std::set<ChainRole> failing;
    HRESULT result;
    std::vector<std::pair<const char16_t*, const char*>> links;  // filter → a filter it feeds
    std::vector<const char*> absent;
  } cases[] = {
      {"MPEG-2 and MPEG audio on VMR-9", false, false, 3, 0, {}, S_OK,
       {{u"Video", "Corvexa Video Decoder"}, {u"Corvexa Video Decoder", "VMR Renderer 9"},
        {u"Audio", "Corvexa Audio Decoder"}, {u"Corvexa Audio Decoder", "DirectSound Audio Render"}},
       {"Null Renderer", "VMR Renderer", "Corvexa Teletext Filter"}},
      {"H.264 and AAC on the EVR", true, true, 4, 0, {}, S_OK,
       {{u"H264", "Corvexa H.264/AVC Decoder"}, {u"Corvexa H.264/AVC Decoder", "Enhance Video Renderer"},
        {u"AAC", "Corvexa AAC Audio Decoder"}, {u"Corvexa AAC Audio Decoder", "DirectSound Audio Render"}},
       {"VMR Renderer 9"}},
      {"DirectSound fails: Null Renderer, S_FALSE", false, false, 3, 0, {ChainRole::DSoundRenderer}, S_FALSE,
       {{u"Corvexa Audio Decoder", "Null Renderer"}}, {"DirectSound Audio Render"}},
      {"EVR fails: VMR-9 only", false, false, 4, 0, {ChainRole::EVR}, S_OK,
       {{u"Corvexa Video Decoder", "VMR Renderer 9"}}, {"Enhance Video Renderer", "VMR Renderer", "Overlay Mixer"}},
      {"EVR and VMR-9 fail: no VMR-7 tried", false, false, 4, 0, {ChainRole::EVR, ChainRole::VMR9}, E_FAIL, {},
       {"VMR Renderer", "Overlay Mixer", "DirectSound Audio Render"}},
      // This platform's Overlay Mixer presents by itself: the old renderer finds no mixer output.
      {"Overlay Mixer", false, false, 0, 0, {}, S_OK, {{u"Corvexa Video Decoder", "Overlay Mixer"}},
       {"VMR Renderer 9", "Video Renderer"}},
      {"teletext and subtitles join the VMR", false, false, 3, 0x6, {}, S_OK,
       {{u"Teletext", "Corvexa Teletext Filter"}, {u"Corvexa Teletext Filter", "VMR Renderer 9"},
        {u"Subtitle", "Corvexa DVB Subtitle Filter"}, {u"Corvexa DVB Subtitle Filter", "VMR Renderer 9"}},
       {}},
      {"video decoder fails: nothing else is built", false, false, 3, 0, {ChainRole::MakerVideoDecoder}, E_FAIL, {},
       {"Corvexa Video Decoder", "DirectSound Audio Render", "Corvexa Audio Decoder"}},
      {"no renderer setting: decoder only", false, false, 7, 0, {}, S_OK, {{u"Video", "Corvexa Video Decoder"}},
       {"VMR Renderer 9", "Overlay Mixer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChainDigital* graph = MakeOnDemux<ChainDigital>();
    graph->m_bH264Video = c.h264;
    graph->m_bAACAudio = c.aac;
    graph->m_nVideoRendererType = c.renderer;
    graph->m_nDataServices = c.services;
    graph->failing = c.failing;
    EXPECT_EQ(graph->PreviewMode(), c.result);
    // Taken after PreviewMode whatever it returned, so the failing rows also check what is left in
    // the graph.
    std::set<std::string> names = FilterNames(graph->GraphBuilder());
    for (auto [from, to] : c.links) {
      std::set<std::string> feeds = Feeds(graph->GraphBuilder(), from);
      // A link may start at a demultiplexer output such as "Video", which is a pin name and not a
      // filter name. The target is then looked for among the filters fed by all the
      // demultiplexer's outputs together.
      if (!names.count(Utf16ToUtf8(from))) feeds = Feeds(graph->GraphBuilder(), u"MPEG-2 Transport Stream Demultiplexer");
      EXPECT_TRUE(feeds.count(to)) << Utf16ToUtf8(from) << " -> " << to;
    }
    for (const char* name : c.absent) EXPECT_FALSE(names.count(name)) << name;
    graph->Release();
  }
}

TEST_F(DecodingChain, PreviewMakesTheNamedPinsOfTheStreamKinds) {
  for (bool modern : {false, true}) {
    ChainDigital* graph = MakeOnDemux<ChainDigital>();
    graph->m_bH264Video = modern;
    graph->m_bAACAudio = modern;
    EXPECT_EQ(graph->PreviewMode(), S_OK);
    for (const char16_t* pin : modern ? std::vector<const char16_t*>{u"H264", u"AAC"}
                                      : std::vector<const char16_t*>{u"Video", u"Audio"}) {
      ComPtr<IPin> found;
      EXPECT_EQ(graph->m_spDemux->FindPin(pin, &found), S_OK) << Utf16ToUtf8(pin);
    }
    // A second preview without CloseVideo finds the named outputs taken.
    ComPtr<IPin> again;
    EXPECT_EQ(modern ? graph->GetH264Pin(&again, u"H264", TRUE) : graph->GetVideoPin(&again, u"Video", TRUE), E_FAIL);
    EXPECT_EQ(graph->PreviewMode(), E_FAIL);
    // CloseVideo takes the chain down and the video output with it; the next preview builds again.
    EXPECT_EQ(graph->CloseVideo(), S_OK);
    std::set<std::string> left = FilterNames(graph->GraphBuilder());
    // Only the demultiplexer, which the test supplied, may outlive CloseVideo; a decoder or
    // renderer left behind would show up here by name.
    EXPECT_EQ(left, std::set<std::string>{"MPEG-2 Transport Stream Demultiplexer"});
    ComPtr<IPin> gone;
    EXPECT_NE(graph->m_spDemux->FindPin(modern ? u"H264" : u"Video", &gone), S_OK);
    EXPECT_EQ(graph->PreviewMode(), S_OK);
    // The demultiplexer, a video decoder and a video renderer already make three, so the rebuilt
    // graph must hold more than the bare video path.
    EXPECT_GT(FilterNames(graph->GraphBuilder()).size(), 3u);
    graph->Release();
  }
}

// A playback object that answers IBaseGraph and records the slots called.
class FakePlayback final : public IBaseGraph {
 public:
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    if (riid != IID_IBaseGraph && riid != IID_IUnknown) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IBaseGraph*>(this);
    AddRef();
    return S_OK;
  }
  // The count is only recorded and Release never deletes, so the object can live on the test's
  // stack and its references be checked at the end.
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override { return static_cast<ULONG>(--refs); }
#define FAKE_SLOT(name, params)        \
  HRESULT name params override {       \
    calls.push_back(#name);            \
    return result;                     \
  }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
  // The list macro expands FAKE_SLOT for each slot, giving an override that logs its own name and
  // returns `result`. The parameters go unused, hence the silenced warning.
  CORVEXA_IBASEGRAPH_SLOTS(FAKE_SLOT)
#pragma GCC diagnostic pop
#undef FAKE_SLOT
  int refs = 1;
  HRESULT result = S_OK;
  std::vector<std::string> calls;
};

TEST_F(DecodingChain, ControlForwardsToThePlaybackObjectAndCountsClosedParts) {
  ChainDigital* graph = MakeOnDemux<ChainDigital>();
  const double base = graph->basePosition;

  FakePlayback playback;
  graph->SetTimeshiftPlayback(&playback);
  // A success code other than S_OK, so a matching return value shows that the answer came from the
  // playback object.
  playback.result = 0x1234;
  LONG volume = 0;
  EXPECT_EQ(graph->GetVolume(&volume), 0x1234);
  EXPECT_EQ(graph->SetBalance(10), 0x1234);
  // Pause goes to both; the live graph's result is returned.
  EXPECT_EQ(graph->Pause(), graph->CBaseGraph::Pause());
  // Pause appears once although it was called twice: the qualified CBaseGraph::Pause call bypasses
  // the override and never reaches the playback object.
  EXPECT_EQ(playback.calls, (std::vector<std::string>{"GetVolume", "SetBalance", "Pause"}));
  // The parent window is kept for a rebuild, whatever the playback object answered.
  HWND window = reinterpret_cast<HWND>(0x77);
  EXPECT_EQ(graph->SetParentWindow(window, TRUE, 5), 0x1234);
  graph->SetTimeshiftPlayback(nullptr);
  // The count is back at its starting 1, so whatever references the graph took were given back
  // when it was detached.
  EXPECT_EQ(playback.refs, 1);

  // Position: the closed parts count only while the split timer runs.
  graph->m_record.m_dRecordedDuration = 12.5;
  // Starts at a value no check expects, so a call that returned S_OK without writing the position
  // would fail.
  double position = -1;
  EXPECT_EQ(graph->GetCurrentPosition(&position), S_OK);
  EXPECT_DOUBLE_EQ(position, base);
  graph->StartRecordTimer(100);
  // Set again after StartRecordTimer, so the check does not depend on what starting the timer does
  // to the duration.
  graph->m_record.m_dRecordedDuration = 12.5;
  EXPECT_EQ(graph->GetCurrentPosition(&position), S_OK);
  // With the timer running the result is 3.0 + 12.5 = 15.5; before it started, the same duration
  // left the position at 3.0.
  EXPECT_DOUBLE_EQ(position, base + 12.5);
  graph->CloseVideo();
  graph->Release();
}

}  // namespace
