// The routing tables' fixture: a device of the class under test on the traced fake graph
// objects, one case at a time (the routing tests of each class family share it).
#pragma once

#include <gtest/gtest.h>

#include "player/device/variants/tests/device_harness.h"

namespace variant_testing {

inline BaseProgramInfo Program() {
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
    RunCases([](Routing& self, DWORD m) -> VariantDevice* { return self.Make<Device>(m); }, mask, digitalInput, cases,
             refusedAtStart);
  }
  // The walk itself, once for every class: only making the device depends on it.
  void RunCases(VariantDevice* (*make)(Routing&, DWORD), DWORD mask, INT digitalInput,
                const std::vector<RouteCase>& cases, const std::vector<GUID>& refusedAtStart) {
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
      VariantDevice* d = make(*this, mask);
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

}  // namespace variant_testing
