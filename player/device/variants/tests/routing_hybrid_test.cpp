// The routing table of the DVB-T hybrid on the traced fake graph objects (as routing_test.cpp).
#include <gtest/gtest.h>

#include "player/device/variants/tests/routing_fixture.h"

namespace variant_testing {
namespace {

// Checks which of a HybridTV's two graph objects, analog or digital, a device call reaches. A row
// names the mode (true for analog), the interfaces refused, the operation, its result, then the
// calls expected on the analog and on the digital object, and in some rows a log line. HybridOp
// passes each lambda into the table as a RouteOp. The values the fake getters answer with go into
// outs before Run plays the rows, as several expected results depend on them.
RouteOp HybridOp(RouteOp f) { return f; }

using RoutingHybrid = Routing;

TEST_F(RoutingHybrid, HybridTV) {
  // These answers decide the compare rows. SetTunerTVFormat(16) matches the tuner's 16 and stops
  // after the getter, while 32 goes on to the setter. Channel 5 is likewise left alone. The
  // decoder also reports 16, yet its row expects the setter, which proves that this class doesn't
  // compare there.
  outs = {{"GetTunerTVFormat", 16}, {"GetDecoderTVFormat", 16}, {"GetTunerChannel", 5}, {"GetInputSource", 12}};
  // Both call columns matter: an empty string means that object must receive no call, so a row
  // also fails when a call goes to the wrong object. In the CA menu row slot 257 is 0x101, whose
  // low byte is 1, hence the expected (1,2).
  Run<HybridTV>(kAnalogTVBit | kFMBit | kDvbTBit, 5, {
      {"tune refused in analog mode", true, {}, {}, HybridOp([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 0,
       "", ""},
      {"tune in digital mode", false, {}, {}, HybridOp([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 1, "",
       "SetDVBTProgram(1628B)"},
      {"country, analog mode", true, {}, {}, HybridOp([](VariantDevice& d) -> BOOL { return d.SetCountry(7); }), 1,
       "SetTunerCountryCode(7)", "", "Device Test(0) SetCountry 7(1)"},
      {"country, digital mode", false, {}, {}, HybridOp([](VariantDevice& d) -> BOOL { return d.SetCountry(7); }), 1, "",
       "SetCountry(7)"},
      {"current service never through version 3", false, {}, {}, HybridOp([](VariantDevice& d) -> BOOL {
         // No interface is refused here, so the expected GetDVBTProgramW shows which version is
         // preferred.
         BaseProgramInfo p;
         return d.GetCurrentProgram(&p);
       }),
       1, "", "GetDVBTProgramW(?)"},
      {"only version 3 offered", false, {IID_IDVBTProgramControl2, IID_IDVBTProgramControl}, {},
       HybridOp([](VariantDevice& d) -> BOOL {
         // With both older interfaces refused the operation must give 0 and make no call, rather
         // than fall back on version 3.
         BaseProgramInfo p;
         return d.GetCurrentProgram(&p);
       }),
       0, "", ""},
      {"tuner format compared with the tuner's format", true, {}, {},
       HybridOp([](VariantDevice& d) -> BOOL { return d.SetTunerTVFormat(16); }), 1, "GetTunerTVFormat(&)", ""},
      {"tuner format set", true, {}, {}, HybridOp([](VariantDevice& d) -> BOOL { return d.SetTunerTVFormat(32); }), 1,
       "GetTunerTVFormat(&) SetTunerTVFormat(32)", "", "Device Test(0) SetTunerTVFormat 32(1)"},
      {"channel compared", true, {}, {}, HybridOp([](VariantDevice& d) -> BOOL { return d.SetAnalogChannel(5); }), 1,
       "GetTunerChannel(&,&)", ""},
      {"decoder format not compared", true, {}, {}, HybridOp([](VariantDevice& d) -> BOOL { return d.SetDecoderTVFormat(16); }),
       1, "SetDecoderTVFormat(16)", "", "Device Test(0) SetDecoderTVFormat 16(1)"},
      {"current audio PID in either mode", true, {}, {}, HybridOp([](VariantDevice& d) -> BOOL {
         // The row runs in analog mode, but the call belongs in the digital column.
         INT pid = 0;
         return d.GetAudioPID(&pid);
       }),
       1, "", "GetAudioPID(&)"},
      {"audio count refused in analog mode", true, {}, {}, HybridOp([](VariantDevice& d) -> BOOL {
         // GetDigitalAudioCount depends on the mode; GetAudioCount, further down, reaches the same
         // digital call even in analog mode.
         INT n = 0;
         return d.GetDigitalAudioCount(&n);
       }),
       0, "", ""},
      {"renderer, analog mode", true, {}, {}, HybridOp([](VariantDevice& d) -> BOOL { return d.SetVideoRender(3); }), 1,
       "SetVideoRender(3)", "", "TEXT(Device Test(0) SetVideoRender 3(1)"},
      {"renderer, digital mode", false, {}, {}, HybridOp([](VariantDevice& d) -> BOOL { return d.SetVideoRender(3); }), 1, "",
       "SetVideoRender(3)"},
      {"next audio, analog mode", true, {}, {}, HybridOp([](VariantDevice& d) -> BOOL { return d.SetNextAudio(); }), 1,
       "SetTVAudioMode(-1)", ""},
      {"next audio, digital mode", false, {}, {}, HybridOp([](VariantDevice& d) -> BOOL { return d.SetNextAudio(); }), 1, "",
       "SetNextAudio()"},
      {"CA menu in analog mode too, slot and choice as bytes", true, {}, {},
       HybridOp([](VariantDevice& d) -> BOOL { return d.ZelkCaSendSelectedChoice(257, 2); }), 1, "",
       "ZelkCaSendSelectedChoice(1,2)"},
      {"dump refused in analog mode", true, {}, {},
       HybridOp([](VariantDevice& d) -> BOOL { return d.StartTsDump(u"/tmp/a.ts", 1, 2); }), 0, "", ""},
      {"audio count in either mode", true, {}, {}, HybridOp([](VariantDevice& d) -> BOOL {
         INT n = 0;
         return d.GetAudioCount(&n);
       }),
       1, "", "GetDigitalAudioCount(&)", "Device Test(0) GetAudioCount 0(1)"},
      {"signal on D-Sub: none, without asking", true, {}, {}, HybridOp([](VariantDevice& d) -> BOOL {
         // Starting at -1 shows that both zeros were written by GetSignalPresent and weren't left
         // over. The row's result is 1 only if the call succeeds and both outputs are 0.
         INT present = -1, strength = -1;
         return d.GetSignalPresent(&present, &strength) && present == 0 && strength == 0;
       }),
       1, "GetInputSource(&,&)", ""},
      {"H.264 by the flag, not the mode: analog", false, {}, {}, HybridOp([](VariantDevice& d) -> BOOL {
         // The first argument, 1, picks the analog object although the row runs in digital mode.
         // It isn't passed on: the call gets 1,2,3 and the nine output pointers.
         INT m[9] = {};
         return d.GetH264SupportFormat(1, 1, 2, 3, m, m + 1, m + 2, m + 3, m + 4, m + 5, m + 6, m + 7, m + 8);
       }),
       1, "GetH264RecordCaps(1,2,3,&,&,&,&,&,&,&,&,&)", ""},
      {"H.264 by the flag, not the mode: digital", true, {}, {}, HybridOp([](VariantDevice& d) -> BOOL {
         // The reverse case: flag 0 picks the digital object in analog mode, and the 7 is passed
         // on.
         INT b = 0, c = 0, e = 0;
         return d.GetH264SupportProfile(0, 7, &b, &c, &e);
       }),
       1, "", "GetH264RecordProfileCaps(7,&,&,&)"},
      {"stream mute in analog mode: the digital object's", true, {}, {},
       HybridOp([](VariantDevice& d) -> BOOL { return d.DTVSetStreamMute(1); }), 1, "", "DTVSetStreamMute(1)",
       "DTVSetStreamMute(bResult=1)"},
  });
}

}  // namespace
}  // namespace variant_testing
