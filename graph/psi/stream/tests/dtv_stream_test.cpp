// The sub-program chain on the stock demultiplexer, the real decoders and renderers and the
// maker-filter stand-ins (whose Wave Effect a test can refuse), in a stopped graph: records,
// building, PIDs and blocking, DXVA, the chain's window, pictures and sound.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "graph/psi/stream/dtv_stream.h"
#include "graph/psi/stream/tests/stream_rig.h"
#include "interfaces/decoder_interfaces.h"
#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/makerfilters/maker_trace.h"
#include "platform/dshow/core/renderer_interfaces.h"
#include "platform/dshow/core/vmr_interfaces.h"
#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "platform/testing/process_home.h"
#include "platform/win32/version.h"

namespace {

using namespace stream_test;

// Runs during static initialization, so the variable is in the environment before the suite setup
// or a test body starts. The last argument of setenv overwrites a value inherited from the shell,
// and the comma expression drops its result, so the constant is true either way.
const bool headless = (setenv("CORVEXA_HEADLESS", "1", 1), true);

// The classes are registered once for the whole suite, while a test makes its own rig and chain.
// What tests share is therefore the registrations, the home folder and the maker script.
class SubProgramChain : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    home = MakeProcessHome("dtv-stream");
    // The stand-ins first: the first class registered wins, and their Wave Effect can be refused.
    ASSERT_EQ(RegisterMakerFilters(), S_OK);
    // A failed ASSERT returns from the setup at once, so the registrations below it are then
    // skipped.
    ASSERT_EQ(RegisterStockClassObjects(), S_OK);
    ASSERT_EQ(RegisterRendererClasses(), S_OK);
    ASSERT_EQ(RegisterDecoderFilters(), S_OK);
  }
  // A scripted refusal outlives the test that set it. Without this reset the next test's chain
  // would be built without its Wave Effect.
  void TearDown() override { ResetMakerScript(); }

  // A chain built on the rig's next tee output with the default decoders.
  static HRESULT Build(CDTVStream& chain, TeeRig& rig, int renderer) {
    // The two 1s ask for the default decoders, which is why the names beside them can stay empty.
    // The result is handed back unchecked, so callers assert it themselves.
    return chain.ConnectStream(rig.graph.Get(), rig.FreeOutput().Get(), renderer, 1, u"", 1, u"");
  }

  static inline std::filesystem::path home;
};

// ---- records ----

TEST_F(SubProgramChain, RecordsKeepTheirBytesAndConvertNamesBothWays) {
  // The braces zero the record, unused tail of the name included, which the comparison over the
  // full size of the struct further down relies on.
  SubProgramInfo a{};
  a.VideoPID = 0x100;
  a.AudioPID = 0x101;
  a.ProgramNumber = 7;
  a.PMTPID = 0x1000;
  // The hex escapes end where they should because neither 'l' nor the space is a hex digit.
  std::strcpy(a.Name, "T\xC3\xA9l\xC3\xA9 1");  // "Télé 1"
  // Fixes the layout as four little-endian 32-bit fields without gaps and the name at offset 16.
  // The PMTPID 0x1000, for example, must lie in memory as 00 10 00 00.
  const BYTE head[20] = {0x00, 0x01, 0, 0,  // VideoPID
                         0x01, 0x01, 0, 0,  // AudioPID
                         0x07, 0x00, 0, 0,  // ProgramNumber
                         0x00, 0x10, 0, 0,  // PMTPID
                         'T', 0xC3, 0xA9, 'l'};
  EXPECT_EQ(std::memcmp(&a, head, sizeof head), 0);

  CDTVStream chain;
  EXPECT_EQ(chain.SetProgram(a, 0), S_OK);  // no filters yet: the record is stored all the same
  SubProgramInfo back{};
  EXPECT_EQ(chain.GetProgram(&back), S_OK);
  // Compares the bytes after the name's terminator too, so a conversion that left stray characters
  // there would fail here.
  EXPECT_EQ(std::memcmp(&back, &a, sizeof a), 0);
  EXPECT_EQ(chain.GetProgram(nullptr), E_POINTER);

  // A wide name of 259 units whose last one is a two-byte character: the ANSI copy ends on a
  // character boundary within 260 bytes.
  SubProgramInfoW w{};
  w.VideoPID = 0x200;
  // Units 0 to 257 are 'a', unit 258 is the accented letter, and the unit after it stays zero as
  // the terminator. In bytes that is 258 + 2 = 260, which leaves no room for a terminating zero,
  // so the whole letter has to go and the length below is 258. A copy cut in the middle of the
  // letter would give 259.
  for (int i = 0; i < 259; ++i) w.Name[i] = i < 258 ? u'a' : u'\u00E9';
  EXPECT_EQ(chain.SetProgramW(w, 0), S_OK);
  EXPECT_EQ(chain.GetProgram(&back), S_OK);
  EXPECT_EQ(back.VideoPID, 0x200);
  EXPECT_EQ(std::strlen(back.Name), 258u);
  // The wide record has the same four fields in front. Its name follows at offset 16 in 16-bit
  // units, so 'a' takes two bytes.
  const BYTE wideHead[20] = {0x00, 0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 'a', 0, 'a', 0};
  EXPECT_EQ(std::memcmp(&w, wideHead, sizeof wideHead), 0);
}

