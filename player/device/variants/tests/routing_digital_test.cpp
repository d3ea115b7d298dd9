// The routing table of the DVB-T class on the traced fake graph objects (as routing_test.cpp).
#include <gtest/gtest.h>

#include "player/device/variants/tests/routing_fixture.h"

namespace variant_testing {
namespace {

// Runs the DVB-T device class through tables of single calls on fake graph objects, first as a
// plain DVB-T card, then with DVB-C and with DVB-S added to its mask. The rows pin down which
// program control and record size a call uses, when it falls back or gives up, and which calls
// must not reach the graph at all. The mask and the input chosen before a row decide the route, so
// the same call can expect different traces in different tables. This helper gives the lambdas the
// type RouteOp.
RouteOp DigitalOp(RouteOp f) { return f; }

using RoutingDigital = Routing;

TEST_F(RoutingDigital, DigitalTV) {
  // Matches the PID that the SetAudioPID row asks for, so that row expects the read alone and no
  // set call.
  outs = {{"GetAudioPID", 101}};
  // The same success code is judged in two ways: the program count accepts S_FALSE and returns 1,
  // while the sub-program mute takes only S_OK and returns 0.
  results = {{"GetDVBTProgramInfoCountW", S_FALSE}, {"Set1TMPMute", S_FALSE}};
  // Refusals in these rows are added after DeviceInitial and still change the tune from the
  // 1628-byte to the 1608-byte record, so the DVB-T control is asked for at the time of the call.
  // A refused interface leads to an older version; a failing call on the newest one ends the
  // attempt.
  Run<DigitalTV>(kDvbTBit, 0, {
      {"tune, newest version", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 1, "",
       "SetDVBTProgram(1628B)"},
      {"version 3 refused", false, {IID_IDVBTProgramControl3}, {},
       DigitalOp([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 1, "", "SetDVBTProgramW(1608B)"},
      {"newest failing: no older try", false, {}, {"SetDVBTProgram"},
       DigitalOp([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 0, "", "SetDVBTProgram(1628B)"},
      {"country by the DVB-T interface", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL { return d.SetCountry(7); }), 1, "",
       "SetCountry(7)"},
      {"current service, two passes", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         // One read needs both graph calls, in this order; a single GetDVBTProgramW is not enough
         // to match the trace.
         BaseProgramInfo p;
         return d.GetCurrentProgram(&p);
       }),
       1, "", "GetDVBTProgramW(?) GetDVBTProgramWEx(?)"},
      {"count while parsing", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         INT n = -1;
         return d.GetDVBTProgramInfoCount(&n);
       }),
       1, "", "GetDVBTProgramInfoCountW(&)"},
      {"audio PID already selected", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL { return d.SetAudioPID(101); }), 1, "",
       "GetAudioPID(&)"},
      {"languages on DVB-T", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         INT pid = 0, type = 0;
         WCHAR language[4] = {};
         return d.GetAudioPID(0, &pid, &type, language);
       }),
       1, "", "GetAudioPIDInfo(0,&,&,?)"},
      {"no analog tuner", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL { return d.SetAnalogChannel(5); }), 0, "", ""},
      {"analog ranges not its own", false, {}, {},
       DigitalOp([](VariantDevice& d) -> BOOL { return d.InitColorControlRange(1, 3); }), 1, "", ""},
      {"dump", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL { return d.StartTsDump(u"/tmp/a.ts", 1, 2); }), 1, "",
       "StartTSDump(1,2)"},
      {"dump path beyond 260 bytes", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         // At 300 characters the path must be turned down before StartTSDump, so the trace stays
         // empty. The row above shows a short path going through.
         const std::u16string path(300, u'a');
         return d.StartTsDump(path.c_str(), 1, 2);
       }),
       0, "", ""},
      {"parse cancelled", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL { return d.CancelParsingProgram(); }), 1, "",
       "StopProgramParsing()"},
      {"audio PID by index", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         // Uses the same graph method as the language query, but passes 0 for the type and
         // language the caller did not ask for.
         INT pid = 0;
         return d.GetAudioPIDInfoByIndex(1, &pid);
       }),
       1, "", "GetAudioPIDInfo(1,&,0,0)"},
      {"stream mute", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL { return d.DTVSetStreamMute(1); }), 1, "",
       "DTVSetStreamMute(1)", "DTVSetStreamMute(bResult=1)"},
      {"sub-stream mute read", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         INT mute = 0;
         return d.DTVGetSubStreamMute(2, &mute);
       }),
       1, "", "DTVGetSubStreamMute(2,&)", "DTVGetSubStreamMute(bResult=1)"},
      {"sub-stream mute failing", false, {}, {"DTVSetSubStreamMute"},
       DigitalOp([](VariantDevice& d) -> BOOL { return d.DTVSetSubStreamMute(1, 0); }), 0, "", "DTVSetSubStreamMute(1,0)",
       "DTVSetSubStreamMute(bResult=0)"},
      {"H.264 format of the digital object", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         // The leading 0 picks the digital object and is not passed on; the other twelve arguments
         // must arrive in the same order, which their rising values 1 to 12 make visible.
         return d.IsH264SupportFormat(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
       }),
       1, "", "IsH264RecordParamSupported(1,2,3,4,5,6,7,8,9,10,11,12)"},
      {"H.264 of an analog graph: none here", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         INT b = 0, c = 0, e = 0;
         // The leading 1 asks for an analog graph, which this device does not have, so the answer
         // is 0 without a graph call.
         return d.GetH264SupportProfile(1, 7, &b, &c, &e);
       }),
       0, "", ""},
      {"sub-programs offered", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL { return d.IsSupport1TMP(); }), 1, "", ""},
      {"sub-programs refused", false, {IID_IDTVSubProgram2}, {}, DigitalOp([](VariantDevice& d) -> BOOL { return d.IsSupport1TMP(); }),
       0, "", ""},
      {"sub-program service by value", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         SubProgramInfo info{};
         return d.Set1TMPService(2, info);
       }),
       1, "", "Set1TMPService(2,276B)"},
      {"sub-program rectangle", false, {}, {},
       DigitalOp([](VariantDevice& d) -> BOOL { return d.Set1TMPVideoRect(1, 0, 0, 320, 240); }), 1, "",
       "Set1TMPVideoRect(1,0,0,320,240)"},
      {"sub-program mute: only S_OK", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         return d.Set1TMPMute(1, 1);
       }),
       0, "", "Set1TMPMute(1,1)"},
      {"sub-program audio language, no buffer", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         // A null language buffer is allowed: the call still succeeds, and the trace ends after
         // the two output pointers.
         INT pid = 0, type = 0;
         return d.Get1TMPAudioPID(1, 0, &pid, &type, nullptr);
       }),
       1, "", "Get1TMPAudioPID(1,0,&,&)"},
      {"sub-program position by the video control", false, {}, {},
       DigitalOp([](VariantDevice& d) -> BOOL { return d.Set1TMPVideoDestPos(1, RECT{1, 2, 3, 4}); }), 1, "",
       "Set1TMPVideoDestPos(1,1,2,3,4)"},
      {"AC-3 output on the digital object", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL { return d.EnableAC3Support(1); }),
       1, "", "EnableAC3Support(1)", "EnableAC3Support 1(1)"},
      {"AC-3 output refused", false, {IID_IAC3AudioCfg}, {},
       DigitalOp([](VariantDevice& d) -> BOOL { return d.EnableAC3Support(0); }), 0, "", "", "EnableAC3Support 0(0)"},
      {"stream mute refused", false, {IID_IDTVStreamCtrl}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         // The entry line is logged even though the interface is refused and no graph call
         // follows.
         INT mute = 0;
         return d.DTVGetStreamMute(&mute);
       }),
       0, "", "", "[ENTRY]DTVGetStreamMute"},
  });
}

