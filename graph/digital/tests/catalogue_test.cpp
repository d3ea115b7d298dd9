// The chain's filters come from the two catalogues: the real Wave Effect and Stream Count, the
// Audio Mixer behind the Wave Effect or in place of a refused one, the exception counter's
// callback and graph state in the maker trace, and CloseVideo leaving both catalogues empty.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "graph/digital/cdtvctrl.h"
#include "graph/digital/tests/digital_on_demux.h"
#include "interfaces/graph_feature_interfaces.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/makerfilters/maker_trace.h"
#include "outside/waveeffect/wave_effect_filter.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "platform/win32/utf.h"

namespace {

const bool headless = (setenv("CORVEXA_HEADLESS", "1", 1), true);

class CatalogueDigital final : public CDTVCtrl {
 public:
  using CDTVBuildGraph::m_MSFilters;
  using CDTVBuildGraph::m_ZelkFilters;
  std::set<ChainRole> refused;

 protected:
  // The real Wave Effect takes no creation script, so refusals are made here.
  HRESULT CreateChainFilter(ChainRole role, IBaseFilter** filter) override {
    if (refused.count(role)) return E_FAIL;
    return CDTVCtrl::CreateChainFilter(role, filter);
  }
};


ComPtr<IBaseFilter> Find(IGraphBuilder* graph, const char16_t* name) {
  ComPtr<IBaseFilter> filter;
  graph->FindFilterByName(name, &filter);
  return filter;
}

// Name of the filter the named filter's first output feeds ("" when unconnected).
std::string Feeds(IGraphBuilder* graph, const char16_t* name) {
  ComPtr<IBaseFilter> filter = Find(graph, name);
  if (!filter) return "";
  ComPtr<IEnumPins> pins;
  filter->EnumPins(&pins);
  ComPtr<IPin> pin;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    PIN_DIRECTION direction;
    ComPtr<IPin> peer;
    if (FAILED(pin->QueryDirection(&direction)) || direction != PINDIR_OUTPUT || pin->ConnectedTo(&peer) != S_OK)
      continue;
    PIN_INFO info{};
    peer->QueryPinInfo(&info);
    FILTER_INFO filterInfo{};
    info.pFilter->QueryFilterInfo(&filterInfo);
    if (filterInfo.pGraph) filterInfo.pGraph->Release();
    info.pFilter->Release();
    return Utf16ToUtf8(filterInfo.achName);
  }
  return "";
}

class DigitalCatalogues : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MakeProcessHome("dtv-catalogues");
    RegisterStockClassObjects();
    RegisterRendererClasses();
    RegisterDecoderFilters();
    // The real effect first: the maker library would otherwise serve its recording stand-in.
    ASSERT_EQ(RegisterWaveEffectFilter(), S_OK);
    ASSERT_EQ(RegisterMakerFilters(), S_OK);
  }
  void SetUp() override {
    ResetMakerScript();
    ClearMakerTrace();
  }
  void TearDown() override { ResetMakerScript(); }
};

