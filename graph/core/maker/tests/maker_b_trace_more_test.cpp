// The catalogue's operations on the 3D, sender, audio-effect and plug-in filters, read from the
// stand-ins' trace: what each call passes, in which order, and what it answers when a filter is
// missing or refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "graph/core/graph_log.h"
#include "graph/core/maker/ccorvexafilters.h"
#include "graph/core/maker/maker_ops_b.h"
#include "interfaces/maker_filter_classes.h"
#include "outside/makerfilters/maker_filters.h"
#include "outside/makerfilters/maker_trace.h"
#include "platform/com/combase.h"
#include "platform/testing/process_home.h"
#include "platform/win32/debug.h"
#include "platform/win32/utf.h"
#include "graph/core/maker/tests/maker_b_trace.h"

namespace {

using maker_b_trace::kHome;
using maker_b_trace::MakerB;

// ---- 3D ----

TEST_F(MakerB, ThreeDOperationsLogTheirEntryAndTheMissingInterface) {
  // The log level is read from "msg.ini" in the current folder when the log loads.
  const auto before = std::filesystem::current_path();
  // The folder must change and the file must exist before the log loads. Unloading first matters
  // because a log that is already loaded would keep the level it had read earlier.
  std::filesystem::current_path(kHome);
  std::ofstream(kHome / "msg.ini", std::ios::binary) << "[DEBUG]\r\nLOG_LEVEL=1\r\n";
  GraphLogUnload();
  GraphLogLoad();
  std::string log;
  // Adds a newline after each text, so the expected log below can be compared line by line. The
  // previous sink is kept for putting back.
  auto previous = SetDebugOutputSink([&](std::u16string_view text) { log += Utf16ToUtf8(text) + "\n"; });

  // Two kinds of absence are set up: the video processor exists but refuses the 3D interface,
  // while the EVR presenter is never created. The first answers E_NOINTERFACE, the second E_FAIL.
  ScriptMakerQuery(CLSID_ZelkVideoProcessor, IID_I3DControl, E_NOINTERFACE);
  ASSERT_EQ(filters.CreateVideoProcessor(), S_OK);
  DWORD layout = 0;
  EXPECT_EQ(filters.SetEvr3dInputLayout(0x1A), E_FAIL);
  EXPECT_EQ(filters.GetEvr3dOutputMethod(&layout), E_FAIL);
  EXPECT_EQ(filters.SetVideoProcessor3dOutputMethod(0x200), E_NOINTERFACE);
  EXPECT_EQ(filters.GetVideoProcessor3dInputLayout(&layout), E_NOINTERFACE);

  // The sink refers to the local string, so it has to be replaced before the test ends. The log is
  // unloaded as well, so the level set here doesn't last into other tests.
  SetDebugOutputSink(previous);
  GraphLogUnload();
  std::filesystem::remove(kHome / "msg.ini");
  std::filesystem::current_path(before);
  // The whole text is compared, so wording and order count. Four operations were called but there
  // are only three entry lines: GetEvr3dOutputMethod writes none. Values are logged in
  // hexadecimal.
  EXPECT_EQ(log,
            "[CCorvexaFilters][SetEvr3dInputLayout][ENTRY]: dwInputLayout = 0x1A\n"
            "[CCorvexaFilters][SetVideoProcessor3dOutputMethod][ENTRY]: dwOutputMethod = 0x200\n"
            "[CCorvexaFilters][GetVideoProcessor3dInputLayout][ENTRY]:\n"
            "[CCorvexaFilters][GetEvr3dInputLayout][DEBUG]: no interface\n");
}

// Follows the 3D calls to two different filters, the presenter's shared interface and the
// converter, and checks the position each call lands on.
TEST_F(MakerB, ThreeDCallsReachTheSharedInterfaceAndTheConverter) {
  ASSERT_EQ(filters.CreateEvr3dPresenter(), S_OK);
  ASSERT_EQ(filters.CreateConverter3D(), S_OK);
  DWORD layout = 0;
  EXPECT_EQ(filters.SetEvr3dInputLayout(3), S_OK);
  EXPECT_EQ(filters.GetEvr3dInputLayout(nullptr), E_POINTER);
  EXPECT_EQ(filters.GetEvr3dInputLayout(&layout), S_OK);
  // Position 3 is the setter and 4 the getter. The getter appears only once because the null
  // pointer was turned away before the filter was called.
  EXPECT_EQ(Positions(IID_I3DControl), (std::vector<UINT>{3, 4}));
  ScriptMakerMethod(CLSID_Corvexa3DConverter, IID_IConverter3D, 3, [](const MakerCall&) { return E_FAIL; });
  EXPECT_EQ(filters.SetConverterDepthPosition(0.25f), S_OK) << "a refused depth is not seen";
  // The refused call is still in the trace with its argument. 0.25 is exact in binary, so the
  // comparison needs no tolerance.
  EXPECT_EQ(MakerTrace(IID_IConverter3D).back().args[0].real, 0.25);
  EXPECT_EQ(filters.GetConverterDepthField(nullptr), E_POINTER);
  EXPECT_EQ(filters.SetConverterMode(1), S_OK);
  EXPECT_EQ(MakerTrace(IID_IConverter3D).back().position, 9u);
}

// ---- network stream sender ----

TEST_F(MakerB, SenderOperationsMakeTheirCallsInOrder) {
  // One expected call: interface, method position and arguments, the latter widened to 64 bits as
  // the trace's are.
  struct Call {
    const IID* iid;
    UINT position;
    std::vector<int64_t> args;
  };
  // The argument values all differ within a row, so a swapped pair would show. In "pair mode", for
  // example, 11 and 12 come last in the operation but reach the transport interface before 21 to
  // 24 reach the stream interface.
  const struct {
    const char* name;
    HRESULT (*run)(CCorvexaFilters&);  // the lambdas capture nothing
    std::vector<Call> calls;
  } cases[] = {
      {"stream mode",
       [](auto& f) { return f.SetAmsSenderStreamMode(11, 12, 21, 22, 23, 24); },
       {{&IID_IAmsTransport, 3, {1}},
        {&IID_IAmsStream, 3, {1}},
        {&IID_IAmsStream, 5, {11}},
        {&IID_IAmsStream, 7, {12}},
        {&IID_IAmsStream, 14, {21, 22, 23, 24}}}},
      {"stream target",
       [](auto& f) { return f.SetAmsSenderStreamTarget(11, 12, 31); },
       {{&IID_IAmsTransport, 3, {1}},
        {&IID_IAmsStream, 3, {1}},
        {&IID_IAmsStream, 5, {11}},
        {&IID_IAmsStream, 7, {12}},
        {&IID_IAmsStream, 13, {31}}}},
      {"pair mode",
       [](auto& f) { return f.SetAmsSenderPairMode(21, 22, 23, 24, 11, 12); },
       {{&IID_IAmsTransport, 3, {1}},
        {&IID_IAmsTransport, 5, {11, 12}},
        {&IID_IAmsStream, 3, {0}},
        {&IID_IAmsStream, 9, {0}},
        {&IID_IAmsStream, 14, {21, 22, 23, 24}}}},
      {"pair target",
       [](auto& f) { return f.SetAmsSenderPairTarget(31, 11, 12); },
       {{&IID_IAmsTransport, 3, {1}},
        {&IID_IAmsTransport, 5, {11, 12}},
        {&IID_IAmsStream, 3, {0}},
        {&IID_IAmsStream, 9, {0}},
        {&IID_IAmsStream, 13, {31}}}},
      {"HTTP",
       [](auto& f) { return f.SetAmsSenderHttpParam(11, 12); },
       {{&IID_IAmsTransport, 3, {3}}, {&IID_IAmsTransport, 5, {11, 12}}}},
      {"RTSP",
       [](auto& f) { return f.SetAmsSenderRtspParam(11, 12, 21, 22); },
       {{&IID_IAmsTransport, 3, {2}}, {&IID_IAmsRtspControl, 3, {11, 12, 21, 22}}}},
      {"RTSP SSRC",
       [](auto& f) { return f.SetAmsSenderRtspSsrc(21, 11); },
       {{&IID_IAmsRtspControl, 14, {21}}, {&IID_IAmsRtspControl, 16, {11}}}},
      {"RTSP client",
       [](auto& f) { return f.SetAmsSenderRtspClientDesc(11, 21); },
       {{&IID_IAmsRtspControl, 18, {11, 21}}}},
      {"stream value", [](auto& f) { return f.SetAmsSenderStreamValue(21); }, {{&IID_IAmsStream, 18, {21}}}},
      {"session",
       [](auto& f) { return f.SetAmsSenderSessionValues(1, 2, 3, 4, 5, 6, 7); },
       {{&IID_IAmsRtspControl, 12, {1, 2, 3, 4, 5, 6, 7}}}},
      {"transport 3", [](auto& f) { return f.SetAmsSenderTransport3(); }, {{&IID_IAmsTransport, 3, {3}}}},
  };
  // First pass, before any sender exists: each operation must report the missing filter.
  for (const auto& c : cases) EXPECT_EQ(c.run(filters), E_POINTER) << c.name << ": empty member";
  ASSERT_EQ(filters.CreateAmsSender(), S_OK);
  for (const auto& c : cases) {
    // Cleared for each case, so the trace holds only the calls of the operation under test.
    ClearMakerTrace();
    EXPECT_EQ(c.run(filters), S_OK) << c.name;
    const auto trace = MakerTrace();
    // Ends the test on a different count, because the loop below indexes the expected calls by the
    // trace's length.
    ASSERT_EQ(trace.size(), c.calls.size()) << c.name;
    for (size_t i = 0; i < trace.size(); ++i) {
      EXPECT_EQ(trace[i].iid, *c.calls[i].iid) << c.name << " call " << i;
      EXPECT_EQ(trace[i].position, c.calls[i].position) << c.name << " call " << i;
      EXPECT_EQ(Args(trace[i]), c.calls[i].args) << c.name << " call " << i;
    }
  }
  // The operations that take a target or session values turn away a zero in these places with
  // E_POINTER.
  EXPECT_EQ(filters.SetAmsSenderStreamTarget(11, 12, 0), E_POINTER);
  EXPECT_EQ(filters.SetAmsSenderPairTarget(0, 11, 12), E_POINTER);
  EXPECT_EQ(filters.SetAmsSenderSessionValues(1, 0, 3, 4, 5, 6, 7), E_POINTER);
}

// Separates two ways to fail: a call that is refused ends the operation, while an interface the
// filter doesn't have is passed over and the remaining ones are still called.
TEST_F(MakerB, SenderStopsAtTheFirstRefusalAndSkipsAMissingInterface) {
  ASSERT_EQ(filters.CreateAmsSender(), S_OK);
  // The transport call comes first in stream mode, so its refusal must reach the caller and leave
  // the stream interface untouched.
  ScriptMakerMethod(CLSID_CorvexaAmsSender, IID_IAmsTransport, 3, [](const MakerCall&) { return E_ACCESSDENIED; });
  EXPECT_EQ(filters.SetAmsSenderStreamMode(11, 12, 21, 22, 23, 24), E_ACCESSDENIED);
  EXPECT_TRUE(MakerTrace(IID_IAmsStream).empty());

  // Removes the refusal scripted above; from here the transport interface is missing altogether.
  // The sender is created again so that the new script applies to it from the start.
  ResetMakerScript();
  ScriptMakerQuery(CLSID_CorvexaAmsSender, IID_IAmsTransport, E_NOINTERFACE);
  ScriptMakerMethod(CLSID_CorvexaAmsSender, IID_IAmsStream, 14, [](const MakerCall&) { return S_FALSE; });
  ASSERT_EQ(filters.CreateAmsSender(), S_OK);
  ClearMakerTrace();
  EXPECT_EQ(filters.SetAmsSenderStreamMode(11, 12, 21, 22, 23, 24), S_FALSE) << "the last stream call's result";
  // All four stream calls are made without the transport one. The last answers S_FALSE, which
  // isn't turned into S_OK.
  EXPECT_EQ(Positions(IID_IAmsStream), (std::vector<UINT>{3, 5, 7, 14}));

  // The transport interface is still refused, since the script wasn't reset, so now both
  // interfaces this operation uses are missing.
  ScriptMakerQuery(CLSID_CorvexaAmsSender, IID_IAmsRtspControl, E_NOINTERFACE);
  ASSERT_EQ(filters.CreateAmsSender(), S_OK);
  EXPECT_EQ(filters.SetAmsSenderRtspParam(11, 12, 21, 22), E_NOINTERFACE) << "the last interface's query";
}

// ---- audio effect, property road ----

class WaveEffectProperties : public MakerB {
 protected:
  // The base set-up comes first because it clears the script, which would remove the two methods
  // scripted here. The effect is created last, with both already in place.
  void SetUp() override {
    MakerB::SetUp();
    // The analyser record's spectrum holds i at i; volume and mute are kept between calls.
    ScriptMakerMethod(CLSID_CorvexaWaveEffect, IID_IMakerProperties, 4, [this](const MakerCall& call) {
      // Position 4 reads a record: the first argument picks it and the second points to its
      // fields. Records other than 0 and 3 are left unwritten.
      LONG* fields = call.args[1].As<LONG>();
      switch (call.args[0].value) {
        case 0:
          // The first field is the analyser's on state and the spectrum follows it. S_FALSE is
          // returned so that the tests can tell the filter's own result from a plain S_OK made up
          // by the catalogue.
          fields[0] = 1;
          for (LONG i = 0; i < 258; ++i) fields[1 + i] = i;
          return S_FALSE;
        case 3:
          std::memcpy(fields, volume, sizeof(volume));
          return S_OK;
        default:
          return S_OK;
      }
    });
    ScriptMakerMethod(CLSID_CorvexaWaveEffect, IID_IMakerProperties, 3, [this](const MakerCall& call) {
      // Position 3 writes a record. Keeping what arrives lets the read method above hand the
      // volume record back, as a filter with a memory would.
      const LONG* fields = call.args[1].As<LONG>();
      if (call.args[0].value == 3) std::memcpy(volume, fields, sizeof(volume));
      if (call.args[0].value == 1) std::memcpy(equalizer, fields, sizeof(equalizer));
      return S_OK;
    });
    ASSERT_EQ(filters.CreateWaveEffect(), S_OK);
  }
  // The second field is the mute state and the third the volume, as the tests below show.
  LONG volume[3] = {0, 0, 0};
  // The first field is the on state; the ten gains start at the third, stored as the bits of
  // floats.
  LONG equalizer[12] = {};
};

TEST_F(WaveEffectProperties, SpectrumSamplesEveryStepthBandTimesTen) {
  // The step is 128 / count in whole numbers, and value i is ten times band i * step. For 16 the
  // step is 8, giving 0, 80, 160; for 3 it is 42, giving 0, 420, 840. A count above 128 makes the
  // step 0.
  const struct {
    LONG count;
    std::vector<LONG> values;
  } cases[] = {
      {16, {0, 80, 160, 240, 320, 400, 480, 560, 640, 720, 800, 880, 960, 1040, 1120, 1200}},
      {3, {0, 420, 840}},
      {130, std::vector<LONG>(130, 0)},  // step 0: band 0 throughout
  };
  for (const auto& c : cases) {
    // Filled with -1, which no expected result contains, so an entry left unwritten would show.
    std::vector<LONG> values(size_t(c.count), -1);
    EXPECT_EQ(filters.GetWaveEffectSpectrum(values.data(), c.count), S_FALSE) << c.count;
    EXPECT_EQ(values, c.values) << c.count;
  }
  LONG untouched = -1;
  // A count of zero still asks the filter and returns its answer but writes nothing; a negative
  // one is an invalid argument.
  EXPECT_EQ(filters.GetWaveEffectSpectrum(&untouched, 0), S_FALSE);
  EXPECT_EQ(untouched, -1);
  EXPECT_EQ(filters.GetWaveEffectSpectrum(&untouched, -1), E_INVALIDARG);
  EXPECT_EQ(filters.GetWaveEffectSpectrum(nullptr, 4), E_POINTER);
}

// Mute and volume share one record, so setting either has to read the record, change its own field
// and write everything back.
TEST_F(WaveEffectProperties, VolumeAndMuteKeepEachOther) {
  EXPECT_EQ(filters.SetWaveEffectVolume(2), S_OK);
  EXPECT_EQ(filters.SetWaveEffectMute(1), S_OK);
  EXPECT_EQ(std::vector<LONG>(volume, volume + 3), (std::vector<LONG>{1, 1, 2}));
  // Volume 0 and mute are separate states: the mute field stays 1 here, and unmuting afterwards
  // leaves the volume at 0.
  EXPECT_EQ(filters.SetWaveEffectVolume(0), S_OK);
  EXPECT_EQ(std::vector<LONG>(volume, volume + 3), (std::vector<LONG>{1, 1, 0}));
  EXPECT_EQ(filters.SetWaveEffectMute(0), S_OK);
  // Start at -1, so the zeros expected below must really have been written.
  LONG mute = -1, level = -1;
  EXPECT_EQ(filters.GetWaveEffectMute(&mute), S_OK);
  EXPECT_EQ(filters.GetWaveEffectVolume(&level), S_OK);
  EXPECT_EQ(mute, 0);
  EXPECT_EQ(level, 0);
}

TEST_F(WaveEffectProperties, EqualizerAndAnalyserSwitch) {
  float gains[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  EXPECT_EQ(filters.SetWaveEffectEqualizer(1, gains), S_OK);
  EXPECT_EQ(equalizer[0], 1);
  // Compared as bytes, because the record's fields are integers while the gains are floats.
  EXPECT_EQ(std::memcmp(&equalizer[2], gains, sizeof(gains)), 0);
  // Switching off writes zeros for all ten gains, even though the caller passed real ones.
  EXPECT_EQ(filters.SetWaveEffectEqualizer(0, gains), S_OK);
  EXPECT_EQ(std::vector<LONG>(equalizer, equalizer + 12), std::vector<LONG>(12, 0)) << "ten zero gains";
  EXPECT_EQ(filters.SetWaveEffectEqualizer(1, nullptr), E_POINTER);
  LONG enable = 0;
  EXPECT_EQ(filters.GetWaveEffectEqualizer(&enable, nullptr), E_POINTER);
  EXPECT_EQ(filters.GetWaveEffectEqualizer(nullptr, gains), E_POINTER);

  // Cleared first, to show that a state of 0 is turned away before the filter is called at all.
  ClearMakerTrace();
  EXPECT_EQ(filters.SetWaveEffectSpectrumState(0), E_POINTER);
  EXPECT_TRUE(MakerTrace().empty());
  // Any non-zero state is accepted. The value read back is the scripted record's 1, not the 5
  // passed here.
  EXPECT_EQ(filters.SetWaveEffectSpectrumState(5), S_OK);
  LONG on = 0;
  EXPECT_EQ(filters.GetWaveEffectSpectrumState(&on), S_FALSE);
  EXPECT_EQ(on, 1);
}

// ---- plug-in ----

TEST_F(MakerB, PlugInMapPassesArgumentsToItsPositionAfterItsChecks) {
  // Six different values, so an argument passed in the wrong place would show in the trace.
  const LONG_PTR a = 0x1111, b = 0x2222, c = 0x3333, d = 4, e = 5, f = 0x6666;
  ASSERT_EQ(filters.CreatePlugIn(), S_OK);
  // Walks the catalogue's own table, so a row added there is tested without a change here.
  for (const auto& row : maker_ops::kPlugInMap) {
    SCOPED_TRACE("filter position " + std::to_string(row.filterPosition));
    const auto* method = FindMakerMethod(IID_IPlugInFilter, UINT(row.filterPosition));
    ASSERT_NE(method, nullptr);
    // The method's description has one character for each argument, so its length says how many of
    // the six should reach the filter; the rest must not appear.
    const size_t count = std::strlen(method->kinds);
    const LONG_PTR all[6] = {a, b, c, d, e, f};
    ClearMakerTrace();
    maker_ops::PlugInArguments args = {a, b, c, d, e, f};
    EXPECT_EQ(filters.PlugInOperation(row.filterPosition, args), S_OK);
    const auto calls = MakerTrace(IID_IPlugInFilter);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].position, UINT(row.filterPosition));
    EXPECT_EQ(Args(calls[0]), std::vector<int64_t>(all, all + count));
    // The two columns number arguments from 1, and 0 means there is nothing to check. A 6, for
    // instance, clears withNull[5]; the call must then give the row's own result and never reach
    // the filter.
    for (int checked : {row.mustNotBeNull, row.alsoNotNull}) {
      if (!checked) continue;
      maker_ops::PlugInArguments withNull = {a, b, c, d, e, f};
      withNull[checked - 1] = 0;
      ClearMakerTrace();
      EXPECT_EQ(filters.PlugInOperation(row.filterPosition, withNull), row.nullResult);
      EXPECT_TRUE(MakerTrace().empty());
    }
  }
  EXPECT_EQ(maker_ops::FindPlugInRow(3)->hostPosition, 7);
  EXPECT_EQ(maker_ops::FindPlugInRow(3)->nullResult, E_FAIL) << "host 7's sixth argument";
  CCorvexaFilters empty;
  maker_ops::PlugInArguments none = {};
  EXPECT_EQ(empty.PlugInOperation(3, none), E_FAIL) << "the member is tested before the arguments";
}

TEST_F(MakerB, SettingsChangeNoticeCarriesItsMask) {
  ASSERT_EQ(filters.CreatePlugIn(), S_OK);
  // Only the variable's address matters: it has to reach the filter unchanged beside the mask.
  int state = 0;
  // One notice for each mask, each checked alone in a cleared trace, so the bits have to be passed
  // on exactly as given.
  for (DWORD mask :
       {DWORD(maker_ops::kPlugInHue), DWORD(maker_ops::kPlugInSaturation), DWORD(maker_ops::kPlugInOverscan)}) {
    ClearMakerTrace();
    EXPECT_EQ(filters.PlugInOperation17(mask, &state), S_OK);
    EXPECT_EQ(Args(MakerTrace(IID_IPlugInFilter).at(0)),
              (std::vector<int64_t>{mask, int64_t(reinterpret_cast<intptr_t>(&state))}));
  }
  // A null state pointer is turned away whatever the mask says.
  EXPECT_EQ(filters.PlugInOperation17(0x200, nullptr), E_POINTER);
}

}  // namespace
