// The routing tables of the ATSC classes on the traced fake graph objects (as routing_test.cpp).
#include <gtest/gtest.h>

#include "player/device/variants/tests/routing_fixture.h"

namespace variant_testing {
namespace {

// Runs the two ATSC device classes through tables of single calls and compares the return value,
// the calls that reach the analog and digital fakes, and in some rows a log line. A row reads:
// name, analog mode, refused interfaces, failing methods, the call, expected result, analog trace,
// digital trace, log. The outs and results maps must be filled before Run, which copies them into
// new fakes for every row. This helper gives the lambdas the type RouteOp.
RouteOp Op(RouteOp f) { return f; }

using RoutingAtsc = Routing;

TEST_F(RoutingAtsc, CATSCTV) {
  // S_FALSE is a success code, yet the SetCountry row expects 0, so only S_OK counts there. Both
  // maps stay in force for the second Run of this test too.
  results = {{"SetCountry", S_FALSE}};
  outs = {{"GetModulationMode", 11}};
  Run<CATSCTV>(kAtscBit, 0, {
      {"tune, version 4", false, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 1, "",
       "SetATSCProgramWEx2(4196B)"},
      {"country only on S_OK", false, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetCountry(7); }), 0, "",
       "SetCountry(7)"},
      {"QAM input refused", false, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetInSource(9, 1); }), 0, "", ""},
      {"ATSC input", false, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetInSource(8, 1); }), 1, "", ""},
      {"no decoder", false, {}, {}, Op([](VariantDevice& d) -> BOOL {
         INT f = 0;
         return d.GetDecoderTVFormat(&f);
       }),
       0, "", ""},
      {"guide count tries down", false, {}, {"GetEPGServiceCountWEx2"}, Op([](VariantDevice& d) -> BOOL {
         // The newer count method is made to fail, so the trace must show a second, older one
         // being tried, and its success decides the result.
         INT n = 0;
         return d.GetEpgCount(&n);
       }),
       1, "", "GetEPGServiceCountWEx2(&) GetAtscEPGServiceCountWEx(&)"},
      {"rating tables not offered", false, {}, {}, Op([](VariantDevice& d) -> BOOL {
         // No graph call is expected, but the refusal must still be logged.
         INT n = 0;
         return d.GetRRTCount(&n);
       }),
       0, "", "", "GetRRTCount(bRetval=0)"},
      {"stream mute", false, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.DTVSetStreamMute(0); }), 1, "",
       "DTVSetStreamMute(0)", "DTVSetStreamMute(bResult=1)"},
  });
  // Interfaces are taken at initialisation: refusals before it decide the version.
  const std::vector<GUID> onlyVersion1 = {IID_IATSCProgramControl2, IID_IATSCProgramControl3, IID_IATSCProgramControl4};
  // Refusing versions 2 to 4 has to happen before DeviceInitial, hence the last argument; a row's
  // own refusals come after it and work only for interfaces asked for later, such as the
  // modulation control. Without that control the tune goes ahead, but if the control is there and
  // SetModulationMode fails, SetATSCProgram is not called.
  Run<CATSCTV>(kAtscBit, 0, {
      {"version 1 with modulation", false, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 1,
       "", "SetModulationMode(23) SetATSCProgram(324B)"},
      {"modulation refused", false, {IID_IDTVModulationControl}, {},
       Op([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 1, "", "SetATSCProgram(324B)"},
      {"modulation failing", false, {}, {"SetModulationMode"},
       Op([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 0, "", "SetModulationMode(23)"},
      {"version 1 read, modulation asked after", false, {}, {}, Op([](VariantDevice& d) -> BOOL {
         // The 11 comes from the faked GetModulationMode, so it proves that the second call's
         // answer ends up in the program.
         BaseProgramInfo p;
         return d.GetCurrentProgram(&p) && p.Modulation == 11;
       }),
       1, "", "GetATSCProgram(?) GetModulationMode(&)"},
  }, onlyVersion1);
}

TEST_F(RoutingAtsc, CATSCHybridTV) {
  // Both formats already equal the 16 the rows set. The tuner row then expects only the read and
  // no set, while the decoder row expects the set without a read.
  outs = {{"GetTunerTVFormat", 16}, {"GetDecoderTVFormat", 16}, {"GetInputSource", 4}};
  // Digital rows first select input 8 and analog rows input 1, which decides whether the hybrid
  // device tunes or refuses.
  Run<CATSCHybridTV>(kAtscBit | kAnalogTVBit | kFMBit | kCompositeBit, 8, {
      {"tune in digital mode", false, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 1, "",
       "SetATSCProgramWEx2(4196B)"},
      {"tune refused in analog mode", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 0,
       "", ""},
      {"audio PID refused in analog mode", true, {}, {}, Op([](VariantDevice& d) -> BOOL {
         INT pid = 0;
         return d.GetAudioPID(&pid);
       }),
       0, "", ""},
      {"D-Sub refused", false, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetInSource(13, 1); }), 0, "", ""},
      {"tuner format compared with the tuner's format", true, {}, {},
       Op([](VariantDevice& d) -> BOOL { return d.SetTunerTVFormat(16); }), 1, "GetTunerTVFormat(&)", ""},
      {"decoder format not compared", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetDecoderTVFormat(16); }),
       1, "SetDecoderTVFormat(16)", ""},
      {"next audio, analog mode", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetNextAudio(); }), 1,
       "SetTVAudioMode(-1)", "", "Device Test(0) SetNextAudio (1)"},
      {"next audio, digital mode", false, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.SetNextAudio(); }), 1, "",
       "SetNextAudio()", "Device Test(0) SetNextAudio (1)"},
      {"video on FM radio", true, {}, {}, Op([](VariantDevice& d) -> BOOL {
         // Starting at -1 shows that CheckVideo itself writes the 0. With the faked input source
         // 4, the trace holds no call beyond GetInputSource.
         INT present = -1;
         const BOOL r = d.CheckVideo(&present);
         return r && present == 0;
       }),
       1, "GetInputSource(&,&)", "", "Device Test(0) CheckVideo 0(1)"},
      {"stream mute in analog mode: the digital object's", true, {}, {},
       Op([](VariantDevice& d) -> BOOL { return d.DTVSetStreamMute(1); }), 1, "", "DTVSetStreamMute(1)",
       "DTVSetStreamMute(bResult=1)"},
      {"AC-3 output, analog mode too", true, {}, {}, Op([](VariantDevice& d) -> BOOL { return d.EnableAC3Support(1); }), 1,
       "", "EnableAC3Support(1)", "EnableAC3Support 1(1)"},
  });
}

}  // namespace
}  // namespace variant_testing
