// Time-shift on the virtual analog card: the buffer arithmetic, the graph of each engine (the
// maker TimeShift filter's calls on the trace, the real MPEG-2 encoder and decoders, the
// stream-buffer sink and the playback object), and ITimeshiftControl's arithmetic.
#include <algorithm>
#include <chrono>
#include <thread>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <sstream>

#include "graph/analog/atv_timeshift.h"
#include "graph/analog/record_formats.h"
#include "graph/analog/tests/analog_test_rig.h"
#include "graph/core/audio_device.h"
#include "graph/core/graph_log.h"
#include "interfaces/sbe_playback_interfaces.h"
#include "outside/decoders/cavdecoderfilter.h"
#include "outside/encoders/recording_filters.h"
#include "outside/sbeplayback/sbe_source_graph.h"
#include "platform/dshow/core/uuids.h"
#include "platform/dshow/render/caudiorenderer.h"
#include "platform/testing/eventually.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "platform/win32/utf.h"

namespace {

// The type is 64 bits wide because the products need it: 5000 MiB is 5,242,880,000 bytes, more
// than 32 bits can hold.
constexpr ULONGLONG kMiB = 1024ull * 1024;

// What the scripted free-space probe reports. The probe is a plain function with no state of its
// own, so the tests reach it through these two globals, and the fixture's SetUp puts both back
// before each test.
ULONGLONG g_freeBytes = 5000ull * kMiB;
bool g_freeRead = true;
// The folder asked about is ignored. The byte count is written even when the probe reports
// failure, so a caller has to go by the returned flag.
bool ScriptedFreeSpace(const std::u16string&, ULONGLONG* freeBytes) {
  *freeBytes = g_freeBytes;
  return g_freeRead;
}

// A block as the player fills it: its MPEG values (720 x 480, 6000 kbit/s, GOP 15 and 3,
// 48 kHz at 224 kbit/s), whatever the kind.
RecordFormatParams TimeshiftBlock(LONG code, const char16_t* file) {
  // Starting from zeros matters twice: fields not set below stay 0, and the file name gets its
  // terminator from them.
  RecordFormatParams params{};
  params.kind = code;
  // The position in this list is the block value's index, which tests use to change single values:
  // 4 is the video bit rate, 6 the variable-rate switch, 7 the aspect, 8 and 9 the GOP values, 11
  // the audio bit rate and 12 the stereo value.
  const LONG values[] = {720, 480, 3, 0, 6000, 0, 0, 1, 15, 3, 48000, 224, 0};
  for (int i = 0; i < static_cast<int>(std::size(values)); ++i) SetRecordBlockValue(params, i, values[i]);
  std::u16string name = file;
  // The copy leaves out the terminator, so the name has to be shorter than the outputPath field.
  std::memcpy(params.outputPath, name.data(), name.size() * sizeof(WCHAR));
  return params;
}

bool Has(const std::vector<std::u16string>& names, const char16_t* name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// Collects, in trace order, the TimeShift filter's calls to the method at one interface position,
// the same number ScriptMakerMethod takes. The trace is shared by the whole process and keeps
// growing until it is cleared, so a test that counts calls clears it first.
std::vector<MakerCall> TimeShiftCalls(UINT position) {
  std::vector<MakerCall> calls;
  for (const MakerCall& call : MakerTrace())
    if (call.filter == CLSID_CorvexaTimeShift && call.position == position) calls.push_back(call);
  return calls;
}

class AnalogTimeshift : public ::testing::Test {
 protected:
  // This builds on SetUpAnalogProcess and not on SetUpAnalogTest, so the switches in Device() are
  // left as they are. The class registrations sit in a static because they are needed once per
  // process, while the probe, the free space and the scripts are set again for each test.
  void SetUp() override {
    SetUpAnalogProcess();
    static bool registered = [] {
      RegisterRecordingFilters();
      RegisterDecoderFilters();
      RegisterSbePlaybackClass();
      return true;
    }();
    (void)registered;
    SetTimeshiftFreeSpaceProbe(&ScriptedFreeSpace);
    g_freeBytes = 5000 * kMiB;
    g_freeRead = true;
    Card() = Identification{};
    ResetMakerScriptForAnalogTests();
  }
  // The probe is process-wide, so it is taken out here and does not reach tests outside this
  // fixture.
  void TearDown() override { SetTimeshiftFreeSpaceProbe(nullptr); }

  // Makes a graph object initialised on the NTSC-or-built-in card or, with pal set, on a PAL-B
  // card. The model id is set first because the identification hands it out during InitializeEx2.
  // A failed initialisation is reported but the object is still returned, since a gtest ASSERT
  // cannot be used in a function that returns a value.
  ComPtr<CATVCtrl> Initialised(LONG cardModel, bool pal = false) {
    Card().cardModelId = cardModel;
    ComPtr<CATVCtrl> object = MakeAnalogObject();
    // The PAL filters are made at the first request and kept for the rest of the test, so later
    // objects reuse them.
    if (pal && !palFilters_.capture) palFilters_ = PalCardFilters();
    const auto& f = pal ? palFilters_ : card_.filters;
    EXPECT_EQ(object->InitializeEx2(f.capture.Get(), f.crossbar.Get(), f.tvAudio.Get(), f.tvTuner.Get(), "Card", "p"),
              S_OK);
    return object;
  }

  CardFilters card_;
  AnalogCardFilters palFilters_;
};

// The size is the free space less 300 MiB, cut at 3763 MB: 5120 - 300 = 4820 becomes 3763, while
// 1024 - 300 = 724 stays. A requested size is taken as given, even 2000 with 724 to spare, but
// known free space must still be above 400 MiB. With unknown free space, a requested size is the
// one way to succeed.
TEST(TimeshiftArithmetic, BufferSizeFromTheFreeSpace) {
  const struct {
    const char* name;
    bool read;
    ULONGLONG freeBytes;
    LONG requested;
    HRESULT result;
    ULONGLONG mb;
  } cases[] = {
      {"5 GB free: the cap", true, 5ull * 1024 * 1024 * 1024, 0, S_OK, 3763},
      {"1 GB free less 300 MiB", true, 1024 * kMiB, 0, S_OK, 724},
      {"exactly 400 MiB free", true, 400 * kMiB, 0, E_FAIL, 0},
      {"a size asked for still needs 400 MiB", true, 400 * kMiB, 2000, E_FAIL, 0},
      {"a size asked for with room", true, 1024 * kMiB, 2000, S_OK, 2000},
      {"free space unknown and no size: no 0 MB buffer", false, 0, 0, E_FAIL, 0},
      {"free space unknown, size asked for", false, 0, 2000, S_OK, 2000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ULONGLONG mb = 0;
    EXPECT_EQ(TimeshiftBufferMB(c.read, c.freeBytes, c.requested, &mb), c.result);
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(mb, c.mb);
    }
  }
}

TEST(TimeshiftArithmetic, ByteRateFolderAndFrameRate) {
  // The first argument means sound only, and the video rate then does not count. With a picture,
  // each kbit/s adds 128 bytes (1024 / 8): 4000 * 128 + 49152 = 561152 bytes a second.
  EXPECT_EQ(TimeshiftBytesPerSecond(true, 6000), 0xC000);
  EXPECT_EQ(TimeshiftBytesPerSecond(false, 4000), 4000 * 128 + 0xC000);
  std::u16string folder;
  // The folder keeps its closing slash, and a path that already ends in one comes back unchanged.
  // A name without a slash has no folder and is refused.
  EXPECT_TRUE(StreamBufferFolder(u"/tv/shift.dvr-ms", &folder));
  EXPECT_EQ(folder, u"/tv/");
  EXPECT_TRUE(StreamBufferFolder(u"/tv/", &folder));
  EXPECT_EQ(folder, u"/tv/");
  EXPECT_FALSE(StreamBufferFolder(u"shift.dvr-ms", &folder));
  EXPECT_DOUBLE_EQ(FramesPerSecondOfCode(2), 25.0);
  EXPECT_DOUBLE_EQ(FramesPerSecondOfCode(7), 29.97);
}

TEST_F(AnalogTimeshift, OnlyTheMpeg2StylesAreBuilt) {
  for (LONG code : {0, 2, 5, 9, 10}) {
    SCOPED_TRACE(code);
    ComPtr<CATVCtrl> object = Initialised(0);
    // The arguments are the audio capture number, source, NTSC flag, DirectSound flag, record
    // block, save to disk, linear buffer, buffer time and buffer size in MB. The checks below
    // compare the kept fields with the second, third and fourth of these.
    EXPECT_EQ(object->TimeshiftMode(0, 2, 0, 1, TimeshiftBlock(code, u"/tmp/shift.mpg"), 0, 0, 0, 0), E_NOTIMPL);
    // The flags and the name are kept all the same.
    EXPECT_EQ(object->m_nInputSource, 2);
    EXPECT_EQ(object->m_bNTSC, 0);
    EXPECT_EQ(object->m_bDirectSound, 1);
    EXPECT_EQ(std::u16string(object->m_record.m_wszRecordFile), u"/tmp/shift.mpg");
    // The graph mode stays at none, which tells a refused request apart from a built time-shift
    // even though its settings were stored.
    EXPECT_EQ(object->m_nGraphMode.load(), kAnalogModeNone);
  }
}

TEST_F(AnalogTimeshift, Engine1BuildsTheTimeShiftFilterAndPlaysFromIt) {
  const struct {
    const char* name;
    LONG source;
    BOOL ntsc;
    LONG standardProperty;
    const char16_t* flag;
  } cases[] = {
      {"NTSC tuner", 1, 1, 4, u"1"},
      {"PAL composite", 2, 0, 3, u"0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearMakerTrace();
    // The second argument gives the PAL row a PAL-B card, so the card's signal agrees with the
    // NTSC flag passed to TimeshiftMode.
    ComPtr<CATVCtrl> object = Initialised(0, !c.ntsc);
    RecordFormatParams params = TimeshiftBlock(4, u"/tmp/analog-ts/shift.ts");
    // The last argument, a buffer size of 0, leaves the size to the free-space arithmetic. Naming
    // a size would bypass the cap checked below.
    ASSERT_EQ(object->TimeshiftMode(0, c.source, c.ntsc, 1, params, 1, 1, 30, 0), S_OK);
    EXPECT_EQ(object->m_nGraphMode.load(), kAnalogModeTimeshift);
    for (const char16_t* name : {u"Corvexa MPEG-2 Encoder", u"Corvexa TimeShift", u"MPEG-2 Demultiplexer",
                                 u"Corvexa Video Decoder", u"Corvexa Audio Decoder", u"DirectSound Audio Render"})
      EXPECT_TRUE(Has(object->m_vecFilterNames, name)) << Utf16ToUtf8(name);
    // 5000 MiB free: the 3763 MB cap; save to disk and linear buffer set flags 1 and 4.
    const auto files = TimeShiftCalls(20);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].args[0].text, u"/tmp/analog-ts/shift.ts");
    EXPECT_EQ(files[0].args[2].value, 3763);
    EXPECT_EQ(files[0].args[3].value, 0);
    EXPECT_EQ(files[0].args[4].value, 5);
    ASSERT_EQ(TimeShiftCalls(15).size(), 1u);
    // With a picture, these two calls get larger values than for FM radio, where the same
    // positions receive 0xC000 and 2048.
    EXPECT_EQ(TimeShiftCalls(15)[0].args[0].value, 0x20000);
    EXPECT_EQ(TimeShiftCalls(17)[0].args[0].value, 0x4000);
    // DVD's 6000 kbit/s: 6000 * 128 + 48 KiB a second.
    EXPECT_EQ(object->m_nTSBytesPerSecond, 6000 * 128 + 0xC000);
    ComPtr<IMakerProperties> properties;
    ASSERT_EQ(object->m_ZelkFilters.GetMpeg2Encoder()->QueryInterface(IID_IDTVCCDecoder,
                                                                      reinterpret_cast<void**>(&properties)),
              S_OK);
    LONG standard = 0;
    EXPECT_EQ(properties->GetProperty(0x40000000, &standard), S_OK);
    EXPECT_EQ(standard, c.standardProperty);
    // The captions of an NTSC source go through the VBI Codec into the encoder's third input,
    // which carries them in the pictures; a PAL one has none.
    EXPECT_EQ(Has(object->m_vecFilterNames, u"VBI Codec"), c.ntsc != 0);
    ComPtr<IPin> captions;
    // Pin numbers count from 0, so 2 is the third input. The pin has to exist for PAL as well;
    // what differs is whether something is connected to it.
    ASSERT_EQ(object->GetPin(object->m_ZelkFilters.GetMpeg2Encoder().Get(), PINDIR_INPUT, 2, &captions), S_OK);
    ComPtr<IPin> feeding;
    EXPECT_EQ(SUCCEEDED(captions->ConnectedTo(&feeding)), c.ntsc != 0);
    char16_t value[4] = {};
    // RegGetValueW takes the size in bytes, not characters. The null value name reads the key's
    // default value.
    DWORD size = sizeof value;
    EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"SOFTWARE\\Corvexa\\VE", nullptr, RRF_RT_REG_SZ, nullptr, value, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(value), c.flag);
    EXPECT_EQ(object->CloseVideo(), S_OK);
    // The registry key lasts only as long as the time-shift: once CloseVideo has run, opening it
    // must fail. The byte rate goes back to 0 at the same point.
    HKEY gone = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\Corvexa\\VE", 0, KEY_READ, &gone), ERROR_SUCCESS);
    EXPECT_EQ(object->m_nTSBytesPerSecond, 0);
  }
}

