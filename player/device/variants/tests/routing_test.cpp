// One routing table per device class on the traced fake graph objects: an operation in a mode,
// with interfaces refused or calls failing, gives these calls on each object, this result and
// this log line.
#include <gtest/gtest.h>

#include "player/device/variants/tests/device_harness.h"

namespace variant_testing {
namespace {

BaseProgramInfo Program() {
  BaseProgramInfo p;
  p.tuning.frequency = 506000;
  p.serviceid = 9;
  p.Modulation = 23;
  return p;
}

class Routing : public VariantTest {
 protected:
  // Builds the device, selects the mode, applies the case and runs it.
  template <class Device>
  void Run(DWORD mask, INT digitalInput, const std::vector<RouteCase>& cases,
           const std::vector<GUID>& refusedAtStart = {}) {
    for (const RouteCase& c : cases) {
      SCOPED_TRACE(c.what);
      analog = MakeComObject<FakeAnalog>();
      digital = MakeComObject<FakeDigital>();
      SetUpBroker();
      digital->refused = refusedAtStart;
      for (const auto& [name, value] : outs) {
        analog->calls.outs[name] = value;
        digital->calls.outs[name] = value;
      }
      for (const auto& [name, value] : results) {
        analog->calls.results[name] = value;
        digital->calls.results[name] = value;
      }
      VariantDevice* d = Make<Device>(mask);
      ASSERT_EQ(d->DeviceInitial(0), 1);
      if (digitalInput) {
        ASSERT_EQ(d->SetInSource(c.analogMode ? 1 : digitalInput, 1), 1);
      }
      analog->refused.insert(analog->refused.end(), c.refused.begin(), c.refused.end());
      digital->refused.insert(digital->refused.end(), c.refused.begin(), c.refused.end());
      for (const auto& name : c.failing) {
        analog->trace.failing.insert(name);
        digital->trace.failing.insert(name);
      }
      Clear();
      EXPECT_EQ(c.op(*d), c.result);
      EXPECT_EQ(Joined(analog->Calls_()), std::string(c.analogCalls));
      EXPECT_EQ(Joined(digital->Calls_()), std::string(c.digitalCalls));
      if (c.log) {
        EXPECT_TRUE(Logged(c.log)) << c.log;
      }
      device.reset();
    }
  }
  void SetUpBroker() {
    ReplaceBrokerObjects(static_cast<IGraphMasterAnalogGraph*>(analog.Get()),
                         static_cast<IGraphMasterDigitalGraph*>(digital.Get()));
  }
  std::map<std::string, LONG> outs;
  std::map<std::string, HRESULT> results;
};

using RouteOp = BOOL (*)(VariantDevice&);
constexpr RouteOp Op(RouteOp f) { return f; }

TEST_F(Routing, AnalogTV) {
  outs = {{"GetTunerChannel", 5}, {"GetDecoderTVFormat", 16}, {"GetTVAudioMode", 2}};
  results = {{"GetDetectTVFormat", S_FALSE}};
  Run<AnalogTV>(kAnalogTVBit | kFMBit | kSVideoBit, 0, {
      {"H.264 profile of the analog object", true, {}, {}, Op([](VariantDevice& d) {
         INT b = 0, c = 0, e = 0;
         return d.GetH264SupportProfile(1, 7, &b, &c, &e);
       }),
       1, "GetH264RecordProfileCaps(7,&,&,&)", ""},
      {"H.264 of a digital graph: none here", true, {}, {}, Op([](VariantDevice& d) {
         return d.IsH264SupportFormat(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
       }),
       0, "", ""},
      {"AC-3 output only in playback", true, {}, {}, Op([](VariantDevice& d) { return d.EnableAC3Support(1); }), 0,
       "", ""},
      {"frequency", true, {}, {}, Op([](VariantDevice& d) { return d.SetFrequency(506000); }), 1,
       "SetTunerFrequency(506000)", ""},
      {"channel already tuned", true, {}, {}, Op([](VariantDevice& d) { return d.SetAnalogChannel(5); }), 1,
       "GetTunerChannel(&,&)", ""},
      {"other channel", true, {}, {}, Op([](VariantDevice& d) { return d.SetAnalogChannel(6); }), 1,
       "GetTunerChannel(&,&) SetTunerChannel(6)", ""},
      {"decoder format 0", true, {}, {}, Op([](VariantDevice& d) { return d.SetDecoderTVFormat(0); }), 0, "", ""},
      {"decoder format already set", true, {}, {}, Op([](VariantDevice& d) { return d.SetDecoderTVFormat(16); }),
       1, "GetDecoderTVFormat(&)", ""},
      {"audio mode already set", true, {}, {}, Op([](VariantDevice& d) { return d.SetTVAudioMode(2); }), 1,
       "GetTVAudioMode(&)", ""},
      {"tuner format not compared", true, {}, {}, Op([](VariantDevice& d) { return d.SetTunerTVFormat(16); }), 1,
       "SetTunerTVFormat(16)", ""},
      {"next audio", true, {}, {}, Op([](VariantDevice& d) { return d.SetNextAudio(); }), 1, "SetTVAudioMode(-1)",
       ""},
      {"tuner input index from 1", true, {}, {}, Op([](VariantDevice& d) { return d.SetTunerInputType(1, 1); }), 1,
       "SetTunerInputType(0,1)", ""},
      {"FM range by value", true, {}, {}, Op([](VariantDevice& d) { return d.SetFMScanRange(87500, 108000); }), 1,
       "SetFMScanRange(87500,108000)", ""},
      {"detected format only on S_OK", true, {}, {}, Op([](VariantDevice& d) {
         INT f = 0;
         return d.GetDetectTVFormat(&f);
       }),
       0, "GetDetectTVFormat(&)", ""},
      {"control refused", true, {IID_IAnalogControl}, {}, Op([](VariantDevice& d) { return d.SetFrequency(1); }), 0,
       "", ""},
      {"no program control", true, {}, {}, Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 0, "", ""},
      {"digital ranges not its own", true, {}, {},
       Op([](VariantDevice& d) { return d.InitColorControlRange(0, 3); }), 1, "", ""},
      {"renderer", true, {}, {}, Op([](VariantDevice& d) { return d.SetVideoRender(3); }), 1, "SetVideoRender(3)",
       ""},
  });
}

TEST_F(Routing, DigitalTV) {
  outs = {{"GetAudioPID", 101}};
  results = {{"GetDVBTProgramInfoCountW", S_FALSE}, {"Set1TMPMute", S_FALSE}};
  Run<DigitalTV>(kDvbTBit, 0, {
      {"tune, newest version", false, {}, {}, Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 1, "",
       "SetDVBTProgram(1628B)"},
      {"version 3 refused", false, {IID_IDVBTProgramControl3}, {},
       Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 1, "", "SetDVBTProgramW(1608B)"},
      {"newest failing: no older try", false, {}, {"SetDVBTProgram"},
       Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 0, "", "SetDVBTProgram(1628B)"},
      {"country by the DVB-T interface", false, {}, {}, Op([](VariantDevice& d) { return d.SetCountry(7); }), 1, "",
       "SetCountry(7)"},
      {"current service, two passes", false, {}, {}, Op([](VariantDevice& d) {
         BaseProgramInfo p;
         return d.GetCurrentProgram(&p);
       }),
       1, "", "GetDVBTProgramW(?) GetDVBTProgramWEx(?)"},
      {"count while parsing", false, {}, {}, Op([](VariantDevice& d) {
         INT n = -1;
         return d.GetDVBTProgramInfoCount(&n);
       }),
       1, "", "GetDVBTProgramInfoCountW(&)"},
      {"audio PID already selected", false, {}, {}, Op([](VariantDevice& d) { return d.SetAudioPID(101); }), 1, "",
       "GetAudioPID(&)"},
      {"languages on DVB-T", false, {}, {}, Op([](VariantDevice& d) {
         INT pid = 0, type = 0;
         WCHAR language[4] = {};
         return d.GetAudioPID(0, &pid, &type, language);
       }),
       1, "", "GetAudioPIDInfo(0,&,&,?)"},
      {"no analog tuner", false, {}, {}, Op([](VariantDevice& d) { return d.SetAnalogChannel(5); }), 0, "", ""},
      {"analog ranges not its own", false, {}, {},
       Op([](VariantDevice& d) { return d.InitColorControlRange(1, 3); }), 1, "", ""},
      {"dump", false, {}, {}, Op([](VariantDevice& d) { return d.StartTsDump(u"/tmp/a.ts", 1, 2); }), 1, "",
       "StartTSDump(1,2)"},
      {"dump path beyond 260 bytes", false, {}, {}, Op([](VariantDevice& d) {
         const std::u16string path(300, u'a');
         return d.StartTsDump(path.c_str(), 1, 2);
       }),
       0, "", ""},
      {"parse cancelled", false, {}, {}, Op([](VariantDevice& d) { return d.CancelParsingProgram(); }), 1, "",
       "StopProgramParsing()"},
      {"audio PID by index", false, {}, {}, Op([](VariantDevice& d) {
         INT pid = 0;
         return d.GetAudioPIDInfoByIndex(1, &pid);
       }),
       1, "", "GetAudioPIDInfo(1,&,0,0)"},
      {"stream mute", false, {}, {}, Op([](VariantDevice& d) { return d.DTVSetStreamMute(1); }), 1, "",
       "DTVSetStreamMute(1)", "DTVSetStreamMute(bResult=1)"},
      {"sub-stream mute read", false, {}, {}, Op([](VariantDevice& d) {
         INT mute = 0;
         return d.DTVGetSubStreamMute(2, &mute);
       }),
       1, "", "DTVGetSubStreamMute(2,&)", "DTVGetSubStreamMute(bResult=1)"},
      {"sub-stream mute failing", false, {}, {"DTVSetSubStreamMute"},
       Op([](VariantDevice& d) { return d.DTVSetSubStreamMute(1, 0); }), 0, "", "DTVSetSubStreamMute(1,0)",
       "DTVSetSubStreamMute(bResult=0)"},
      {"H.264 format of the digital object", false, {}, {}, Op([](VariantDevice& d) {
         return d.IsH264SupportFormat(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12);
       }),
       1, "", "IsH264RecordParamSupported(1,2,3,4,5,6,7,8,9,10,11,12)"},
      {"H.264 of an analog graph: none here", false, {}, {}, Op([](VariantDevice& d) {
         INT b = 0, c = 0, e = 0;
         return d.GetH264SupportProfile(1, 7, &b, &c, &e);
       }),
       0, "", ""},
      {"sub-programs offered", false, {}, {}, Op([](VariantDevice& d) { return d.IsSupport1TMP(); }), 1, "", ""},
      {"sub-programs refused", false, {IID_IDTVSubProgram2}, {}, Op([](VariantDevice& d) { return d.IsSupport1TMP(); }),
       0, "", ""},
      {"sub-program service by value", false, {}, {}, Op([](VariantDevice& d) {
         SubProgramInfo info{};
         return d.Set1TMPService(2, info);
       }),
       1, "", "Set1TMPService(2,276B)"},
      {"sub-program rectangle", false, {}, {},
       Op([](VariantDevice& d) { return d.Set1TMPVideoRect(1, 0, 0, 320, 240); }), 1, "",
       "Set1TMPVideoRect(1,0,0,320,240)"},
      {"sub-program mute: only S_OK", false, {}, {}, Op([](VariantDevice& d) {
         return d.Set1TMPMute(1, 1);
       }),
       0, "", "Set1TMPMute(1,1)"},
      {"sub-program audio language, no buffer", false, {}, {}, Op([](VariantDevice& d) {
         INT pid = 0, type = 0;
         return d.Get1TMPAudioPID(1, 0, &pid, &type, nullptr);
       }),
       1, "", "Get1TMPAudioPID(1,0,&,&)"},
      {"sub-program position by the video control", false, {}, {},
       Op([](VariantDevice& d) { return d.Set1TMPVideoDestPos(1, RECT{1, 2, 3, 4}); }), 1, "",
       "Set1TMPVideoDestPos(1,1,2,3,4)"},
      {"AC-3 output on the digital object", false, {}, {}, Op([](VariantDevice& d) { return d.EnableAC3Support(1); }),
       1, "", "EnableAC3Support(1)", "EnableAC3Support 1(1)"},
      {"AC-3 output refused", false, {IID_IAC3AudioCfg}, {},
       Op([](VariantDevice& d) { return d.EnableAC3Support(0); }), 0, "", "", "EnableAC3Support 0(0)"},
      {"stream mute refused", false, {IID_IDTVStreamCtrl}, {}, Op([](VariantDevice& d) {
         INT mute = 0;
         return d.DTVGetStreamMute(&mute);
       }),
       0, "", "", "[ENTRY]DTVGetStreamMute"},
  });
}

TEST_F(Routing, DigitalTVOnCable) {
  outs = {{"GetDtvSystem", kDtvSystemDvbC}};
  Run<DigitalTV>(kDvbTBit | kDvbCBit, 0, {
      {"DVB-C record", false, {}, {}, Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 1, "",
       "GetDtvSystem(&) SetDVBCProgram(1632B)"},
      {"DVB-C refused: no DVB-T try", false, {IID_IDVBCProgramControl}, {},
       Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 0, "", "GetDtvSystem(&)"},
      {"signal by the DVB-C interface", false, {}, {}, Op([](VariantDevice& d) {
         INT present = 0, strength = 0;
         return d.GetSignalPresent(&present, &strength);
       }),
       1, "", "GetDtvSystem(&) GetSignalPresent(&,&)"},
  });
}

TEST_F(Routing, HybridTV) {
  outs = {{"GetTunerTVFormat", 16}, {"GetDecoderTVFormat", 16}, {"GetTunerChannel", 5}, {"GetInputSource", 12}};
  Run<HybridTV>(kAnalogTVBit | kFMBit | kDvbTBit, 5, {
      {"tune refused in analog mode", true, {}, {}, Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 0,
       "", ""},
      {"tune in digital mode", false, {}, {}, Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 1, "",
       "SetDVBTProgram(1628B)"},
      {"country, analog mode", true, {}, {}, Op([](VariantDevice& d) { return d.SetCountry(7); }), 1,
       "SetTunerCountryCode(7)", "", "Device Test(0) SetCountry 7(1)"},
      {"country, digital mode", false, {}, {}, Op([](VariantDevice& d) { return d.SetCountry(7); }), 1, "",
       "SetCountry(7)"},
      {"current service never through version 3", false, {}, {}, Op([](VariantDevice& d) {
         BaseProgramInfo p;
         return d.GetCurrentProgram(&p);
       }),
       1, "", "GetDVBTProgramW(?)"},
      {"only version 3 offered", false, {IID_IDVBTProgramControl2, IID_IDVBTProgramControl}, {},
       Op([](VariantDevice& d) {
         BaseProgramInfo p;
         return d.GetCurrentProgram(&p);
       }),
       0, "", ""},
      {"tuner format compared with the tuner's format", true, {}, {},
       Op([](VariantDevice& d) { return d.SetTunerTVFormat(16); }), 1, "GetTunerTVFormat(&)", ""},
      {"tuner format set", true, {}, {}, Op([](VariantDevice& d) { return d.SetTunerTVFormat(32); }), 1,
       "GetTunerTVFormat(&) SetTunerTVFormat(32)", "", "Device Test(0) SetTunerTVFormat 32(1)"},
      {"channel compared", true, {}, {}, Op([](VariantDevice& d) { return d.SetAnalogChannel(5); }), 1,
       "GetTunerChannel(&,&)", ""},
      {"decoder format not compared", true, {}, {}, Op([](VariantDevice& d) { return d.SetDecoderTVFormat(16); }),
       1, "SetDecoderTVFormat(16)", "", "Device Test(0) SetDecoderTVFormat 16(1)"},
      {"current audio PID in either mode", true, {}, {}, Op([](VariantDevice& d) {
         INT pid = 0;
         return d.GetAudioPID(&pid);
       }),
       1, "", "GetAudioPID(&)"},
      {"audio count refused in analog mode", true, {}, {}, Op([](VariantDevice& d) {
         INT n = 0;
         return d.GetDigitalAudioCount(&n);
       }),
       0, "", ""},
      {"renderer, analog mode", true, {}, {}, Op([](VariantDevice& d) { return d.SetVideoRender(3); }), 1,
       "SetVideoRender(3)", "", "TEXT(Device Test(0) SetVideoRender 3(1)"},
      {"renderer, digital mode", false, {}, {}, Op([](VariantDevice& d) { return d.SetVideoRender(3); }), 1, "",
       "SetVideoRender(3)"},
      {"next audio, analog mode", true, {}, {}, Op([](VariantDevice& d) { return d.SetNextAudio(); }), 1,
       "SetTVAudioMode(-1)", ""},
      {"next audio, digital mode", false, {}, {}, Op([](VariantDevice& d) { return d.SetNextAudio(); }), 1, "",
       "SetNextAudio()"},
      {"CA menu in analog mode too, slot and choice as bytes", true, {}, {},
       Op([](VariantDevice& d) { return d.ZelkCaSendSelectedChoice(257, 2); }), 1, "",
       "ZelkCaSendSelectedChoice(1,2)"},
      {"dump refused in analog mode", true, {}, {},
       Op([](VariantDevice& d) { return d.StartTsDump(u"/tmp/a.ts", 1, 2); }), 0, "", ""},
      {"audio count in either mode", true, {}, {}, Op([](VariantDevice& d) {
         INT n = 0;
         return d.GetAudioCount(&n);
       }),
       1, "", "GetDigitalAudioCount(&)", "Device Test(0) GetAudioCount 0(1)"},
      {"signal on D-Sub: none, without asking", true, {}, {}, Op([](VariantDevice& d) -> BOOL {
         INT present = -1, strength = -1;
         return d.GetSignalPresent(&present, &strength) && present == 0 && strength == 0;
       }),
       1, "GetInputSource(&,&)", ""},
      {"H.264 by the flag, not the mode: analog", false, {}, {}, Op([](VariantDevice& d) {
         INT m[9] = {};
         return d.GetH264SupportFormat(1, 1, 2, 3, m, m + 1, m + 2, m + 3, m + 4, m + 5, m + 6, m + 7, m + 8);
       }),
       1, "GetH264RecordCaps(1,2,3,&,&,&,&,&,&,&,&,&)", ""},
      {"H.264 by the flag, not the mode: digital", true, {}, {}, Op([](VariantDevice& d) {
         INT b = 0, c = 0, e = 0;
         return d.GetH264SupportProfile(0, 7, &b, &c, &e);
       }),
       1, "", "GetH264RecordProfileCaps(7,&,&,&)"},
      {"stream mute in analog mode: the digital object's", true, {}, {},
       Op([](VariantDevice& d) { return d.DTVSetStreamMute(1); }), 1, "", "DTVSetStreamMute(1)",
       "DTVSetStreamMute(bResult=1)"},
  });
}

TEST_F(Routing, CATSCTV) {
  results = {{"SetCountry", S_FALSE}};
  outs = {{"GetModulationMode", 11}};
  Run<CATSCTV>(kAtscBit, 0, {
      {"tune, version 4", false, {}, {}, Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 1, "",
       "SetATSCProgramWEx2(4196B)"},
      {"country only on S_OK", false, {}, {}, Op([](VariantDevice& d) { return d.SetCountry(7); }), 0, "",
       "SetCountry(7)"},
      {"QAM input refused", false, {}, {}, Op([](VariantDevice& d) { return d.SetInSource(9, 1); }), 0, "", ""},
      {"ATSC input", false, {}, {}, Op([](VariantDevice& d) { return d.SetInSource(8, 1); }), 1, "", ""},
      {"no decoder", false, {}, {}, Op([](VariantDevice& d) {
         INT f = 0;
         return d.GetDecoderTVFormat(&f);
       }),
       0, "", ""},
      {"guide count tries down", false, {}, {"GetEPGServiceCountWEx2"}, Op([](VariantDevice& d) {
         INT n = 0;
         return d.GetEpgCount(&n);
       }),
       1, "", "GetEPGServiceCountWEx2(&) GetAtscEPGServiceCountWEx(&)"},
      {"rating tables not offered", false, {}, {}, Op([](VariantDevice& d) {
         INT n = 0;
         return d.GetRRTCount(&n);
       }),
       0, "", "", "GetRRTCount(bRetval=0)"},
      {"stream mute", false, {}, {}, Op([](VariantDevice& d) { return d.DTVSetStreamMute(0); }), 1, "",
       "DTVSetStreamMute(0)", "DTVSetStreamMute(bResult=1)"},
  });
  // Interfaces are taken at initialisation: refusals before it decide the version.
  const std::vector<GUID> onlyVersion1 = {IID_IATSCProgramControl2, IID_IATSCProgramControl3, IID_IATSCProgramControl4};
  Run<CATSCTV>(kAtscBit, 0, {
      {"version 1 with modulation", false, {}, {}, Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 1,
       "", "SetModulationMode(23) SetATSCProgram(324B)"},
      {"modulation refused", false, {IID_IDTVModulationControl}, {},
       Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 1, "", "SetATSCProgram(324B)"},
      {"modulation failing", false, {}, {"SetModulationMode"},
       Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 0, "", "SetModulationMode(23)"},
      {"version 1 read, modulation asked after", false, {}, {}, Op([](VariantDevice& d) -> BOOL {
         BaseProgramInfo p;
         return d.GetCurrentProgram(&p) && p.Modulation == 11;
       }),
       1, "", "GetATSCProgram(?) GetModulationMode(&)"},
  }, onlyVersion1);
}

TEST_F(Routing, CATSCHybridTV) {
  outs = {{"GetTunerTVFormat", 16}, {"GetDecoderTVFormat", 16}, {"GetInputSource", 4}};
  Run<CATSCHybridTV>(kAtscBit | kAnalogTVBit | kFMBit | kCompositeBit, 8, {
      {"tune in digital mode", false, {}, {}, Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 1, "",
       "SetATSCProgramWEx2(4196B)"},
      {"tune refused in analog mode", true, {}, {}, Op([](VariantDevice& d) { return d.SetProgram(Program()); }), 0,
       "", ""},
      {"audio PID refused in analog mode", true, {}, {}, Op([](VariantDevice& d) {
         INT pid = 0;
         return d.GetAudioPID(&pid);
       }),
       0, "", ""},
      {"D-Sub refused", false, {}, {}, Op([](VariantDevice& d) { return d.SetInSource(13, 1); }), 0, "", ""},
      {"tuner format compared with the tuner's format", true, {}, {},
       Op([](VariantDevice& d) { return d.SetTunerTVFormat(16); }), 1, "GetTunerTVFormat(&)", ""},
      {"decoder format not compared", true, {}, {}, Op([](VariantDevice& d) { return d.SetDecoderTVFormat(16); }),
       1, "SetDecoderTVFormat(16)", ""},
      {"next audio, analog mode", true, {}, {}, Op([](VariantDevice& d) { return d.SetNextAudio(); }), 1,
       "SetTVAudioMode(-1)", "", "Device Test(0) SetNextAudio (1)"},
      {"next audio, digital mode", false, {}, {}, Op([](VariantDevice& d) { return d.SetNextAudio(); }), 1, "",
       "SetNextAudio()", "Device Test(0) SetNextAudio (1)"},
      {"video on FM radio", true, {}, {}, Op([](VariantDevice& d) -> BOOL {
         INT present = -1;
         const BOOL r = d.CheckVideo(&present);
         return r && present == 0;
       }),
       1, "GetInputSource(&,&)", "", "Device Test(0) CheckVideo 0(1)"},
      {"stream mute in analog mode: the digital object's", true, {}, {},
       Op([](VariantDevice& d) { return d.DTVSetStreamMute(1); }), 1, "", "DTVSetStreamMute(1)",
       "DTVSetStreamMute(bResult=1)"},
      {"AC-3 output, analog mode too", true, {}, {}, Op([](VariantDevice& d) { return d.EnableAC3Support(1); }), 1,
       "", "EnableAC3Support(1)", "EnableAC3Support 1(1)"},
  });
}

}  // namespace
}  // namespace variant_testing
