// A V4L2 card's crossbar, TV tuner and TV audio filters over the fake kernel: inputs as crossbar
// pins, routes, channels and the tuner property set reaching the driver in its units (also in
// FM through the radio node), sound modes, the order of calls while the capture streams, a card
// that vanishes; the VBI pin's raw lines (drawn by libzvbi) read back through the VBI Codec, and
// sliced captions; all four filters listed in the device enumerator under one device path.
#include <gtest/gtest.h>
#include <libzvbi.h>

#include <algorithm>
#include <cstring>

#include "platform/analog/canalogcapture.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/analog/cv4l2capture.h"
#include "platform/analog/cv4l2controls.h"
#include "platform/analog/cvbicodec.h"
#include "platform/analog/line21.h"
#include "platform/analog/tests/capture_run.h"
#include "platform/analog/tests/fake_v4l2.h"
#include "platform/com/combase.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/testing/recording_renderer.h"
#include "platform/win32/utf.h"

namespace {

using dshow_testing::AddRecordingRenderer;
using dshow_testing::RecordingRenderer;

// Installs the fake for one test.
struct FakeCard {
  // The installed pointer refers to this object's own member, so declare the FakeCard before any
  // filter: locals go in reverse order, and the filters are then released while the fake is still
  // in place.
  FakeCard() { InstallV4l2Kernel(&kernel); }
  ~FakeCard() { InstallV4l2Kernel(nullptr); }
  FakeV4l2 kernel;
};

// Works on its own copy, so the caller's log stays whole. rfind with position 0 matches at the
// start of the text and nowhere else: the prefix "QBUF" drops "QBUF 2" but keeps "DQBUF" and
// "REQBUFS 4", which merely contain it.
std::vector<std::string> Without(std::vector<std::string> calls, const std::string& prefix) {
  calls.erase(std::remove_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }),
              calls.end());
  return calls;
}

TEST(V4l2Controls, CrossbarListsTheInputsByConnectorAndRoutesThemOnTheDevice) {
  FakeCard fake;
  V4l2CardFilters card = CreateV4l2CardFilters("/dev/video0", "/dev/radio0");
  ASSERT_TRUE(card.crossbar && card.tvTuner && card.tvAudio);
  auto crossbar = card.crossbar.As<IAMCrossbar>();
  LONG outputs = 0, inputs = 0;
  ASSERT_EQ(crossbar->get_PinCounts(&outputs, &inputs), S_OK);
  EXPECT_EQ(outputs, 2);
  ASSERT_EQ(inputs, 5);
  // Listed by input pin index, video first. The related pins pair picture with sound: 0 with 3 and
  // 1 with 4. S-Video shares line in with composite, so pin 2 also names 4, while 4 can name just
  // one partner and names 1.
  const struct {
    LONG physical, related;
  } pins[] = {{PhysConn_Video_Tuner, 3},
              {PhysConn_Video_Composite, 4},
              {PhysConn_Video_SVideo, 4},
              {PhysConn_Audio_Tuner, 0},
              {PhysConn_Audio_Line, 1}};
  for (LONG i = 0; i < inputs; ++i) {
    LONG related = -1, physical = -1;
    ASSERT_EQ(crossbar->get_CrossbarPinInfo(TRUE, i, &related, &physical), S_OK);
    EXPECT_EQ(physical, pins[i].physical) << i;
    EXPECT_EQ(related, pins[i].related) << i;
  }
  EXPECT_EQ(crossbar->CanRoute(0, 3), S_FALSE);  // sound to the video decoder
  // Five inputs are numbered 0 to 4, so 5 is the first index out of range.
  EXPECT_EQ(crossbar->Route(0, 5), E_INVALIDARG);
  // Forget what was logged so far, so that the exact comparison below sees the route alone.
  fake.kernel.calls.clear();
  ASSERT_EQ(crossbar->Route(0, 2), S_OK);
  // With no capture running the switch is a single call; the streaming test further down shows the
  // stop and restart that surround it otherwise.
  EXPECT_EQ(fake.kernel.calls, (std::vector<std::string>{"S_INPUT 2"}));
  LONG routed = -1;
  ASSERT_EQ(crossbar->get_IsRoutedTo(0, &routed), S_OK);
  EXPECT_EQ(routed, 2);
  ASSERT_EQ(crossbar->get_IsRoutedTo(1, &routed), S_OK);
  EXPECT_EQ(routed, 4);  // the sound follows the picture to line in
}

