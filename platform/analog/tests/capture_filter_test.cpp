// The virtual analog card's capture filter in a running graph: the VBI pin's waveform, sliced by
// libzvbi, carries the CC pin's pairs frame by frame and the script's captions; pictures, tone
// and times follow the tuned channel and input; a card that vanishes ends its streams with an
// error event and leaves the graph usable; the cards are listed in the device categories.
#include <gtest/gtest.h>
#include <libzvbi.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "platform/analog/analog_devices.h"
#include "platform/analog/canalogcapture.h"
#include "platform/analog/ccapturegraphbuilder.h"
#include "platform/com/combase.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/dshow/graph/cfiltergraph.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/testing/recording_renderer.h"
#include "platform/testing/process_home.h"
#include "platform/win32/clock.h"

namespace {

using dshow_testing::RecordingRenderer;

// Streams from a virtual card through a filter graph and compares what arrives with what the card
// should send. Rig builds the graph around the capture filter and keeps the card, so a test can
// tune it before Run or unplug it while it streams; Render attaches a recording renderer to a
// named pin. A typical test sets up the card, renders its pins, runs, waits on the renderers,
// stops, and then reads what they recorded. The later tests check the device listing and the
// catalogue loaded from XML.
struct Rig {
  explicit Rig(std::shared_ptr<VirtualAnalogCard> c) : card(std::move(c)) {
    RegisterStockClassObjects();
    EXPECT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
    capture = CreateAnalogCaptureFilter(card);
    graph->AddFilter(capture.Get(), u"Capture");
  }
  // The renderer is returned as a plain pointer for the test to query; the counted reference
  // stored in renderers keeps it alive as long as the Rig. Call this before Run, with the exact
  // pin name, which also becomes the renderer's name in the graph.
  RecordingRenderer* Render(const char16_t* pinName) {
    HRESULT hr = S_OK;
    auto* renderer = new RecordingRenderer(nullptr, &hr);
    ComPtr<IBaseFilter> filter;
    renderer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    graph->AddFilter(filter.Get(), pinName);
    ComPtr<IPin> out;
    capture->FindPin(pinName, &out);
    // The null media type leaves the two pins to agree on a format. The message takes just two
    // characters of the name because the shortest one used, CC, has no more.
    EXPECT_EQ(graph->ConnectDirect(out.Get(), renderer->Pin(), nullptr), S_OK) << std::string(pinName, pinName + 2);
    renderers.push_back(filter);
    return renderer;
  }
  std::shared_ptr<VirtualAnalogCard> card;
  ComPtr<IGraphBuilder> graph;
  ComPtr<IBaseFilter> capture;
  // Members are destroyed in reverse order, so the renderers are released first, then the capture
  // filter, the graph and finally the card.
  std::vector<ComPtr<IBaseFilter>> renderers;
};

// Changes a copy of the built-in description, so the pacing of other cards is not affected.
// Without pacing, tests that wait for 75 or 90 frames need not sit through 2.5 or 3 seconds of
// stream time.
std::shared_ptr<VirtualAnalogCard> UnpacedCard() {
  AnalogCard card = BuiltInAnalogCard();
  card.paced = false;
  return std::make_shared<VirtualAnalogCard>(card);
}

// Line 21 of the field (1: line 21, 2: line 284) sliced by libzvbi, one pair a frame.
std::vector<BytePair> SliceLine21(const std::vector<BYTE>& vbi, int field) {
  vbi_raw_decoder rd{};
  vbi_raw_decoder_init(&rd);
  rd.scanning = 525;
  // This format makes the decoder read one byte per sample, which suits a raw VBI line.
  rd.sampling_format = VBI_PIXFMT_YUV420;
  rd.sampling_rate = VbiLayout::kSamplingRate;
  rd.bytes_per_line = VbiLayout::kSamplesPerLine;
  rd.offset = VbiLayout::kOffset;
  // The geometry must describe the pin's buffer exactly: the lines of the first field, then those
  // of the second, as interlaced stays zero. It has to be set before the service is added, because
  // libzvbi checks the service against these values.
  rd.start[0] = VbiLayout::kFirstLine[0];
  rd.start[1] = VbiLayout::kFirstLine[1];
  rd.count[0] = rd.count[1] = VbiLayout::kLinesPerField;
  rd.synchronous = TRUE;
  vbi_raw_decoder_add_services(&rd, VBI_SLICED_CAPTION_525, 1);
  std::vector<BytePair> pairs;
  std::vector<BYTE> frame(VbiLayout::kFrameBytes);
  // A trailing partial frame is left out, so the decoder is not handed a short buffer.
  for (size_t at = 0; at + VbiLayout::kFrameBytes <= vbi.size(); at += VbiLayout::kFrameBytes) {
    std::memcpy(frame.data(), vbi.data() + at, frame.size());
    // The decoder may write one entry for each scanned line of both fields, so this array must
    // hold at least count[0] + count[1] entries. Check it when kLinesPerField changes.
    vbi_sliced sliced[24];
    const int n = vbi_raw_decode(&rd, frame.data(), sliced);
    // A frame where the wanted line is not found still adds a pair, which keeps the index equal to
    // the frame number. Caption bytes carry odd parity and 0 has even parity, so {0, 0} cannot
    // pass for a correctly coded pair.
    BytePair p{0, 0};
    for (int i = 0; i < n; ++i)
      if (sliced[i].line == (field == 1 ? 21u : 284u)) p = {sliced[i].data[0], sliced[i].data[1]};
    pairs.push_back(p);
  }
  vbi_raw_decoder_destroy(&rd);
  return pairs;
}

TEST(CaptureFilter, VbiWaveformCarriesTheCaptionPinsPairsAndTheScriptsText) {
  Rig rig(UnpacedCard());
  RecordingRenderer* vbi = rig.Render(u"VBI");
  RecordingRenderer* cc = rig.Render(u"CC");
  auto control = rig.graph.As<IMediaControl>();
  ASSERT_EQ(control->Run(), S_OK);
  constexpr size_t kFrames = 75;  // 2.5 s: both cues of the built-in script
  ASSERT_TRUE(vbi->WaitForSamples(kFrames));
  ASSERT_TRUE(cc->WaitForSamples(kFrames));
  control->Stop();
  std::vector<BYTE> raw = vbi->AllBytes();
  // The card may have sent more than kFrames before Stop took effect; the surplus is cut off here.
  // The caption bytes need no cut, since the loop reads just the first two bytes for each of
  // kFrames frames.
  raw.resize(kFrames * VbiLayout::kFrameBytes);
  const std::vector<BytePair> sliced = SliceLine21(raw, 1);
  const std::vector<BYTE> ccBytes = cc->AllBytes();
  CaptionTextDecoder text;
  for (size_t f = 0; f < kFrames; ++f) {
    const BytePair fromPin{ccBytes[2 * f], ccBytes[2 * f + 1]};
    // Comparing by index also proves that both pins start on the same frame and that neither skips
    // or repeats one.
    EXPECT_EQ(sliced[f], fromPin) << "frame " << f;
    text.Feed(fromPin);
  }
  EXPECT_EQ(text.Lines(), (std::vector<std::string>{"CORVEXA TEST CARD", "CAPTIONS ON LINE 21"}));
}

// A board whose caption pin carries field 2 hands out, frame by frame, the XDS pairs its VBI
// waveform carries on line 284 (the script's program name and rating), and no captions.
TEST(CaptureFilter, CaptionPinOfAFieldTwoBoardCarriesTheSecondFieldsXds) {
  AnalogCard board = BuiltInAnalogCard();
  board.paced = false;
  board.captionField = 2;
  Rig rig(std::make_shared<VirtualAnalogCard>(board));
  RecordingRenderer* vbi = rig.Render(u"VBI");
  RecordingRenderer* cc = rig.Render(u"CC");
  auto control = rig.graph.As<IMediaControl>();
  ASSERT_EQ(control->Run(), S_OK);
  constexpr size_t kFrames = 90;  // one loop of the built-in script
  ASSERT_TRUE(vbi->WaitForSamples(kFrames));
  ASSERT_TRUE(cc->WaitForSamples(kFrames));
  control->Stop();
  std::vector<BYTE> raw = vbi->AllBytes();
  raw.resize(kFrames * VbiLayout::kFrameBytes);
  const std::vector<BytePair> field2 = SliceLine21(raw, 2);
  const std::vector<BYTE> ccBytes = cc->AllBytes();
  std::string xds;
  for (size_t f = 0; f < kFrames; ++f) {
    const BytePair fromPin{ccBytes[2 * f], ccBytes[2 * f + 1]};
    EXPECT_EQ(field2[f], fromPin) << "frame " << f;
    for (BYTE b : {fromPin.first, fromPin.second}) {
      // Masking with 0x7F removes the parity bit: 'o' is 0x6F with six bits set, so it travels as
      // 0xEF and comes back as 0x6F. Values below 0x20 are XDS control codes or padding and are
      // left out. A packet's checksum may still land in the text as a stray character, which is
      // why the checks below search it instead of comparing it whole.
      if ((b & 0x7F) >= 0x20) xds += static_cast<char>(b & 0x7F);
    }
  }
  EXPECT_NE(xds.find("Corvexa Test Card"), std::string::npos) << "the XDS program name: " << xds;
  // The search is case sensitive, and the capitals alone tell the caption text from the program
  // name.
  EXPECT_EQ(xds.find("CORVEXA TEST CARD"), std::string::npos) << "field 1's captions stay off this pin";
}

TEST(CaptureFilter, ChannelAndInputPickWhatTheCaptureShows) {
  const struct {
    LONG channel;
    CardInput input;
    BYTE firstLuma;  // top right corner, clear of the counter
    bool tone;
  } cases[] = {
      {3, CardInput::Tuner, 180, true},       // bars, the first one 75% white
      {5, CardInput::Tuner, 16, false},       // no frequency: black and silence
      {3, CardInput::Composite, 17, false},   // a grey ramp; nothing on the line input's sound
      {3, CardInput::SVideo, 235, false},     // a checkerboard, white in row 300
      {3, CardInput::SVideo2, 126, false},    // stripes, grey in row 300: the other S-Video
  };
  for (const auto& c : cases) {
    // Each case gets a new card and graph, tuned before Run, so that even the first recorded
    // frame, the one examined, shows the chosen source.
    Rig rig(UnpacedCard());
    ASSERT_EQ(rig.card->SetChannel(c.channel), S_OK);
    rig.card->SetInput(c.input);
    RecordingRenderer* video = rig.Render(u"Capture");
    RecordingRenderer* audio = rig.Render(u"Audio");
    auto control = rig.graph.As<IMediaControl>();
    ASSERT_EQ(control->Run(), S_OK);
    ASSERT_TRUE(video->WaitForSamples(2));
    ASSERT_TRUE(audio->WaitForSamples(2));
    control->Stop();
    const auto events = video->Events();
    // 720 x 480 pixels at two bytes each.
    ASSERT_EQ(events[0].bytes.size(), 691200u);
    // A row takes 1440 bytes, so this is offset 432008: row 300, fifth pixel, whose luma is the
    // first of its two bytes.
    EXPECT_EQ(events[0].bytes[300 * 1440 + 8], c.firstLuma) << c.channel << " input " << int(c.input);
    const auto sound = audio->Events()[0].bytes;
    int peak = 0;
    // Joins little-endian byte pairs into signed samples of both channels: 0x00 0xE0 becomes
    // 0xE000, which is -8192, with a magnitude of 8192. Widening to int before abs keeps -32768 in
    // range.
    for (size_t i = 0; i + 1 < sound.size(); i += 2) peak = std::max(peak, std::abs(int(int16_t(sound[i] | sound[i + 1] << 8))));
    EXPECT_EQ(peak > 8000, c.tone) << c.channel << " input " << int(c.input) << " peak " << peak;
  }
}

TEST(CaptureFilter, UnpluggedCardEndsItsStreamWithAnErrorAndTheGraphStaysUsable) {
  Rig rig(UnpacedCard());
  RecordingRenderer* video = rig.Render(u"Capture");
  auto control = rig.graph.As<IMediaControl>();
  auto events = rig.graph.As<IMediaEvent>();
  ASSERT_EQ(control->Run(), S_OK);
  // Waiting for a few pictures first makes sure the card disappears in mid-stream and not before
  // the stream has started.
  ASSERT_TRUE(video->WaitForSamples(3));
  rig.card->Unplug();
  ASSERT_TRUE(video->WaitForEnd());
  bool aborted = false;
  LONG code = 0;
  LONG_PTR p1 = 0, p2 = 0;
  // Other events may be queued ahead of the abort, so the loop reads on until it finds it or until
  // two seconds pass without a new event.
  while (events->GetEvent(&code, &p1, &p2, 2000) == S_OK) {
    aborted |= code == EC_ERRORABORT;
    if (aborted) break;
  }
  EXPECT_TRUE(aborted);
  EXPECT_EQ(control->Stop(), S_OK);
  EXPECT_EQ(rig.graph->RemoveFilter(rig.capture.Get()), S_OK);
}

TEST(CaptureFilter, StreamControlStopsEachPinAtTheSameTimeAndSaysSo) {
  Rig rig(UnpacedCard());
  RecordingRenderer* video = rig.Render(u"Capture");
  RecordingRenderer* audio = rig.Render(u"Audio");
  // In units of 100 ns: 3336670, about a third of a second of stream time. With frames 333667
  // apart, the starts 0 to 3003003 come before the stop, which makes ten pictures.
  constexpr REFERENCE_TIME kStop = 10 * 333667;  // ten NTSC frames
  const struct {
    const char16_t* pin;
    DWORD cookie;
  } pins[] = {{u"Capture", 7}, {u"Audio", 8}};
  for (const auto& p : pins) {
    ComPtr<IPin> pin;
    ASSERT_EQ(rig.capture->FindPin(p.pin, &pin), S_OK);
    auto control = pin.As<IAMStreamControl>();
    ASSERT_TRUE(control);
    // The stop is set before Run and counts in stream time. FALSE asks for no extra sample after
    // the stop, so the flags read back below must hold STOP_DEFINED and nothing else.
    ASSERT_EQ(control->StopAt(&kStop, FALSE, p.cookie), S_OK);
    AM_STREAM_INFO info{};
    ASSERT_EQ(control->GetInfo(&info), S_OK);
    EXPECT_EQ(info.tStop, kStop);
    EXPECT_EQ(info.dwStopCookie, p.cookie);
    EXPECT_EQ(info.dwFlags, AM_STREAM_INFO_STOP_DEFINED);
  }
  auto control = rig.graph.As<IMediaControl>();
  auto events = rig.graph.As<IMediaEvent>();
  ASSERT_EQ(control->Run(), S_OK);
  ASSERT_TRUE(video->WaitForEnd());
  ASSERT_TRUE(audio->WaitForEnd());
  control->Stop();
  LONG code = 0;
  size_t pictures = 0;
  for (const auto& e : video->Events()) pictures += e.kind == RecordingRenderer::Event::kSample;
  EXPECT_EQ(pictures, 10u);
  // 48000 Hz stereo 16-bit up to the sample that covers the stop: 16016.67 rounded up.
  EXPECT_EQ(audio->Bytes(), 16017u * 4);
  std::set<LONG_PTR> cookies;
  LONG_PTR p1 = 0, p2 = 0;
  // A zero timeout is enough because both streams have already ended, so this just empties the
  // queue. The second parameter of this event is the cookie given to StopAt; a set is used because
  // either pin may report first.
  while (events->GetEvent(&code, &p1, &p2, 0) == S_OK)
    if (code == EC_STREAM_CONTROL_STOPPED) cookies.insert(p2);
  EXPECT_EQ(cookies, (std::set<LONG_PTR>{7, 8}));
}

TEST(CaptureFilter, CaptureGraphBuilderControlsThePinsOfTheCategoryAndType) {
  Rig rig(UnpacedCard());
  RegisterAnalogClassObjects();
  ComPtr<ICaptureGraphBuilder2> builder;
  ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&builder)), S_OK);
  ASSERT_EQ(builder->SetFiltergraph(rig.graph.Get()), S_OK);
  REFERENCE_TIME stop = 20000000;
  // No filter named: every filter of the graph is looked at.
  ASSERT_EQ(builder->ControlStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, nullptr, nullptr, &stop, 1, 2), S_OK);
  const struct {
    const char16_t* pin;
    // ControlStream was given a null start, yet the matching pin must report its start as defined
    // as well as its stop. The other two pins must remain untouched, with no flags.
    DWORD flags;
  } cases[] = {{u"Capture", AM_STREAM_INFO_START_DEFINED | AM_STREAM_INFO_STOP_DEFINED}, {u"Audio", 0}, {u"VBI", 0}};
  for (const auto& c : cases) {
    ComPtr<IPin> pin;
    ASSERT_EQ(rig.capture->FindPin(c.pin, &pin), S_OK);
    AM_STREAM_INFO info{};
    ASSERT_EQ(pin.As<IAMStreamControl>()->GetInfo(&info), S_OK);
    EXPECT_EQ(info.dwFlags, c.flags) << std::string(c.pin, c.pin + 3);
    if (c.flags) {
      EXPECT_EQ(info.tStop, stop);
    }
  }
  // MAXLONGLONG takes the stop back.
  REFERENCE_TIME never = INT64_MAX;
  ASSERT_EQ(builder->ControlStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, rig.capture.Get(), nullptr, &never, 0, 0), S_OK);
  ComPtr<IPin> video;
  rig.capture->FindPin(u"Capture", &video);
  AM_STREAM_INFO info{};
  video.As<IAMStreamControl>()->GetInfo(&info);
  EXPECT_EQ(info.dwFlags, AM_STREAM_INFO_START_DEFINED);
  // The caption category combined with the video type must fail with E_FAIL instead of reporting
  // success while controlling nothing.
  EXPECT_EQ(builder->ControlStream(&PIN_CATEGORY_CC, &MEDIATYPE_Video, rig.capture.Get(), nullptr, &stop, 0, 0), E_FAIL);
}