TEST_F(RoutingDigital, DigitalTVOnCable) {
  outs = {{"GetDtvSystem", kDtvSystemDvbC}};
  // With both bits in the mask the device asks GetDtvSystem before it chooses a program control;
  // the DVB-T-only table has no such call. Once the answer is DVB-C, a refused DVB-C control ends
  // the tune with 0 after that one question.
  Run<DigitalTV>(kDvbTBit | kDvbCBit, 0, {
      {"DVB-C record", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 1, "",
       "GetDtvSystem(&) SetDVBCProgram(1632B)"},
      {"DVB-C refused: no DVB-T try", false, {IID_IDVBCProgramControl}, {},
       DigitalOp([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); }), 0, "", "GetDtvSystem(&)"},
      {"signal by the DVB-C interface", false, {}, {}, DigitalOp([](VariantDevice& d) -> BOOL {
         INT present = 0, strength = 0;
         return d.GetSignalPresent(&present, &strength);
       }),
       1, "", "GetDtvSystem(&) GetSignalPresent(&,&)"},
  });
}

// A card whose one tuner also takes DVB-S: set to its DVB-S input the DVB-T device tunes, counts and
// reads through the DVB-S program control and offers the blind scans and DiSEqC; set to DVB-T it
// stays the DVB-T device. A card without DVB-S answers as before, whatever input it is told.
TEST_F(RoutingDigital, DigitalTVOfACardThatAlsoTakesDvbS) {
  constexpr DWORD kDvbSBit = 1u << 5;
  // The calls are named once because the three tables below repeat them and differ only in mask,
  // input and expected route.
  const auto tune = DigitalOp([](VariantDevice& d) -> BOOL { return d.SetProgram(Program()); });
  const auto count = DigitalOp([](VariantDevice& d) -> BOOL {
    INT n = -1;
    return d.GetDVBTProgramInfoCount(&n);
  });
  const auto blind = DigitalOp([](VariantDevice& d) -> BOOL {
    // The seven numbers between the two null pointers must reach StartBlindScan2 unchanged and in
    // order, from 1 to 3.
    return d.SatelliteAutoScanW(nullptr, 1, 10700, 12750, 4, 27500, 0, 3, nullptr);
  });
  const auto diseqc = DigitalOp([](VariantDevice& d) -> BOOL {
    // The trace shows the first two fields, 7 and the length 4, but not the message bytes, so this
    // row does not check those.
    DiseqcPacket packet{7, 4, {0xE0, 0x10, 0x38, 0xF2}};
    return d.SendDiSEqCCommand(&packet);
  });
  const auto input = DigitalOp([](VariantDevice& d) -> BOOL {
    INT type = 0, index = 0;
    // A result of 0 can mean either a failed read or a type other than 6; the rows that expect 0
    // do not tell the two apart.
    return d.GetCurrentInSource(&type, &index) && type == 6;
  });
  // Input 6 is selected before each row, and with the DVB-S bit set this moves tuning and counting
  // to the DVB-S control.
  Run<DigitalTV>(kDvbTBit | kDvbSBit, 6, {
      {"satellite tune", false, {}, {}, tune, 1, "", "SetDVBSProgramW(1628B)"},
      {"satellite count", false, {}, {}, count, 1, "", "GetDVBSProgramInfoCountW(&)"},
      {"blind scan", false, {}, {}, blind, 1, "", "StartBlindScan2(1,10700,12750,4,27500,0,3)"},
      {"dish command", false, {}, {}, diseqc, 1, "", "SendDiSEqCCommand(7,4)"},
      {"current input", false, {}, {}, input, 1, "", ""},
  });
  // The mask is the same as above and only the input differs, so these rows show that the DVB-S
  // bit alone does not redirect a DVB-T tune.
  Run<DigitalTV>(kDvbTBit | kDvbSBit, 5, {
      {"terrestrial tune", false, {}, {}, tune, 1, "", "SetDVBTProgram(1628B)"},
      {"terrestrial count", false, {}, {}, count, 1, "", "GetDVBTProgramInfoCountW(&)"},
      {"current input", false, {}, {}, input, 0, "", ""},
  });
  // Here the input is 6 but the DVB-S bit is absent. Selecting the input must still return 1,
  // since the fixture asserts it before each row, yet tuning stays on DVB-T, and the scan and dish
  // command return 0 without touching the graph.
  Run<DigitalTV>(kDvbTBit, 6, {
      {"no satellite: terrestrial tune", false, {}, {}, tune, 1, "", "SetDVBTProgram(1628B)"},
      {"no satellite: no blind scan", false, {}, {}, blind, 0, "", ""},
      {"no satellite: no dish command", false, {}, {}, diseqc, 0, "", ""},
      {"no satellite: current input", false, {}, {}, input, 0, "", ""},
  });
}

}  // namespace
}  // namespace variant_testing