TEST_F(DigitalCatalogues, AudioPathTakesWaveEffectThenMixerThenGoesStraight) {
  constexpr const char16_t* kEffect = u"Corvexa Wave Effect";
  constexpr const char16_t* kMixer = u"Corvexa Audio Mixer Filter";
  struct Case {
    const char* name;
    std::set<ChainRole> refused;
    std::vector<CLSID> scriptedToFail;  // refused by the class itself, inside the catalogue
    std::vector<const char16_t*> between;  // the filters between decoder and renderer, in order
  } cases[] = {
      // The Audio Mixer behind the Wave Effect picks the channel (the effect has no channel choice).
      {"real Wave Effect, Audio Mixer behind it", {}, {}, {kEffect, kMixer}},
      {"mixer refused behind the Wave Effect", {ChainRole::AudioMixer}, {}, {kEffect}},
      {"Wave Effect refused: Audio Mixer", {ChainRole::WaveEffect}, {}, {kMixer}},
      {"both refused: decoder to renderer", {ChainRole::WaveEffect, ChainRole::AudioMixer}, {}, {}},
      {"mixer class fails to create", {ChainRole::WaveEffect}, {CLSID_CorvexaAudioMixer}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetMakerScript();
    for (const CLSID& clsid : c.scriptedToFail) ScriptMakerCreation(clsid, E_FAIL);
    CatalogueDigital* graph = MakeOnDemux<CatalogueDigital>();
    graph->refused = c.refused;
    EXPECT_EQ(graph->PreviewMode(), S_OK);
    IGraphBuilder* builder = graph->GraphBuilder();
    const char16_t* from = u"Corvexa Audio Decoder";
    for (const char16_t* next : c.between) {
      EXPECT_EQ(Feeds(builder, from), Utf16ToUtf8(next));
      from = next;
    }
    EXPECT_EQ(Feeds(builder, from), "DirectSound Audio Render");
    // The graph holds the very filters the catalogues hold.
    EXPECT_EQ(Find(builder, kEffect).Get(), graph->m_ZelkFilters.GetWaveEffect().Get());
    EXPECT_EQ(Find(builder, u"Corvexa Audio Decoder").Get(), graph->m_ZelkFilters.GetAudioDecoder().Get());
    EXPECT_EQ(Find(builder, u"Corvexa Video Decoder").Get(), graph->m_ZelkFilters.GetVideoDecoder().Get());
    EXPECT_EQ(Find(builder, u"DirectSound Audio Render").Get(), graph->m_MSFilters.GetAudioRenderer().Get());
    EXPECT_EQ(Find(builder, u"VMR Renderer 9").Get(), graph->m_MSFilters.GetVMR().Get());
    EXPECT_TRUE(graph->m_MSFilters.GetVMR9Flag());
    const bool mixed = std::find(c.between.begin(), c.between.end(), kMixer) != c.between.end();
    const bool effected = std::find(c.between.begin(), c.between.end(), kEffect) != c.between.end();
    // A refused filter leaves nothing behind in the graph or the catalogue.
    EXPECT_EQ(graph->m_ZelkFilters.IsAudioMixerNull(), !mixed);
    EXPECT_EQ(Find(builder, kMixer).Get(), mixed ? graph->m_ZelkFilters.GetAudioMixer().Get() : nullptr);
    EXPECT_EQ(graph->m_ZelkFilters.IsWaveEffectNull(), !effected);

    EXPECT_EQ(graph->CloseVideo(), S_OK);
    EXPECT_TRUE(graph->m_ZelkFilters.IsWaveEffectNull());
    EXPECT_TRUE(graph->m_ZelkFilters.IsAudioMixerNull());
    EXPECT_TRUE(graph->m_ZelkFilters.IsAudioDecoderNull());
    EXPECT_TRUE(graph->m_ZelkFilters.IsVideoDecoderNull());
    EXPECT_TRUE(graph->m_ZelkFilters.IsStreamCount2Null());
    EXPECT_TRUE(graph->m_MSFilters.IsAudioRendererNull());
    EXPECT_TRUE(graph->m_MSFilters.IsVMRNull());
    graph->Release();
  }
}

TEST_F(DigitalCatalogues, ExceptionCounterGetsCallbackAndGraphState) {
  CatalogueDigital* graph = MakeOnDemux<CatalogueDigital>();
  ASSERT_EQ(graph->PreviewMode(), S_OK);
  IGraphBuilder* builder = graph->GraphBuilder();
  ComPtr<IBaseFilter> counter = Find(builder, u"Corvexa Stream Count");
  ASSERT_TRUE(counter);
  EXPECT_EQ(counter.Get(), graph->m_ZelkFilters.GetStreamCount2().Get());
  EXPECT_TRUE(graph->m_ZelkFilters.IsStreamCountNull());  // the recording counter is another row
  EXPECT_EQ(Feeds(builder, u"Corvexa Stream Count"), "");  // added, not connected

  graph->Run();
  graph->Stop();
  std::vector<MakerCall> calls = MakerTrace(IID_IStreamCountEvents);
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].position, 4u);
  ASSERT_EQ(calls[0].args.size(), 2u);
  EXPECT_EQ(calls[0].args[1].value, reinterpret_cast<intptr_t>(static_cast<CDTVBuildGraph*>(graph)));
  auto* callback = calls[0].args[0].As<void(DWORD, void*)>();
  EXPECT_EQ(callback, &CDTVBuildGraph::ExceptionCallback);
  EXPECT_EQ(calls[1].position, 3u);
  EXPECT_EQ(calls[1].args[0].value, 2);
  EXPECT_EQ(calls[2].position, 3u);
  EXPECT_EQ(calls[2].args[0].value, 0);

  // A refused state change is only logged: the graph still stops.
  ScriptMakerMethod(CLSID_CorvexaStreamCount, IID_IStreamCountEvents, 3, [](const MakerCall&) { return E_FAIL; });
  EXPECT_TRUE(SUCCEEDED(graph->Stop()));

  EXPECT_EQ(graph->CloseVideo(), S_OK);
  EXPECT_FALSE(Find(builder, u"Corvexa Stream Count"));
  // Without the counter, Run and Stop leave the trace alone.
  ClearMakerTrace();
  graph->Run();
  graph->Stop();
  EXPECT_TRUE(MakerTrace(IID_IStreamCountEvents).empty());
  graph->Release();
}

