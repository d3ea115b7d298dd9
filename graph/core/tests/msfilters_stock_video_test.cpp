// The stock catalogue over the real stock filters, continued: the EVR, VMR and overlay mixer
// through the catalogue, the writers set up through their interfaces, the analog layer's codec and
// tee, and the Line 21 decoder's service state on the virtual channel's captions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "graph/core/msfilters.h"
#include "platform/dshow/base/cmemallocator.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/analog/analog_interfaces.h"
#include "platform/analog/analog_catalogue.h"
#include "platform/analog/canalogcapture.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/analog/csmarttee.h"
#include "platform/analog/cvbicodec.h"
#include "platform/dshow/base/csource.h"
#include "platform/dshow/base/csourcestream.h"
#include "platform/dshow/core/evr_interfaces.h"
#include "platform/dshow/core/line21_interfaces.h"
#include "platform/dshow/core/mixer_interfaces.h"
#include "platform/dshow/core/vmr_interfaces.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/stock/cnullrenderer.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/record_interfaces.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "platform/dshow/render/cline21decoder.h"
#include "platform/dshow/render/cvideorenderer.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/dshow/sbe/sbe_interfaces.h"
#include "platform/win32/clock.h"
#include "platform/dshow/testing/recording_renderer.h"
#include "platform/dshow/testing/test_filters.h"
#include "platform/dshow/testing/test_support.h"
#include "platform/dshow/testing/picture_source.h"
#include "platform/dshow/testing/ts_demux_graph.h"
#include "platform/testing/process_home.h"
#include "graph/core/tests/msfilters_stock.h"

namespace fs = std::filesystem;
using dshow_testing::HaveFfmpeg;
using dshow_testing::ReadFileBytes;
using dshow_testing::RecordingRenderer;
using stock_catalogue::StockCatalogue;

namespace {

// A 4:3 picture. The border columns that the letterbox test samples are worked out from this size.
constexpr int kGreyWidth = 160, kGreyHeight = 120;

// The renderer's window (BGRA, top row first) after a preroll of the grey picture; a window
// size of 0 leaves the renderer's own.
std::vector<BYTE> PixelsAfterPreroll(IBaseFilter* renderer, LONG windowWidth, LONG windowHeight, LONG* width) {
  // The graph lives only for this call; the renderer belongs to the caller and is handed back
  // detached. Checks here are EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used
  // in a function that returns a value.
  auto graph = MakeObject<CFilterGraph>();
  ComPtr<IBaseFilter> source(static_cast<IBaseFilter*>(new PictureSource(GreyPicture(kGreyWidth, kGreyHeight), kGreyWidth, kGreyHeight)));
  // The cast is unchecked, so callers must pass a filter that really is a CVideoRenderer, as the
  // catalogue's EVR and VMR are taken to be here.
  auto* video = static_cast<CVideoRenderer*>(renderer);
  EXPECT_EQ(S_OK, graph->AddFilter(source.Get(), u"Grey"));
  EXPECT_EQ(S_OK, graph->AddFilter(renderer, u"Renderer"));
  EXPECT_EQ(S_OK, graph->ConnectDirect(static_cast<CBaseFilter*>(source.Get())->GetPin(0), video->GetPin(0), nullptr));
  // The width alone decides; the height is ignored when the width is 0.
  if (windowWidth > 0) {
    ComPtr<IVideoWindow> window;
    EXPECT_EQ(S_OK, renderer->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&window)));
    if (window) {
      EXPECT_EQ(S_OK, window->SetWindowPosition(0, 0, windowWidth, windowHeight));
    }
  }
  // Pause may answer S_FALSE while the graph is still on its way to the paused state, so any
  // success code is accepted.
  EXPECT_TRUE(SUCCEEDED(graph->Pause()));
  // Asking with a null buffer is a cheap way to learn whether a picture has arrived. The wait is
  // at most 400 times 5 ms, about 2 seconds. On a timeout the function still goes on, and the
  // caller's pixel checks decide.
  for (int i = 0; i < 400; ++i) {
    LONG size = 0;
    if (video->GetCurrentImage(&size, nullptr) == S_OK) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  LONG height = 0;
  // The pixels are read while the graph is still paused, before Stop can take the picture away.
  std::vector<BYTE> pixels = video->WindowPixels(width, &height);
  graph->Stop();
  // The caller still holds the renderer, so it is taken out before this local graph goes.
  graph->RemoveFilter(renderer);
  return pixels;
}