// Reads the first media type that the chain's demultiplexer pins offer and compares chosen byte
// ranges of its format block, so a changed field shows up with its offset.
TEST_F(SubProgramChain, PinsCarryTheChainsVideoAndAudioBlocksByteForByte) {
  TeeRig rig(NullPacketFile(home));
  CDTVStream chain;
  ASSERT_EQ(Build(chain, rig, 3), S_OK);
  struct Case {
    const char16_t* pin;
    GUID formatType;
    std::vector<std::pair<size_t, std::vector<BYTE>>> bytes;  // offset, expected bytes
    // Full length of the format block. The last video range starts at 132 and holds twelve bytes,
    // so it ends exactly at 144 and nothing may follow it.
    ULONG size;
  } cases[] = {
      {u"Video",
       FORMAT_MPEG2Video,
       {{0, {0, 0, 0, 0, 0, 0, 0, 0, 0xD0, 0x02, 0, 0, 0xE0, 0x01, 0, 0}},  // rcSource 0,0,720,480
        {40, {0x63, 0x17, 0x05, 0, 0, 0, 0, 0}},                            // AvgTimePerFrame 333667
        {56, {4, 0, 0, 0, 3, 0, 0, 0}},                                     // aspect 4:3
        {72, {40, 0, 0, 0, 0xD0, 0x02, 0, 0, 0xE0, 0x01, 0, 0}},            // biSize, width, height
        {112, {0, 0, 0, 0, 12, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},  // time code, header bytes, profile, level, flags
        {132, {0x00, 0x00, 0x01, 0xB3, 0x2D, 0x01, 0xE0, 0x24, 0x13, 0x88, 0x23, 0x80}}},
       144},
      {u"Audio",
       FORMAT_WaveFormatEx,
       {{0, {0x50, 0x00, 0x02, 0x00, 0x80, 0xBB, 0x00, 0x00, 0x00, 0x7D, 0x00, 0x00, 0x04, 0x00, 0x10, 0x00,
             0x16, 0x00, 0x02, 0x00, 0x00, 0xE8, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00, 0x01, 0x00, 0x1C, 0x00,
             0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}}},
       40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.pin));
    ComPtr<IPin> pin;
    ASSERT_EQ(chain.Demultiplexer()->FindPin(c.pin, &pin), S_OK);
    ComPtr<IEnumMediaTypes> types;
    ASSERT_EQ(pin->EnumMediaTypes(&types), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    ASSERT_EQ(types->Next(1, &type, nullptr), S_OK);
    EXPECT_TRUE(type->formattype == c.formatType);
    // Has to be an ASSERT: the loop below reads at fixed offsets and would run past the end of a
    // shorter block.
    ASSERT_EQ(type->cbFormat, c.size);
    for (const auto& [offset, expected] : c.bytes)
      EXPECT_EQ(std::vector<BYTE>(type->pbFormat + offset, type->pbFormat + offset + expected.size()), expected)
          << "at " << offset;
    // Next hands the media type over to the caller, and this frees both the format block and the
    // structure around it.
    DeleteMediaType(type);
  }
}

// ---- building ----

TEST_F(SubProgramChain, BuildsTheRendererTheSettingNamesAndStopsWhereAStepFails) {
  // One row is one build. The first row spells out the path of picture and sound from the
  // demultiplexer to both renderers, and the rows after it name just the links that matter to
  // their case.
  struct Case {
    const char* name;
    int renderer;
    int defaultVideoDecoder;
    bool refuseWaveEffect;
    HRESULT result;
    // Links that must exist. Further outputs of the same filter would not fail the row.
    std::vector<std::pair<const char16_t*, const char*>> links;  // filter, a filter it feeds
    // Names that must not occur anywhere in the graph. They are matched whole, so "VMR Renderer"
    // can be demanded absent while "VMR Renderer 9" is present.
    std::vector<const char*> absent;
  } cases[] = {
      {"2: VMR-7", 2, 1, false, S_OK,
       {{u"MPEG-2 Transport Stream Demultiplexer", "Corvexa Video Decoder"},
        {u"Corvexa Video Decoder", "VMR Renderer"},
        {u"MPEG-2 Transport Stream Demultiplexer", "Corvexa Audio Decoder"},
        {u"Corvexa Audio Decoder", "Corvexa Wave Effect"},
        {u"Corvexa Wave Effect", "Corvexa Audio Mixer Filter"},
        {u"Corvexa Audio Mixer Filter", "DirectSound Audio Render"}},
       {"VMR Renderer 9", "Enhance Video Renderer"}},
      {"3: VMR-9", 3, 1, false, S_OK, {{u"Corvexa Video Decoder", "VMR Renderer 9"}}, {"VMR Renderer"}},
      {"4: EVR", 4, 1, false, S_OK, {{u"Corvexa Video Decoder", "Enhance Video Renderer"}}, {"VMR Renderer 9"}},
      {"0: VMR-9, never the overlay mixer", 0, 1, false, S_OK, {{u"Corvexa Video Decoder", "VMR Renderer 9"}},
       {"Overlay Mixer"}},
      {"no decoder under an empty name", 3, 0, false, E_FAIL,
       {{u"Transport Stream Splitter", "MPEG-2 Transport Stream Demultiplexer"}},
       {"Corvexa Video Decoder", "VMR Renderer 9", "Corvexa Audio Decoder"}},
      {"Wave Effect refused: Audio Mixer", 3, 1, true, S_OK,
       {{u"Corvexa Audio Decoder", "Corvexa Audio Mixer Filter"},
        {u"Corvexa Audio Mixer Filter", "DirectSound Audio Render"}},
       {"Corvexa Wave Effect"}},
  };
  // Rig and chain are new for each row. The chain is declared after the rig and so is destroyed
  // before it, while the rig's graph still exists.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ResetMakerScript();
    // Must come before ConnectStream, since that is the call that creates the chain's filters.
    if (c.refuseWaveEffect) ScriptMakerCreation(CLSID_CorvexaWaveEffect, E_FAIL);
    TeeRig rig(NullPacketFile(home));
    CDTVStream chain;
    // An EXPECT, so that the graph is still examined after a wrong result. In the E_FAIL row the
    // link from splitter to demultiplexer must remain, while the decoders and the renderer must
    // not be there.
    EXPECT_EQ(chain.ConnectStream(rig.graph.Get(), rig.FreeOutput().Get(), c.renderer, c.defaultVideoDecoder, u"",
                                  1, u""),
              c.result);
    std::set<std::string> names = FilterNames(rig.graph.Get());
    for (auto [from, to] : c.links) EXPECT_TRUE(Feeds(rig.graph.Get(), from).count(to)) << Utf16ToUtf8(from) << " -> " << to;
    for (const char* name : c.absent) EXPECT_FALSE(names.count(name)) << name;
    if (c.renderer == 2) {
      // This interface belongs to the VMR-7, as the VMR-9 has a configuration interface of its
      // own, so the check is confined to renderer 2. A failed query leaves the pointer empty,
      // hence the ASSERT before it is used.
      ComPtr<IVMRFilterConfig> config = chain.StockFilters().GetVMR().As<IVMRFilterConfig>();
      DWORD streams = 0;
      ASSERT_TRUE(config);
      EXPECT_EQ(config->GetNumberOfStreams(&streams), S_OK);
      EXPECT_EQ(streams, 4u);
    }
    int evr = -1;
    EXPECT_EQ(chain.IsEVRActive(&evr), S_OK);
    // The value starts at -1, so an answer that was not written fails as well. A setting of 4
    // alone is not enough for a 1; the build must also have succeeded.
    EXPECT_EQ(evr, c.renderer == 4 && c.result == S_OK ? 1 : 0);
  }
}