// A paced card (the default) hands each frame out when its time begins on the graph clock, as a
// card that has it in its buffer does: a frame held back to its end reached every renderer a
// whole frame late, which a renderer drops, so a paced preview showed no picture at all.
TEST(CaptureFilter, PacedCardHandsEachFrameOutWhenItsTimeBegins) {
  // Created ahead of the Rig, so it is in place before the graph and card exist and is still there
  // while they are torn down.
  VirtualClock clock;
  AnalogCard description = BuiltInAnalogCard();
  // Guards the premise: if the built-in card stopped being paced by default, the rest would no
  // longer test pacing.
  ASSERT_TRUE(description.paced);
  Rig rig(std::make_shared<VirtualAnalogCard>(description));
  RecordingRenderer* video = rig.Render(u"Capture");
  auto control = rig.graph.As<IMediaControl>();
  ASSERT_EQ(control->Run(), S_OK);
  const REFERENCE_TIME frame = FrameDuration(LineSystemOf(rig.card->Standard()));
  uint64_t elapsedMs = 0;
  for (size_t k = 0; k < 6; ++k) {
    // Stream time k frames in (rounded up to the millisecond): frame k is due.
    const uint64_t dueMs = static_cast<uint64_t>((static_cast<REFERENCE_TIME>(k) * frame + 9999) / 10000);
    // Advance takes a step, not a time. With a frame of 333667 units, frame 1 is due at 33.4 ms,
    // rounded up to 34, and frame 2 at 66.7 ms, rounded up to 67, so the steps are 34 and 33.
    // Rounding down would stop the clock just short of the due time and the wait would fail.
    clock.Advance(dueMs - elapsedMs);
    elapsedMs = dueMs;
    ASSERT_TRUE(video->WaitForSamples(k + 1)) << "frame " << k << " at " << dueMs << " ms";
  }
  // And no sooner: the next frame is not out before its time.
  EXPECT_EQ(video->Events().size(), 6u);
  control->Stop();
}

