// The DXVA setting reaches the maker's decoders through the catalogue: recording stand-ins take
// the decoders' places (this process serves no real decoder) and the maker trace shows the call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "graph/digital/cdtvctrl.h"
#include "interfaces/decoder_interfaces.h"
#include "interfaces/maker_filter_interfaces.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/makerfilters/maker_trace.h"
#include "platform/com/combase.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"

namespace {

const bool headless = (setenv("CORVEXA_HEADLESS", "1", 1), true);

class SettingsDigital final : public CDTVCtrl {
 public:
  using CDTVBuildGraph::m_bCLDXVA;
  using CDTVBuildGraph::m_bDXVA;
};

TEST(DigitalDecoderSettings, DxvaFlagReachesTheDecoderItWasMadeFor) {
  MakeProcessHome("dtv-decoder-settings");
  RegisterStockClassObjects();
  RegisterRendererClasses();
  ASSERT_EQ(RegisterRecordingStandIn(CLSID_CorvexaVideoDecoder, {IID_IVideoDecoderSettings}), S_OK);
  ASSERT_EQ(RegisterRecordingStandIn(CLSID_CorvexaH264Decoder, {IID_IH264DecoderSettings}), S_OK);
  struct Case {
    const char* name;
    bool h264;
    LONG flag;
    IID iid;
    UINT position;
    std::vector<int64_t> args;
  } cases[] = {
      {"MPEG-2 decoder, DXVA off", false, 0, IID_IVideoDecoderSettings, 8, {0}},
      {"MPEG-2 decoder, DXVA on", false, 1, IID_IVideoDecoderSettings, 8, {1}},
      {"H.264 decoder, DXVA on", true, 1, IID_IH264DecoderSettings, 4, {kH264SettingDxva, 1}},
      {"H.264 decoder, DXVA off", true, 0, IID_IH264DecoderSettings, 4, {kH264SettingDxva, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMakerTrace();
    auto* graph = new SettingsDigital;
    ASSERT_EQ(graph->BuildGraph(), S_OK);
    // The demultiplexer goes straight into the object's member and then into the graph, so
    // PreviewMode has a source to build on without any tuner device.
    ASSERT_EQ(CoCreateInstance(CLSID_MPEG2Demultiplexer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&graph->m_spDemux)),
              S_OK);
    graph->GraphBuilder()->AddFilter(graph->m_spDemux.Get(), u"MPEG-2 Transport Stream Demultiplexer");
    graph->m_bH264Video = c.h264;
    // Both flags are set, to opposite values. For "H.264 decoder, DXVA on" m_bDXVA becomes 0 and
    // m_bCLDXVA 1, so reading the wrong one would record 0 as the last argument and fail the row.
    graph->m_bDXVA = c.h264 ? !c.flag : c.flag;  // the other decoder's flag must not leak in
    graph->m_bCLDXVA = c.h264 ? c.flag : !c.flag;
    graph->PreviewMode();  // the pass-through stand-in gives no picture: the renderer may refuse
    std::vector<MakerCall> calls = MakerTrace(c.iid);
    // Exactly one call is required, and the assertion stops the test before calls[0] could be read
    // from an empty list.
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].position, c.position);
    std::vector<int64_t> args;
    for (const MakerArg& arg : calls[0].args) args.push_back(arg.value);
    EXPECT_EQ(args, c.args);
    graph->Release();
  }
}

}  // namespace