TEST(V4l2Controls, TunerTunesChannelsAndFrequenciesInTheDriversUnits) {
  // The number sent is the picture carrier divided by the driver's step. Channel 3 is at 61.25
  // MHz: 61250 / 62.5 = 980 in kHz steps, or 980000 in Hz steps. Channel 14 is 471.25 MHz over the
  // air (7540) but 121.25 MHz on cable (1940).
  const struct {
    const char* name;
    bool lowUnits;
    TunerInputType input;
    LONG channel;
    const char* call;
  } cases[] = {
      {"broadcast 3 in 62.5 kHz steps", false, TunerInputAntenna, 3, "S_FREQUENCY 980"},
      {"broadcast 3 in 62.5 Hz steps", true, TunerInputAntenna, 3, "S_FREQUENCY 980000"},
      {"broadcast 14", false, TunerInputAntenna, 14, "S_FREQUENCY 7540"},
      {"cable 14", false, TunerInputCable, 14, "S_FREQUENCY 1940"},
      {"cable 95", true, TunerInputCable, 95, "S_FREQUENCY 1460000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeCard fake;
    // Set before the filters exist, so whenever they ask the driver for its step they get this
    // case's answer.
    fake.kernel.lowUnits = c.lowUnits;
    V4l2CardFilters card = CreateV4l2CardFilters("/dev/video0", "");
    auto tuner = card.tvTuner.As<IAMTVTuner>();
    // The input type comes before the channel because it selects the plan: the same number 14
    // means two different frequencies.
    ASSERT_EQ(tuner->put_InputType(0, c.input), S_OK);
    fake.kernel.calls.clear();
    ASSERT_EQ(tuner->put_Channel(c.channel, AMTUNER_SUBCHAN_DEFAULT, AMTUNER_SUBCHAN_DEFAULT), S_OK);
    // The whole log is compared: one query of the tuner, then one tuning call, and nothing else.
    EXPECT_EQ(fake.kernel.calls, (std::vector<std::string>{"G_TUNER", c.call}));
    LONG hz = 0;
    ASSERT_EQ(tuner->get_VideoFrequency(&hz), S_OK);
    // The plan is in kHz and the interface answers in Hz, hence the factor 1000: channel 3 gives
    // 61250 * 1000 = 61250000.
    EXPECT_EQ(hz, static_cast<LONG>(NorthAmericanChannelKHz(c.channel, c.input == TunerInputCable) * 1000));
    LONG present = -1;
    ASSERT_EQ(tuner->SignalPresent(&present), S_OK);
    EXPECT_EQ(present, AMTUNER_SIGNALPRESENT);
  }
  // The channels the plans lack, and countries without a plan.
  FakeCard fake;
  // The struct of filters is a temporary that dies at the end of this statement; the tuner lives
  // on through the reference held here.
  auto tuner = CreateV4l2CardFilters("/dev/video0", "").tvTuner.As<IAMTVTuner>();
  // Tried with the input type the tuner starts with. The next check switches to the antenna first,
  // because the over-the-air plan has no channel 1.
  EXPECT_EQ(tuner->put_Channel(126, -1, -1), E_INVALIDARG);
  ASSERT_EQ(tuner->put_InputType(0, TunerInputAntenna), S_OK);
  EXPECT_EQ(tuner->put_Channel(1, -1, -1), E_INVALIDARG);
  // Country codes are telephone dialling codes. Channel 3 tuned well in the cases above, so its
  // refusal below comes from the country alone.
  ASSERT_EQ(tuner->put_CountryCode(44), S_OK);
  EXPECT_EQ(tuner->put_Channel(3, -1, -1), E_INVALIDARG);
  // The property set tunes anywhere, in Hz, and reads back what the driver holds.
  auto properties = tuner.As<IKsPropertySet>();
  KSPROPERTY_TUNER_FREQUENCY_S frequency{};
  // Accepted although the country set above has no channel plan: the property set carries a
  // frequency and needs no channel table. 471250000 / 62500 = 7540.
  frequency.Frequency = 471250000;
  fake.kernel.calls.clear();
  ASSERT_EQ(properties->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, nullptr, 0, &frequency, sizeof frequency), S_OK);
  EXPECT_EQ(fake.kernel.calls.back(), "S_FREQUENCY 7540");
  KSPROPERTY_TUNER_FREQUENCY_S read{};
  DWORD returned = 0;
  ASSERT_EQ(properties->Get(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, nullptr, 0, &read, sizeof read, &returned), S_OK);
  // The value comes back exactly because it is a whole number of driver steps: 7540 * 62500 =
  // 471250000.
  EXPECT_EQ(read.Frequency, 471250000u);
  KSPROPERTY_TUNER_STANDARD_S standard{};
  // A standard set through the property set must also show in get_TVFormat: both interfaces
  // describe one tuner.
  standard.Standard = AnalogVideo_PAL_I;
  ASSERT_EQ(properties->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_STANDARD, nullptr, 0, &standard, sizeof standard), S_OK);
  EXPECT_EQ(fake.kernel.standard, V4L2_STD_PAL_I);
  LONG format = 0;
  ASSERT_EQ(tuner->get_TVFormat(&format), S_OK);
  EXPECT_EQ(format, AnalogVideo_PAL_I);
}