// Zoom and up-scaling switched on by the viewer sit between the decoder and the renderer of the
// time-shift playback as they do in the preview.
TEST_F(AnalogTimeshift, Engine1PlaybackTakesTheZoomAndUpScaling) {
  ComPtr<CATVCtrl> object = Initialised(0);
  // Both switches are set before TimeshiftMode because that call builds the playback graph and
  // decides which filters go into it.
  object->SetZoomingFuncEnable(1);
  object->SetVideoScalingEnable(1);
  ASSERT_EQ(object->TimeshiftMode(0, 1, 1, 1, TimeshiftBlock(4, u"/tmp/analog-ts/zoom.ts"), 1, 1, 30, 0), S_OK);
  for (int row : {CCorvexaFilters::kVideoScalingSZRow, CCorvexaFilters::kZoomingRow}) {
    ComPtr<IBaseFilter> filter = object->m_ZelkFilters.GetRow(row);
    ASSERT_TRUE(filter) << row;
    ComPtr<IPin> in, out, upstream, downstream;
    CBaseGraph::GetPin(filter.Get(), PINDIR_INPUT, 0, &in);
    CBaseGraph::GetPin(filter.Get(), PINDIR_OUTPUT, 0, &out);
    EXPECT_TRUE(in && SUCCEEDED(in->ConnectedTo(&upstream))) << row;
    EXPECT_TRUE(out && SUCCEEDED(out->ConnectedTo(&downstream))) << row;
  }
  // The decoder feeds the first insert; the last feeds the renderer.
  ComPtr<IPin> decoderOut, scalingIn;
  // The loop has shown that both inserts are connected on each side, but not in which order. The
  // decoder's peer being the scaling filter's input settles it: decoder, scaling, zoom, renderer.
  CBaseGraph::GetPin(object->m_ZelkFilters.GetVideoDecoder().Get(), PINDIR_OUTPUT, 0, &decoderOut);
  CBaseGraph::GetPin(object->m_ZelkFilters.GetVideoScalingSZ().Get(), PINDIR_INPUT, 0, &scalingIn);
  ComPtr<IPin> peer;
  ASSERT_TRUE(decoderOut && SUCCEEDED(decoderOut->ConnectedTo(&peer)));
  EXPECT_EQ(peer.Get(), scalingIn.Get());
  object->CloseVideo();
}