// Registers the two decoder classes a second time under other names. Since the names differ from
// the default ones, the graph shows whether a decoder came by its name or by the default route.
TEST_F(SubProgramChain, DecodersNamedInTheSettingsComeByTheirRegisteredNames) {
  ComPtr<IFilterMapper2> mapper;
  ASSERT_EQ(CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper)), S_OK);
  // With this merit, automatic graph building passes the entries over, so they reach the graph
  // only when something asks for them by name.
  REGFILTER2 record{1, MERIT_DO_NOT_USE, 0, nullptr, nullptr};
  ASSERT_EQ(mapper->RegisterFilter(CLSID_CorvexaVideoDecoder, u"Living Room Video Decoder", nullptr,
                                   &CLSID_LegacyAmFilterCategory, nullptr, &record),
            S_OK);
  ASSERT_EQ(mapper->RegisterFilter(CLSID_CorvexaAudioDecoder, u"Living Room Audio Decoder", nullptr,
                                   &CLSID_LegacyAmFilterCategory, nullptr, &record),
            S_OK);
  TeeRig rig(NullPacketFile(home));
  CDTVStream chain;
  // The zeros switch the default decoders off, which makes the two names count.
  ASSERT_EQ(chain.ConnectStream(rig.graph.Get(), rig.FreeOutput().Get(), 3, 0, u"Living Room Video Decoder", 0,
                                u"Living Room Audio Decoder"),
            S_OK);
  // Compares the whole set, so the decoder must feed this one filter and nothing else.
  EXPECT_EQ(Feeds(rig.graph.Get(), u"Living Room Video Decoder"), std::set<std::string>{"VMR Renderer 9"});
  EXPECT_EQ(Feeds(rig.graph.Get(), u"Living Room Audio Decoder"), std::set<std::string>{"Corvexa Wave Effect"});
  std::set<std::string> names = FilterNames(rig.graph.Get());
  EXPECT_FALSE(names.count("Corvexa Video Decoder"));
  EXPECT_FALSE(names.count("Corvexa Audio Decoder"));
  // Not the maker's decoder in the filter set: pictures come from the renderer.
  BYTE* image = nullptr;
  EXPECT_EQ(chain.CaptureImage(&image), E_FAIL);  // nothing shown yet
  // The named decoder serves as the MPEG-2 one: H.264 and back reconnects it.
  chain.SetVideoPID(0x200, 1);
  // Choosing H.264 takes the named decoder off the renderer, so it feeds nothing until the chain
  // goes back to MPEG-2.
  EXPECT_TRUE(Feeds(rig.graph.Get(), u"Living Room Video Decoder").empty());
  chain.SetVideoPID(0x100, 0);
  EXPECT_EQ(Feeds(rig.graph.Get(), u"Living Room Video Decoder"), std::set<std::string>{"VMR Renderer 9"});
  // Going back must reuse the named decoder. A default one appearing here would mean that the
  // chain had forgotten the setting and built a replacement.
  EXPECT_FALSE(FilterNames(rig.graph.Get()).count("Corvexa Video Decoder"));
}