TEST(V4l2Controls, FmTunesTheRadioNodeAndTvAudioPicksTheSoundMode) {
  FakeCard fake;
  V4l2CardFilters card = CreateV4l2CardFilters("/dev/video0", "/dev/radio0");
  auto tuner = card.tvTuner.As<IAMTVTuner>();
  LONG modes = 0;
  ASSERT_EQ(tuner->GetAvailableModes(&modes), S_OK);
  EXPECT_EQ(modes, AMTUNER_MODE_TV | AMTUNER_MODE_FM_RADIO);
  // The mode goes first because it decides how put_Channel reads its number: a channel of the plan
  // in TV mode, a frequency in FM.
  ASSERT_EQ(tuner->put_Mode(AMTUNER_MODE_FM_RADIO), S_OK);
  fake.kernel.calls.clear();
  ASSERT_EQ(tuner->put_Channel(98100000, -1, -1), S_OK);  // FM channels are frequencies in Hz
  // The radio node counts in 62.5 Hz steps here though lowUnits was not set: 98100000 / 62.5 =
  // 1569600. The "radio" in the log shows which node took the call.
  EXPECT_EQ(fake.kernel.calls, (std::vector<std::string>{"radio G_TUNER", "radio S_FREQUENCY 1569600 radio"}));
  EXPECT_EQ(fake.kernel.frequency, 0u);  // the TV tuner is left alone
  LONG low = 0, high = 0;
  ASSERT_EQ(tuner->ChannelMinMax(&low, &high), S_OK);
  EXPECT_EQ(low, 87500000);
  EXPECT_EQ(high, 108000000);
  LONG hz = 0;
  ASSERT_EQ(tuner->get_AudioFrequency(&hz), S_OK);
  EXPECT_EQ(hz, 98100000);
  EXPECT_EQ(tuner->put_Channel(120000000, -1, -1), E_INVALIDARG);  // past the band

  auto audio = card.tvAudio.As<IAMTVAudio>();
  // Back to TV and onto a channel before asking about sound, since the next checks concern the TV
  // tuner's audio and not the radio's.
  ASSERT_EQ(tuner->put_Mode(AMTUNER_MODE_TV), S_OK);
  ASSERT_EQ(tuner->put_InputType(0, TunerInputAntenna), S_OK);
  ASSERT_EQ(tuner->put_Channel(3, -1, -1), S_OK);
  // Two different questions: the first asks what the card can decode, the second what is on offer
  // now. The second answer lacks both languages.
  ASSERT_EQ(audio->GetHardwareSupportedTVAudioModes(&modes), S_OK);
  EXPECT_EQ(modes, AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO | AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B);
  ASSERT_EQ(audio->GetAvailableTVAudioModes(&modes), S_OK);
  EXPECT_EQ(modes, AMTVAUDIO_MODE_MONO | AMTVAUDIO_MODE_STEREO);
  // The two language flags together become one driver mode, LANG1_LANG2, and must read back as
  // both flags. LANG_B is accepted although it was not among the available modes above, so a
  // choice is not limited to what is on the air.
  const struct {
    LONG mode;
    uint32_t audmode;
  } picks[] = {{AMTVAUDIO_MODE_LANG_B, V4L2_TUNER_MODE_LANG2},
               {AMTVAUDIO_MODE_LANG_A | AMTVAUDIO_MODE_LANG_B, V4L2_TUNER_MODE_LANG1_LANG2},
               {AMTVAUDIO_MODE_MONO, V4L2_TUNER_MODE_MONO},
               {AMTVAUDIO_MODE_STEREO, V4L2_TUNER_MODE_STEREO}};
  for (const auto& p : picks) {
    ASSERT_EQ(audio->put_TVAudioMode(p.mode), S_OK) << p.mode;
    EXPECT_EQ(fake.kernel.audmode, p.audmode);
    LONG mode = 0;
    ASSERT_EQ(audio->get_TVAudioMode(&mode), S_OK);
    EXPECT_EQ(mode, p.mode);
  }
  // A value outside the four modes the hardware reported is refused.
  EXPECT_EQ(audio->put_TVAudioMode(0x100), E_INVALIDARG);

  // Without a radio node there is no FM.
  auto plain = CreateV4l2CardFilters("/dev/video1", "").tvTuner.As<IAMTVTuner>();
  EXPECT_EQ(plain->put_Mode(AMTUNER_MODE_FM_RADIO), E_INVALIDARG);
}