TEST_F(DigitalCatalogues, RefusedCounterFailsOnlyItsOwnStep) {
  ScriptMakerCreation(CLSID_CorvexaStreamCount, E_OUTOFMEMORY);
  CatalogueDigital* graph = MakeOnDemux<CatalogueDigital>();
  EXPECT_EQ(graph->PreviewMode(), S_OK);
  EXPECT_FALSE(Find(graph->GraphBuilder(), u"Corvexa Stream Count"));
  EXPECT_TRUE(graph->m_ZelkFilters.IsStreamCount2Null());
  EXPECT_EQ(graph->ConnectExceptionEvent(), E_OUTOFMEMORY);
  EXPECT_TRUE(MakerTrace(IID_IStreamCountEvents).empty());
  graph->Release();
}

// The rating tables' poll runs with an ATSC preview, ends with the chain, and starts again with
// the next preview; a DVB front end has none.
TEST_F(DigitalCatalogues, AtscPreviewsPollTheRatingTablesEachTime) {
  CatalogueDigital* atsc = MakeOnDemux<CatalogueDigital>();
  ASSERT_EQ(atsc->SetNetworkType(kNetworkATSC), S_OK);
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(atsc->PreviewMode(), S_OK);
    EXPECT_NE(atsc->Timers().rrt, 0u);
    EXPECT_EQ(atsc->CloseVideo(), S_OK);
    EXPECT_EQ(atsc->Timers().rrt, 0u);
  }
  atsc->Release();
  CatalogueDigital* dvbt = MakeOnDemux<CatalogueDigital>();
  ASSERT_EQ(dvbt->SetNetworkType(kNetworkDVBT), S_OK);
  ASSERT_EQ(dvbt->PreviewMode(), S_OK);
  EXPECT_EQ(dvbt->Timers().rrt, 0u);
  dvbt->CloseVideo();
  dvbt->Release();
}

// At a debug log level of 2 or more (msg.ini of the current folder) the preview's graph is saved
// there as "DTV_Preview.grf" (a compound file naming the graph's filters); below it nothing is
// written.
TEST_F(DigitalCatalogues, PreviewSavesItsGraphFileAtDebugLevelTwo) {
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::path(std::getenv("CORVEXA_HOME")) / "debug-folder";
  std::filesystem::create_directories(folder);
  std::filesystem::current_path(folder);
  const std::filesystem::path file = folder / "DTV_Preview.grf";
  for (const int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    std::filesystem::remove(file);
    {
      std::ofstream ini(folder / "msg.ini");
      ini << "[DEBUG]\nLOG_LEVEL=" << level << "\n";
    }
    CatalogueDigital* graph = MakeOnDemux<CatalogueDigital>();
    ASSERT_EQ(graph->PreviewMode(), S_OK);
    EXPECT_EQ(std::filesystem::exists(file), level >= 2);
    if (level >= 2) {
      // A compound file (its signature first) holding the graph's filters by name.
      std::ifstream in(file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(bytes.substr(0, 8), std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8));
      EXPECT_NE(bytes.find("CVGF"), std::string::npos) << "the graph stream";
      EXPECT_NE(bytes.find("Corvexa Video Decoder"), std::string::npos) << "the video decoder is in the saved graph";
    }
    graph->CloseVideo();
    graph->Release();
  }
  std::filesystem::remove(folder / "msg.ini");
  std::filesystem::current_path(before);
}

