// The card's device graph wired as the analog graph wires it (Capture Graph Builder 2's
// RenderStream, FindPin, FindInterface), the control interfaces over the card, the Smart Tee's
// two outputs, and the VBI Codec slicing libzvbi's own raw VBI.
#include <gtest/gtest.h>
#include <libzvbi.h>

#include <cstring>

#include "platform/analog/canalogcapture.h"
#include "platform/analog/canalogcontrols.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/analog/csmarttee.h"
#include "platform/analog/cvbicodec.h"
#include "platform/com/combase.h"
#include "platform/com/object.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/testing/recording_renderer.h"

namespace {

using dshow_testing::AddRecordingRenderer;
using dshow_testing::RecordingRenderer;

// QueryPinInfo returns the owning filter with a reference added, which has to be released here or
// the filter would leak on each call.
std::u16string PinName(IPin* pin) {
  PIN_INFO info{};
  pin->QueryPinInfo(&info);
  if (info.pFilter) info.pFilter->Release();
  return info.achName;
}

// A missing pin and an unconnected one both give "(none)", so a wiring table shows a failed
// connection as a name mismatch instead of dereferencing a null peer.
std::u16string PeerName(IBaseFilter* filter, const char16_t* pinName) {
  ComPtr<IPin> pin, peer;
  if (filter->FindPin(pinName, &pin) != S_OK || pin->ConnectedTo(&peer) != S_OK) return u"(none)";
  return PinName(peer.Get());
}

// A filter graph holding the card's four filters, not yet connected. The filters share one
// VirtualAnalogCard, so a test can change something through a control interface and check it on
// `card`. The constructor registers the class objects first, because the CoCreateInstance calls,
// here and later in a test, depend on them.
struct DeviceGraph {
  DeviceGraph() {
    RegisterStockClassObjects();
    RegisterAnalogClassObjects();
    AnalogCard built = BuiltInAnalogCard();
    built.paced = false;
    card = std::make_shared<VirtualAnalogCard>(built);
    f = CreateAnalogCardFilters(card);
    // EXPECT rather than ASSERT: a fatal assertion returns from the function, which a constructor
    // does not allow.
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
    EXPECT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&builder)), S_OK);
    builder->SetFiltergraph(graph.Get());
    graph->AddFilter(f.capture.Get(), u"Corvexa Virtual Analog TV");
    graph->AddFilter(f.crossbar.Get(), u"Crossbar");
    graph->AddFilter(f.tvAudio.Get(), u"TV Audio");
    graph->AddFilter(f.tvTuner.Get(), u"TV Tuner");
  }
  // The analog graph's wiring: tuner to crossbar and to TV audio, TV audio to crossbar,
  // crossbar to capture for video and for audio.
  void Wire() {
    // This call names no media type, yet it must take the tuner's video pin and leave its audio
    // pin free for the TV audio filter in the next call. Results are collected instead of checked,
    // so that one test can compare all five at once.
    results.push_back(builder->RenderStream(nullptr, nullptr, f.tvTuner.Get(), nullptr, f.crossbar.Get()));
    results.push_back(builder->RenderStream(nullptr, &MEDIATYPE_AnalogAudio, f.tvTuner.Get(), nullptr, f.tvAudio.Get()));
    results.push_back(builder->RenderStream(nullptr, &MEDIATYPE_AnalogAudio, f.tvAudio.Get(), nullptr, f.crossbar.Get()));
    results.push_back(builder->RenderStream(nullptr, &MEDIATYPE_AnalogVideo, f.crossbar.Get(), nullptr, f.capture.Get()));
    results.push_back(builder->RenderStream(nullptr, &MEDIATYPE_AnalogAudio, f.crossbar.Get(), nullptr, f.capture.Get()));
  }
  std::shared_ptr<VirtualAnalogCard> card;
  AnalogCardFilters f;
  ComPtr<IGraphBuilder> graph;
  ComPtr<ICaptureGraphBuilder2> builder;
  std::vector<HRESULT> results;
};