// Averages the second byte of each four-byte pixel. Two pixels with greens of 100 and 120 give 220
// / 2 = 110. An empty window gives 0 instead of a division by zero, and so fails the brightness
// checks of the caller.
double MeanGreenAfterPreroll(IBaseFilter* renderer) {
  LONG width = 0;
  std::vector<BYTE> pixels = PixelsAfterPreroll(renderer, 0, 0, &width);
  double sum = 0;
  for (size_t i = 1; i < pixels.size(); i += 4) sum += pixels[i];
  return pixels.empty() ? 0 : sum / static_cast<double>(pixels.size() / 4);
}

}  // namespace

// Measures the grey picture through an untouched renderer, then through one with raised
// brightness, so the check is on the picture and not just on the value read back.
TEST_F(StockCatalogue, EvrBrightnessThroughTheCatalogueLightensThePicture) {
  CMSFilters filters;
  DXVA2_ProcAmpValues values{};
  EXPECT_EQ(E_POINTER, filters.SetEVRProcAmpValues(DXVA2_ProcAmp_Brightness, &values));
  ASSERT_EQ(S_OK, filters.CreateEVR());
  EXPECT_EQ(E_POINTER, filters.SetEVRProcAmpValues(DXVA2_ProcAmp_Brightness, nullptr));
  const double plain = MeanGreenAfterPreroll(filters.GetEVR().Get());
  EXPECT_GT(plain, 50);

  // The catalogue is asked for a renderer again, so the second measurement does not reuse the one
  // that has already shown the plain picture.
  ASSERT_EQ(S_OK, filters.CreateEVR());
  // The flag in the call selects brightness alone. Contrast and saturation are filled with 1,
  // their neutral factor, so that the structure is sensible as a whole.
  values.Brightness.Value = 40;
  values.Contrast.Value = 1;
  values.Saturation.Value = 1;
  ASSERT_EQ(S_OK, filters.SetEVRProcAmpValues(DXVA2_ProcAmp_Brightness, &values));
  DXVA2_ProcAmpValues read{};
  ASSERT_EQ(S_OK, filters.GetEVRProcAmpValues(DXVA2_ProcAmp_Brightness, &read));
  EXPECT_EQ(read.Brightness.Value, 40);
  DXVA2_ValueRange range{};
  EXPECT_EQ(S_OK, filters.GetEVRProcAmpRange(DXVA2_ProcAmp_Brightness, &range));
  EXPECT_EQ(S_OK, filters.SetEVRAspectRatioMode(MFVideoARMode_PreservePicture));
  DWORD mode = 0;
  EXPECT_EQ(S_OK, filters.GetEVRAspectRatioMode(&mode));
  EXPECT_EQ(mode, static_cast<DWORD>(MFVideoARMode_PreservePicture));
  // Half of the 40 that was set is enough to pass. This pins the direction and rough size of the
  // change, not the exact colour conversion.
  EXPECT_GT(MeanGreenAfterPreroll(filters.GetEVR().Get()), plain + 20);
}