// Without DirectSound the time-shift takes the chosen sound card's audio (numbered from 1, as
// the record modes number them) straight into the encoder, as a recording does.
TEST_F(AnalogTimeshift, WithoutDirectSoundTheSoundCardsAudioIsTimeShifted) {
  // Declared before the graph object so that it is destroyed after it, which keeps the sound card
  // in the device list while the graph uses it.
  ScopedLineCardAudio soundCard;
  ComPtr<CATVCtrl> object = Initialised(0);
  // The first argument picks the first sound card, and the fourth, 0, turns DirectSound off.
  ASSERT_EQ(object->TimeshiftMode(1, 1, 1, 0, TimeshiftBlock(4, u"/tmp/analog-ts/sound.ts"), 1, 1, 30, 0), S_OK);
  ComPtr<IBaseFilter> soundCardFilter;
  ASSERT_EQ(object->GraphBuilder()->FindFilterByName(u"Line Card Audio", &soundCardFilter), S_OK);
  ComPtr<IPin> out, downstream;
  ASSERT_EQ(GetAudioCapturePin(soundCardFilter.Get(), &out), S_OK);
  ASSERT_TRUE(SUCCEEDED(out->ConnectedTo(&downstream)) && downstream);
  PIN_INFO info{};
  downstream->QueryPinInfo(&info);
  FILTER_INFO filter{};
  // QueryPinInfo and QueryFilterInfo each hand out a referenced pointer, the pin's filter and the
  // filter's graph. Both are released by hand, or the graph would outlive CloseVideo.
  if (info.pFilter) {
    info.pFilter->QueryFilterInfo(&filter);
    info.pFilter->Release();
  }
  if (filter.pGraph) filter.pGraph->Release();
  EXPECT_EQ(std::u16string(filter.achName), u"Corvexa MPEG-2 Encoder");
  object->CloseVideo();
}

