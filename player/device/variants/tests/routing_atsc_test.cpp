// The routing tables of the ATSC classes on the traced fake graph objects (as routing_test.cpp).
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
      EXPECT_EQ(Joined(analog->Calls_()), c.analogCalls);
      EXPECT_EQ(Joined(digital->Calls_()), c.digitalCalls);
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

auto Op(std::function<BOOL(VariantDevice&)> f) { return f; }

using RoutingAtsc = Routing;

TEST_F(RoutingAtsc, CATSCTV) {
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
      {"version 1 read, modulation asked after", false, {}, {}, Op([](VariantDevice& d) {
         BaseProgramInfo p;
         return d.GetCurrentProgram(&p) && p.Modulation == 11;
       }),
       1, "", "GetATSCProgram(?) GetModulationMode(&)"},
  }, onlyVersion1);
}

TEST_F(RoutingAtsc, CATSCHybridTV) {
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
      {"video on FM radio", true, {}, {}, Op([](VariantDevice& d) {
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