// Runs the capture in a graph while the control filters change the same device, then compares the
// log with the sequence each change must cause. The filters are created separately and share
// nothing here but the device path.
TEST(V4l2Controls, ChangesWhileCapturingRestartTheStreamAndAVanishedCardSaysSo) {
  FakeCard fake;
  V4l2CardFilters card = CreateV4l2CardFilters("/dev/video0", "");
  ComPtr<IBaseFilter> capture = CreateV4l2CaptureFilter("/dev/video0");
  CaptureRun run;
  ASSERT_EQ(run.Start(capture.Get(), u"Card"), S_OK);
  // Two pictures prove that the stream is running, so the calls that started it are already logged
  // and the clearing below removes them.
  ASSERT_TRUE(run.renderer->WaitForSamples(2));
  fake.kernel.ClearCalls();
  // The input and the standard stop the stream, change, set the format again and restart it;
  // a retune goes straight through.
  ASSERT_EQ(card.crossbar.As<IAMCrossbar>()->Route(0, 1), S_OK);
  auto tuner = card.tvTuner.As<IKsPropertySet>();
  KSPROPERTY_TUNER_STANDARD_S standard{};
  standard.Standard = AnalogVideo_NTSC_M_J;
  ASSERT_EQ(tuner->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_STANDARD, nullptr, 0, &standard, sizeof standard), S_OK);
  // Back to input 0, the tuner, before the frequency is set.
  ASSERT_EQ(card.crossbar.As<IAMCrossbar>()->Route(0, 0), S_OK);
  KSPROPERTY_TUNER_FREQUENCY_S frequency{};
  frequency.Frequency = 61250000;
  ASSERT_EQ(tuner->Set(PROPSETID_TUNER, KSPROPERTY_TUNER_FREQUENCY, nullptr, 0, &frequency, sizeof frequency), S_OK);
  // One munmap for each of the four buffers, then REQBUFS 0 gives them back. The order matters:
  // V4L2 drivers answer "busy" to a change of standard or format while buffers are allocated.
  const std::vector<std::string> restart = {"STREAMOFF", "munmap", "munmap", "munmap", "munmap", "REQBUFS 0"};
  // The format follows the change because a new input or standard can alter the picture size. The
  // QBUF entries show the full order, but they are stripped from both lists before comparing, as
  // the capture thread requeues frames at the same time.
  const std::vector<std::string> again = {"S_FMT 720x480", "REQBUFS 4", "QBUF 0", "QBUF 1", "QBUF 2", "QBUF 3", "STREAMON"};
  std::vector<std::string> expected;
  for (const char* change : {"S_INPUT 1", "S_STD", "S_INPUT 0"}) {
    expected.insert(expected.end(), restart.begin(), restart.end());
    expected.push_back(change);
    expected.insert(expected.end(), again.begin(), again.end());
  }
  // The retune adds these two calls with no stop around them: 61250000 / 62500 = 980.
  expected.push_back("G_TUNER");
  expected.push_back("S_FREQUENCY 980");
  // Frames taken meanwhile are the capture thread's own business.
  EXPECT_EQ(Without(Without(fake.kernel.Calls(), "DQBUF"), "QBUF"),
            Without(Without(expected, "DQBUF"), "QBUF"));
  // The renderer's count includes the pictures from before the changes, so waiting for before + 2
  // demands new ones.
  const size_t before = run.renderer->Events().size();
  ASSERT_TRUE(run.renderer->WaitForSamples(before + 2));  // still streaming

  fake.kernel.vanished = true;
  ASSERT_TRUE(run.renderer->WaitForEnd());
  EXPECT_TRUE(run.WaitForErrorAbort());
  // Win32 error 1167 is ERROR_DEVICE_NOT_CONNECTED. Tuner, crossbar and TV audio must all report
  // this same code, so that a caller can tell a missing card from a refused request.
  const HRESULT gone = HRESULT_FROM_WIN32(1167);
  LONG present = 0;
  EXPECT_EQ(card.tvTuner.As<IAMTVTuner>()->SignalPresent(&present), gone);
  EXPECT_EQ(card.crossbar.As<IAMCrossbar>()->Route(0, 2), gone);
  LONG modes = 0;
  EXPECT_EQ(card.tvAudio.As<IAMTVAudio>()->GetAvailableTVAudioModes(&modes), gone);
  // Stopping must still succeed after the card has gone and the graph was aborted.
  EXPECT_EQ(run.Stop(), S_OK);
}