TEST_F(AnalogTimeshift, Engine1WithoutRoomForTheBufferFails) {
  g_freeBytes = 400 * kMiB;
  ComPtr<CATVCtrl> object = Initialised(0);
  // The 2000 MB asked for does not help here: the free space is known and is exactly 400 MiB,
  // which is not enough.
  EXPECT_EQ(object->TimeshiftMode(0, 1, 1, 1, TimeshiftBlock(1, u"/tmp/shift.ts"), 0, 0, 0, 2000), E_FAIL);
  // From here the free space is unknown. Without a size the request fails, and with 2000 it
  // succeeds and that number reaches the filter unchanged.
  g_freeRead = false;
  object = Initialised(0);
  EXPECT_EQ(object->TimeshiftMode(0, 1, 1, 1, TimeshiftBlock(1, u"/tmp/shift.ts"), 0, 0, 0, 0), E_FAIL);
  object = Initialised(0);
  // Cleared right before the successful attempt, so the single call counted below belongs to it
  // and not to the two failed ones.
  ClearMakerTrace();
  EXPECT_EQ(object->TimeshiftMode(0, 1, 1, 1, TimeshiftBlock(1, u"/tmp/shift.ts"), 0, 0, 0, 2000), S_OK);
  ASSERT_EQ(TimeShiftCalls(20).size(), 1u);
  EXPECT_EQ(TimeShiftCalls(20)[0].args[2].value, 2000);
}

TEST_F(AnalogTimeshift, FmRadioOnEngine1TimeShiftsTheSoundOnly) {
  ComPtr<CATVCtrl> object = Initialised(0);
  ClearMakerTrace();
  // Source 4 is FM radio. The sound-only path shows below as a demultiplexer with a single output,
  // named "Audio", and as a byte rate of 0xC000 with nothing added for video.
  ASSERT_EQ(object->TimeshiftMode(0, 4, 1, 1, TimeshiftBlock(1, u"/tmp/fm.ts"), 0, 0, 0, 0), S_OK);
  EXPECT_TRUE(Has(object->m_vecFilterNames, u"Null Renderer"));
  EXPECT_FALSE(Has(object->m_vecFilterNames, u"Corvexa Video Decoder"));
  ComPtr<IBaseFilter> demux = object->m_MSFilters.GetDemux();
  ASSERT_TRUE(demux);
  ULONG inputs = 0, outputs = 0;
  CBaseGraph::CountFilterPins(demux.Get(), &inputs, &outputs);
  EXPECT_EQ(outputs, 1u);
  ComPtr<IPin> audio;
  EXPECT_EQ(demux->FindPin(u"Audio", &audio), S_OK);
  EXPECT_EQ(TimeShiftCalls(15)[0].args[0].value, 0xC000);
  EXPECT_EQ(TimeShiftCalls(17)[0].args[0].value, 2048);
  EXPECT_EQ(object->m_nTSBytesPerSecond, 0xC000);
}

// FM radio's sound is encoded as the record block asks, through the record chain's conversion:
// the audio bit rate of the MPEG-2 and DVD sections and the MPEG-2 stereo mode; a block naming
// neither keeps the templates' code 11 and stereo mode 1.
TEST_F(AnalogTimeshift, FmRadioTimeShiftEncodesTheSoundAsTheBlockAsks) {
  struct Case {
    const char* name;
    LONG kind, kbps, stereo;  // block values 11 and 12
    LONG bitRateCode, stereoMode;
  };
  // The expected code is the place of the bit rate in the MPEG audio layer II table: 128 is 8, 192
  // is 10 and 224 is 11. The stereo mode is one more than the block's value, so 2 gives 3 and 0
  // gives 1.
  constexpr Case kCases[] = {
      {"MPEG-2 at 128 kbit/s, stereo value 2", 1, 128, 2, 8, 3},
      {"DVD at 192 kbit/s", 4, 192, 0, 10, 1},
      {"MPEG-2 naming nothing", 1, 0, 0, 11, 1},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ComPtr<CATVCtrl> object = Initialised(0);
    RecordFormatParams block = TimeshiftBlock(c.kind, u"/tmp/fm.ts");
    SetRecordBlockValue(block, 11, c.kbps);
    SetRecordBlockValue(block, 12, c.stereo);
    ASSERT_EQ(object->TimeshiftMode(0, 4, 1, 1, block, 0, 0, 0, 0), S_OK);
    LONG rate = 0, code = 0, stereo = 0, quality = 0, layer = 0;
    // The values are read back from the encoder filter in the graph, so the check covers the whole
    // way from the block to the filter and not just the stored settings.
    ASSERT_EQ(object->m_ZelkFilters.GetAudioEncoderParams(&rate, &code, &stereo, &quality, &layer), S_OK);
    EXPECT_EQ(code, c.bitRateCode);
    EXPECT_EQ(stereo, c.stereoMode);
    EXPECT_EQ(quality, 2);
    EXPECT_EQ(layer, 2);
    object->CloseVideo();
  }
}