TEST(AnalogDevices, CardsAreListedWithDevicePathsThatCutToTheSameDevice) {
  // One card must appear under both the video and the audio category, the latter with its own
  // friendly name.
  auto cards = RegisterAnalogDevices({BuiltInAnalogCard()});
  ASSERT_EQ(cards.size(), 1u);
  ComPtr<ICreateDevEnum> devices;
  ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devices)), S_OK);
  const struct {
    GUID category;
    std::u16string name;
  } cases[] = {{CLSID_VideoInputDeviceCategory, u"Corvexa Virtual Analog TV"},
               {CLSID_AudioInputDeviceCategory, u"Corvexa Virtual Analog TV Audio"}};
  for (const auto& c : cases) {
    ComPtr<IEnumMoniker> monikers;
    ASSERT_EQ(devices->CreateClassEnumerator(c.category, &monikers, 0), S_OK);
    ComPtr<IMoniker> moniker;
    ASSERT_EQ(monikers->Next(1, &moniker, nullptr), S_OK);
    ComPtr<IPropertyBag> bag;
    ASSERT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(bag->Read(u"FriendlyName", &v, nullptr), S_OK);
    EXPECT_EQ(std::u16string(v.bstrVal), c.name);
    VariantClear(&v);
    LPOLESTR display = nullptr;
    ASSERT_EQ(moniker->GetDisplayName(nullptr, nullptr, &display), S_OK);
    // The display name belongs to the caller, so it is copied before the buffer is freed.
    std::u16string name = display;
    CoTaskMemFree(display);
    // Cuts the part between the "?\" prefix and the opening brace of the interface GUID. What is
    // left must be the same for both categories, as that is how the video and audio entries are
    // recognised as one device.
    const size_t start = name.find(u"?\\") + 2, end = name.find(u"{");
    EXPECT_EQ(name.substr(start, end - start), u"virtual#ven_c0e5&dev_a001#0#");
    ComPtr<IBaseFilter> filter;
    EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
  }
}

