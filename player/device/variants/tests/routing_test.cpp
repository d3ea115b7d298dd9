// One routing table per device class on the traced fake graph objects: an operation in a mode,
// with interfaces refused or calls failing, gives these calls on each object, this result and
// this log line. The analog class here; the DVB-T, hybrid and ATSC ones beside it.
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

}  // namespace
}  // namespace variant_testing