// Checks the return codes and also which pin met which, since a call could succeed on the wrong
// pair. The crossbar's pin names carry their index, so the table also fixes the routing numbers: 0
// and 4 for the tuner's inputs, 0 and 1 for the outputs.
TEST(DeviceGraph, RenderStreamWiresTunerTvAudioCrossbarAndCapture) {
  DeviceGraph g;
  g.Wire();
  EXPECT_EQ(g.results, (std::vector<HRESULT>{S_OK, S_OK, S_OK, S_OK, S_OK}));
  const struct {
    IBaseFilter* filter;
    const char16_t* pin;
    const char16_t* peer;
  } cases[] = {
      {g.f.tvTuner.Get(), u"Analog Video", u"0: Video Tuner In"},
      {g.f.tvTuner.Get(), u"Analog Audio", u"TVAudio In"},
      {g.f.tvAudio.Get(), u"TVAudio Out", u"4: Audio Tuner In"},
      {g.f.crossbar.Get(), u"0: Video Decoder Out", u"Analog Video In"},
      {g.f.crossbar.Get(), u"1: Audio Decoder Out", u"Analog Audio In"},
  };
  // Only the first six characters go into the failure message, narrowed from UTF-16; a name added
  // to the table needs at least that many.
  for (const auto& c : cases) EXPECT_EQ(PeerName(c.filter, c.pin), c.peer) << std::string(c.pin, c.pin + 6);
  // Wiring twice finds nothing left to wire.
  EXPECT_EQ(g.builder->RenderStream(nullptr, &MEDIATYPE_AnalogVideo, g.f.crossbar.Get(), nullptr, g.f.capture.Get()), E_FAIL);
}

// FindPin looks at the capture filter's own pins, while FindInterface also walks the connections,
// so the graph has to be wired first: the tuner is reached from the capture filter through the
// crossbar.
TEST(DeviceGraph, FindPinAndFindInterfaceReachTheCardsPinsAndControls) {
  DeviceGraph g;
  g.Wire();
  const struct {
    GUID category;
    GUID type;
    const char16_t* pin;
  } pins[] = {{PIN_CATEGORY_CAPTURE, MEDIATYPE_Video, u"Capture"},
              {PIN_CATEGORY_CAPTURE, MEDIATYPE_Audio, u"Audio"},
              {PIN_CATEGORY_VBI, GUID_NULL, u"VBI"},
              {PIN_CATEGORY_CC, GUID_NULL, u"CC"}};
  for (const auto& c : pins) {
    ComPtr<IPin> pin;
    // TRUE restricts the search to unconnected pins and 0 takes the first match. GUID_NULL as the
    // type must not rule out the VBI and CC pins, which are found by category alone.
    ASSERT_EQ(g.builder->FindPin(g.f.capture.Get(), PINDIR_OUTPUT, &c.category, &c.type, TRUE, 0, &pin), S_OK);
    EXPECT_EQ(PinName(pin.Get()), c.pin);
  }
  ComPtr<IPin> none;
  // The capture filter offers no preview pin; a null type accepts any, so the category alone makes
  // this fail.
  EXPECT_EQ(g.builder->FindPin(g.f.capture.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_PREVIEW, nullptr, TRUE, 0, &none), E_FAIL);
  ComPtr<IAMTVTuner> tuner;
  EXPECT_EQ(g.builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, g.f.capture.Get(), IID_IAMTVTuner, reinterpret_cast<void**>(&tuner)), S_OK);
  ComPtr<IAMCrossbar> crossbar;
  EXPECT_EQ(g.builder->FindInterface(&LOOK_UPSTREAM_ONLY, nullptr, g.f.capture.Get(), IID_IAMCrossbar, reinterpret_cast<void**>(&crossbar)), S_OK);
  ComPtr<IAMTVAudio> audio;
  EXPECT_EQ(g.builder->FindInterface(nullptr, nullptr, g.f.capture.Get(), IID_IAMTVAudio, reinterpret_cast<void**>(&audio)), S_OK);
  ComPtr<IAMStreamConfig> config;
  EXPECT_EQ(g.builder->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, g.f.capture.Get(), IID_IAMStreamConfig, reinterpret_cast<void**>(&config)), S_OK);
  ComPtr<IAMTVTuner> downstream;
  // Nothing is connected to the capture filter's outputs, so a search limited to downstream must
  // not turn back and find the tuner that the upstream search found.
  EXPECT_EQ(g.builder->FindInterface(&LOOK_DOWNSTREAM_ONLY, nullptr, g.f.capture.Get(), IID_IAMTVTuner, reinterpret_cast<void**>(&downstream)), E_NOINTERFACE);
}

