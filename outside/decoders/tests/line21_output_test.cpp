// The Video Decoder's line-21 output: an ffmpeg-made MPEG-2 stream with A/53 captions added by
// our writer (tools/make_a53_captions.py) goes through the demultiplexer and the decoder, whose
// "Line21" pin feeds the stock Line 21 Decoder (byte pairs) or the maker's DTVCC Decoder (whole
// cc_data, line 21 and the digital services); libzvbi then reads the caption the writer sent,
// when the decoder's settings show it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "interfaces/decoder_interfaces.h"
#include "interfaces/subtitle_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/decoders/cdtvccdecoder.h"
#include "platform/com/combase.h"
#include "platform/dshow/render/cline21decoder.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/dshow/stock/cfilepushsource.h"
#include "platform/dshow/stock/cmpeg2demultiplexer.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/testing/test_graph.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/testing/process_home.h"
#include "platform/win32/utf.h"

namespace {

namespace fs = std::filesystem;

struct CaptionCase {
  const char* name;
  const CLSID* clsid;
  LONG dtvccMode;  // 0: not a DTVCC decoder
  LONG service;    // the digital service asked for
  const char* shown;  // the text on the caption page, or null for none
};

// The stream carries "HELLO CORVEXA" on line-21 channel 1 and "DIGITAL ONE" on digital service 1.
const CaptionCase kCases[] = {
    {"StockLine21Decoder", &CLSID_Line21Decoder, 0, 0, "HELLO CORVEXA"},
    {"DtvccAnalogChannelOne", &CLSID_CorvexaDTVCCDecoder, kDtvccModeAnalog, 0, "HELLO CORVEXA"},
    {"DtvccOff", &CLSID_CorvexaDTVCCDecoder, kDtvccModeOff, 0, nullptr},
    {"DtvccDigitalServiceOne", &CLSID_CorvexaDTVCCDecoder, kDtvccModeDigital, 1, "DIGITAL ONE"},
    {"DtvccDigitalServiceTwoIsNotSent", &CLSID_CorvexaDTVCCDecoder, kDtvccModeDigital, 2, nullptr},
};

// The captioned stream, made once.
const fs::path& CaptionedStream() {
  static fs::path ts = [] {
    fs::path home = MakeProcessHome("line21out");
    fs::path plain = home / "v.m2v", captioned = home / "vcc.m2v", out = home / "vcc.ts";
    std::string make = "ffmpeg -v error -y -f lavfi -i testsrc=duration=2:size=320x240:rate=25 -c:v mpeg2video -bf 0 "
                       "-f mpeg2video '" + plain.string() + "' && python3 '" CORVEXA_TOOLS_DIR "/make_a53_captions.py' '" +
                       plain.string() + "' '" + captioned.string() + "' --text 'HELLO CORVEXA' --dtvcc-service 1 --dtvcc-text 'DIGITAL ONE' && ffmpeg -v error -y "
                       "-fflags +genpts -r 25 -i '" + captioned.string() + "' -c copy -f mpegts '" + out.string() + "'";
    return std::system(make.c_str()) == 0 ? out : fs::path();
  }();
  return ts;
}

class Line21Output : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(Line21Output, A53CaptionsReachTheCaptionDecoder) {
  const CaptionCase& c = GetParam();
  if (!dshow_testing::HaveFfmpeg()) {
    GTEST_SKIP() << "ffmpeg is not installed";
  }
  ASSERT_EQ(S_OK, RegisterDecoderFilters());
  ASSERT_EQ(S_OK, RegisterRendererClasses());
  ASSERT_EQ(S_OK, RegisterDtvccDecoder());
  const fs::path& ts = CaptionedStream();
  ASSERT_FALSE(ts.empty());

  auto graph = MakeObject<CFilterGraph>();
  ComPtr<CMpeg2Demultiplexer> demux;
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddFileDemux(graph.Get(), ts, demux));
  ComPtr<IPin> pin;
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddStreamPin(
      demux.Get(), dshow_testing::StreamType(MEDIATYPE_Video, MEDIASUBTYPE_MPEG2_VIDEO), u"Video", 0x100, pin));

  ComPtr<IBaseFilter> video, captions;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_CorvexaVideoDecoder, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&video)));
  ASSERT_EQ(S_OK, CoCreateInstance(*c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&captions)));
  if (c.dtvccMode) {
    ComPtr<IDTVCCDecoder> properties;
    ASSERT_EQ(S_OK, captions->QueryInterface(IID_IDTVCCDecoder, reinterpret_cast<void**>(&properties)));
    // As the graphs switch captions on: the mode, then the channel (CC1 is 0) or the service.
    LONG mode = c.dtvccMode, channel = 0, service = c.service, bad = 3;
    ASSERT_EQ(S_OK, properties->SetProperty(kDtvccCaptionMode, &mode));
    ASSERT_EQ(S_OK, properties->SetProperty(c.dtvccMode == kDtvccModeDigital ? kDtvccDigitalService : kDtvccAnalogChannel,
                                            c.dtvccMode == kDtvccModeDigital ? &service : &channel));
    EXPECT_EQ(E_INVALIDARG, properties->SetProperty(kDtvccCaptionMode, &bad));
    LONG read = 0;
    ASSERT_EQ(S_OK, properties->GetProperty(kDtvccCaptionMode, &read));
    EXPECT_EQ(c.dtvccMode, read);
  }
  auto* decoder = static_cast<CAvDecoderFilter*>(video.Get());
  auto* line21 = static_cast<CLine21Decoder*>(captions.Get());
  ASSERT_EQ(3, decoder->GetPinCount());
  auto pictures = MakeObject<CNullRenderer>();
  auto captionPictures = MakeObject<CNullRenderer>();
  // The decoder's pictures on its second pin, its caption pairs on its third.
  ASSERT_NO_FATAL_FAILURE(
      dshow_testing::AddChain(graph.Get(), pin.Get(), {{decoder, kVideoDecoderName}, {pictures.Get(), u"Pictures"}}));
  ASSERT_NO_FATAL_FAILURE(dshow_testing::AddChain(
      graph.Get(), decoder->GetPin(2), {{line21, u"Line 21 Decoder"}, {captionPictures.Get(), u"Captions"}}));
  RunToCompletion(graph.Get());

  EXPECT_EQ(50u, pictures->SampleCount());
  std::string text = line21->PageText();
  if (c.shown) {
    EXPECT_GE(captionPictures->SampleCount(), 1u);
    EXPECT_NE(std::string::npos, text.find(c.shown)) << text;
  } else {
    EXPECT_EQ(std::string::npos, text.find("HELLO")) << text;
    EXPECT_EQ(std::string::npos, text.find("DIGITAL")) << text;
  }
}

INSTANTIATE_TEST_SUITE_P(Decoders, Line21Output, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