// The maker record chain of FM radio and of video input 10 takes the video encoder's and the
// multiplexer's values as a recording of the same block does: the block's GOP, aspect and rate
// mode for MPEG-2, the SVCD and DVD templates' packs and formats; FM radio on the stream-buffer
// engine muxes its picture too (streams 3).
TEST_F(AnalogTimeshift, MakerRecordChainTakesTheVideoAndMuxValuesOfTheBlock) {
  struct Case {
    const char* name;
    LONG source;
    BOOL ntsc;
    LONG engine;
    LONG kind;
    LONG kbps, gop, subGop, aspect, variableRate;  // block values 4, 8, 9, 7 and 6
    bool video;
    LONG videoValues[10];  // MPEG format, sequence header, rate, GOP, sub-GOP, frame rate, aspect,
                           // video format, constant rate, peak rate
    LONG muxValues[5];     // pack size, format, pack options, property 4, streams
    LONG bytesPerSecond;   // engine 1 only
  };
  // The MPEG-2 row passes the block's values through, and its variable-rate 1 turns into constant
  // rate 0 with a peak of 4500. The SVCD row asks for 4500 and a GOP of 12 and 2 but gets 2200, 15
  // and 3. The DVD row asks for 9000 and gets 8000. Engine 1 then derives its byte rate from the
  // rate in use: 2200 * 128 + 49152 = 330752.
  const Case kCases[] = {
      {"MPEG-2 from video input 10, NTSC", 10, 1, 1, 1, 4500, 12, 2, 2, 1, true,
       {0, 1, 4500, 12, 2, 3, 2, 2, 0, 4500}, {2048, 2, 0, 1, 0}, 4500 * 128 + 0xC000},
      {"SVCD from video input 10, PAL", 10, 0, 1, 3, 4500, 12, 2, 2, 1, true,
       {0, 1, 2200, 15, 3, 2, 1, 1, 0, 2200}, {2324, 2, 1, 1, 0}, 2200 * 128 + 0xC000},
      {"DVD from FM radio on the stream-buffer engine", 4, 1, 2, 4, 9000, 12, 2, 2, 0, true,
       {0, 1, 8000, 15, 3, 3, 1, 2, 1, 8000}, {2048, 4, 1, 1, 3}, 0},
      {"DVD from FM radio on engine 1: sound only", 4, 1, 1, 4, 9000, 12, 2, 2, 0, false,
       {}, {2048, 4, 1, 1, 0}, 0xC000},
  };
  // The variable has to be set by now, because a std::string cannot be made from a null pointer.
  const std::string folder = std::string(std::getenv("CORVEXA_HOME")) + "/chain-values/";
  std::filesystem::create_directories(folder);
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ComPtr<CATVCtrl> object = Initialised(0, !c.ntsc);
    // The engine number is read when TimeshiftMode builds the graph, so it is set between
    // initialisation and that call. Engine 2 also gets a file name of its own kind below.
    object->m_FilterSettings.m_nTimeshiftEngine = c.engine;
    const std::u16string file = Utf8ToUtf16(folder + (c.engine == 2 ? "shift.dvr-ms" : "shift.ts"));
    RecordFormatParams block = TimeshiftBlock(c.kind, file.c_str());
    SetRecordBlockValue(block, 4, c.kbps);
    SetRecordBlockValue(block, 8, c.gop);
    SetRecordBlockValue(block, 9, c.subGop);
    SetRecordBlockValue(block, 7, c.aspect);
    SetRecordBlockValue(block, 6, c.variableRate);
    // A fixed size of 2000 MB keeps the free-space arithmetic out of this test.
    ASSERT_EQ(object->TimeshiftMode(0, c.source, c.ntsc, 1, block, 0, 0, 0, 2000), S_OK);
    // Checked before the encoder's values are read: in the sound-only row there is no video
    // encoder to ask.
    ASSERT_EQ(object->m_ZelkFilters.IsVideoEncoderNull() != 0, !c.video);
    if (c.video) {
      LONG v[10] = {};
      ASSERT_EQ(object->m_ZelkFilters.GetVideoEncoderParams(&v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7],
                                                            &v[8], &v[9]),
                S_OK);
      // The peak rate reaches the encoder only for a variable rate.
      const int compared = c.videoValues[8] == 0 ? 10 : 9;
      for (int i = 0; i < compared; ++i) EXPECT_EQ(v[i], c.videoValues[i]) << "video encoder value " << i;
    }
    LONG m[5] = {};
    ASSERT_EQ(object->m_ZelkFilters.GetMultiplexerParams(&m[0], &m[1], &m[2], &m[3], &m[4]), S_OK);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(m[i], c.muxValues[i]) << "multiplexer property " << i + 1;
    if (c.engine == 1) {
      EXPECT_EQ(object->m_nTSBytesPerSecond, c.bytesPerSecond);
    }
    EXPECT_EQ(object->CloseVideo(), S_OK);
  }
}

// FM radio's sound, multiplexed as each kind's record chain packs it (an MPEG-2 program, SVCD's
// 2324-byte packs, DVD), comes back out of the engine-1 buffer to the speakers.
TEST_F(AnalogTimeshift, FmRadioTimeShiftOfEachKindPlaysItsSoundFromTheBuffer) {
  const std::string folder = std::string(std::getenv("CORVEXA_HOME")) + "/fm-kinds/";
  std::filesystem::create_directories(folder);
  for (LONG kind : {1, 3, 4}) {
    SCOPED_TRACE(kind);
    ComPtr<CATVCtrl> object = Initialised(0);
    const std::u16string file = Utf8ToUtf16(folder + "fm" + std::to_string(kind) + ".ts");
    ASSERT_EQ(object->TimeshiftMode(0, 4, 1, 1, TimeshiftBlock(kind, file.c_str()), 0, 0, 0, 2000), S_OK);
    ComPtr<IBaseFilter> renderer;
    ASSERT_EQ(object->GraphBuilder()->FindFilterByName(u"DirectSound Audio Render", &renderer), S_OK);
    // The cast reaches the concrete renderer for its count of played bytes. The raw pointer holds
    // no reference and is valid only while the renderer variable keeps the filter alive.
    auto* speakers = dynamic_cast<CAudioRenderer*>(renderer.Get());
    ASSERT_TRUE(speakers);
    ASSERT_TRUE(SUCCEEDED(object->Run()));
    // An EXPECT and not an ASSERT, so that a silent buffer is reported and the graph is still
    // stopped and closed.
    EXPECT_TRUE(Eventually([&] { return speakers->BytesPlayed() > 0; }, 30000)) << "no sound from the buffer";
    object->Stop();
    // The test's own reference is dropped before CloseVideo, so the close is not left with a
    // renderer that someone outside the graph still holds.
    renderer.Reset();
    EXPECT_EQ(object->CloseVideo(), S_OK);
  }
}