// The filters are left unwired on purpose: the controls act on the shared card, not through pin
// connections. The steps build on each other, so their order matters, as when the refused channel
// is checked against the one tuned before it.
TEST(DeviceGraph, ControlInterfacesTuneRouteAndSwitchStandards) {
  DeviceGraph g;
  auto tuner = g.f.tvTuner.As<IAMTVTuner>();
  auto crossbar = g.f.crossbar.As<IAMCrossbar>();
  auto decoder = g.f.capture.As<IAMAnalogVideoDecoder>();
  auto audio = g.f.tvAudio.As<IAMTVAudio>();
  ASSERT_TRUE(tuner && crossbar && decoder && audio);

  const struct {
    LONG channel;
    HRESULT result;
    LONG videoHz, audioHz, signal;
  } channels[] = {{3, S_OK, 61250000, 65750000, AMTUNER_SIGNALPRESENT},
                  {5, S_OK, 0, 0, AMTUNER_NOSIGNAL},
                  {99, E_INVALIDARG, 0, 0, AMTUNER_NOSIGNAL}};  // refused: channel 5 stays
  for (const auto& c : channels) {
    EXPECT_EQ(tuner->put_Channel(c.channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), c.result);
    // The values start at -1, which no row expects, so a getter that writes nothing fails the
    // comparison. Channel 3 has its sound carrier 4.5 MHz above the picture carrier; channel 5 can
    // be tuned but carries no signal and reports 0 for both. The row for 99 repeats the values of
    // 5.
    LONG video = -1, sound = -1, signal = -1;
    tuner->get_VideoFrequency(&video);
    tuner->get_AudioFrequency(&sound);
    tuner->SignalPresent(&signal);
    EXPECT_EQ(video, c.videoHz) << c.channel;
    EXPECT_EQ(sound, c.audioHz) << c.channel;
    EXPECT_EQ(signal, c.signal) << c.channel;
  }
  LONG minimum = 0, maximum = 0;
  EXPECT_EQ(tuner->ChannelMinMax(&minimum, &maximum), S_OK);
  EXPECT_EQ(minimum, 2);
  EXPECT_EQ(maximum, 6);
  EXPECT_EQ(tuner->put_Mode(AMTUNER_MODE_FM_RADIO), S_OK);
  // Read from the card itself, which shows that the tuner's mode reached the state the other
  // filters use.
  EXPECT_TRUE(g.card->Radio());
  EXPECT_EQ(tuner->put_Mode(AMTUNER_MODE_DSS), E_INVALIDARG);
  EXPECT_EQ(tuner->put_InputType(0, TunerInputAntenna), S_OK);
  // Starts as the opposite of the expected value, so the check passes only if the getter writes
  // it.
  TunerInputType type = TunerInputCable;
  EXPECT_EQ(tuner->get_InputType(0, &type), S_OK);
  EXPECT_EQ(type, TunerInputAntenna);

  LONG outputs = 0, inputs = 0;
  EXPECT_EQ(crossbar->get_PinCounts(&outputs, &inputs), S_OK);
  EXPECT_EQ(outputs, 2);
  EXPECT_EQ(inputs, 6);
  // Listed in input order, so the position is the index used for routing: 1 is composite video, 4
  // the tuner's sound and 5 the line input.
  const LONG physical[] = {PhysConn_Video_Tuner,  PhysConn_Video_Composite, PhysConn_Video_SVideo,
                           PhysConn_Video_SVideo, PhysConn_Audio_Tuner,     PhysConn_Audio_Line};
  for (LONG i = 0; i < inputs; ++i) {
    LONG related = -1, type = 0;
    EXPECT_EQ(crossbar->get_CrossbarPinInfo(TRUE, i, &related, &type), S_OK);
    EXPECT_EQ(type, physical[i]);
  }
  // CanRoute answers an impossible pair with S_FALSE, which still counts as success under
  // SUCCEEDED, whereas Route returns an error for the same pair.
  EXPECT_EQ(crossbar->CanRoute(0, 4), S_FALSE);  // video out from an audio input
  EXPECT_EQ(crossbar->Route(0, 4), E_INVALIDARG);
  EXPECT_EQ(crossbar->Route(0, 1), S_OK);
  // Only output 0, the video, was routed above. Output 1 is read back to show that the sound
  // followed the picture without a Route call of its own.
  LONG routed = -1;
  crossbar->get_IsRoutedTo(1, &routed);
  EXPECT_EQ(routed, 5);  // the composite input's sound is the line input
  EXPECT_EQ(g.card->Input(), CardInput::Composite);

  EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_PAL_B), S_OK);
  LONG lines = 0;
  decoder->get_NumberOfLines(&lines);
  EXPECT_EQ(lines, 625);
  // Standards are bit flags, but the decoder works in one at a time, so two bits together are
  // refused although each names a standard.
  EXPECT_EQ(decoder->put_TVFormat(AnalogVideo_PAL_B | AnalogVideo_NTSC_M), E_INVALIDARG);

  LONG modes = 0;
  EXPECT_EQ(audio->GetHardwareSupportedTVAudioModes(&modes), S_OK);
  EXPECT_EQ(audio->put_TVAudioMode(AMTVAUDIO_MODE_MONO), S_OK);
  LONG mode = 0;
  audio->get_TVAudioMode(&mode);
  EXPECT_EQ(mode, AMTVAUDIO_MODE_MONO);
  EXPECT_EQ(audio->put_TVAudioMode(0x4000), E_INVALIDARG);
}