// A board's ids and caption field from the file, the built-in card in its place among them; a
// board whose ids or field cannot be right is skipped.
TEST(AnalogCatalogue, BoardIdsCaptionFieldAndTheBuiltInCardInItsPlace) {
  const std::string folder = MakeProcessHome("test_analog_boards").string();
  // The temporary stream closes at the end of the statement, so the file is complete before
  // LoadAnalogCards reads it.
  std::ofstream(folder + "/virtual_tuners.xml")
      << "<VirtualTuners><AnalogCard BuiltIn=\"1\"/>"
         "<AnalogCard Name=\"V-Chip\" Product=\"a002\" CaptionField=\"2\"/>"
         "<AnalogCard Name=\"Plain\"/>"
         "<AnalogCard Name=\"Upper\" Product=\"A002\"/>"
         "<AnalogCard Name=\"Short\" Product=\"a02\"/>"
         "<AnalogCard Name=\"Field three\" CaptionField=\"3\"/></VirtualTuners>";
  const auto cards = LoadAnalogCards(folder + "/virtual_tuners.xml");
  const struct {
    const char16_t* name;
    const char* product;
    int field;
    // The three cards accepted, in file order. Plain shows the defaults: product a001, field 1 and
    // no channels; sharing a001 with the built-in card does not exclude it. Upper fails on its
    // capital A, Short on having three digits, and the last one on field 3.
    size_t channels;
  } kExpected[] = {{u"Corvexa Virtual Analog TV", "a001", 1, 5}, {u"V-Chip", "a002", 2, 0}, {u"Plain", "a001", 1, 0}};
  // Must be fatal, because the loop indexes kExpected by the number of cards loaded.
  ASSERT_EQ(cards.size(), std::size(kExpected));
  for (size_t i = 0; i < cards.size(); ++i) {
    EXPECT_EQ(cards[i].name, kExpected[i].name) << i;
    EXPECT_EQ(cards[i].product, kExpected[i].product) << i;
    EXPECT_EQ(cards[i].VendorProduct(), std::string("ven_c0e5&dev_") + kExpected[i].product) << i;
    EXPECT_EQ(cards[i].captionField, kExpected[i].field) << i;
    EXPECT_EQ(cards[i].channels.size(), kExpected[i].channels) << i;
  }
}

