// The V-Chip decoder fed as the analog graph feeds it: the virtual card's VBI pin through the
// Smart Tee and the VBI Codec's XDS output reports the rating of the channel's caption script.
#include <gtest/gtest.h>

#include "filters/vchip/VChipDecoderFilter.h"
#include "filters/vchip/XDSToRat.h"
#include "platform/analog/canalogcapture.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/analog/csmarttee.h"
#include "platform/analog/cvbicodec.h"
#include "platform/com/combase.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/win32/clock.h"

namespace {

// Lets a pin be named inside a ConnectDirect call; the temporary ComPtr keeps its reference until
// that whole statement ends.
ComPtr<IPin> Pin(IBaseFilter* filter, const char16_t* name) {
  ComPtr<IPin> pin;
  filter->FindPin(name, &pin);
  return pin;
}

// Each case builds a fresh graph, so no rating carries over from the script before it.
TEST(AnalogVChip, CaptureVbiThroughSmartTeeAndVbiCodecGivesTheScriptsRating) {
  const struct {
    const char* script;
    INT system, level, attributes;
  } cases[] = {
      {"rating TV-PG DL\nloop 2\n", VBI_VCHIP_TvRat_SystemUSTV, 4, VBI_VCHIP_BfAttrD | VBI_VCHIP_BfAttrL},
      {"rating TV-14 V\nloop 2\n", VBI_VCHIP_TvRat_SystemUSTV, 5, VBI_VCHIP_BfAttrV},
      {"rating PG-13\nloop 2\n", VBI_VCHIP_TvRat_SystemMPAA, 3, VBI_VCHIP_BfAttrNone},
  };
  RegisterStockClassObjects();
  RegisterAnalogClassObjects();
  for (const auto& c : cases) {
    AnalogCard card = BuiltInAnalogCard();
    card.paced = false;
    auto script = CaptionScript::Parse(c.script, nullptr);
    ASSERT_TRUE(script) << c.script;
    // Every channel gets the same script, so the expected rating does not depend on which one is
    // tuned. This must happen before the virtual card is built from the structure below.
    for (auto& channel : card.channels) channel.script = std::make_shared<const CaptionScript>(*script);

    ComPtr<IGraphBuilder> graph;
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
    ComPtr<ICaptureGraphBuilder2> builder;
    ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&builder)), S_OK);
    builder->SetFiltergraph(graph.Get());
    ComPtr<IBaseFilter> capture = CreateAnalogCaptureFilter(std::make_shared<VirtualAnalogCard>(card));
    ComPtr<IBaseFilter> tee, codec;
    ASSERT_EQ(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&tee)), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_VBICodec, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&codec)), S_OK);
    HRESULT hr = S_OK;
    // Made straight from the linked class, not through a class id. The query on the next lines
    // takes the reference that vchip then owns.
    CUnknown* made = CVChipDecoderFilter::CreateInstance(nullptr, &hr);
    ComPtr<IBaseFilter> vchip;
    made->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&vchip));
    graph->AddFilter(capture.Get(), u"Capture");
    graph->AddFilter(tee.Get(), u"Smart Tee");
    graph->AddFilter(codec.Get(), u"VBI Codec");
    graph->AddFilter(vchip.Get(), u"V-Chip");

    ComPtr<IPin> vbi;
    // The VBI pin is found by its category, not its name; TRUE asks for a pin that is still
    // unconnected.
    ASSERT_EQ(builder->FindPin(capture.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_VBI, nullptr, TRUE, 0, &vbi), S_OK);
    // The chain is joined from the source down. The null media type leaves the choice of type to
    // the two pins.
    ASSERT_EQ(graph->ConnectDirect(vbi.Get(), Pin(tee.Get(), u"Input").Get(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(tee.Get(), u"Capture").Get(), Pin(codec.Get(), u"VBI").Get(), nullptr), S_OK);
    ASSERT_EQ(graph->ConnectDirect(Pin(codec.Get(), u"XDS").Get(), Pin(vchip.Get(), u"CC").Get(), nullptr), S_OK);

    auto control = graph.As<IMediaControl>();
    auto decoder = vchip.As<IZelkVChipDecoder>();
    ASSERT_EQ(control->Run(), S_OK);
    INT system = 255, level = 255, attributes = 0;
    // Samples arrive on another thread, so the rating is polled: up to 400 waits of 5 ms, at least
    // two seconds in all. If none comes, system stays 255 and the checks below fail.
    for (int tries = 0; tries < 400 && system == VBI_VCHIP_TvRat_SystemDontKnow; ++tries) {
      Sleep(5);
      decoder->GetRating(&system, &level, &attributes);
    }
    // The rating is already in local variables, so stopping the graph cannot alter what is
    // compared.
    control->Stop();
    EXPECT_EQ(system, c.system) << c.script;
    EXPECT_EQ(level, c.level) << c.script;
    EXPECT_EQ(attributes, c.attributes) << c.script;
  }
}

}  // namespace