// A clock that runs a second ahead on every reading: every sample is late when it arrives.
class RacingClock : public ComObject<IReferenceClock> {
 public:
  HRESULT GetTime(REFERENCE_TIME* time) override {
    // REFERENCE_TIME counts 100 ns units, so 10000000 is one second. Time advances only when
    // somebody reads the clock, which makes lateness independent of how fast the test machine
    // runs.
    now_ += 10000000;
    *time = now_;
    return S_OK;
  }
  // The clock can be read but not waited on: a filter that asks for a wake-up gets E_NOTIMPL from
  // this and the next two methods.
  HRESULT AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
  HRESULT AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
  HRESULT Unadvise(DWORD_PTR) override { return E_NOTIMPL; }

 private:
  // Atomic because streaming threads and the test's own thread may read the clock at the same
  // time.
  std::atomic<REFERENCE_TIME> now_{0};
};

// Runs the same graph twice, once without a clock and once with RacingClock. Without a clock
// nothing can be late, so both outputs receive samples; with it the capture output still gets its
// ten while the preview output gets none. A new DeviceGraph per pass keeps samples of the first
// run out of the second.
TEST(SmartTee, CaptureGetsEverySamplePreviewDropsLateOnes) {
  for (bool late : {false, true}) {
    DeviceGraph g;
    ComPtr<IBaseFilter> tee;
    ASSERT_EQ(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&tee)), S_OK);
    g.graph->AddFilter(tee.Get(), u"Smart Tee");
    ComPtr<IPin> capturePin, teeIn;
    g.f.capture->FindPin(u"Capture", &capturePin);
    tee->FindPin(u"Input", &teeIn);
    ASSERT_EQ(g.graph->ConnectDirect(capturePin.Get(), teeIn.Get(), nullptr), S_OK);
    RecordingRenderer* renderers[2] = {};
    const char16_t* outs[2] = {u"Capture", u"Preview"};
    for (int i = 0; i < 2; ++i) {
      renderers[i] = AddRecordingRenderer(g.graph.Get(), outs[i]);
      ComPtr<IPin> out;
      tee->FindPin(outs[i], &out);
      ASSERT_EQ(g.graph->ConnectDirect(out.Get(), renderers[i]->Pin(), nullptr), S_OK);
    }
    auto clock = MakeComObject<RacingClock>();
    // Set before Run, because the graph hands the clock to its filters and they judge lateness by
    // it while streaming.
    g.graph.As<IMediaFilter>()->SetSyncSource(late ? clock.Get() : nullptr);
    auto control = g.graph.As<IMediaControl>();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(renderers[0]->WaitForSamples(10));
    // Waiting for previews in the late pass would only time out, since none are expected there.
    if (!late) {
      ASSERT_TRUE(renderers[1]->WaitForSamples(10));
    }
    control->Stop();
    // Counted after Stop, when no more samples arrive and the number can no longer change.
    const size_t previews = renderers[1]->Events().size();
    if (late) {
      EXPECT_EQ(previews, 0u);
    } else {
      EXPECT_GE(previews, 10u);
      // The same position on both outputs must hold identical bytes; as no preview was dropped in
      // this pass, index 3 is the same source frame on each side.
      EXPECT_EQ(renderers[0]->Events()[3].bytes, renderers[1]->Events()[3].bytes);
    }
  }
}