// The crop the viewer set holds after the window moves and after a new mode brings a new
// renderer, and comes back when the EVR leaves full screen (which shows the whole frame).
TEST_F(DigitalCatalogues, OverScanCropIsAppliedAgainWhenTheVideoRectangleIsSet) {
  struct Case {
    LONG renderer;  // the video renderer setting
    const char* name;
  };
  constexpr Case kRenderers[] = {{3, "VMR-9"}, {4, "EVR"}};
  WNDCLASSEXW parentClass{};
  parentClass.cbSize = sizeof parentClass;
  parentClass.lpfnWndProc = DefWindowProcW;
  parentClass.lpszClassName = u"DigitalOverscanParent";
  RegisterClassExW(&parentClass);
  for (const Case& c : kRenderers) {
    SCOPED_TRACE(c.name);
    CatalogueDigital* graph = MakeOnDemux<CatalogueDigital>();
    HWND parent = CreateWindowExW(0, u"DigitalOverscanParent", u"host", WS_POPUP, 0, 0, 720, 480, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(parent, nullptr);
    graph->m_nVideoRendererType = c.renderer;
    ComPtr<ILiveControl3> live;
    ASSERT_EQ(graph->QueryInterface(IID_ILiveControl3, reinterpret_cast<void**>(&live)), S_OK);
    ASSERT_EQ(graph->PreviewMode(), S_OK);
    graph->SetParentWindow(parent, 1, 0);
    ASSERT_EQ(graph->SetVideoRect(0, 0, 720, 480), S_OK);
    auto source = [&] {
      RECT rect{};
      graph->GetSourcePosition(&rect);
      return std::vector<LONG>{rect.left, rect.top, rect.right, rect.bottom};
    };
    const std::vector<LONG> whole = source();
    ASSERT_GT(whole[2], 0);
    ASSERT_GT(whole[3], 0);
    ASSERT_EQ(live->SetOverScanSizeEx(10, 20, 30, 40), S_OK);
    // The frame cropped by 20 and 40 of 640 across, 10 and 30 of 480 down.
    const std::vector<LONG> cropped = source();
    EXPECT_GT(cropped[0], whole[0]);
    EXPECT_GT(cropped[1], whole[1]);
    EXPECT_LT(cropped[2], whole[2]);
    EXPECT_LT(cropped[3], whole[3]);

    EXPECT_EQ(graph->SetVideoRect(10, 10, 330, 250), S_OK);
    EXPECT_EQ(source(), cropped) << "after the window moved";
    // A new mode: the new renderer shows the whole frame until the host places it.
    ASSERT_EQ(graph->CloseVideo(), S_OK);
    ASSERT_EQ(graph->PreviewMode(), S_OK);
    graph->SetParentWindow(parent, 1, 0);
    EXPECT_EQ(graph->SetVideoRect(0, 0, 720, 480), S_OK);
    EXPECT_EQ(source(), cropped) << "after a new mode";

    BOOL evr = 0;
    graph->IsEVRActive(&evr);
    EXPECT_EQ(evr != 0, c.renderer == 4);
    if (evr) {
      ASSERT_EQ(graph->EVRSetFullScreen(1), S_OK);
      EXPECT_EQ(graph->SetVideoRect(0, 0, 720, 480), S_OK);
      EXPECT_EQ(source(), whole) << "full screen shows the whole frame";
      EXPECT_EQ(live->SetOverScanSizeEx(10, 20, 30, 40), S_OK);
      EXPECT_EQ(source(), whole) << "a crop set in full screen waits for its end";
      ASSERT_EQ(graph->EVRSetFullScreen(0), S_OK);
      EXPECT_EQ(graph->SetVideoRect(0, 0, 720, 480), S_OK);
      EXPECT_EQ(source(), cropped) << "after full screen";
    }
    graph->CloseVideo();
    graph->Release();
    DestroyWindow(parent);
  }
}

}  // namespace