// Sets up each writer through the catalogue and, for the ASF writer and the AVI mux, reads the
// settings back through the filter's own interfaces. The first three calls pin the answers given
// before a writer exists.
TEST_F(StockCatalogue, WritersAreSetUpThroughTheirInterfaces) {
  CMSFilters filters;
  EXPECT_EQ(E_FAIL, filters.SetASFWriterDeinterlaceMode(1));
  EXPECT_EQ(E_POINTER, filters.ConfigAVIMux(1, TRUE));
  EXPECT_EQ(E_POINTER, filters.SetACMWrapperOutputFormat(44100, 16, 2));

  // The ASF writer on a system profile with video, then on one without.
  ComPtr<IWMProfileManager> manager;
  ASSERT_EQ(S_OK, WMCreateProfileManager(&manager));
  DWORD count = 0;
  manager->GetSystemProfileCount(&count);
  // GUID_NULL stands for not found. The loop keeps the first profile of each kind; one with video
  // is required, while the audio check is left out if no such profile exists.
  GUID withVideo = GUID_NULL, audioOnly = GUID_NULL;
  for (DWORD i = 0; i < count; ++i) {
    ComPtr<IWMProfile> profile;
    ASSERT_EQ(S_OK, manager->LoadSystemProfile(i, &profile));
    WMProfileInfo info;
    ASSERT_EQ(S_OK, CMSFilters::GetWMProfileInfo(profile.Get(), &info));
    if (info.hasVideo && withVideo == GUID_NULL) withVideo = info.profileId;
    if (!info.hasVideo && audioOnly == GUID_NULL) audioOnly = info.profileId;
  }
  ASSERT_NE(withVideo, GUID_NULL);
  ASSERT_EQ(S_OK, filters.CreateASFWriter());
  ComPtr<IConfigAsfWriter> config;
  ASSERT_EQ(S_OK, filters.GetASFWriter()->QueryInterface(IID_IConfigAsfWriter, reinterpret_cast<void**>(&config)));
  // The profile decides which inputs the writer has, so it must be configured before the
  // deinterlace and frame rate settings, which need a video input.
  ASSERT_EQ(S_OK, config->ConfigureFilterUsingProfileGuid(withVideo));
  EXPECT_EQ(S_OK, filters.SetASFWriterDeinterlaceMode(2));
  EXPECT_EQ(S_OK, filters.SetASFWriterFixedFrameRate(TRUE));
  ComPtr<IServiceProvider> services;
  // The settings are read from the writer object behind the filter, reached through its service
  // provider, and not through the catalogue that set them. IWMWriter is needed as well because it
  // supplies the number of inputs.
  ASSERT_EQ(S_OK, filters.GetASFWriter()->QueryInterface(IID_IServiceProvider, reinterpret_cast<void**>(&services)));
  ComPtr<IWMWriterAdvanced2> advanced;
  ASSERT_EQ(S_OK, services->QueryService(IID_IWMWriterAdvanced2, IID_IWMWriterAdvanced2,
                                         reinterpret_cast<void**>(&advanced)));
  ComPtr<IWMWriter> writer;
  ASSERT_EQ(S_OK, advanced->QueryInterface(IID_IWMWriter, reinterpret_cast<void**>(&writer)));
  DWORD inputs = 0;
  writer->GetInputCount(&inputs);
  int videoInputs = 0;
  for (DWORD input = 0; input < inputs; ++input) {
    WMT_ATTR_DATATYPE type{};
    // Both start at 0, a value that does not count as set, because the results of the queries
    // below are not checked.
    DWORD mode = 0, fixed = 0;
    WORD length = 4;
    advanced->GetInputSetting(input, u"DeinterlaceMode", &type, reinterpret_cast<BYTE*>(&mode), &length);
    // The length goes in as the buffer size and comes back as the size written, so it is set again
    // before the second query.
    length = 4;
    advanced->GetInputSetting(input, u"FixedFrameRate", &type, reinterpret_cast<BYTE*>(&fixed), &length);
    if (mode == 2) {
      ++videoInputs;
      EXPECT_EQ(fixed, 1u);
    }
  }
  // Exactly one input carries mode 2, so the catalogue set the video input and left the others
  // alone.
  EXPECT_EQ(videoInputs, 1);
  if (audioOnly != GUID_NULL) {
    ASSERT_EQ(S_OK, config->ConfigureFilterUsingProfileGuid(audioOnly));
    EXPECT_EQ(E_FAIL, filters.SetASFWriterDeinterlaceMode(1));  // no video input to set
  }

  ASSERT_EQ(S_OK, filters.CreateAVIMux());
  EXPECT_EQ(S_OK, filters.ConfigAVIMux(1, TRUE));
  ComPtr<IConfigAviMux> mux;
  ASSERT_EQ(S_OK, filters.GetAVIMux()->QueryInterface(IID_IConfigAviMux, reinterpret_cast<void**>(&mux)));
  // Both start at values other than the expected ones, so the checks pass only if the getters
  // wrote to them.
  LONG master = -5;
  BOOL compatible = FALSE;
  mux->GetMasterStream(&master);
  mux->GetOutputCompatibilityIndex(&compatible);
  EXPECT_EQ(master, 1);
  EXPECT_TRUE(compatible);

  ASSERT_EQ(S_OK, filters.CreateACMWrapper());
  EXPECT_EQ(S_OK, filters.SetACMWrapperOutputFormat(44100, 16, 2));
}