TEST(VbiCodec, SlicesLibzvbisRawVbiIntoCaptionAndXdsPairs) {
  // libzvbi draws the raw VBI of sliced caption lines; our codec must give those bytes back.
  vbi_sampling_par sp{};
  // These parameters come from VbiLayout, the layout of the capture filter's VBI pin, so the lines
  // libzvbi draws sit where the codec looks for them. With `interlaced` off, the lines of the
  // first field are stored together, followed by those of the second.
  sp.scanning = 525;
  sp.sampling_format = VBI_PIXFMT_YUV420;
  sp.sampling_rate = VbiLayout::kSamplingRate;
  sp.bytes_per_line = VbiLayout::kSamplesPerLine;
  sp.offset = VbiLayout::kOffset;
  sp.start[0] = VbiLayout::kFirstLine[0];
  sp.start[1] = VbiLayout::kFirstLine[1];
  sp.count[0] = sp.count[1] = VbiLayout::kLinesPerField;
  sp.interlaced = FALSE;
  sp.synchronous = TRUE;
  // One row per frame: first the pair for field 1, expected on the CC output, then the pair for
  // field 2, expected on XDS. The bytes already carry odd parity, and the codec has to return them
  // with it, so input and output can be compared directly.
  const BytePair pairs[][2] = {{{WithOddParity('O'), WithOddParity('K')}, {WithOddParity(0x01), WithOddParity(0x05)}},
                               {{WithOddParity(0x14), WithOddParity(0x2D)}, {WithOddParity(0x48), WithOddParity(0x44)}},
                               {{WithOddParity(0x20), WithOddParity(0x7A)}, {WithOddParity(0x0F), WithOddParity(0x26)}}};
  std::vector<BYTE> raw;
  for (const auto& p : pairs) {
    vbi_sliced sliced[2] = {};
    sliced[0].id = VBI_SLICED_CAPTION_525_F1;
    sliced[0].line = 21;
    sliced[0].data[0] = p[0].first;
    sliced[0].data[1] = p[0].second;
    sliced[1].id = VBI_SLICED_CAPTION_525_F2;
    sliced[1].line = 284;
    sliced[1].data[0] = p[1].first;
    sliced[1].data[1] = p[1].second;
    std::vector<BYTE> frame(VbiLayout::kFrameBytes);
    ASSERT_TRUE(vbi_raw_vbi_image(frame.data(), frame.size(), &sp, 16, 235, FALSE, sliced, 2));
    // Frames are laid end to end, so frame f later starts at f * kFrameBytes.
    raw.insert(raw.end(), frame.begin(), frame.end());
  }

  RegisterStockClassObjects();
  RegisterAnalogClassObjects();
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
  ComPtr<IBaseFilter> codec;
  ASSERT_EQ(CoCreateInstance(CLSID_VBICodec, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&codec)), S_OK);
  graph->AddFilter(codec.Get(), u"VBI Codec");
  RecordingRenderer* out[2] = {};
  const char16_t* names[2] = {u"CC", u"XDS"};
  // The codec's input takes the capture filter's VBI type; a test source plays the frames.
  AnalogCard built = BuiltInAnalogCard();
  built.paced = false;
  // This filter only supplies the media type for the connection. It is never started, so the
  // frames pushed by hand are the only ones the codec sees.
  ComPtr<IBaseFilter> capture = CreateAnalogCaptureFilter(std::make_shared<VirtualAnalogCard>(built));
  graph->AddFilter(capture.Get(), u"Capture");
  ComPtr<IPin> vbiOut, codecIn;
  capture->FindPin(u"VBI", &vbiOut);
  codec->FindPin(u"VBI", &codecIn);
  ASSERT_EQ(graph->ConnectDirect(vbiOut.Get(), codecIn.Get(), nullptr), S_OK);
  for (int i = 0; i < 2; ++i) {
    out[i] = AddRecordingRenderer(graph.Get(), names[i]);
    ComPtr<IPin> pin;
    codec->FindPin(names[i], &pin);
    ASSERT_EQ(graph->ConnectDirect(pin.Get(), out[i]->Pin(), nullptr), S_OK);
  }
  // Push libzvbi's frames straight into the codec's input.
  auto memInput = codecIn.As<IMemInputPin>();
  ComPtr<IMemAllocator> allocator;
  ASSERT_EQ(memInput->GetAllocator(&allocator), S_OK);
  // Two buffers of one frame each, alignment 1, no prefix. Properties have to be set before
  // Commit, and GetBuffer fails on an allocator that is not committed.
  ALLOCATOR_PROPERTIES want{2, static_cast<LONG>(VbiLayout::kFrameBytes), 1, 0}, actual{};
  allocator->SetProperties(&want, &actual);
  allocator->Commit();
  // The filters are paused one by one instead of running the graph, which would start the capture
  // filter too. All three have to leave the stopped state before the first Receive, as a stopped
  // filter does not accept samples.
  codec->Pause();
  for (auto* r : out) r->Pause();
  for (size_t f = 0; f < std::size(pairs); ++f) {
    // Declared inside the loop so that its reference is dropped on each pass: three frames go
    // through a pool of two buffers, and GetBuffer would block if the samples were kept.
    ComPtr<IMediaSample> sample;
    ASSERT_EQ(allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    std::memcpy(data, raw.data() + f * VbiLayout::kFrameBytes, VbiLayout::kFrameBytes);
    sample->SetActualDataLength(static_cast<LONG>(VbiLayout::kFrameBytes));
    ASSERT_EQ(memInput->Receive(sample.Get()), S_OK);
  }
  // Stopped before the allocator is decommitted and the recorded bytes are read, so nothing is
  // still being delivered during the comparison.
  codec->Stop();
  for (auto* r : out) r->Stop();
  allocator->Decommit();
  for (int field = 0; field < 2; ++field) {
    const auto bytes = out[field]->AllBytes();
    // Exactly one pair per frame on each output, 2 * 3 = 6 bytes: a skipped line or a repeated
    // pair changes the size. Frame 2 is then found at bytes 4 and 5.
    ASSERT_EQ(bytes.size(), 2 * std::size(pairs)) << field;
    for (size_t f = 0; f < std::size(pairs); ++f)
      EXPECT_EQ((BytePair{bytes[2 * f], bytes[2 * f + 1]}), pairs[f][field]) << "field " << field << " frame " << f;
  }
}

}  // namespace

