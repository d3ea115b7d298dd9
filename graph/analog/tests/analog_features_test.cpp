// Captions, teletext, the V-Chip rating and network streaming on the virtual analog card: the
// paths each builds, the slots' rules, the rating hold on the virtual clock, and the network
// sender's calls on the trace.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

#include "graph/core/teletext_country.h"
#include "graph/analog/atv_net.h"
#include "graph/analog/tests/analog_test_rig.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/decoders/cdtvccdecoder.h"
#include "outside/decoders/cteletextfilter.h"
#include "outside/encoders/recording_filters.h"
#include "platform/analog/canalogcapture.h"
#include "platform/dshow/devices/device_enum.h"
#include "platform/dshow/record/compressor_classes.h"
#include "platform/dshow/record/record_classes.h"
#include "platform/dshow/record/wm_interfaces.h"
#include "graph/core/video_device.h"
#include "platform/testing/run_command.h"
#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

namespace {

// Compares whole names, case included, so a filter that was added under a changed name does not
// count as present.
bool Has(const std::vector<std::u16string>& names, const char16_t* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The graph's filter names now (the object's list is taken when a mode is built).
std::vector<std::u16string> FilterNames(CATVCtrl& object) {
  // Walks the live graph, so filters added or removed after the mode was built show up. An object
  // without a graph gives an empty list, not an error, which makes a later "not present" check
  // pass as well.
  std::vector<std::u16string> names;
  ComPtr<IEnumFilters> filters;
  if (!object.GraphBuilder() || FAILED(object.GraphBuilder()->EnumFilters(&filters))) return names;
  ComPtr<IBaseFilter> filter;
  ULONG fetched = 0;
  while (filters->Next(1, &filter, &fetched) == S_OK && filter) {
    FILTER_INFO info{};
    filter->QueryFilterInfo(&info);
    // QueryFilterInfo hands back the graph with a reference added. Without this release each
    // filter visited would leave one behind, and the graph would outlive its object.
    if (info.pGraph) info.pGraph->Release();
    names.emplace_back(info.achName);
    filter.Reset();
  }
  return names;
}

// Tells whether the input pin at a zero-based index has a peer. A null filter, a missing pin and
// an unconnected pin (ConnectedTo fails then) all give false, so a getter's result can be passed
// in without a check of its own.
bool InputConnected(IBaseFilter* filter, int index) {
  ComPtr<IPin> pin, peer;
  return filter && SUCCEEDED(CBaseGraph::GetPin(filter, PINDIR_INPUT, index, &pin)) && pin &&
         SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
}

// Picks the network sender's calls out of the shared trace and keeps their order. The trace also
// holds what earlier steps left in it, so a test that compares exact calls runs ClearMakerTrace
// first.
std::vector<MakerCall> SenderCalls() {
  std::vector<MakerCall> calls;
  for (const MakerCall& call : MakerTrace())
    if (call.filter == CLSID_CorvexaAmsSender) calls.push_back(call);
  return calls;
}

// A sender call as "interface position (arguments)".
std::string Describe(const MakerCall& call) {
  // A control call at position 3 with the one argument 2 becomes "control 3 (2)". An interface
  // that is neither IID_IAmsTransport nor IID_IAmsStream falls through to "rtsp", so a further
  // sender interface would need its own branch here.
  std::string text = call.iid == IID_IAmsTransport ? "control " : call.iid == IID_IAmsStream ? "wm " : "rtsp ";
  text += std::to_string(call.position) + " (";
  for (size_t i = 0; i < call.args.size(); ++i) text += (i ? ", " : "") + std::to_string(call.args[i].value);
  return text + ")";
}

class AnalogFeatures : public ::testing::Test {
 protected:
  // Runs before each test. The registrations sit in a static initialiser and so happen once in the
  // process, while the card's identification and the maker script are put back each time, because
  // tests change both.
  void SetUp() override {
    SetUpAnalogProcess();
    static bool registered = [] {
      RegisterRecordingFilters();
      RegisterDecoderFilters();
      RegisterDtvccDecoder();
      RegisterTeletextFilter();
      RegisterRecordingStandIn(CLSID_VChipDecoder, {IID_IZelkVChipDecoder});
      return true;
    }();
    (void)registered;
    // Initialised writes a model number into this shared record. Resetting it keeps a 164 set by
    // one test from reaching the next.
    Card() = Identification{};
    ResetMakerScriptForAnalogTests();
  }

  // Makes an object bound to the virtual card but builds no mode. The model number is written
  // before InitializeEx2, so it is already in place when the object is initialised. The checks are
  // EXPECT because gtest's ASSERT macros return without a value and cannot stand in a function
  // that returns a pointer.
  ComPtr<CATVCtrl> Initialised(LONG cardModel, bool pal = false) {
    Card().cardModelId = cardModel;
    // The PAL filters are made at the first request and then kept, so a test that asks twice gets
    // the same set and an NTSC test never makes them.
    if (pal && !pal_.capture) pal_ = PalCardFilters();
    const auto& f = pal ? pal_ : card_.filters;
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    EXPECT_EQ(object->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
              S_OK);
    return object;
  }
  // A preview on VMR-9 (renderer setting 3), stopped.
  ComPtr<CATVCtrl> Previewing(LONG cardModel, bool pal = false) {
    ComPtr<CATVCtrl> object = Initialised(cardModel, pal);
    // The renderer setting has to be stored before PreviewMode, which builds the graph with it.
    object->m_FilterSettings.m_nVideoRenderer = 3;
    EXPECT_EQ(object->PreviewMode(1, 0, pal ? 0 : 1, 0), S_OK);
    return object;
  }