// Shows the same 4:3 picture in a 16:9 window under both aspect modes for selectors 0 and 1, and
// looks at the window's edges to see whether borders were drawn.
TEST_F(StockCatalogue, VmrAspectModeLetterboxesOrStretchesA4To3PictureIn16To9) {
  struct Case {
    int32_t selector;
    DWORD mode;
    bool bordered;
  };
  for (const Case c : {Case{0, VMR_ARMODE_LETTER_BOX, true}, Case{0, VMR_ARMODE_NONE, false},
                       Case{1, VMR_ARMODE_LETTER_BOX, true}, Case{1, VMR_ARMODE_NONE, false}}) {
    SCOPED_TRACE(std::to_string(c.selector) + " mode " + std::to_string(c.mode));
    // A new catalogue for each row, so no renderer or mode is carried over from the row before.
    CMSFilters filters;
    ASSERT_EQ(S_OK, filters.CreateVMR(c.selector));
    // The mode is set before the picture is drawn; the helper reads the window from a single
    // preroll.
    ASSERT_EQ(S_OK, filters.SetVMRAspectRatioMode(c.mode));
    LONG width = 0;
    // 160x120 into 320x180: letterboxed, the picture is 240 wide with 40 columns either side.
    std::vector<BYTE> pixels = PixelsAfterPreroll(filters.GetVMR().Get(), 320, 180, &width);
    // These two checks guard the lambda below, which indexes with a fixed row length of 320 and no
    // range check. The full window is 320 * 180 * 4 = 230400 bytes.
    ASSERT_EQ(width, 320);
    ASSERT_EQ(pixels.size(), 320u * 180u * 4u);
    // Rows run from the top, four bytes a pixel, with green second. For green(10, 90) the index is
    // (90 * 320 + 10) * 4 + 1 = 115241.
    auto green = [&](int x, int y) { return pixels[(static_cast<size_t>(y) * 320 + x) * 4 + 1]; };
    EXPECT_GT(green(160, 90), 50);  // the grey picture in the middle
    if (c.bordered) {
      // The left border covers columns 0 to 39 and the right one 280 to 319, so columns 10 and 310
      // lie well inside them and must be fully black. When the picture is stretched, the same two
      // columns show the grey.
      EXPECT_EQ(green(10, 90), 0);
      EXPECT_EQ(green(310, 90), 0);
    } else {
      EXPECT_GT(green(10, 90), 50);
      EXPECT_GT(green(310, 90), 50);
    }
  }
}

// Identifies the filters behind three catalogue entries by class id, since the caption and
// teletext entries turn out to be the same class.
TEST_F(StockCatalogue, CategoryFiltersAreTheAnalogLayersCodecAndTee) {
  CMSFilters filters;
  ASSERT_EQ(S_OK, filters.CreateTee());
  ASSERT_EQ(S_OK, filters.CreateCCDecoder());
  ASSERT_EQ(S_OK, filters.CreateWSTCodec());
  auto nameOf = [](const ComPtr<IBaseFilter>& filter) {
    CLSID clsid{};
    filter->GetClassID(&clsid);
    return clsid;
  };
  EXPECT_EQ(nameOf(filters.GetTee()), CLSID_SmartTee);
  EXPECT_EQ(nameOf(filters.GetCCDecoder()), CLSID_VBICodec);  // its line-21 pin
  EXPECT_EQ(nameOf(filters.GetWSTCodec()), CLSID_VBICodec);   // its teletext pin
  // The class is the same but the objects must differ, so that each one can be connected and
  // released on its own.
  EXPECT_NE(filters.GetCCDecoder().Get(), filters.GetWSTCodec().Get());
  ComPtr<IBaseFilter> byName;
  // Reaches the codec by category and name with no catalogue involved, and expects the same class.
  EXPECT_EQ(S_OK, CreateFilterFromCategoryByName(AM_KSCATEGORY_VBICODEC, u"vbi codec", &byName));
  EXPECT_EQ(nameOf(byName), CLSID_VBICodec);
}