namespace {

// Checks discovery by category, the way an application finds these filters without knowing their
// class IDs: enumerate, read the friendly name, create the filter from its moniker and look for
// one of its pins.
TEST(VbiCodec, IsFoundInTheVbiCodecCategoryWithALine21Output) {
  RegisterAnalogClassObjects();
  ComPtr<ICreateDevEnum> devices;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices)), S_OK);
  const struct {
    GUID category;
    const char16_t* name;
    const char16_t* pin;
  } cases[] = {{AM_KSCATEGORY_VBICODEC, u"VBI Codec", u"CC"}, {AM_KSCATEGORY_SPLITTER, u"Smart Tee", u"Preview"}};
  for (const auto& c : cases) {
    ComPtr<IEnumMoniker> monikers;
    // An empty category gives S_FALSE and no enumerator, so asserting S_OK also protects the Next
    // call below from a null pointer.
    ASSERT_EQ(devices->CreateClassEnumerator(c.category, &monikers, 0), S_OK);
    ComPtr<IMoniker> moniker;
    // Takes the first entry only, so the expected filter has to lead its category.
    ASSERT_EQ(monikers->Next(1, &moniker, nullptr), S_OK);
    ComPtr<IPropertyBag> bag;
    moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(bag->Read(u"FriendlyName", &v, nullptr), S_OK);
    EXPECT_EQ(std::u16string(v.bstrVal), c.name);
    VariantClear(&v);
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    ComPtr<IPin> pin;
    EXPECT_EQ(filter->FindPin(c.pin, &pin), S_OK);
  }
}

}  // namespace