// The caption pairs the tests send, field 1 and field 2 of each frame.
const BytePair kPairs[][2] = {{{WithOddParity('O'), WithOddParity('K')}, {WithOddParity(0x01), WithOddParity(0x05)}},
                              {{WithOddParity(0x14), WithOddParity(0x2D)}, {WithOddParity(0x48), WithOddParity(0x44)}},
                              {{WithOddParity(0x20), WithOddParity(0x7A)}, {WithOddParity(0x0F), WithOddParity(0x26)}}};

// Sends known caption pairs the whole way: drawn as a waveform into the fake driver's buffer, out
// of the capture filter's VBI pin, decoded by the codec, and recorded at its CC and XDS pins.
TEST(V4l2Vbi, RawLinesFromTheDriverReachTheVbiCodecsCaptionPin) {
  FakeCard fake;
  // libzvbi draws each frame as the driver would sample it.
  fake.kernel.drawVbi = [](uint32_t n, std::vector<BYTE>& buffer) {
    vbi_sampling_par sp{};
    sp.scanning = 525;
    sp.sampling_format = VBI_PIXFMT_YUV420;
    sp.sampling_rate = FakeV4l2::kVbiRate;
    sp.bytes_per_line = FakeV4l2::kVbiSamples;
    sp.offset = FakeV4l2::kVbiOffset;
    sp.start[0] = 10;
    sp.start[1] = 273;
    sp.count[0] = sp.count[1] = FakeV4l2::kVbiLines;
    sp.synchronous = TRUE;
    // The frame number cycles through the three pairs, which lets the checks at the end expect
    // pair f in sample f.
    const auto& p = kPairs[n % std::size(kPairs)];
    vbi_sliced sliced[2] = {};
    sliced[0].id = VBI_SLICED_CAPTION_525_F1;
    sliced[0].line = 21;
    // The bytes already carry their parity bit and are compared with it at the far end.
    sliced[0].data[0] = p[0].first;
    sliced[0].data[1] = p[0].second;
    sliced[1].id = VBI_SLICED_CAPTION_525_F2;
    sliced[1].line = 284;
    sliced[1].data[0] = p[1].first;
    sliced[1].data[1] = p[1].second;
    // 16 and 235 are the blanking and white levels; FALSE leaves the two fields in their normal
    // order.
    EXPECT_TRUE(vbi_raw_vbi_image(buffer.data(), buffer.size(), &sp, 16, 235, FALSE, sliced, 2));
  };
  ComPtr<IBaseFilter> capture = CreateV4l2CaptureFilter("/dev/video0", "/dev/vbi0");
  ComPtr<IPin> vbiPin;
  ASSERT_EQ(capture->FindPin(u"VBI", &vbiPin), S_OK);
  CMediaType type;
  ComPtr<IEnumMediaTypes> types;
  ASSERT_EQ(vbiPin->EnumMediaTypes(&types), S_OK);
  AM_MEDIA_TYPE* first = nullptr;
  ASSERT_EQ(types->Next(1, &first, nullptr), S_OK);
  KS_VBIINFOHEADER info;
  // Copied out before DeleteMediaType, which frees the format block that pbFormat points to.
  std::memcpy(&info, first->pbFormat, sizeof info);
  DeleteMediaType(first);
  EXPECT_EQ(info.StartLine, 10u);
  // The end line is inclusive: 10 to 25 makes 16 lines per field.
  EXPECT_EQ(info.EndLine, 25u);
  EXPECT_EQ(info.SamplingFrequency, FakeV4l2::kVbiRate);
  EXPECT_EQ(info.SamplesPerLine, FakeV4l2::kVbiSamples);
  // One byte per sample, and both fields in one buffer, hence the factor 2.
  EXPECT_EQ(info.BufferSize, FakeV4l2::kVbiSamples * FakeV4l2::kVbiLines * 2);

  RegisterStockClassObjects();
  // Needed for the VBI Codec created below; the sliced test uses no codec and registers the stock
  // classes alone.
  RegisterAnalogClassObjects();
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
  graph->AddFilter(capture.Get(), u"Card");
  ComPtr<IBaseFilter> codec;
  ASSERT_EQ(CoCreateInstance(CLSID_VBICodec, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&codec)), S_OK);
  graph->AddFilter(codec.Get(), u"VBI Codec");
  ComPtr<IPin> codecIn;
  codec->FindPin(u"VBI", &codecIn);
  ASSERT_EQ(graph->ConnectDirect(vbiPin.Get(), codecIn.Get(), nullptr), S_OK);
  RecordingRenderer* renderers[2] = {};
  const char16_t* names[2] = {u"CC", u"XDS"};
  // The order of the names matters: index 0 is CC and carries field 1, index 1 is XDS and carries
  // field 2, matching the second index of kPairs in the checks.
  for (int i = 0; i < 2; ++i) {
    renderers[i] = AddRecordingRenderer(graph.Get(), names[i]);
    ComPtr<IPin> pin;
    codec->FindPin(names[i], &pin);
    ASSERT_EQ(graph->ConnectDirect(pin.Get(), renderers[i]->Pin(), nullptr), S_OK);
  }
  auto control = graph.As<IMediaControl>();
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(renderers[0]->WaitForSamples(std::size(kPairs)));
  // Each pin has its own renderer, so both must have their three samples before the graph stops.
  ASSERT_TRUE(renderers[1]->WaitForSamples(std::size(kPairs)));
  control->Stop();
  for (int field = 0; field < 2; ++field) {
    const auto events = renderers[field]->Events();
    for (size_t f = 0; f < std::size(kPairs); ++f) {
      ASSERT_EQ(events[f].bytes.size(), 2u);
      EXPECT_EQ(events[f].bytes[0], kPairs[f][field].first) << "field " << field << " frame " << f;
      EXPECT_EQ(events[f].bytes[1], kPairs[f][field].second) << "field " << field << " frame " << f;
    }
  }
}