// At log level 1 the time-shift names every value it encodes with, in order, and each filter of
// the graph it built.
TEST_F(AnalogTimeshift, EntryLogNamesEveryEncodingValueAndTheFilters) {
  const std::filesystem::path before = std::filesystem::current_path();
  const std::filesystem::path folder = std::filesystem::path(std::getenv("CORVEXA_HOME")) / "timeshift-log";
  std::filesystem::create_directories(folder);
  // The log settings and the log itself are looked for by bare name in the working directory, so
  // the test moves there before it loads the log.
  std::filesystem::current_path(folder);
  std::ofstream(folder / "msg.ini") << "[DEBUG]\nLOG_LEVEL=1\n";
  // Unloading first makes the load that follows read the new msg.ini, rather than keep settings
  // from an earlier test.
  GraphLogUnload();
  GraphLogLoad();
  ComPtr<CATVCtrl> object = Initialised(0);
  RecordFormatParams block = TimeshiftBlock(1, u"/tmp/analog-ts/logged.ts");
  SetRecordBlockValue(block, 4, 4500);
  SetRecordBlockValue(block, 8, 12);
  SetRecordBlockValue(block, 9, 2);
  SetRecordBlockValue(block, 11, 128);
  SetRecordBlockValue(block, 12, 1);
  // The result is kept and checked only after the clean-up. An ASSERT here would leave the process
  // in the wrong folder, with the log still switched on, for the tests that follow.
  const HRESULT built = object->TimeshiftMode(3, 1, 1, 1, block, 1, 0, 30, 2000);
  // Copied while the graph is still built, for comparison with the log after CloseVideo.
  const std::vector<std::u16string> names = object->m_vecFilterNames;
  object->CloseVideo();
  GraphLogUnload();
  std::stringstream log;
  log << std::ifstream(folder / "msg.log").rdbuf();
  std::filesystem::remove(folder / "msg.ini");
  std::filesystem::current_path(before);
  ASSERT_EQ(built, S_OK);
  const std::string text = log.str();
  // The audio lines hold converted values: the block's 128 kbit/s is logged as code 8 and its
  // stereo value 1 as mode 2.
  const char* kLines[] = {
      "Source FM: No", "NTSC: Yes", "DirectSound: Yes", "Audio capture: 3", "Video width: 720",
      "Video height: 480", "Video frame rate: 3", "Video aspect: 1", "Video format: 2", "Video mpeg format: 0",
      "Video bitrate: 4500", "Video seqheader: 1", "Video GOP: 12", "Video Sub GOP: 2", "Audio layer: 2",
      "Audio sample rate: 48000", "Audio bitrate: 8", "Audio stereo mode: 2", "Audio quality: 2",
      "MUX pack size: 2048", "MUX format: 2", "MUX pack options: 0", "MUX streams: 0", "Save To Disk: Yes",
      "Linear Buffer: No", "Buffer Time: 30", "Buffer Size: 2000 MByte"};
  // The search for each line starts after the end of the previous match, which is what checks the
  // order. A line that is not found leaves the position alone, so it is reported by itself and the
  // later ones can still match.
  size_t at = 0;
  for (const char* line : kLines) {
    const std::string entry = std::string("\t[ATV][TimeshiftMode][ENTRY]: ") + line + "\r\n";
    const size_t found = text.find(entry, at);
    EXPECT_NE(found, std::string::npos) << line << " (in order)";
    if (found != std::string::npos) at = found + entry.size();
  }
  ASSERT_FALSE(names.empty());
  for (const std::u16string& name : names) {
    const std::string entry = "\t[ATV][TimeshiftMode][DEBUG]: Use filter name " + Utf16ToUtf8(name) + "\r\n";
    EXPECT_NE(text.find(entry), std::string::npos) << Utf16ToUtf8(name);
  }
}

// ---- ITimeshiftControl over the maker TimeShift filter ----

class AnalogTimeshiftControl : public AnalogTimeshift {
 protected:
  // The base set-up comes first because it resets the maker script, which would wipe the methods
  // scripted here. The object has a TimeShift filter but no graph, so its control methods can be
  // tested on numbers alone.
  void SetUp() override {
    AnalogTimeshift::SetUp();
    object_ = MakeAnalogObject();
    ASSERT_EQ(object_->m_ZelkFilters.CreateTimeShift(), S_OK);
    // Position 5 reports how many bytes are written and position 6 where reading stands. Both
    // functions look at the fixture's fields at the time of the call, so a test just changes
    // written_ or readPos_.
    ScriptMakerMethod(CLSID_CorvexaTimeShift, IID_ITimeShiftFilter, 5, [this](const MakerCall& call) {
      *call.args[0].As<LONGLONG>() = written_;
      return S_OK;
    });
    ScriptMakerMethod(CLSID_CorvexaTimeShift, IID_ITimeShiftFilter, 6, [this](const MakerCall& call) {
      *call.args[0].As<LONGLONG>() = readPos_;
      return S_OK;
    });
  }
  // Gives the target of the latest seek, or -1 if there was none. The filter receives it as two
  // 32-bit halves, low first. The low half is made unsigned before the join, since a set top bit
  // would otherwise spread into the high half.
  LONGLONG Seeked() {
    const auto seeks = TimeShiftCalls(7);
    if (seeks.empty()) return -1;
    const auto& a = seeks.back().args;
    return (static_cast<LONGLONG>(a[1].value) << 32) | static_cast<uint32_t>(a[0].value);
  }

  ComPtr<CATVCtrl> object_;
  LONGLONG written_ = 0, readPos_ = 0;
};

TEST_F(AnalogTimeshiftControl, WithoutAByteRateThereAreNoSeconds) {
  written_ = 100000000;
  // Started at -1 so that a 0 afterwards shows the method wrote it. Without a byte rate, reads
  // report 0 s, while a seek in seconds fails because it has no byte target.
  LONG seconds = -1;
  EXPECT_EQ(object_->GetTotalBufferTime(&seconds), S_OK);
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(object_->GetReadPos(&seconds), S_OK);
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(object_->SetReadPos(10), E_FAIL);
  EXPECT_EQ(object_->TimeshiftCommand(), E_NOTIMPL);
}