TEST_F(SubProgramChain, AudioDecoderFollowsTheAc3Setting) {
  for (int ac3 : {1, 0}) {
    SCOPED_TRACE(ac3);
    TeeRig rig(NullPacketFile(home));
    CDTVStream chain;
    // Set before the build, because the audio decoder is chosen and put into the graph there.
    EXPECT_EQ(chain.SetAC3Support(ac3), S_OK);
    ASSERT_EQ(Build(chain, rig, 3), S_OK);
    const char16_t* name = ac3 ? u"Corvexa Audio Decoder" : u"Corvexa Audio (Non-AC3) Decoder";
    EXPECT_EQ(Feeds(rig.graph.Get(), name), std::set<std::string>{"Corvexa Wave Effect"});
  }
}

TEST_F(SubProgramChain, NullArgumentsAndClosingLeaveTheGraphAsTheChainFoundIt) {
  TeeRig rig(NullPacketFile(home));
  CDTVStream chain;
  EXPECT_EQ(chain.ConnectStream(nullptr, rig.FreeOutput().Get(), 3, 1, u"", 1, u""), E_POINTER);
  EXPECT_EQ(chain.ConnectStream(rig.graph.Get(), nullptr, 3, 1, u"", 1, u""), E_POINTER);
  // Holds the filters that belong to the rig itself, so the comparison after closing tells whether
  // anything of the chain stayed behind.
  const std::set<std::string> before = FilterNames(rig.graph.Get());
  ASSERT_EQ(Build(chain, rig, 4), S_OK);
  // Makes sure that the build really added filters, at least six of them; otherwise the comparison
  // after closing would prove nothing.
  EXPECT_GT(FilterNames(rig.graph.Get()).size(), before.size() + 5);
  chain.CloseStream();
  EXPECT_EQ(FilterNames(rig.graph.Get()), before);
  SubProgramInfo record{};
  // The record can still be read after closing. No program was set on this chain, so its PID is 0.
  EXPECT_EQ(chain.GetProgram(&record), S_OK);
  EXPECT_EQ(record.VideoPID, 0);
}

// ---- PIDs and blocking ----

TEST_F(SubProgramChain, PidsMapOnTheStockDemultiplexerAndBlockingRestoresTheSavedOnes) {
  TeeRig rig(NullPacketFile(home));
  CDTVStream chain;
  ASSERT_EQ(Build(chain, rig, 3), S_OK);
  // A plain pointer that takes no reference of its own, so it is good only as long as the chain
  // stays connected.
  IBaseFilter* demux = chain.Demultiplexer();
  // No "H264" output yet: the mapping happens, clearing the missing pin answers E_POINTER.
  EXPECT_EQ(chain.SetVideoPID(0x100, 0), E_POINTER);
  EXPECT_EQ(chain.SetAudioPID(0x101), S_OK);
  EXPECT_EQ(PidOn(demux, u"Video"), 0x100u);
  EXPECT_EQ(PidOn(demux, u"Audio"), 0x101u);

  // The steps run in order on one chain, each starting from what the one before left. Blocking
  // twice must not save the zeros that are mapped by then: the unblock after it still has to bring
  // back 0x100 and 0x101.
  struct Step {
    const char* name;
    int block;
    bool strayAudioPid;  // something else mapped the audio output meanwhile
    int status;
    // The PIDs expected on the two outputs after the step, where 0 stands for none mapped.
    ULONG video, audio;
  } steps[] = {
      {"block", 1, false, 1, 0, 0},
      {"block again", 1, false, 1, 0, 0},
      {"unblock", 0, false, 0, 0x100, 0x101},
      {"unblock an unblocked chain", 0, true, 0, 0x100, 0x101},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.strayAudioPid) {
      ComPtr<IPin> audio;
      ASSERT_EQ(demux->FindPin(u"Audio", &audio), S_OK);
      // Goes straight to the pin, past the chain, so the chain's saved 0x101 is untouched.
      // Unblocking must then replace 0x1FF by 0x101 although the block status is already 0, which
      // shows that the mapping is not skipped for an unblocked chain.
      CMSFilters::MapPinPid(audio.Get(), 0x1FF, MEDIA_ELEMENTARY_STREAM);
    }
    EXPECT_EQ(chain.SetBlockVideoAudio(s.block), S_OK);
    int status = -1;
    EXPECT_EQ(chain.GetBlockStatus(&status), S_OK);
    EXPECT_EQ(status, s.status);
    EXPECT_EQ(PidOn(demux, u"Video"), s.video);
    EXPECT_EQ(PidOn(demux, u"Audio"), s.audio);
  }
  // PID 0 keeps the saved PID: the next unblock maps 0x100 again.
  EXPECT_EQ(chain.SetVideoPID(0, 0), E_POINTER);
  EXPECT_EQ(PidOn(demux, u"Video"), 0u);
  EXPECT_EQ(chain.SetBlockVideoAudio(0), S_OK);
  // The 0 passed above cleared the output but not the saved PID, so there is still something to
  // restore.
  EXPECT_EQ(PidOn(demux, u"Video"), 0x100u);
  EXPECT_EQ(chain.GetBlockStatus(nullptr), E_POINTER);
}