// Pins which arguments the overlay calls insist on and which may be null, then sets colour key,
// position and aspect mode on the mixer's first input and reads them back.
TEST_F(StockCatalogue, OverlayMixerPinsAreConfiguredThroughTheCatalogue) {
  CMSFilters filters;
  COLORKEY key{};
  DWORD value = 0;
  // Asked before the mixer is created. The same call is repeated below with the mixer in place,
  // where the null pin alone must still give E_POINTER.
  EXPECT_EQ(E_POINTER, filters.GetOverlayColorKey(nullptr, &key, &value));
  ASSERT_EQ(S_OK, filters.CreateOverlayMixer());
  ComPtr<IEnumPins> pins;
  ASSERT_EQ(S_OK, filters.GetOverlayMixer()->EnumPins(&pins));
  ComPtr<IPin> input;
  ASSERT_EQ(S_OK, pins->Next(1, &input, nullptr));
  EXPECT_EQ(E_POINTER, filters.GetOverlayColorKey(nullptr, &key, &value));
  EXPECT_EQ(E_POINTER, filters.GetOverlayZOrder(input.Get(), nullptr));
  EXPECT_EQ(E_POINTER, filters.SetOverlayColorKey(input.Get(), nullptr));

  COLORKEY magenta{};
  magenta.KeyType = CK_RGB;
  // Equal low and high values make a range of a single colour. The value has red and blue full and
  // green at zero.
  magenta.LowColorValue = magenta.HighColorValue = 0x00FF00FF;
  ASSERT_EQ(S_OK, filters.SetOverlayColorKey(input.Get(), &magenta));
  // Both outs null: the mixer is still asked, and its answer is the answer.
  EXPECT_EQ(S_OK, filters.GetOverlayColorKey(input.Get(), nullptr, nullptr));
  EXPECT_EQ(S_OK, filters.GetOverlayColorKey(input.Get(), nullptr, &value));
  EXPECT_EQ(value, 0x00FF00FFu);
  ASSERT_EQ(S_OK, filters.SetOverlayRelativePosition(input.Get(), 0, 0, 10000, 10000));  // stream 0 is whole
  DWORD right = 0;
  // Each edge can be asked for alone by passing null for the others.
  EXPECT_EQ(S_OK, filters.GetOverlayRelativePosition(input.Get(), nullptr, nullptr, &right, nullptr));
  EXPECT_EQ(right, 10000u);
  ASSERT_EQ(S_OK, filters.SetOverlayAspectRatioMode(input.Get(), AM_ARMODE_LETTER_BOX));
  int32_t mode = -1;
  EXPECT_EQ(S_OK, filters.GetOverlayAspectRatioMode(input.Get(), &mode));
  EXPECT_EQ(mode, static_cast<int32_t>(AM_ARMODE_LETTER_BOX));
  EXPECT_EQ(E_INVALIDARG, filters.SetOverlayBlendingParameter(input.Get(), 256));  // the mixer's refusal
}

