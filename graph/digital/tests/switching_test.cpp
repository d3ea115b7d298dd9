// Decoder switching on a built chain, on the real decoders and renderer with the maker's
// processing filters as recording stand-ins: which links the switch makes, in what order, and
// what it leaves.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <utility>
#include <set>
#include <string>
#include <vector>

#include "graph/digital/cdtvctrl.h"
#include "graph/digital/tests/digital_on_demux.h"
#include "interfaces/maker_filter_classes.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/decoders/cdtvccdecoder.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/waveeffect/wave_effect_filter.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

namespace {

const bool headless = (setenv("CORVEXA_HEADLESS", "1", 1), true);

class SwitchDigital final : public CDTVCtrl {
 public:
  using CDTVBuildGraph::m_nAudioPID;
  using CDTVBuildGraph::m_nVideoHeight;
  using CDTVBuildGraph::m_nVideoPID;
  using CDTVBuildGraph::m_nVideoWidth;
  using CDTVBuildGraph::m_nOSDMode;
  using CDTVBuildGraph::m_ZelkFilters;
  std::set<ChainRole> refused;

 protected:
  HRESULT CreateChainFilter(ChainRole role, IBaseFilter** filter) override {
    if (refused.count(role)) return E_FAIL;
    return CDTVCtrl::CreateChainFilter(role, filter);
  }
};


std::string NameOf(IBaseFilter* filter) {
  FILTER_INFO info{};
  if (!filter || FAILED(filter->QueryFilterInfo(&info))) return "";
  if (info.pGraph) info.pGraph->Release();
  return Utf16ToUtf8(info.achName);
}

// The video path from a demultiplexer output by pin name: the names of the filters it runs
// through, following each filter's first connected output.
std::vector<std::string> PathFrom(SwitchDigital* graph, const char16_t* demuxPin) {
  std::vector<std::string> path;
  ComPtr<IPin> pin;
  if (FAILED(graph->m_spDemux->FindPin(demuxPin, &pin))) return path;
  for (int hops = 0; pin && hops < 8; ++hops) {
    ComPtr<IPin> peer;
    if (pin->ConnectedTo(&peer) != S_OK) break;
    PIN_INFO info{};
    peer->QueryPinInfo(&info);
    ComPtr<IBaseFilter> filter;
    filter.Attach(info.pFilter);
    path.push_back(NameOf(filter.Get()));
    pin.Reset();
    ComPtr<IEnumPins> pins;
    filter->EnumPins(&pins);
    ComPtr<IPin> candidate;
    while (pins->Next(1, &candidate, nullptr) == S_OK) {
      PIN_DIRECTION direction;
      ComPtr<IPin> next;
      PIN_INFO candidateInfo{};
      candidate->QueryPinInfo(&candidateInfo);
      if (candidateInfo.pFilter) candidateInfo.pFilter->Release();
      // The caption output is not the picture's way.
      if (std::u16string(candidateInfo.achName) == u"Line21") continue;
      if (SUCCEEDED(candidate->QueryDirection(&direction)) && direction == PINDIR_OUTPUT &&
          candidate->ConnectedTo(&next) == S_OK) {
        pin = candidate;
        break;
      }
    }
  }
  return path;
}

bool InGraph(SwitchDigital* graph, const char16_t* name) {
  ComPtr<IBaseFilter> filter;
  return SUCCEEDED(graph->GraphBuilder()->FindFilterByName(name, &filter));
}

class DecoderSwitch : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    MakeProcessHome("dtv-switch");
    RegisterStockClassObjects();
    RegisterRendererClasses();
    RegisterDecoderFilters();
    RegisterDtvccDecoder();
    ASSERT_EQ(RegisterWaveEffectFilter(), S_OK);
    ASSERT_EQ(RegisterMakerFilters(), S_OK);
  }
};

using Path = std::vector<std::string>;