TEST_F(AnalogTimeshiftControl, SeeksKeepTheLagCappedAndClampToTheWrittenEnd) {
  written_ = 100 * 1000 * 1000;
  // The seek leaves 100 - 90 = 10 million bytes up to the written end, but the kept offset stops
  // at 3072000. The second seek, to 200 million, is pulled back to the end, where the offset is 0.
  ASSERT_EQ(object_->SetReadPosBytes(90 * 1000 * 1000), S_OK);
  EXPECT_EQ(Seeked(), 90 * 1000 * 1000);
  EXPECT_EQ(object_->m_nTSReadOffset, 3072000);  // the platform reads as Windows 6
  ASSERT_EQ(object_->SetReadPosBytes(200 * 1000 * 1000), S_OK);
  EXPECT_EQ(Seeked(), 100 * 1000 * 1000);
  EXPECT_EQ(object_->m_nTSReadOffset, 0);

  // At 600000 bytes a second the 60000000 written bytes are 100 s. Second 120 would be byte
  // 72000000 and is clamped to the end; second 50 is byte 30000000. The offset starts at 5 to show
  // that the clamped seek really sets it to 0.
  object_->m_nTSBytesPerSecond = 600000;
  written_ = 60000000;
  object_->m_nTSReadOffset = 5;
  ASSERT_EQ(object_->SetReadPos(120), S_OK);
  EXPECT_EQ(Seeked(), 60000000);
  EXPECT_EQ(object_->m_nTSReadOffset, 0);
  ASSERT_EQ(object_->SetReadPos(50), S_OK);
  EXPECT_EQ(Seeked(), 30000000);
  EXPECT_EQ(object_->m_nTSReadOffset, 3072000);

  // Position in seconds behind the lag; a read position at the lag is 0 s.
  readPos_ = 3072000 + 6000000;
  LONG seconds = -1;
  // (9072000 - 3072000) / 600000 = 10 s. The total further down is not reduced by the lag:
  // 60000000 / 600000 = 100 s.
  EXPECT_EQ(object_->GetReadPos(&seconds), S_OK);
  EXPECT_EQ(seconds, 10);
  readPos_ = 3072000;
  EXPECT_EQ(object_->GetReadPos(&seconds), S_OK);
  EXPECT_EQ(seconds, 0);
  EXPECT_EQ(object_->GetTotalBufferTime(&seconds), S_OK);
  EXPECT_EQ(seconds, 100);
}

TEST_F(AnalogTimeshiftControl, PauseResumeAndTheFilterState) {
  ASSERT_EQ(object_->PauseTimeshift(), S_OK);
  EXPECT_EQ(object_->m_bTimeshiftPaused, 1);
  ASSERT_EQ(object_->ResumeTimeshift(), S_OK);
  EXPECT_EQ(object_->m_bTimeshiftPaused, 0);
  // The object's own paused flag is 0 at this point, so the 1 read below can only come from the
  // filter's answer.
  ScriptMakerMethod(CLSID_CorvexaTimeShift, IID_ITimeShiftFilter, 11, [](const MakerCall& call) {
    *call.args[0].As<LONG>() = 1;
    return S_OK;
  });
  LONG paused = 0;
  EXPECT_EQ(object_->IsTimeshiftPaused(&paused), S_OK);
  EXPECT_EQ(paused, 1);
  ScriptMakerMethod(CLSID_CorvexaTimeShift, IID_ITimeShiftFilter, 4, [](const MakerCall& call) {
    call.args[0].As<LONG>()[4] = 3;  // byte offset 16
    return S_OK;
  });
  // The filter's value 3 is reported as 1: the caller gets a yes or no, not the number itself.
  LONG keep = 0;
  EXPECT_EQ(object_->GetKeepTimeshiftFile(&keep), S_OK);
  EXPECT_EQ(keep, 1);
  EXPECT_EQ(object_->GetKeepTimeshiftFile(nullptr), E_FAIL);

  // An object without a TimeShift filter fails these calls. The null pointer is tested before the
  // filter, since the last call gives E_POINTER and not the E_FAIL of the first.
  ComPtr<CATVCtrl> none = MakeAnalogObject();
  LONGLONG bytes = 0;
  EXPECT_EQ(none->GetTotalBufferSize(&bytes), E_FAIL);
  EXPECT_EQ(none->PauseTimeshift(), E_FAIL);
  EXPECT_EQ(none->SetReadPosBytes(0), E_FAIL);
  EXPECT_EQ(none->GetTotalBufferSize(nullptr), E_POINTER);
}

// ---- engine 2: the stream-buffer sink and the playback object ----

TEST_F(AnalogTimeshift, Engine2EndsInTheSinkAndThePlaybackObjectPlaysIt) {
  // Engine 2 needs a real folder, because the stream-buffer files are kept beside the named file.
  const std::string folder = std::string(std::getenv("CORVEXA_HOME")) + "/sbe/";
  std::filesystem::create_directories(folder);
  ComPtr<CATVCtrl> object = Initialised(0);
  object->m_FilterSettings.m_nTimeshiftEngine = 2;
  object->m_FilterSettings.m_nVideoRenderer = 3;
  const std::u16string file = Utf8ToUtf16(folder + "shift.dvr-ms");
  // A bare file name gives the engine no folder: refused before anything is configured.
  EXPECT_EQ(object->TimeshiftMode(0, 1, 1, 1, TimeshiftBlock(4, u"shift.dvr-ms"), 0, 0, 0, 0), E_INVALIDARG);
  EXPECT_FALSE(object->m_spTimeshiftPlayback);
  // A new object is used after the refusal, so the successful build starts from a clean state and
  // needs its engine settings again.
  object = Initialised(0);
  object->m_FilterSettings.m_nTimeshiftEngine = 2;
  object->m_FilterSettings.m_nVideoRenderer = 3;
  ASSERT_EQ(object->TimeshiftMode(0, 1, 1, 1, TimeshiftBlock(4, file.c_str()), 0, 0, 0, 0), S_OK);
  ASSERT_TRUE(object->m_spTimeshiftPlayback);
  EXPECT_TRUE(Has(object->m_vecFilterNames, u"StreamBufferSink"));
  EXPECT_FALSE(Has(object->m_vecFilterNames, u"Corvexa TimeShift"));
  EXPECT_FALSE(object->m_MSFilters.HasSbeRecorder());
  std::u16string configured;
  DWORD minFiles = 0, maxFiles = 0, seconds = 0;
  ASSERT_EQ(object->m_MSFilters.GetSbeConfig(&configured, &minFiles, &maxFiles, &seconds), S_OK);
  // The configured folder has no closing slash, so one is added for the comparison.
  EXPECT_EQ(Utf16ToUtf8(configured) + "/", folder);
  EXPECT_EQ(minFiles, 4u);
  EXPECT_EQ(maxFiles, 6u);
  EXPECT_EQ(seconds, 7200u);
  // ITimeshiftControl and IBaseGraph now belong to the playback object.
  LONG total = -1;
  EXPECT_EQ(object->GetTotalBufferTime(&total), S_OK);
  // The filter-based control answers this command with E_NOTIMPL, so another result shows that the
  // call went on to the playback object.
  EXPECT_NE(object->TimeshiftCommand(), E_NOTIMPL);
  // Stop with the sink still locked to its stub leaves both as they are.
  EXPECT_EQ(object->Stop(), S_FALSE);
  EXPECT_TRUE(object->m_spTimeshiftPlayback);
  EXPECT_EQ(object->CloseVideo(), S_OK);
  EXPECT_FALSE(object->m_spTimeshiftPlayback);

  // Save to disk: the sink's content recorder on the block's file name.
  object = Initialised(0);
  object->m_FilterSettings.m_nTimeshiftEngine = 2;
  const std::u16string recording = Utf8ToUtf16(folder + "kept.mpg");
  // The sixth argument, save to disk, is what adds the recorder; the build above passed 0 there
  // and had none.
  ASSERT_EQ(object->TimeshiftMode(0, 1, 1, 1, TimeshiftBlock(4, recording.c_str()), 1, 0, 0, 0), S_OK);
  EXPECT_TRUE(object->m_MSFilters.HasSbeRecorder());
  EXPECT_EQ(object->CloseVideo(), S_OK);
}