namespace {

// vbi_unpar8 strips the parity bit and returns a negative value when parity is wrong. Such a byte
// becomes '?', which keeps the length and shows the damaged position in a failed comparison.
std::string TeletextText(const BYTE* bytes, size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) {
    const int c = vbi_unpar8(bytes[i]);
    text += c < 0 ? '?' : static_cast<char>(c);
  }
  return text;
}

// Runs the whole path on a PAL card: the capture filter draws its teletext page into raw VBI, the
// codec slices it, and the packets are decoded here. Only the standard differs from the built-in
// card in a way that matters to the layout; the name is set because the page header repeats it.
TEST(VbiCodec, SlicesThePalChannelsTeletextPage) {
  RegisterStockClassObjects();
  RegisterAnalogClassObjects();
  AnalogCard built = BuiltInAnalogCard();
  built.name = u"PAL Card";
  built.standard = AnalogVideo_PAL_B;
  built.paced = false;
  ComPtr<IBaseFilter> capture = CreateAnalogCaptureFilter(std::make_shared<VirtualAnalogCard>(built));
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
  ComPtr<IBaseFilter> codec;
  ASSERT_EQ(CoCreateInstance(CLSID_VBICodec, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&codec)), S_OK);
  graph->AddFilter(capture.Get(), u"Capture");
  graph->AddFilter(codec.Get(), u"VBI Codec");
  ComPtr<IPin> vbi, codecIn, teletextOut;
  capture->FindPin(u"VBI", &vbi);
  codec->FindPin(u"VBI", &codecIn);
  codec->FindPin(u"Teletext", &teletextOut);
  ASSERT_EQ(graph->ConnectDirect(vbi.Get(), codecIn.Get(), nullptr), S_OK);
  auto* renderer = AddRecordingRenderer(graph.Get(), u"Renderer");
  ASSERT_EQ(graph->ConnectDirect(teletextOut.Get(), renderer->Pin(), nullptr), S_OK);
  auto control = graph.As<IMediaControl>();
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(renderer->WaitForSamples(2));
  control->Stop();
  const std::vector<BYTE> packets = renderer->Events()[0].bytes;
  // A sample holds whole 42-byte packets back to back, so packet n starts at n * 42 and its text,
  // for a row packet, at n * 42 + 2.
  ASSERT_EQ(packets.size() % 42, 0u);
  ASSERT_GE(packets.size() / 42, 4u);  // header, channel line and the script's two captions
  // Decodes two Hamming bytes into one value, low nibble first: bits 0-2 are the magazine and the
  // bits above them the row. Magazine 1 with row 1 would read 0x09.
  const int address = vbi_unham16p(packets.data());
  EXPECT_EQ(address & 7, 1);   // magazine 1
  EXPECT_EQ(address >> 3, 0);  // row 0: the page header
  EXPECT_EQ(vbi_unham16p(packets.data() + 2), 0x00);  // page 100
  // The header's text starts at byte 10, behind two address bytes, two page digits and six bytes
  // of subcode and control.
  EXPECT_EQ(TeletextText(packets.data() + 10, 20), "CORVEXA 100 PAL Card");
  EXPECT_EQ(vbi_unham16p(packets.data() + 42) >> 3, 1);
  EXPECT_EQ(TeletextText(packets.data() + 44, 28), "CORVEXA TELETEXT  CHANNEL 2 ");
  EXPECT_EQ(TeletextText(packets.data() + 2 * 42 + 2, 17), "CORVEXA TEST CARD");
}

}  // namespace