TEST(V4l2Vbi, SlicedCaptionsComeOutAsBytePairs) {
  FakeCard fake;
  // Set before the filter is created: it decides which pin the filter offers, CC in place of VBI.
  fake.kernel.slicedVbiOnly = true;
  fake.kernel.drawVbi = [](uint32_t n, std::vector<BYTE>& buffer) {
    // Field 2's line first, then field 1's (a driver lists them in any order); every third
    // frame carries nothing.
    if (n % 3 == 2) return;
    v4l2_sliced_vbi_data lines[2] = {};
    lines[0].id = V4L2_SLICED_CAPTION_525;
    lines[0].field = 1;
    lines[0].line = 21;
    // A marker for field 2: if the filter took the first entry regardless of its field, 0x11 would
    // turn up in the CC samples.
    lines[0].data[0] = 0x11;
    lines[1].id = V4L2_SLICED_CAPTION_525;
    lines[1].field = 0;
    lines[1].line = 21;
    lines[1].data[0] = kPairs[n % 3][0].first;
    lines[1].data[1] = kPairs[n % 3][0].second;
    std::memcpy(buffer.data(), lines, std::min(buffer.size(), sizeof lines));
  };
  ComPtr<IBaseFilter> capture = CreateV4l2CaptureFilter("/dev/video0", "/dev/vbi0");
  ComPtr<IPin> cc;
  ASSERT_EQ(capture->FindPin(u"CC", &cc), S_OK);
  ComPtr<IPin> raw;
  EXPECT_NE(capture->FindPin(u"VBI", &raw), S_OK);
  RegisterStockClassObjects();
  ComPtr<IGraphBuilder> graph;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
  graph->AddFilter(capture.Get(), u"Card");
  auto* renderer = AddRecordingRenderer(graph.Get(), u"CC");
  ASSERT_EQ(graph->ConnectDirect(cc.Get(), renderer->Pin(), nullptr), S_OK);
  auto control = graph.As<IMediaControl>();
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(renderer->WaitForSamples(3));
  control->Stop();
  const auto events = renderer->Events();
  // The frame without captions still yields a sample. Its bytes are caption nulls: 0x00 has no
  // bits set, so odd parity sets the top bit and makes 0x80.
  const std::vector<BYTE> expected[] = {{kPairs[0][0].first, kPairs[0][0].second},
                                        {kPairs[1][0].first, kPairs[1][0].second},
                                        {0x80, 0x80}};
  for (size_t f = 0; f < 3; ++f) EXPECT_EQ(events[f].bytes, expected[f]) << f;
}