TEST_F(SubProgramChain, SwitchingToH264AndBackReusesTheFirstDecoder) {
  TeeRig rig(NullPacketFile(home));
  CDTVStream chain;
  ASSERT_EQ(Build(chain, rig, 3), S_OK);
  // Keeps a reference for the whole test. The first decoder therefore stays alive and its address
  // cannot be taken by a new one, which makes the pointer comparison further down conclusive.
  ComPtr<IBaseFilter> mpeg2 = chain.MakerFilters().GetVideoDecoder();
  ASSERT_TRUE(mpeg2);

  EXPECT_EQ(chain.SetVideoPID(0x200, 1), S_OK);  // both outputs exist now
  EXPECT_EQ(chain.IsH264(), 1);
  IBaseFilter* demux = chain.Demultiplexer();
  EXPECT_EQ(PidOn(demux, u"H264"), 0x200u);
  EXPECT_EQ(PidOn(demux, u"Video"), 0u);
  std::set<std::string> names = FilterNames(rig.graph.Get());
  EXPECT_TRUE(names.count("Corvexa H.264/AVC Decoder"));
  EXPECT_TRUE(names.count("Corvexa Video Decoder"));
  // Both decoders stay in the graph, and the switch shows in the connections: the H.264 decoder
  // now feeds the renderer and the MPEG-2 one feeds nothing.
  EXPECT_EQ(Feeds(rig.graph.Get(), u"Corvexa H.264/AVC Decoder"), std::set<std::string>{"VMR Renderer 9"});
  EXPECT_TRUE(Feeds(rig.graph.Get(), u"Corvexa Video Decoder").empty());

  // Counted while both decoders are there. The same count after switching back means that neither
  // was removed and no second MPEG-2 decoder was added.
  const size_t filters = names.size();
  EXPECT_EQ(chain.SetVideoPID(0x100, 0), S_OK);
  EXPECT_EQ(chain.MakerFilters().GetVideoDecoder().Get(), mpeg2.Get());
  EXPECT_EQ(FilterNames(rig.graph.Get()).size(), filters);
  EXPECT_EQ(Feeds(rig.graph.Get(), u"Corvexa Video Decoder"), std::set<std::string>{"VMR Renderer 9"});
  EXPECT_TRUE(Feeds(rig.graph.Get(), u"Corvexa H.264/AVC Decoder").empty());
  EXPECT_EQ(PidOn(demux, u"Video"), 0x100u);
  EXPECT_EQ(PidOn(demux, u"H264"), 0u);
}

TEST_F(SubProgramChain, DxvaFlagsStartByTheSystemVersionAndTravelAsBits) {
  struct Case {
    DWORD major;
    int flags;
  } cases[] = {{5, 0}, {6, 2}, {10, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.major);
    // The version is reported before the chain exists, so that its starting flags can follow it.
    SetReportedVersion(c.major, 0);
    CDTVStream chain;
    int flags = -1;
    EXPECT_EQ(chain.GetDXVAFlags(&flags), S_OK);
    EXPECT_EQ(flags, c.flags);
  }
  // Replaces the version 10 left by the last row, so that it does not carry over into later tests.
  SetReportedVersion(0, 0);
  CDTVStream chain;
  EXPECT_EQ(chain.GetDXVAFlags(nullptr), E_POINTER);
  for (int set : {0, 1, 2, 3, 7}) {
    EXPECT_EQ(chain.SetDXVAMode(set), S_OK);  // no decoder: nothing to apply
    int flags = -1;
    chain.GetDXVAFlags(&flags);
    // Only the two lowest bits are kept: 7 is accepted but reads back as 7 & 3 = 3.
    EXPECT_EQ(flags, set & 3) << set;
  }
}

// ---- window ----

TEST_F(SubProgramChain, DestroyedEvrChainLeavesNoWindowAndItsClassBehind) {
  TeeRig rig(NullPacketFile(home));
  HWND parent = MakeParentWindow(320, 240);
  bool registeredHere = false;
  {
    // The inner block ends the chain while rig and parent window still live, so the checks after
    // it see what its destructor left behind.
    CDTVStream chain;
    ASSERT_EQ(Build(chain, rig, 4), S_OK);
    ASSERT_EQ(chain.SetParentWindow(parent, 1, WS_CHILD), S_OK);
    EXPECT_EQ(GetWindow(parent, GW_CHILD), chain.VideoWindow());
    // The atom is non-zero only in the chain that registered the class itself. If the class was
    // there before, it is not this chain's to remove, and its absence is not checked.
    registeredHere = chain.ClassAtom() != 0;
  }
  EXPECT_EQ(GetWindow(parent, GW_CHILD), nullptr);
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  // Closing on the way out hides the picture, which made the window and its class once more.
  if (registeredHere) {
    EXPECT_FALSE(GetClassInfoExW(nullptr, kSubVideoRendererClass, &info));
  }
  DestroyWindow(parent);
}