TEST_F(AnalogTimeshift, StopRebuildsTheSinkAndThePlaybackOnceTheSinkIsFree) {
  const std::string folder = std::string(std::getenv("CORVEXA_HOME")) + "/rebuild/";
  std::filesystem::create_directories(folder);
  ComPtr<CATVCtrl> object = Initialised(0);
  object->m_FilterSettings.m_nTimeshiftEngine = 2;
  const std::u16string file = Utf8ToUtf16(folder + "shift.dvr-ms");
  ASSERT_EQ(object->TimeshiftMode(0, 1, 1, 1, TimeshiftBlock(4, file.c_str()), 0, 0, 0, 0), S_OK);
  const std::string stub = object->m_MSFilters.GetSbeFileName();
  // The engine gives up its stub only with the sink: a sink that has not locked a profile yet
  // takes its place, as after the buffer's owner let it go.
  ComPtr<IBaseFilter> old = object->m_MSFilters.GetStreamBufferSink();
  // The old sink leaves both the graph and this variable before its successor is created, so that
  // its last references can go and the stub becomes free.
  object->GraphBuilder()->RemoveFilter(old.Get());
  old.Reset();
  ASSERT_EQ(object->m_MSFilters.CreateStreamBufferSink(), S_OK);
  object->GraphBuilder()->AddFilter(object->m_MSFilters.GetStreamBufferSink().Get(), u"StreamBufferSink");
  // Holding this reference keeps the sink's address from being used again, which makes the pointer
  // comparison after Stop meaningful.
  ComPtr<IBaseFilter> unlocked = object->m_MSFilters.GetStreamBufferSink();
  // S_FALSE would pass this check as well, and that is what Stop returns while the sink is locked.
  // The different sink pointer below is the proof of a rebuild.
  EXPECT_TRUE(SUCCEEDED(object->Stop()));
  ComPtr<IBaseFilter> rebuilt = object->m_MSFilters.GetStreamBufferSink();
  ASSERT_TRUE(rebuilt);
  EXPECT_NE(rebuilt.Get(), unlocked.Get());
  ULONG inputs = 0, outputs = 0;
  CBaseGraph::CountFilterPins(rebuilt.Get(), &inputs, &outputs);
  int connected = 0;
  // Inputs are counted by whether they have a peer, not by their total, because the sink may also
  // offer unconnected ones.
  for (ULONG i = 0; i < inputs; ++i) {
    ComPtr<IPin> pin, peer;
    if (SUCCEEDED(CBaseGraph::GetPin(rebuilt.Get(), PINDIR_INPUT, static_cast<int>(i), &pin)) && pin &&
        SUCCEEDED(pin->ConnectedTo(&peer)) && peer)
      ++connected;
  }
  EXPECT_EQ(connected, 2);  // the demultiplexer's video and audio again
  EXPECT_TRUE(object->m_spTimeshiftPlayback);
  EXPECT_EQ(object->m_MSFilters.GetSbeFileName(), stub);  // the same stub, played again
  EXPECT_EQ(object->CloseVideo(), S_OK);
}

// The viewer paused the time-shift, then the computer slept: after the wake the picture is still
// held where it was paused, on the stream buffer's playback object.
TEST_F(AnalogTimeshift, ResumeAfterASleepKeepsAPausedTimeShiftPaused) {
  // Created before the graph object, so the object's timers run on virtual time from the start and
  // the clock is destroyed after them.
  VirtualClock clock;
  const std::string folder = std::string(std::getenv("CORVEXA_HOME")) + "/sleep/";
  std::filesystem::create_directories(folder);
  ComPtr<CATVCtrl> object = Initialised(0);
  object->m_FilterSettings.m_nTimeshiftEngine = 2;
  const std::u16string file = Utf8ToUtf16(folder + "shift.dvr-ms");
  ASSERT_EQ(object->TimeshiftMode(0, 1, 1, 1, TimeshiftBlock(4, file.c_str()), 0, 0, 0, 0), S_OK);
  ASSERT_TRUE(SUCCEEDED(object->Run()));
  ASSERT_EQ(object->PauseTimeshift(), S_OK);
  LONG paused = 0;
  ASSERT_EQ(object->IsTimeshiftPaused(&paused), S_OK);
  ASSERT_EQ(paused, 1);
  IPowerBroadcastCtrl* power = object.Get();
  // The result is not checked here; the test rests on the resume tick and on the paused state
  // after it.
  power->ProcessSuspend();
  ASSERT_EQ(power->ProcessResume(), S_OK);
  // The clock moves in small steps because the resume thread starts its waits whenever it gets
  // there, and one large step could pass before a wait begins. The loop gives up after 2000 steps,
  // 100 s of virtual time.
  for (int i = 0; i < 2000 && object->m_nResumeTicksDone.load() == 0; ++i) {
    clock.Advance(50);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(object->m_nResumeTicksDone.load(), 1);
  // Cleared so that the 1 expected below comes from the new query and is not left over from before
  // the sleep.
  paused = 0;
  EXPECT_EQ(object->IsTimeshiftPaused(&paused), S_OK);
  EXPECT_EQ(paused, 1);
  object->Stop();
  EXPECT_EQ(object->CloseVideo(), S_OK);
}

}  // namespace