TEST_F(DecoderSwitch, VideoLinksFollowTheNewDecoderThroughTheProcessingFilters) {
  struct Case {
    const char* name;
    bool enhancement, scaling;
    Path between;  // filters between decoder and renderer, in order
  } cases[] = {
      {"no processing filters: one link", false, false, {}},
      {"enhancement and scaling: three links in order", true, true,
       {"Corvexa Video Enhancement", "Corvexa Video Scaling filter (SZ)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SwitchDigital* graph = MakeOnDemux<SwitchDigital>();
    graph->m_bEnhancementInsert = c.enhancement;
    graph->m_bVideoScaling = c.scaling;
    ASSERT_EQ(graph->PreviewMode(), S_OK);
    auto expect = [&](const char* decoder) {
      Path path{decoder};
      path.insert(path.end(), c.between.begin(), c.between.end());
      path.push_back("VMR Renderer 9");
      return path;
    };
    EXPECT_EQ(PathFrom(graph, u"Video"), expect("Corvexa Video Decoder"));
    EXPECT_EQ(graph->SwitchVideoDec(TRUE), S_OK);
    EXPECT_EQ(PathFrom(graph, u"H264"), expect("Corvexa H.264/AVC Decoder"));
    // The MPEG-2 decoder stays for the way back, its picture output free.
    EXPECT_EQ(PathFrom(graph, u"Video"), Path{"Corvexa Video Decoder"});
    EXPECT_EQ(graph->SwitchVideoDec(FALSE), S_OK);
    EXPECT_EQ(PathFrom(graph, u"Video"), expect("Corvexa Video Decoder"));
    EXPECT_EQ(PathFrom(graph, u"H264"), Path{"Corvexa H.264/AVC Decoder"});
    // The kind already running: its links are made again in place.
    EXPECT_EQ(graph->SwitchVideoDec(FALSE), S_OK);
    EXPECT_EQ(PathFrom(graph, u"Video"), expect("Corvexa Video Decoder"));
    graph->CloseVideo();
    graph->Release();
  }
}

// The picture's width and height on a pin's connection; zero when it has none.
std::pair<LONG, LONG> ConnectedSize(IPin* pin) {
  AM_MEDIA_TYPE mt{};
  if (!pin || FAILED(pin->ConnectionMediaType(&mt))) return {0, 0};
  std::pair<LONG, LONG> size{0, 0};
  BITMAPINFOHEADER header{};
  if (mt.formattype == FORMAT_VideoInfo2 && mt.cbFormat >= sizeof(VIDEOINFOHEADER2))
    std::memcpy(&header, mt.pbFormat + offsetof(VIDEOINFOHEADER2, bmiHeader), sizeof header);
  else if (mt.formattype == FORMAT_VideoInfo && mt.cbFormat >= sizeof(VIDEOINFOHEADER))
    std::memcpy(&header, mt.pbFormat + offsetof(VIDEOINFOHEADER, bmiHeader), sizeof header);
  size = {header.biWidth, std::abs(header.biHeight)};
  FreeMediaType(mt);
  return size;
}

// With the on-screen display drawn by the Image Mixer between decoder and renderer, a switch to a
// decoder of another picture size reaches the renderer: the mixer's output is linked again, not
// left with the old decoder's size (the renderer would read the new pictures with the old rows).
TEST_F(DecoderSwitch, TheRendererTakesTheNewDecodersSizeThroughTheImageMixer) {
  SwitchDigital* graph = MakeOnDemux<SwitchDigital>();
  graph->m_nOSDMode = 1;
  ASSERT_EQ(graph->PreviewMode(), S_OK);
  ASSERT_EQ(PathFrom(graph, u"Video"), (Path{"Corvexa Video Decoder", "Corvexa Image Mixer", "VMR Renderer 9"}));
  ComPtr<IBaseFilter> renderer;
  ASSERT_EQ(graph->GraphBuilder()->FindFilterByName(u"VMR Renderer 9", &renderer), S_OK);
  ComPtr<IPin> rendererIn;
  ASSERT_EQ(CBaseGraph::GetPin(renderer.Get(), PINDIR_INPUT, 0, &rendererIn), S_OK);
  EXPECT_EQ(ConnectedSize(rendererIn.Get()), std::make_pair(LONG{720}, LONG{480}));
  // The H.264 output is made now, with the size of the service tuned meanwhile.
  graph->m_nVideoWidth = 1280;
  graph->m_nVideoHeight = 720;
  ASSERT_EQ(graph->SwitchVideoDec(TRUE), S_OK);
  EXPECT_EQ(PathFrom(graph, u"H264"), (Path{"Corvexa H.264/AVC Decoder", "Corvexa Image Mixer", "VMR Renderer 9"}));
  EXPECT_EQ(ConnectedSize(rendererIn.Get()), std::make_pair(LONG{1280}, LONG{720}));
  ASSERT_EQ(graph->SwitchVideoDec(FALSE), S_OK);
  EXPECT_EQ(ConnectedSize(rendererIn.Get()), std::make_pair(LONG{720}, LONG{480}));
  graph->CloseVideo();
  graph->Release();
}

TEST_F(DecoderSwitch, CaptionsComeFromTheMpeg2DecoderWhenTheMaskAsks) {
  for (LONG mask : {0x0, 0x1}) {
    SCOPED_TRACE(mask);
    SwitchDigital* graph = MakeOnDemux<SwitchDigital>();
    graph->m_nDataServices = mask;
    ASSERT_EQ(graph->PreviewMode(), S_OK);
    EXPECT_EQ(InGraph(graph, u"Corvexa DTVCC Decoder"), mask != 0);
    EXPECT_EQ(graph->SwitchVideoDec(TRUE), S_OK);
    // The H.264 decoder has no caption output: the MPEG-2 decoder's is kept.
    ASSERT_TRUE(graph->m_spCaptionOut);
    PIN_INFO info{};
    graph->m_spCaptionOut->QueryPinInfo(&info);
    ComPtr<IBaseFilter> owner;
    owner.Attach(info.pFilter);
    EXPECT_EQ(NameOf(owner.Get()), "Corvexa Video Decoder");
    EXPECT_EQ(InGraph(graph, u"Corvexa DTVCC Decoder"), mask != 0);
    ComPtr<IPin> captionPeer;
    EXPECT_EQ(graph->m_spCaptionOut->ConnectedTo(&captionPeer) == S_OK, mask != 0);
    graph->CloseVideo();
    graph->Release();
  }
}

TEST_F(DecoderSwitch, AudioDecoderIsReplacedBeforeTheEffect) {
  SwitchDigital* graph = MakeOnDemux<SwitchDigital>();
  ASSERT_EQ(graph->PreviewMode(), S_OK);
  // The Audio Mixer behind the Wave Effect picks the channel.
  const Path effect{"Corvexa Wave Effect", "Corvexa Audio Mixer Filter", "DirectSound Audio Render"};
  auto with = [&](const char* decoder) {
    Path path{decoder};
    path.insert(path.end(), effect.begin(), effect.end());
    return path;
  };
  EXPECT_EQ(PathFrom(graph, u"Audio"), with("Corvexa Audio Decoder"));
  EXPECT_EQ(graph->SwitchAudioDec(TRUE), S_OK);
  EXPECT_EQ(PathFrom(graph, u"AAC"), with("Corvexa AAC Audio Decoder"));
  EXPECT_FALSE(InGraph(graph, u"Corvexa Audio Decoder"));  // the old decoder leaves the graph
  // Back to MPEG audio with its decoder refused: the demultiplexer's output itself is linked to
  // the effect, and intelligent connect finds no decoder for it here: the link's own failure
  // comes back, not the decoder's.
  graph->refused = {ChainRole::MakerAudioDecoder};
  const HRESULT hr = graph->SwitchAudioDec(FALSE);
  EXPECT_TRUE(FAILED(hr));
  EXPECT_NE(hr, E_FAIL);
  EXPECT_FALSE(InGraph(graph, u"Corvexa Audio Decoder"));
  graph->CloseVideo();
  graph->Release();
}

// The PIDs a demultiplexer output carries.
std::vector<ULONG> MappedOn(SwitchDigital* graph, const char16_t* pinName) {
  std::vector<ULONG> pids;
  ComPtr<IPin> pin;
  ComPtr<IMPEG2PIDMap> map;
  ComPtr<IEnumPIDMap> maps;
  if (FAILED(graph->m_spDemux->FindPin(pinName, &pin)) ||
      FAILED(pin->QueryInterface(IID_IMPEG2PIDMap, reinterpret_cast<void**>(&map))) || FAILED(map->EnumPIDMap(&maps)))
    return pids;
  PID_MAP entry{};
  while (maps->Next(1, &entry, nullptr) == S_OK) pids.push_back(entry.ulPID);
  return pids;
}

TEST_F(DecoderSwitch, StreamMuteLeavesTheOutputsWithoutPidsAndUnmuteRestoresThem) {
  SwitchDigital* graph = MakeOnDemux<SwitchDigital>();
  graph->m_bH264Video = 1;
  graph->m_bAACAudio = 1;
  graph->m_nVideoPID = 0x1E1;
  graph->m_nAudioPID = 0x1E2;
  ASSERT_EQ(graph->PreviewMode(), S_OK);
  ComPtr<IDTVStreamCtrl> mute;
  ASSERT_EQ(graph->QueryInterface(IID_IDTVStreamCtrl, reinterpret_cast<void**>(&mute)), S_OK);
  EXPECT_EQ(mute->DTVSetStreamMute(FALSE), S_OK);
  EXPECT_EQ(MappedOn(graph, u"H264"), std::vector<ULONG>{0x1E1});
  EXPECT_EQ(MappedOn(graph, u"AAC"), std::vector<ULONG>{0x1E2});
  EXPECT_EQ(mute->DTVSetStreamMute(TRUE), S_OK);
  EXPECT_TRUE(MappedOn(graph, u"H264").empty());
  EXPECT_TRUE(MappedOn(graph, u"AAC").empty());
  INT muted = 0;
  EXPECT_EQ(mute->DTVGetStreamMute(&muted), S_OK);
  EXPECT_EQ(muted, 1);
  EXPECT_EQ(mute->DTVSetStreamMute(FALSE), S_OK);
  EXPECT_EQ(MappedOn(graph, u"H264"), std::vector<ULONG>{0x1E1});
  EXPECT_EQ(MappedOn(graph, u"AAC"), std::vector<ULONG>{0x1E2});
  EXPECT_EQ(mute->DTVGetStreamMute(nullptr), E_POINTER);
  graph->CloseVideo();
  graph->Release();
}

TEST_F(DecoderSwitch, NothingIsTouchedBeforeTheChainIsBuilt) {
  SwitchDigital* graph = MakeOnDemux<SwitchDigital>();
  EXPECT_EQ(graph->SwitchVideoDec(TRUE), E_FAIL);
  EXPECT_FALSE(InGraph(graph, u"Corvexa H.264/AVC Decoder"));
  graph->Release();
}

}  // namespace