TEST_F(SubProgramChain, EvrWindowForwardsInputToTheOwnerAndSharesItsClass) {
  TeeRig rig(NullPacketFile(home));
  HWND parent = MakeParentWindow(640, 240);
  CDTVStream first, second;
  ASSERT_EQ(Build(first, rig, 4), S_OK);
  ASSERT_EQ(Build(second, rig, 4), S_OK);

  // Before the host gives an owner: no window of the chain's own.
  HWND child = reinterpret_cast<HWND>(1);
  // The handle starts as a non-null marker, so the null seen below must have been written by the
  // call.
  EXPECT_EQ(first.GetVideoWindow(&child), S_OK);
  EXPECT_EQ(child, nullptr);
  RECT rect{};
  EXPECT_EQ(first.SetVideoRect(0, 0, 10, 10), E_FAIL);
  EXPECT_EQ(first.GetVideoRect(&rect), E_FAIL);
  EXPECT_EQ(first.GetVideoWindow(nullptr), E_POINTER);

  ASSERT_EQ(first.SetParentWindow(parent, 1, WS_CHILD), S_OK);
  ASSERT_EQ(second.SetParentWindow(parent, 1, WS_CHILD), S_OK);
  ASSERT_TRUE(first.VideoWindow() && second.VideoWindow());
  EXPECT_NE(first.ClassAtom(), 0);
  EXPECT_EQ(second.ClassAtom(), 0);  // the class was there already
  EXPECT_EQ(first.GetVideoWindow(&child), S_OK);
  EXPECT_EQ(child, first.VideoWindow());
  EXPECT_EQ(GetParent(first.VideoWindow()), parent);
  EXPECT_TRUE(IsWindowVisible(first.VideoWindow()));
  EXPECT_EQ(WindowText(first.VideoWindow()), u"Corvexa Video Window");

  // Placement and input are tried on the second chain, the one that did not register the class, so
  // a shared class has to serve its window as well.
  EXPECT_EQ(second.SetVideoRect(320, 0, 640, 240), S_OK);
  EXPECT_EQ(second.GetVideoRect(&rect), S_OK);
  EXPECT_EQ(rect.left, 320);
  EXPECT_EQ(rect.right, 640);
  EXPECT_EQ(rect.bottom, 240);

  // The numbers sit on both sides of range ends: 0x00A9 is forwarded and 0x00AA is not, likewise
  // 0x0107 and 0x0108, and 0x0209 and 0x020A. A range that is off by one fails here.
  struct Case {
    UINT message;
    bool forwarded;
  } cases[] = {
      {WM_PAINT, true},     {0x0021, true},       {0x00A0, true},       {0x00A9, true},  {WM_KEYDOWN, true},
      {0x0107, true},       {WM_MOUSEMOVE, true}, {WM_LBUTTONDOWN, true}, {0x0209, true},
      {WM_ERASEBKGND, false}, {WM_SIZE, false},   {0x00AA, false},      {0x0108, false}, {0x020A, false},
  };
  // What reached the parent's queue with the test's parameters; the rest is handled as usual.
  auto drainParent = [&](UINT wanted) {
    bool got = false;
    MSG msg{};
    // The limit keeps the loop finite, because a window that still has an area to repaint yields
    // WM_PAINT again and again.
    for (int i = 0; i < 1000 && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE); ++i) {
      // The made-up parameters tell a forwarded message from one the system produced itself. A
      // match is swallowed rather than dispatched, so the parent's window procedure does not act
      // on invented values.
      if (msg.hwnd == parent && msg.message == wanted && msg.wParam == 0x1234 && msg.lParam == 0x00560078)
        got = true;
      else
        DispatchMessageW(&msg);
    }
    return got;
  };
  // Clears out what creating, showing and moving the windows has queued, before the first case is
  // counted.
  drainParent(0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    // Runs the window procedure before it returns, so a message posted to the parent is already
    // queued when the next line looks. PeekMessageW hands out posted messages and not sent ones,
    // so forwarding has to be done by posting.
    SendMessageW(second.VideoWindow(), c.message, 0x1234, 0x00560078);
    EXPECT_EQ(drainParent(c.message), c.forwarded);
  }

  // The registering chain goes first: its class stays while the other chain's window uses it.
  first.SetParentWindow(nullptr, 0, 0);
  EXPECT_EQ(first.VideoWindow(), nullptr);
  // Windows refuses to unregister a class while a window of it exists, and the second chain still
  // has one. The atom is given up all the same, so the first chain no longer claims the class.
  first.UnregisterWindowClass4EVR();
  EXPECT_EQ(first.ClassAtom(), 0);
  WNDCLASSEXW info{};
  info.cbSize = sizeof info;
  EXPECT_TRUE(GetClassInfoExW(nullptr, kSubVideoRendererClass, &info));
  EXPECT_EQ(info.style, kSubVideoClassStyle);
  second.CloseStream();
  EXPECT_EQ(second.VideoWindow(), nullptr);
  DestroyWindow(parent);
}

TEST_F(SubProgramChain, VmrRectangleRoundTripsAndPositionsNeedARenderer) {
  TeeRig rig(NullPacketFile(home));
  HWND parent = MakeParentWindow(640, 480);
  CDTVStream chain;
  RECT rect{};
  // Before a build there is no renderer to pass a rectangle to, so these three calls must fail
  // instead of reporting success.
  EXPECT_EQ(chain.SetVideoRect(10, 20, 330, 260), E_FAIL);
  EXPECT_EQ(chain.GetDestPosition(&rect), E_FAIL);
  EXPECT_EQ(chain.SetDefaultDestPosition(), E_FAIL);
  ASSERT_EQ(Build(chain, rig, 3), S_OK);
  EXPECT_EQ(chain.SetParentWindow(parent, 1, WS_CHILD), S_OK);
  EXPECT_EQ(chain.SetVideoRect(10, 20, 330, 260), S_OK);
  EXPECT_EQ(chain.GetVideoRect(&rect), S_OK);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right, 330);
  EXPECT_EQ(rect.bottom, 260);
  // The arguments are left, top, right and bottom, not a size. Taken as a height, 86 would put the
  // bottom edge at 6 + 86 = 92 instead of the 86 expected below.
  EXPECT_EQ(chain.SetDestPosition(5, 6, 105, 86), S_OK);
  EXPECT_EQ(chain.GetDestPosition(&rect), S_OK);
  EXPECT_EQ(rect.left, 5);
  EXPECT_EQ(rect.bottom, 86);
  EXPECT_EQ(chain.GetSourcePosition(nullptr), E_POINTER);
  EXPECT_EQ(chain.SetAspectRatioMode(1), S_OK);
  // Closed while the parent still exists, because destroying a parent window destroys its child
  // windows with it.
  chain.CloseStream();
  DestroyWindow(parent);
}