// A PCI card has no serial number here, so ID_PATH is what identifies it in the device path. The
// capabilities text differs from node to node.
UdevDevice ControlNode(const std::string& sysname, const std::string& capabilities) {
  UdevDevice d;
  d.subsystem = "video4linux";
  d.sysname = sysname;
  d.syspath = "/sys/devices/pci0000:00/0000:00:1e.0/0000:05:02.0/video4linux/" + sysname;
  d.devnode = "/dev/" + sysname;
  d.vendorId = "109E";
  d.productId = "036E";
  d.product = "Bt878 Video Capture";
  d.properties = {{"ID_PATH", "pci-0000:05:02.0"}, {"ID_V4L_CAPABILITIES", capabilities}};
  return d;
}

// Walks four device categories, finds the same card in each, and checks that its display name
// holds the same device part and that the bound filter has the interface of its category.
TEST(V4l2Controls, EveryFilterOfTheCardIsListedUnderTheSameDevice) {
  FakeCard fake;
  FakeDeviceTree tree;
  tree.Add(ControlNode("video0", ":capture:tuner:"));
  tree.Add(ControlNode("vbi0", ":vbi_capture:tuner:"));
  tree.Add(ControlNode("radio0", ":radio:tuner:"));
  // The tree must be in place before the registration and the enumeration look for devices.
  InstallDeviceTree(&tree);
  RegisterV4l2Devices();
  ComPtr<ICreateDevEnum> devices;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices)), S_OK);
  const struct {
    GUID category;
    GUID iid;
  } cases[] = {{CLSID_VideoInputDeviceCategory, IID_IAMAnalogVideoDecoder},
               {AM_KSCATEGORY_CROSSBAR, IID_IAMCrossbar},
               {AM_KSCATEGORY_TVTUNER, IID_IAMTVTuner},
               {AM_KSCATEGORY_TVAUDIO, IID_IAMTVAudio}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(GuidToString(c.category)));
    ComPtr<IEnumMoniker> monikers;
    ASSERT_EQ(devices->CreateClassEnumerator(c.category, &monikers, 0), S_OK);
    // The virtual cards may be listed too: ours is the one named after the PCI product.
    ComPtr<IMoniker> moniker, ours;
    while (monikers->Next(1, &moniker, nullptr) == S_OK) {
      ComPtr<IPropertyBag> bag;
      ASSERT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
      VARIANT v;
      VariantInit(&v);
      ASSERT_EQ(bag->Read(u"FriendlyName", &v, nullptr), S_OK);
      if (std::u16string(v.bstrVal) == u"Bt878 Video Capture") ours = moniker;
      // Frees the string the property bag returned; the comparison above has already made its own
      // copy.
      VariantClear(&v);
      // Emptied for the next round; a match stays alive through the reference in ours.
      moniker.Reset();
    }
    ASSERT_TRUE(ours);
    LPOLESTR display = nullptr;
    ASSERT_EQ(ours->GetDisplayName(nullptr, nullptr, &display), S_OK);
    std::u16string name = display;
    // The display name is allocated for the caller, who frees it once it is copied.
    CoTaskMemFree(display);
    // Cuts out the part between the "?\" prefix and the opening brace. What follows the brace is
    // left out of the comparison. The hexadecimal ids come out in lower case: 109E becomes 109e.
    const size_t start = name.find(u"?\\") + 2, end = name.find(u"{");
    EXPECT_EQ(name.substr(start, end - start), u"pci#vid_109e&pid_036e#pci-0000:05:02.0#");
    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(ours->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    ComPtr<IUnknown> face;
    EXPECT_EQ(filter->QueryInterface(c.iid, reinterpret_cast<void**>(&face)), S_OK);
    if (c.category == CLSID_VideoInputDeviceCategory) {
      ComPtr<IPin> vbi;
      EXPECT_EQ(filter->FindPin(u"VBI", &vbi), S_OK);  // the card's VBI node feeds it
    }
  }
  // A camera without a tuner has a crossbar but no tuner or TV audio.
  tree.Remove(ControlNode("radio0", "").syspath);
  // Removal goes by syspath, so the capabilities can be left blank. The VBI node stays in the tree
  // with its tuner capability and must not bring the card back as a tuner.
  tree.Remove(ControlNode("video0", "").syspath);
  tree.Add(ControlNode("video0", ":capture:"));
  ComPtr<IEnumMoniker> tuners;
  // The devices are not registered again, so the enumerator has to notice the changed tree itself.
  // S_FALSE means an empty category and no enumerator object, which is why it is tested before
  // tuners is used.
  HRESULT hr = devices->CreateClassEnumerator(AM_KSCATEGORY_TVTUNER, &tuners, 0);
  ComPtr<IMoniker> any;
  EXPECT_TRUE(hr == S_FALSE || tuners->Next(1, &any, nullptr) == S_FALSE);
  // The tree is a local, so the global pointer to it is cleared before it goes out of scope.
  InstallDeviceTree(nullptr);
}

}  // namespace