TEST_F(StockCatalogue, Line21ServiceStateShowsAndHidesTheVirtualChannelsCaptions) {
  for (BOOL on : {TRUE, FALSE}) {
    SCOPED_TRACE(on ? "captions on" : "captions off");
    AnalogCard built = BuiltInAnalogCard();
    // Without pacing the card does not hold its frames to real time, so the 150 frames awaited
    // below arrive quickly.
    built.paced = false;
    ComPtr<IBaseFilter> capture = CreateAnalogCaptureFilter(std::make_shared<VirtualAnalogCard>(built));
    CMSFilters filters;
    ASSERT_EQ(S_OK, filters.CreateCCDecoder());
    ASSERT_EQ(S_OK, filters.CreateLine21Decoder(0));
    // Channel and service state are set before the graph runs, so they hold from the first caption
    // pair on.
    ASSERT_EQ(S_OK, filters.SetLine21CurrentService(AM_L21_CCSERVICE_Caption1));
    ASSERT_EQ(S_OK, filters.SetLine21ServiceState(on));
    ComPtr<IBaseFilter> codec = filters.GetCCDecoder(), decoder = filters.GetLine21Decoder();
    auto graph = MakeObject<CFilterGraph>();
    auto sink = MakeObject<CNullRenderer>();
    auto frames = MakeObject<RecordingRenderer>();  // the capture's own caption pairs, to count frames
    ASSERT_EQ(S_OK, graph->AddFilter(capture.Get(), u"Capture"));
    ASSERT_EQ(S_OK, graph->AddFilter(codec.Get(), filters.GetCCDecoderName()));
    ASSERT_EQ(S_OK, graph->AddFilter(decoder.Get(), filters.GetLine21DecoderName()));
    // The catalogue lends just the filter name here; the null renderer itself was made directly
    // above.
    ASSERT_EQ(S_OK, graph->AddFilter(sink.Get(), filters.GetNullRendererName()));
    ASSERT_EQ(S_OK, graph->AddFilter(frames.Get(), u"Frames"));
    ComPtr<IPin> vbi, codecIn, codecCc, decoderIn, decoderOut, captureCc;
    ASSERT_EQ(S_OK, capture->FindPin(u"VBI", &vbi));
    ASSERT_EQ(S_OK, capture->FindPin(u"CC", &captureCc));
    ASSERT_EQ(S_OK, codec->FindPin(u"VBI", &codecIn));
    ASSERT_EQ(S_OK, codec->FindPin(u"CC", &codecCc));
    // The concrete class is needed for PageText, which the test reads, and for taking the pins by
    // index.
    auto* line21 = static_cast<CLine21Decoder*>(decoder.Get());
    // There are two branches from the capture filter. VBI goes through the codec and the decoder
    // to the null renderer, while the capture's own CC pin feeds the renderer that counts frames.
    ASSERT_EQ(S_OK, graph->ConnectDirect(vbi.Get(), codecIn.Get(), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(codecCc.Get(), line21->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(line21->GetPin(1), sink->GetPin(0), nullptr));
    ASSERT_EQ(S_OK, graph->ConnectDirect(captureCc.Get(), frames->Pin(), nullptr));
    // With no reference clock nothing waits for presentation times, so the graph runs as fast as
    // the filters allow.
    graph->SetSyncSource(nullptr);
    ASSERT_EQ(S_OK, graph->Run());
    // 150 frames: both cues of the channel's script, twice over.
    ASSERT_TRUE(frames->WaitForSamples(150));
    std::string text;
    // The decoder's branch may lag behind the counting one, so the page is read for up to 200
    // times 10 ms, about 2 seconds. With captions off there is nothing to wait for, and the first
    // reading is the one that is checked.
    for (int i = 0; i < 200; ++i) {
      text = line21->PageText();
      if (!on || text.find("CORVEXA TEST CARD") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    graph->Stop();
    // Starts as the opposite of the expected state, so the check passes only if the call wrote to
    // it.
    BOOL shown = !on;
    EXPECT_EQ(S_OK, filters.GetLine21State(&shown, nullptr, nullptr));
    EXPECT_EQ(shown, on);
    if (on) {
      EXPECT_NE(text.find("CORVEXA TEST CARD"), std::string::npos) << text;
    } else {
      // Looks for a shorter text than the other branch does, so that even part of the title on the
      // page fails.
      EXPECT_EQ(text.find("CORVEXA"), std::string::npos) << text;
    }
  }
}