TEST_F(SubProgramChain, EvrChainAnswersItsDisplayControlOperations) {
  TeeRig rig(NullPacketFile(home));
  HWND parent = MakeParentWindow(640, 480);
  CDTVStream chain;
  ASSERT_EQ(Build(chain, rig, 4), S_OK);
  ASSERT_EQ(chain.SetParentWindow(parent, 1, WS_CHILD), S_OK);
  ASSERT_EQ(chain.SetVideoRect(0, 0, 320, 240), S_OK);
  // The destination goes to the mixer's stream 0 as fractions of the video window; the default
  // makes it whole again.
  RECT rect{};
  // In a window of 320 by 240 this is half of each side, 0.5 and 0.5. Reading it back multiplies
  // by the same window size and must give 160 and 120 again.
  EXPECT_EQ(chain.SetDestPosition(0, 0, 160, 120), S_OK);
  EXPECT_EQ(chain.GetDestPosition(&rect), S_OK);
  EXPECT_EQ(rect.right, 160);
  EXPECT_EQ(rect.bottom, 120);
  EXPECT_EQ(chain.SetDefaultDestPosition(), S_OK);
  EXPECT_EQ(chain.GetDestPosition(&rect), S_OK);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 320);
  EXPECT_EQ(rect.bottom, 240);
  // Shows that the destination inside the window has left the window's own rectangle alone.
  EXPECT_EQ(chain.GetVideoRect(&rect), S_OK);
  EXPECT_EQ(rect.right, 320);
  int active = 0;
  EXPECT_EQ(chain.IsEVRActive(&active), S_OK);
  EXPECT_EQ(active, 1);
  BOOL full = TRUE;
  EXPECT_EQ(chain.EVRGetFullScreen(&full), S_OK);
  EXPECT_EQ(chain.EVRGetNonLinearStretch(&full), E_NOTIMPL);
  // The null check comes before the "not implemented" answer, so the two cases can be told apart.
  EXPECT_EQ(chain.EVRGetNonLinearStretch(nullptr), E_POINTER);
  EXPECT_EQ(chain.EVRSetNonLinearStretch(TRUE), E_NOTIMPL);
  chain.CloseStream();
  DestroyWindow(parent);
}

// ---- sound and pictures ----

TEST_F(SubProgramChain, SoundGoesToTheEffectFilterThatIsThere) {
  CDTVStream bare;
  int value = -5;
  EXPECT_EQ(bare.GetMute(&value), S_OK);  // no audio renderer: muted
  EXPECT_EQ(value, 1);
  // Without an audio renderer, reading the mute state succeeds while setting it fails.
  EXPECT_EQ(bare.SetMute(TRUE), E_FAIL);
  EXPECT_EQ(bare.SetAudioMix(1), E_NOTIMPL);
  EXPECT_EQ(bare.GetAudioMix(&value), E_NOTIMPL);
  EXPECT_EQ(bare.SetEq(1, nullptr), E_FAIL);
  EXPECT_EQ(bare.IsAudioEffectSupported(&value), S_OK);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(bare.IsCaptureImageSupported(&value), S_OK);
  EXPECT_EQ(value, 0);
  // Starts as a non-null marker to show that a failed capture sets the pointer to null, leaving
  // the caller no stale address to free.
  BYTE* image = reinterpret_cast<BYTE*>(1);
  EXPECT_EQ(bare.CaptureImage(&image), E_FAIL);
  EXPECT_EQ(image, nullptr);

  for (bool mixer : {false, true}) {
    SCOPED_TRACE(mixer ? "Audio Mixer" : "Wave Effect stand-in");
    ResetMakerScript();
    if (mixer) ScriptMakerCreation(CLSID_CorvexaWaveEffect, E_FAIL);
    TeeRig rig(NullPacketFile(home));
    CDTVStream chain;
    ASSERT_EQ(Build(chain, rig, 3), S_OK);
    // Drops the calls made while building, so the trace checked further down holds what the
    // channel calls caused and nothing earlier.
    ClearMakerTrace();
    // The channel goes to the Audio Mixer (behind the Wave Effect when there is one), never to
    // the Wave Effect, whose value is a volume in per cent.
    EXPECT_FALSE(chain.MakerFilters().IsAudioMixerNull());
    for (int mix : {-1, 1, 0}) {
      SCOPED_TRACE(mix);
      EXPECT_EQ(chain.SetAudioMix(mix), S_OK);
      EXPECT_EQ(chain.GetAudioMix(&value), S_OK);
      EXPECT_EQ(value, mix);
    }
    // A value outside -1 to 1 is accepted but stored as 0, as the next read shows.
    EXPECT_EQ(chain.SetAudioMix(5), S_OK);
    EXPECT_EQ(chain.GetAudioMix(&value), S_OK);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(MakerTrace(IID_IWaveEffect).empty());
    EXPECT_EQ(chain.SetMute(TRUE), S_OK);
    EXPECT_EQ(chain.IsAudioEffectSupported(&value), S_OK);
    // The effect support depends on the Wave Effect, so the Audio Mixer alone does not count as
    // one.
    EXPECT_EQ(value, mixer ? 0 : 1);
    EXPECT_EQ(chain.GetMute(nullptr), E_POINTER);
    EXPECT_EQ(chain.IsCaptureImageSupported(&value), S_OK);
    EXPECT_EQ(value, 1);
  }
}