  CardFilters card_;
  AnalogCardFilters pal_;
};

// ---- closed captions ----

TEST_F(AnalogFeatures, CaptionsOnAndOffInPreview) {
  // Follows captions through one full round: support, on, service, off. The out-variables start at
  // the opposite of the expected answer (supported at 0, enabled at 1), so a call that returned
  // S_OK without writing would be noticed.
  ComPtr<CATVCtrl> object = Previewing(0);
  LONG supported = 0, enabled = 1;
  EXPECT_EQ(object->IsClosedCaptionSupported(&supported), S_OK);
  EXPECT_EQ(supported, 1);
  EXPECT_EQ(object->IsClosedCaptionEnable(&enabled), S_OK);
  EXPECT_EQ(enabled, 0);
  ASSERT_EQ(object->EnableClosedCaption(1), S_OK);
  auto names = FilterNames(*object);
  EXPECT_TRUE(Has(names, u"VBI Codec"));
  EXPECT_TRUE(Has(names, u"Corvexa DTVCC Decoder"));
  // A filter can be in the graph without being joined to anything, so the connected input is what
  // proves the caption path was completed.
  EXPECT_TRUE(InputConnected(object->m_ZelkFilters.GetDTVCCDecoder().Get(), 0));
  EXPECT_EQ(object->IsClosedCaptionEnable(&enabled), S_OK);
  EXPECT_EQ(enabled, 1);
  LONG service = 0;
  EXPECT_EQ(object->GetCCSeviceType(&service), S_OK);
  EXPECT_EQ(service, 1);
  ASSERT_EQ(object->EnableClosedCaption(0), S_OK);
  names = FilterNames(*object);
  EXPECT_FALSE(Has(names, u"VBI Codec"));
  EXPECT_FALSE(Has(names, u"Corvexa DTVCC Decoder"));
  // The dump's slots need a dump; the digital caption slots are not the analog object's.
  EXPECT_EQ(object->SetCCDumpState(1), E_POINTER);
  // The initialiser list makes the six calls from left to right before the loop looks at their
  // results. The loop reports each wrong result but does not say which call gave it.
  for (HRESULT hr : {object->SetDTVCCSeviceType(1), object->GetDTVCCSeviceType(&service),
                     object->SetDTVCCAttribute(1, 1), object->GetDTVCCAttribute(1, &service),
                     object->SetCCUsedMode(1), object->GetCCUsedMode(&service)})
    EXPECT_EQ(hr, E_NOTIMPL);
}

TEST_F(AnalogFeatures, CaptionSupportByStandardAndGraph) {
  // Two different reasons give 0 here: an object with no graph yet, and a PAL preview that has
  // one. The variable starts at 1, so the first 0 must have been written by the call.
  LONG supported = 1;
  ComPtr<CATVCtrl> none = Initialised(0);
  EXPECT_EQ(none->IsClosedCaptionSupported(&supported), S_OK);
  EXPECT_EQ(supported, 0);  // no graph built
  EXPECT_EQ(none->IsClosedCaptionSupported(nullptr), E_POINTER);
  ComPtr<CATVCtrl> pal = Previewing(0, true);
  EXPECT_EQ(pal->IsClosedCaptionSupported(&supported), S_OK);
  EXPECT_EQ(supported, 0);
  EXPECT_EQ(pal->EnableClosedCaption(1), E_FAIL);
}

// RenderCC is called directly here, without EnableClosedCaption. The radio preview has a graph but
// no video renderer for the captions to end in, so it fails even though the object is initialised.
TEST_F(AnalogFeatures, RenderCCNeedsARendererAndACaptionPin) {
  ComPtr<CATVCtrl> radio = Initialised(0);
  ASSERT_EQ(radio->PreviewMode(kInputSourceFmRadio, 0, 1, 0), S_OK);  // a Null Renderer only
  EXPECT_EQ(radio->RenderCC(), E_FAIL);
  ComPtr<CATVCtrl> object = Previewing(0);
  EXPECT_EQ(object->RenderCC(), S_OK);
  // Both VBI and caption pins now taken: a second path has no pin to start from.
  ComPtr<IPin> free;
  // TRUE asks the capture graph builder for unconnected pins only, and the null type accepts any
  // media type. An empty result therefore means that no free VBI pin is left on the capture
  // filter.
  object->m_spCaptureBuilder->FindPin(object->m_spCaptureFilter.Get(), PINDIR_OUTPUT, &PIN_CATEGORY_VBI, nullptr,
                                      TRUE, 0, &free);
  EXPECT_FALSE(free);
}

// On the EVR the captions join the renderer that shows the picture, not a second one.
TEST_F(AnalogFeatures, CaptionsJoinTheEvrThatShowsThePicture) {
  ComPtr<CATVCtrl> object = Initialised(0);
  object->m_FilterSettings.m_nVideoRenderer = 4;
  ASSERT_EQ(object->PreviewMode(1, 0, 1, 0), S_OK);
  BOOL evr = 0;
  ASSERT_EQ(object->IsEVRActive(&evr), S_OK);
  // The checks below hold for the EVR alone, so the test stops here if another renderer was chosen
  // instead.
  ASSERT_TRUE(evr);
  ASSERT_EQ(object->EnableClosedCaption(1), S_OK);
  const auto names = FilterNames(*object);
  EXPECT_EQ(std::count(names.begin(), names.end(), std::u16string(u"Enhance Video Renderer")), 1);
  ComPtr<IBaseFilter> renderer = object->m_MSFilters.GetEVR();
  EXPECT_TRUE(InputConnected(renderer.Get(), 0));  // the picture
  EXPECT_TRUE(InputConnected(renderer.Get(), 1));  // the captions over it
  object->CloseVideo();
}

TEST_F(AnalogFeatures, WhileRecordingTheDecoderAndTheDumpEachGetACaptionPin) {
  ComPtr<CATVCtrl> object = Previewing(0);
  // The mode is set by hand on a stopped preview graph. RenderCC then takes its recording path,
  // which adds the dump beside the decoder, without a file being recorded.
  object->m_nGraphMode = kAnalogModeRecord;
  ASSERT_EQ(object->RenderCC(), S_OK);
  const auto names = FilterNames(*object);
  EXPECT_TRUE(Has(names, u"Corvexa DTVCC Decoder"));
  EXPECT_TRUE(Has(names, u"Corvexa CC Dump"));
  EXPECT_TRUE(InputConnected(object->m_ZelkFilters.GetDTVCCDecoder().Get(), 0));
  EXPECT_TRUE(InputConnected(object->m_ZelkFilters.GetCCDump().Get(), 0));
  // Turning captions off while recording changes the decoder and the dump, not the filters
  // (the graph is stopped here, so they go).
  EXPECT_EQ(object->SetCCDumpState(1), S_OK);
}

// ---- teletext ----

TEST_F(AnalogFeatures, TeletextOnPalOnly) {
  // The two halves run the same queries on an NTSC and a PAL preview. Teletext needs the PAL one:
  // on NTSC both the support answer and the attempt to enable it refuse.
  ComPtr<CATVCtrl> ntsc = Previewing(0);
  LONG supported = 1;
  EXPECT_EQ(ntsc->IsSupportTeletext(&supported), S_OK);
  EXPECT_EQ(supported, 0);
  EXPECT_EQ(ntsc->EnableTeletext(1), E_FAIL);

  ComPtr<CATVCtrl> pal = Previewing(0, true);
  EXPECT_EQ(pal->IsSupportTeletext(&supported), S_OK);
  EXPECT_EQ(supported, 1);
  LONG enabled = 1;
  EXPECT_EQ(pal->IsTeletextEnable(&enabled), S_OK);
  EXPECT_EQ(enabled, 0);
  // The page slots need the filter.
  EXPECT_EQ(pal->SetTeletextCurrentPage(0x100, 0), E_POINTER);
  EXPECT_EQ(pal->PassTeletextValue(1), E_POINTER);
  ASSERT_EQ(pal->EnableTeletext(1), S_OK);
  // The page calls just above fail with E_POINTER while the filter is absent. From here it exists
  // and its input is connected, so the same family of calls can succeed.
  EXPECT_TRUE(InputConnected(pal->m_ZelkFilters.GetTeletext().Get(), 0));
  EXPECT_EQ(pal->IsTeletextEnable(&enabled), S_OK);
  EXPECT_EQ(enabled, 1);
  EXPECT_EQ(pal->PassTeletextValues(0x100, 0, 1), S_OK);  // our filter: the page it shows
  // Read as digits, 0x99 is the page just below 0x100. It is refused as a bad argument and not
  // quietly moved to the nearest page.
  EXPECT_EQ(pal->PassTeletextValues(0x99, 0, 1), E_INVALIDARG);
  // Ours answers the page interface: it shows a page; a language it does not keep is refused.
  EXPECT_EQ(pal->SetTeletextCurrentPage(100, 0), S_OK);
  // DEU is a known code, 4 in the country table tested below, so this refusal does not come from
  // the code being unknown.
  EXPECT_EQ(pal->SetTeletextCurrentCountry(u"DEU"), E_NOTIMPL);
  ASSERT_EQ(pal->EnableTeletext(0), S_OK);
  EXPECT_EQ(pal->IsTeletextEnable(&enabled), S_OK);
  EXPECT_EQ(enabled, 0);
  EXPECT_FALSE(Has(FilterNames(*pal), u"VBI Codec"));
}

TEST(TeletextCountries, ExactCodesOnly) {
  // The whole string must match, case included: "fin" and "DEUX" give 0 although FIN and DEU are
  // known. 0 is also the answer for an empty or null code, and two countries may share a value, as
  // FIN and HUN share 11.
  const struct {
    const char16_t* code;
    LONG language;
  } cases[] = {{u"CZE", 1}, {u"DEU", 4}, {u"FIN", 11}, {u"HUN", 11}, {u"SAU", 16},
               {u"fin", 0}, {u"XYZ", 0}, {u"", 0},    {u"DEUX", 0}, {nullptr, 0}};
  for (const auto& c : cases) EXPECT_EQ(TeletextCountryToCharset(c.code), c.language) << (c.code ? Utf16ToUtf8(c.code) : "null");
}

// ---- V-Chip ----

class AnalogVChip : public AnalogFeatures {
 protected:
  // Plays the decoder's side of a broadcast: position 4 hands out the current rating and position
  // 3 clears it. The base set-up must come first, because it resets the maker script and these two
  // methods have to be added after that.
  void SetUp() override {
    AnalogFeatures::SetUp();
    ScriptMakerMethod(CLSID_VChipDecoder, IID_IZelkVChipDecoder, 4, [this](const MakerCall& call) {
      // The lock keeps the three numbers of one rating together when Broadcast and the scripted
      // methods run on different threads.
      std::lock_guard<std::mutex> hold(lock_);
      *call.args[0].As<INT>() = rating_[0];
      *call.args[1].As<INT>() = rating_[1];
      *call.args[2].As<INT>() = rating_[2];
      return S_OK;
    });
    ScriptMakerMethod(CLSID_VChipDecoder, IID_IZelkVChipDecoder, 3, [this](const MakerCall&) {
      std::lock_guard<std::mutex> hold(lock_);
      // 255, 255, 0 is the state with no rating, the same as the member's initial value. A rating
      // handed out once is therefore gone from the decoder after its reset, and what is read later
      // must come from the object's own hold.
      rating_[0] = 255, rating_[1] = 255, rating_[2] = 0;
      return S_OK;
    });
  }
  void Broadcast(INT system, INT level, INT attributes) {
    std::lock_guard<std::mutex> hold(lock_);
    rating_[0] = system, rating_[1] = level, rating_[2] = attributes;
  }
  std::array<LONG, 3> Read(CATVCtrl& object) {
    // No rating in these tests uses -1, so a value the call left unwritten stands out in the
    // comparison.
    std::array<LONG, 3> r{-1, -1, -1};
    EXPECT_EQ(object.GetVChipRatingLevel(&r[0], &r[1], &r[2]), S_OK);
    return r;
  }