TEST(AnalogCatalogue, ChannelsWithBadScriptsOrStandardsAreSkipped) {
  const std::string folder = MakeProcessHome("test_analog").string();
  // The scripts have to exist before the catalogue is loaded, since channels name them relative to
  // its folder and a script that cannot be parsed costs the channel its place.
  std::ofstream(folder + "/good.txt") << "at 0 HELLO\n";
  std::ofstream(folder + "/bad.txt") << "rating XYZ\n";
  std::ofstream(folder + "/virtual_tuners.xml")
      << "<VirtualTuners><AnalogCard Name=\"Test Analog\" Standard=\"PAL-B\">"
         "<Channel Number=\"21\" Frequency=\"471250\" Script=\"good.txt\"/>"
         "<Channel Number=\"22\" Frequency=\"479250\" Script=\"bad.txt\"/>"
         "<Channel Number=\"23\" Frequency=\"487250\" Standard=\"PAL-Q\"/>"
         "<Channel Number=\"24\" Frequency=\"\"/>"
         "<Radio Frequency=\"98100\" Tone=\"440\"/>"
         "</AnalogCard><AnalogCard Name=\"\"/></VirtualTuners>";
  auto cards = LoadAnalogCards(folder + "/virtual_tuners.xml");
  ASSERT_EQ(cards.size(), 1u);
  EXPECT_EQ(cards[0].standard, AnalogVideo_PAL_B);
  // Channel 22 is dropped for its script and 23 for its unknown standard. Channel 24 stays despite
  // its empty frequency, which is read as 0, so it sits at index 1.
  ASSERT_EQ(cards[0].channels.size(), 2u);
  EXPECT_EQ(cards[0].channels[0].number, 21);
  EXPECT_TRUE(cards[0].channels[0].script);
  EXPECT_EQ(cards[0].channels[1].frequencyKHz, 0u);

  VirtualAnalogCard card(cards[0]);
  const struct {
    LONG channel;
    bool radio;
    uint32_t frequency;
    bool signal;
    // Channel 21 names no tone and must get 1000 Hz; the radio station brings its own 440. Without
    // a signal the tone is 0, as on channel 24 or at 99000 kHz, where no station is listed.
    double tone;
  } cases[] = {{21, false, 0, true, 1000}, {24, false, 0, false, 0}, {0, true, 98100, true, 440}, {0, true, 99000, false, 0}};
  for (const auto& c : cases) {
    card.SetRadio(c.radio);
    if (c.radio) {
      card.SetFrequencyKHz(c.frequency);
    } else {
      ASSERT_EQ(card.SetChannel(c.channel), S_OK);
    }
    const OnAir air = card.Now();
    EXPECT_EQ(air.signal, c.signal) << c.channel << " " << c.frequency;
    EXPECT_EQ(air.toneHz, c.tone) << c.channel << " " << c.frequency;
    if (c.radio) {
      // Radio has no picture, even at 98100 kHz where there is a signal.
      EXPECT_EQ(air.picture, PictureKind::NoSignal);
    }
  }
  // A channel dropped while loading cannot be tuned, whereas channel 24, kept without a frequency,
  // is accepted and simply shows no signal.
  EXPECT_EQ(card.SetChannel(22), E_INVALIDARG);
}

}  // namespace