// IBasicVideo answering nothing but what a test overrides.
class QuietVideo : public IBasicVideo {
 public:
  virtual ~QuietVideo() = default;
  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    // Knows these two interfaces alone. A request for another, even the IDispatch that IBasicVideo
    // derives from, is refused with a null pointer.
    if (riid != IID_IBasicVideo && riid != IID_IUnknown) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    *ppv = static_cast<IBasicVideo*>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  // Counts without deleting the object at zero, because it lives on a test's stack. The count
  // starts at 1, so a test can check that every reference taken was given back.
  ULONG Release() override { return static_cast<ULONG>(--refs); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"
// The method list calls this macro once per method with its name and parameters, which turns it
// into overrides that answer E_NOTIMPL. The parameters stay unused, hence the silenced warning.
#define QUIET_SLOT(name, params, args) \
  HRESULT name params override { return E_NOTIMPL; }
  DS_BASIC_VIDEO_METHODS(QUIET_SLOT)
#undef QUIET_SLOT
#pragma GCC diagnostic pop
  int refs = 1;
};

// A renderer whose picture is a 2x1 32-bit DIB with bit-field masks: its pixels start 12 bytes
// after the 40-byte header.
class MaskedPictureVideo final : public QuietVideo {
 public:
  MaskedPictureVideo() {
    // 40 bytes of header, 12 of masks and 8 of pixels make 60. The values fit into one byte, so
    // setting the low byte of a little-endian field in the zeroed buffer is enough.
    dib.assign(40 + 12 + 8, 0);
    dib[0] = 40;   // biSize
    dib[4] = 2;    // biWidth
    dib[8] = 1;    // biHeight
    dib[12] = 1;   // biPlanes
    dib[14] = 32;  // biBitCount
    dib[16] = 3;   // biCompression: BI_BITFIELDS
    dib[20] = 8;   // biSizeImage
    const BYTE masks[12] = {0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0xFF, 0, 0, 0};  // red, green, blue
    std::memcpy(&dib[40], masks, sizeof masks);
    const BYTE pixels[8] = {0x11, 0x22, 0x33, 0, 0x44, 0x55, 0x66, 0};
    // Offset 52 is 40 + 12, right behind the masks.
    std::memcpy(&dib[52], pixels, sizeof pixels);
  }
  HRESULT GetCurrentImage(LONG* size, LONG* image) override {
    // Called twice by the capture: with a null image it reports the size, then it fills the
    // buffer. The second call does not look at the size, so the buffer must hold at least the 60
    // bytes reported.
    if (!image) {
      *size = static_cast<LONG>(dib.size());
      return S_OK;
    }
    std::memcpy(image, dib.data(), dib.size());
    return S_OK;
  }
  std::vector<BYTE> dib;
};

class ChainOnVideo final : public CDTVStream {
 public:
  // Sets the base class's video interface directly, so a capture can be tested without building a
  // graph.
  explicit ChainOnVideo(IBasicVideo* video) { m_pBasicVideo = video; }
};

TEST_F(SubProgramChain, VmrPictureFileHeaderPointsWhereItsHeaderPutsThePixels) {
  // Declared outside the inner block so that it outlives the chain, which still uses it while
  // being destroyed.
  MaskedPictureVideo video;
  {
    ChainOnVideo chain(&video);
    BYTE* image = nullptr;
    ASSERT_EQ(chain.CaptureImage(&image), S_OK);
    // The pixels start at 14 + 40 + 12 = 66. Leaving out the masks would give 54, and a reader of
    // the file would take the masks for pixels.
    const std::vector<BYTE> header = {'B', 'M', 74, 0, 0, 0, 0, 0, 0, 0, 66, 0, 0, 0};  // size 14 + 60, pixels at 66
    EXPECT_EQ(std::vector<BYTE>(image, image + 14), header);
    EXPECT_EQ(std::vector<BYTE>(image + 14, image + 74), video.dib);
    EXPECT_EQ(image[66], 0x11);
    CoTaskMemFree(image);
    const std::filesystem::path file = home / "masked.bmp";
    ASSERT_EQ(chain.CaptureImageToFileA(file.c_str()), S_OK);
    std::ifstream in(file, std::ios::binary);
    std::vector<BYTE> written((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::vector<BYTE>(written.begin(), written.begin() + 14), header);
    // 14 + 60 bytes and nothing after them.
    EXPECT_EQ(written.size(), 74u);
    // A missing folder is not created; the capture to a file fails.
    EXPECT_EQ(chain.CaptureImageToFileA((home / "no-such-folder" / "x.bmp").c_str()), E_FAIL);
    EXPECT_EQ(chain.CaptureImageToFileA(nullptr), E_POINTER);
  }
  // Checked after the chain is gone: a higher count would mean a reference it did not release, a
  // lower one a release too many.
  EXPECT_EQ(video.refs, 1);
}

}  // namespace