  std::mutex lock_;
  INT rating_[3] = {255, 255, 0};
};

TEST_F(AnalogVChip, Card164TeesTheCaptionPinIntoTheDecoder) {
  // Both objects are built the same way on the same virtual card, and only the model number
  // differs. With model 0 the rating query fails, while setting the callback still answers S_OK.
  ComPtr<CATVCtrl> other = Previewing(0);
  LONG system = 0;
  EXPECT_EQ(other->GetVChipRatingLevel(&system, nullptr, nullptr), E_FAIL);
  EXPECT_EQ(other->SetRatingInfoCallBack(nullptr, nullptr), S_OK);
  ComPtr<CATVCtrl> object = Previewing(164);
  const auto names = FilterNames(*object);
  EXPECT_TRUE(Has(names, u"Smart Tee(VChip)"));
  EXPECT_TRUE(Has(names, u"Corvexa V-Chip Decoder"));
  EXPECT_TRUE(InputConnected(object->m_ZelkFilters.GetVChipDecoder().Get(), 0));
}

TEST_F(AnalogVChip, ARatingIsHeld6000msAfterItsLastRead) {
  // The clock is declared before the object, so it is destroyed after it and outlives the object's
  // timers.
  VirtualClock clock;
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  // The rating path needs only the decoder, so it is created on its own, without a card, a mode or
  // a graph.
  ASSERT_EQ(object->m_ZelkFilters.CreateVChipDecoder(), S_OK);
  EXPECT_EQ(Read(*object), (std::array<LONG, 3>{255, 255, 0}));  // nothing seen yet
  Broadcast(1, 5, 4);
  EXPECT_EQ(Read(*object), (std::array<LONG, 3>{1, 5, 4}));
  EXPECT_EQ(rating_[0], 255);  // the decoder was reset
  clock.Advance(5000);
  Broadcast(1, 4, 0);  // read again at 5 s: the hold restarts from here
  EXPECT_EQ(Read(*object), (std::array<LONG, 3>{1, 4, 0}));
  clock.Advance(5000);
  EXPECT_EQ(Read(*object), (std::array<LONG, 3>{1, 4, 0}));  // 10 s: still held
  // The last rating came from the decoder at 5 s, so its hold ends at 11 s. The loop starts at 10
  // s and covers at most 40 x 50 ms, up to 12 s. If the read at 10 s, which found nothing new, had
  // restarted the hold, it would last until 16 s and the check after the loop would fail.
  for (int i = 0; i < 40 && object->m_nVChipRating[0] != 255; ++i) {
    clock.Advance(50);
    // Virtual time moves at once, but the thread that serves the timer needs real time to run, so
    // each small step is followed by a short sleep.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_EQ(Read(*object), (std::array<LONG, 3>{255, 255, 0}));
  // (255, 255, 1) is a rating; null pointers are skipped.
  Broadcast(255, 255, 1);
  LONG attributes = 0;
  EXPECT_EQ(object->GetVChipRatingLevel(nullptr, nullptr, &attributes), S_OK);
  EXPECT_EQ(attributes, 1);
  EXPECT_EQ(object->m_nVChipRating[2], 1);
  object->KillTimers();
}

// ---- network streaming ----

TEST(NetStreamRules, TransportAndFormat) {
  // A pair can be refused in two ways. With transports 1 to 3 the flag is set whether or not the
  // format is accepted, as 1/8 shows; with an unknown transport, 0 or 4, the pair is refused and
  // the flag stays false.
  const struct {
    LONG transport, format;
    bool accepted, logged;
  } cases[] = {
      {1, 0, true, true},  {1, 4, true, true},   {1, 7, true, true},  {1, 8, false, true}, {1, 5, false, true},
      {2, 0, true, true},  {2, 6, false, true},  {2, 11, true, true}, {2, 8, true, true},  {3, 8, true, true},
      {3, 10, true, true}, {3, 0, false, true},  {4, 0, false, false}, {0, 1, false, false},
  };
  for (const auto& c : cases) {
    bool logged = false;
    EXPECT_EQ(NetTransportFormatAccepted(c.transport, c.format, &logged), c.accepted) << c.transport << "/" << c.format;
    EXPECT_EQ(logged, c.logged) << c.transport << "/" << c.format;
  }
  EXPECT_EQ(NetSplitValue(0, 1), 4294967295ull);
  EXPECT_EQ(NetSplitValue(2000, 0), 4294967295ull);
  EXPECT_EQ(NetSplitValue(2000, 2), 4294967295ull);
  // A second argument of 1 scales the value by 1024: 2000 x 1024 = 2048000. The three calls above,
  // with value 0 or a second argument of 0 or 2, give 4294967295 instead, the largest 32-bit
  // number.
  EXPECT_EQ(NetSplitValue(2000, 1), 2048000ull);
  // NetStreamParams as the host lays it out: transport 2, format 1, "a", sender value 8, audio
  // only, then the MPEG section's width.
  std::vector<BYTE> bytes(1120, 0);
  // Writes four bytes at a raw offset. Building the block by offsets and not by member names is
  // what makes the test catch a moved or resized field.
  const auto put = [&](size_t at, uint32_t value) { std::memcpy(bytes.data() + at, &value, 4); };
  put(0, 2);
  put(4, 1);
  bytes[8] = 'a';
  // The sender values start at byte 528, after the file name that begins at byte 8. Eight of them
  // at four bytes each reach up to byte 560, where audioOnly sits, and the format section follows
  // at 564.
  put(528 + 7 * 4, 8);
  put(560, 1);
  put(564, 352);
  NetStreamParams params;
  // Asserted before the copy below, which would otherwise run past the end of one side if the
  // structure changed size.
  ASSERT_EQ(sizeof params, bytes.size());
  std::memcpy(&params, bytes.data(), sizeof params);
  EXPECT_EQ(params.transport, 2);
  EXPECT_EQ(params.format, 1);
  EXPECT_EQ(std::u16string(params.fileName), u"a");
  EXPECT_EQ(params.senderParams[7], 8);
  EXPECT_EQ(params.audioOnly, 1);
  LONG width = 0;
  std::memcpy(&width, params.formatParams, 4);
  EXPECT_EQ(width, 352);
  // The sizes are part of the host's binary layout. An entry is 40 bytes up to value1, which is 20
  // UTF-16 units of name, and then two four-byte values, 48 in all.
  EXPECT_EQ(sizeof(RtspEntry), 48u);
  EXPECT_EQ(sizeof(RtspEntryInfo), 56u);
  EXPECT_EQ(offsetof(RtspEntry, value1), 40u);
  EXPECT_EQ(offsetof(RtspEntryInfo, values), 40u);
}

TEST_F(AnalogFeatures, CapabilitiesAndSizeFitting) {
  ComPtr<CATVCtrl> object = MakeAnalogObject();
  LONG value = -1;
  EXPECT_EQ(object->get_NetCardSupportFormat(3, &value), E_NOTIMPL);
  EXPECT_EQ(object->get_NetCardSupportFormat(1, nullptr), E_POINTER);
  EXPECT_EQ(object->get_NetCardSupportFormat(2, &value), S_OK);
  EXPECT_EQ(value, 0);
  LONG rates = 0;
  // Null pointers are skipped here, so a caller can ask for one capability alone.
  EXPECT_EQ(object->get_NetMPEG1SupportFormat(2, nullptr, nullptr, nullptr, nullptr, &rates, nullptr, nullptr, nullptr,
                                              nullptr, nullptr, nullptr, nullptr),
            S_OK);
  EXPECT_EQ(rates, 0x07);
  // Every value fitting, then value 2 at the top of the range and just past it; value 7 of 0.
  EXPECT_EQ(object->IsNetMPEG1SupportFormat(1, 4, 2000, 1, 1, 0x4000, 4, 1, 0x20, 1, 1, 1), S_OK);
  EXPECT_EQ(object->IsNetMPEG1SupportFormat(1, 4, 2001, 1, 1, 0x4000, 4, 1, 0x20, 1, 1, 1), E_FAIL);
  EXPECT_EQ(object->IsNetMPEG1SupportFormat(1, 4, 2000, 1, 1, 0x4000, 4, 0, 0x20, 1, 1, 1), E_FAIL);
  const struct {
    BOOL ntsc;
    LONG width, height, fittedWidth, fittedHeight;
    BYTE scaler;
  } cases[] = {
      {1, 640, 480, 640, 480, 0}, {1, 352, 480, 720, 480, 1}, {1, 400, 300, 720, 480, 1},
      {0, 704, 576, 704, 576, 0}, {1, 352, 240, 352, 240, 0},
  };
  // Width and height go in and come back through the same variables. A size that fits returns
  // unchanged with scaler 0; otherwise 720 x 480 and scaler 1 come back, as for 400 x 300. The
  // scaler starts at 9, so an untouched value cannot pass for 0.
  for (const auto& c : cases) {
    LONG w = c.width, h = c.height;
    BYTE scaler = 9;
    EXPECT_EQ(object->GetNetMpegAdaptableVideoBuf(c.ntsc, &w, &h, &scaler), S_OK);
    EXPECT_EQ(w, c.fittedWidth) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.fittedHeight);
    EXPECT_EQ(scaler, c.scaler);
  }
}

// Builds the parameter block the net tests start from. Its format section is laid out for MPEG;
// tests of other formats overwrite the start of it and have to clear any leftover numbers that
// their own layout would read.
NetStreamParams NetBlock(LONG transport, LONG format) {
  NetStreamParams params{};
  params.transport = transport;
  params.format = format;
  // The sender values are 1 to 8, so a number in the trace tells which entry it came from: "rtsp
  // 14 (5)" carries senderParams[4].
  for (LONG i = 0; i < 8; ++i) params.senderParams[i] = i + 1;
  const LONG section[13] = {352, 240, 0, 0, 2000, 0, 0, 1, 15, 3, 48000, 224, 1};
  std::memcpy(params.formatParams, section, sizeof section);
  return params;
}

TEST_F(AnalogFeatures, SenderIsToldItsModeInOrder) {
  GUID profile{0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
  LONG g[4];
  // The trace shows a GUID passed to the sender as four 32-bit arguments, so the expected text is
  // made from the same four pieces of the profile.
  std::memcpy(g, &profile, sizeof g);
  // Argument order matters as much as call order: RTSP ends with "rtsp 18 (8, 7)", senderParams[7]
  // before senderParams[6], and HTTP sends "control 5 (2, 1)". The last case expects no calls, so
  // the refusal comes before the sender is told anything.
  const struct {
    const char* name;
    LONG transport, format;
    HRESULT result;
    std::vector<std::string> calls;
  } cases[] = {
      {"RTSP", 1, 1, S_OK, {"control 3 (2)", "rtsp 3 (1, 2, 3, 4)", "rtsp 14 (5)", "rtsp 16 (6)", "rtsp 18 (8, 7)"}},
      {"HTTP MPEG", 2, 1, S_OK, {"control 3 (3)", "control 5 (2, 1)"}},
      {"HTTP Windows Media by GUID", 2, 8, S_OK,
       {"control 3 (1)", "control 5 (2, 1)", "wm 3 (0)", "wm 9 (0)",
        "wm 14 (" + std::to_string(g[0]) + ", " + std::to_string(g[1]) + ", " + std::to_string(g[2]) + ", " +
            std::to_string(g[3]) + ")"}},
      {"HTTP Windows Media without a profile object", 2, 10, E_POINTER,
       {"control 3 (1)", "control 5 (2, 1)", "wm 3 (0)", "wm 9 (0)"}},
      {"transport 3", 3, 8, S_OK,
       {"control 3 (1)", "wm 3 (1)", "wm 5 (1)", "wm 7 (2)",
        "wm 14 (" + std::to_string(g[0]) + ", " + std::to_string(g[1]) + ", " + std::to_string(g[2]) + ", " +
            std::to_string(g[3]) + ")"}},
      {"transport 3 with MPEG", 3, 1, E_NOTIMPL, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<CATVCtrl> object = Initialised(0);
    // ConnectAmsSender is called directly, with null for its first three arguments, so the graph
    // it works in has to be set up first.
    object->InitialDeviceBaseGraph();
    NetStreamParams params = NetBlock(c.transport, c.format);
    if (c.format == 8) std::memcpy(params.formatParams, &profile, sizeof profile);
    // For format 10 the section begins with a profile pointer. NetBlock put 352 there, which would
    // be taken for an address, so the bytes are cleared to make it null and E_POINTER the expected
    // answer.
    if (c.format == 10) std::memset(params.formatParams, 0, sizeof(LONG_PTR));
    ClearMakerTrace();
    EXPECT_EQ(object->ConnectAmsSender(nullptr, nullptr, nullptr, params), c.result);
    std::vector<std::string> calls;
    for (const MakerCall& call : SenderCalls()) calls.push_back(Describe(call));
    // Whole lists are compared, so an extra call fails the test just as a missing or swapped one
    // does.
    EXPECT_EQ(calls, c.calls);
  }
}

TEST_F(AnalogFeatures, NetModesRefuseWhatTheyCannotSend) {
  ComPtr<CATVCtrl> object = Initialised(0);
  EXPECT_EQ(object->NetPreviewModeW(0, 1, 1, 1, NetBlock(1, 8)), E_NOTIMPL);
  EXPECT_EQ(object->NetPreviewModeW(0, 1, 1, 1, NetBlock(4, 0)), E_NOTIMPL);
  EXPECT_EQ(object->NetPreviewModeW(0, 1, 1, 1, NetBlock(2, 9)), E_NOTIMPL);
  EXPECT_EQ(object->NetRecordModeW(0, 1, 1, 1, 0, NetBlock(2, 5)), E_NOTIMPL);
  // 2/11 passes the transport and format rule tested above, unlike the pairs before it. It fails
  // later, while the mode is being built, and so returns E_FAIL and not E_NOTIMPL.
  EXPECT_EQ(object->NetPreviewModeW(0, 1, 1, 1, NetBlock(2, 11)), E_FAIL);
  EXPECT_EQ(object->GraphBuilder(), nullptr);  // each failure closed the graph
  EXPECT_EQ(object->m_nGraphMode.load(), kAnalogModeNone);
  EXPECT_EQ(object->PutRtspEntry1A(u"cam", 1, 2), E_POINTER);  // no sender before a net mode
}

// Without DirectSound the network streams take the sound card's audio, as the record chains do:
// the card's capture filter, converted by the ACM Wrapper, feeds the audio encoder or the sender.
TEST_F(AnalogFeatures, NetStreamsTakeTheSoundCardsAudio) {
  ScopedLineCardAudio soundCard;
  NetStreamParams pcm = NetBlock(2, 7);
  const LONG sound[3] = {48000, 16, 2};
  // Replaces the first three numbers of the MPEG section with the sound format: 48000 Hz, 16 bits,
  // two channels.
  std::memcpy(pcm.formatParams, sound, sizeof sound);
  const struct {
    const char* name;
    NetStreamParams params;
  } cases[] = {{"MPEG", NetBlock(2, 1)}, {"PCM", pcm}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ComPtr<CATVCtrl> object = Initialised(0);
    ASSERT_EQ(object->NetPreviewModeW(1, 1, 1, 0, c.params), S_OK);
    const auto names = FilterNames(*object);
    EXPECT_TRUE(Has(names, u"Line Card Audio"));
    EXPECT_TRUE(Has(names, u"ACM Wrapper"));
    ComPtr<IBaseFilter> acm;
    object->GraphBuilder()->FindFilterByName(u"ACM Wrapper", &acm);
    EXPECT_TRUE(InputConnected(acm.Get(), 0));
    ComPtr<IPin> out, peer;
    ASSERT_EQ(CBaseGraph::GetPin(acm.Get(), PINDIR_OUTPUT, 0, &out), S_OK);
    // The input check alone would pass with a wrapper that leads nowhere. The connected output
    // shows that the converted sound goes on to the next filter.
    EXPECT_TRUE(SUCCEEDED(out->ConnectedTo(&peer)) && peer);
    object->CloseVideo();
  }
}

// The PCM network stream's compressor name picks its chain, as the WAV record mode's does: MP3
// through the named encoder, otherwise the WAV stream WAV Dest makes.
TEST_F(AnalogFeatures, PcmNetStreamFollowsItsCompressorName) {
  RegisterAudioChainClasses();
  const struct {
    const char16_t* codec;
    const char16_t* chain;
    const char16_t* absent;
  } cases[] = {{u"PCM", u"WAV Dest", u"LAME Audio Encoder"}, {u"LAME Audio Encoder", u"LAME Audio Encoder", u"WAV Dest"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.codec));
    NetStreamParams params = NetBlock(2, 7);
    const LONG sound[7] = {48000, 16, 2, 48000, 16, 2, 0};
    std::memcpy(params.formatParams, sound, sizeof sound);
    // The name starts at byte 28, after seven four-byte numbers. NetBlock's section is 52 bytes
    // long and reaches into this space, so it is cleared first. That also supplies the terminating
    // zero, which the copy below does not write.
    std::memset(params.formatParams + 28, 0, 256);
    std::memcpy(params.formatParams + 28, c.codec, std::char_traits<char16_t>::length(c.codec) * 2);
    ComPtr<CATVCtrl> object = Initialised(0);
    ASSERT_EQ(object->NetPreviewModeW(0, 1, 1, 1, params), S_OK);
    const auto names = FilterNames(*object);
    EXPECT_TRUE(Has(names, c.chain));
    EXPECT_FALSE(Has(names, c.absent));
    object->CloseVideo();
  }
}

// Windows Media to the network while recording: the ASF writer on a tee of each stream, by the
// same profile as the sender, writes the record file ffprobe reads.
TEST_F(AnalogFeatures, WindowsMediaNetRecordWritesTheFileBesideTheStream) {
  RegisterAudioChainClasses();
  ComPtr<CATVCtrl> object = Initialised(0);
  LONG count = 0;
  WMProfileInfo* profiles = nullptr;
  ASSERT_EQ(object->GetSystemProfile(&count, &profiles), S_OK);
  GUID withVideo{};
  bool found = false;
  for (LONG i = 0; i < count && !found; ++i)
    if (profiles[i].hasVideo && profiles[i].hasAudio) withVideo = profiles[i].profileId, found = true;
  // The array was allocated by GetSystemProfile and belongs to the caller. It is freed before the
  // assertion, which would leave the function early, and the chosen GUID has been copied out by
  // then.
  CoTaskMemFree(profiles);
  ASSERT_TRUE(found);
  NetStreamParams params = NetBlock(2, 8);
  std::memcpy(params.formatParams, &withVideo, sizeof withVideo);
  const std::string file = std::string(std::getenv("CORVEXA_HOME")) + "/net-record.wmv";
  const std::u16string wide = Utf8ToUtf16(file);
  // The extra unit copies the terminating zero; the length is doubled because a UTF-16 unit has
  // two bytes.
  std::memcpy(params.fileName, wide.c_str(), (wide.size() + 1) * 2);
  ASSERT_EQ(object->NetRecordModeW(0, 1, 1, 1, 0, params), S_OK);
  const auto names = FilterNames(*object);
  EXPECT_TRUE(Has(names, u"WM ASF Writer"));
  EXPECT_TRUE(Has(names, u"Video InfTee Filter"));
  EXPECT_TRUE(Has(names, u"Audio InfTee Filter"));
  ComPtr<IBaseFilter> writer;
  object->GraphBuilder()->FindFilterByName(u"WM ASF Writer", &writer);
  EXPECT_TRUE(InputConnected(writer.Get(), 0));
  EXPECT_TRUE(InputConnected(writer.Get(), 1));
  ASSERT_EQ(object->Run(), S_OK);
  // Gives 0 while the file does not exist yet, so the wait below can start before the writer has
  // created it.
  auto size = [&] {
    std::error_code error;
    const auto bytes = std::filesystem::file_size(file, error);
    return error ? 0 : bytes;
  };
  // Waits for 100000 bytes, for at most 1000 sleeps of 10 ms, about ten seconds. Running out of
  // time is not a failure by itself; the stream checks at the end decide.
  for (int i = 0; i < 1000 && size() < 100000; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  object->Stop();
  // The graph is stopped and closed before ffprobe opens the file, so the writer is no longer
  // working on it.
  object->CloseVideo();
  const std::string streams =
      RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + file + "' 2>/dev/null");
  EXPECT_NE(streams.find("video"), std::string::npos) << streams;
  EXPECT_NE(streams.find("audio"), std::string::npos) << streams;
}

// AVI to the network: the installed compressors by name (none for the picture here), the AVI Mux
// and its stream into the sender; the uncompressed picture goes on when no compressor binds.
TEST_F(AnalogFeatures, AviNetStreamEndsInTheSender) {
  RegisterAudioChainClasses();
  NetStreamParams params = NetBlock(2, 5);
  // The whole section is cleared because the two names below are copied without their terminators.
  std::memset(params.formatParams, 0, sizeof params.formatParams);
  const LONG values[11] = {320, 240, 0, 48000, 16, 2, 75, 48000, 16, 2, 0};
  std::memcpy(params.formatParams, values, sizeof values);
  const std::u16string videoCodec = u"None", audioCodec = u"PCM";
  // Eleven four-byte numbers take 44 bytes, so the video compressor's name starts at 44. The audio
  // name starts 256 bytes later, at 300.
  std::memcpy(params.formatParams + 44, videoCodec.data(), videoCodec.size() * 2);
  std::memcpy(params.formatParams + 300, audioCodec.data(), audioCodec.size() * 2);
  ComPtr<CATVCtrl> object = Initialised(0);
  ClearMakerTrace();
  ASSERT_EQ(object->NetPreviewModeW(0, 1, 1, 1, params), S_OK);
  const auto names = FilterNames(*object);
  EXPECT_TRUE(Has(names, u"AVI Mux"));
  EXPECT_FALSE(Has(names, u"Corvexa Stream Count"));  // nothing is recorded
  ComPtr<IBaseFilter> mux;
  object->GraphBuilder()->FindFilterByName(u"AVI Mux", &mux);
  ComPtr<IPin> out, peer;
  ASSERT_EQ(CBaseGraph::GetPin(mux.Get(), PINDIR_OUTPUT, 0, &out), S_OK);
  // Follows the mux's output to the pin at the other end, to learn which filter receives the
  // stream whatever its name in the graph.
  ASSERT_TRUE(SUCCEEDED(out->ConnectedTo(&peer)) && peer);
  PIN_INFO info{};
  peer->QueryPinInfo(&info);
  ComPtr<IBaseFilter> sender;
  // QueryPinInfo returns the filter with a reference already added. Attach takes that one over; a
  // plain assignment would add a second and leak the first.
  sender.Attach(info.pFilter);
  CLSID clsid{};
  sender->GetClassID(&clsid);
  EXPECT_EQ(clsid, CLSID_CorvexaAmsSender);
  EXPECT_FALSE(SenderCalls().empty());
  object->CloseVideo();
}

TEST_F(AnalogFeatures, MpegOverHttpEndsInTheSenderAndItsRelay) {
  ComPtr<CATVCtrl> object = Initialised(0);
  ASSERT_EQ(object->NetPreviewModeW(0, 1, 1, 1, NetBlock(2, 1)), S_OK);
  EXPECT_EQ(object->m_nGraphMode.load(), kAnalogModeNetStream);
  for (const char16_t* name : {u"Corvexa Video Encoder", u"Corvexa Audio Encoder", u"Corvexa Multiplexer",
                               u"Corvexa AMS Sender Filter"})
    EXPECT_TRUE(Has(object->m_vecFilterNames, name)) << Utf16ToUtf8(name);
  ComPtr<IBaseFilter> sender = object->m_ZelkFilters.GetAmsSender();
  EXPECT_TRUE(InputConnected(sender.Get(), 0));

  // RTSP entries: a name of 19 characters fits, 20 do not.
  ClearMakerTrace();
  EXPECT_EQ(object->PutRtspEntry1A(u"1234567890123456789", 7, 8), S_OK);
  EXPECT_EQ(object->PutRtspEntry2B(u"12345678901234567890", 7, 8), E_INVALIDARG);
  auto calls = SenderCalls();
  // One call for two attempts: the name that is too long is refused before it reaches the sender.
  // The 20 units of the name field have to hold the terminator too, which leaves 19 characters.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].position, 4u);
  ASSERT_EQ(calls[0].args[0].bytes.size(), 48u);
  RtspEntry entry;
  std::memcpy(&entry, calls[0].args[0].bytes.data(), sizeof entry);
  EXPECT_EQ(std::u16string(entry.name), u"1234567890123456789");
  EXPECT_EQ(entry.value1, 7);
  EXPECT_EQ(entry.value2, 8);

  // Stands in for the sender's client list. The address is one 32-bit number with its first part
  // in the highest byte, so 0x01020304 has to come out as 1.2.3.4.
  ScriptMakerMethod(CLSID_CorvexaAmsSender, IID_IAmsStream, 16, [](const MakerCall& call) {
    *call.args[1].As<DWORD>() = 0x01020304;
    *call.args[2].As<LONG>() = 9;
    return S_OK;
  });
  WCHAR address[16];
  // Sixteen units hold the longest dotted address, 15 characters, and its terminator. The filling
  // makes a missing terminator show up as trailing # characters.
  std::fill(std::begin(address), std::end(address), u'#');
  LONG value = 0;
  EXPECT_EQ(object->GetNetClientAddress(0, address, &value), S_OK);
  EXPECT_EQ(std::u16string(address), u"1.2.3.4");
  EXPECT_EQ(value, 9);

  // A profile the sender refuses: the pins taken off go back before the failure is returned.
  ComPtr<IWMProfileManager> manager;
  ASSERT_EQ(WMCreateProfileManager(&manager), S_OK);
  ComPtr<IWMProfile> profile;
  ASSERT_EQ(manager->CreateEmptyProfile(WMT_VER_9_0, &profile), S_OK);
  ScriptMakerMethod(CLSID_CorvexaAmsSender, IID_IAmsStream, 13, [](const MakerCall&) { return E_ACCESSDENIED; });
  EXPECT_EQ(object->SetNetAsfProfile(profile.Get()), E_ACCESSDENIED);
  EXPECT_TRUE(InputConnected(sender.Get(), 0));
  // Drops the scripted refusal, so the same call with the same profile can now succeed and the
  // reconnected input can be checked for that path too.
  ResetMakerScript();
  EXPECT_EQ(object->SetNetAsfProfile(profile.Get()), S_OK);
  EXPECT_TRUE(InputConnected(sender.Get(), 0));
  EXPECT_EQ(object->SetNetAsfProfile(nullptr), E_POINTER);
  EXPECT_EQ(object->CloseVideo(), S_OK);
  // Closing the mode took the sender with it, so the call has nothing to talk to and says so with
  // E_POINTER.
  EXPECT_EQ(object->PassNetClientValue(1), E_POINTER);
}

TEST_F(AnalogFeatures, WindowsMediaOverHttpSendsTheRawCaptureForTheSenderToEncode) {
  // A system profile of 320 x 240 video and 44.1 kHz stereo sound.
  const GUID lan{0x5B9E0A10, 0x8000, 0x4B7E, {0x9A, 0x51, 0x3C, 0x2E, 0x10, 0x00, 0x08, 0x01}};
  NetStreamParams params = NetBlock(2, 8);
  std::memcpy(params.formatParams, &lan, sizeof lan);
  ComPtr<CATVCtrl> object = Initialised(0);
  ClearMakerTrace();
  ASSERT_EQ(object->NetPreviewModeW(0, 1, 1, 1, params), S_OK);
  ComPtr<IBaseFilter> sender = object->m_ZelkFilters.GetAmsSender();
  ASSERT_TRUE(InputConnected(sender.Get(), 0));  // the 720-pixel raw picture
  int32_t width = 0, height = 0;
  // Read from the capture pin and not from the profile: the card still delivers 720 x 480,
  // although the profile asks for 320 x 240.
  ASSERT_EQ(GetPinSizeByCategory(object->m_spCaptureFilter.Get(), PIN_CATEGORY_CAPTURE, &width, &height), S_OK);
  EXPECT_EQ(width, 720);
  EXPECT_EQ(height, 480);
  std::vector<std::string> calls;
  for (const MakerCall& call : SenderCalls()) calls.push_back(Describe(call));
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "control 3 (1)");
  EXPECT_EQ(calls.back(), "wm 18 (2)");  // 480 lines for a 240-line profile: half-size deinterlace
  object->CloseVideo();

  // FM radio cannot feed a profile with a picture; an unknown profile is the manager's failure.
  EXPECT_EQ(object->NetPreviewModeW(0, kInputSourceFmRadio, 1, 1, params), E_FAIL);
  const GUID unknown{0x01020304, 0, 0, {0, 0, 0, 0, 0, 0, 0, 1}};
  std::memcpy(params.formatParams, &unknown, sizeof unknown);
  EXPECT_EQ(object->NetPreviewModeW(0, 1, 1, 1, params), NS_E_PROFILE_NOT_FOUND);
}

}  // namespace
