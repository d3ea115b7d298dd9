// The time-shift quality a first start writes follows the processor probe: a process bound to
// fewer processors keeps the better quality on machines whose cores run one thread each.
#include <gtest/gtest.h>

#include "player/base/processor_info.h"
#include "player/base/tests/test_configure_fixture.h"

namespace {

using namespace KORVAN::UTIL;

CpuFacts g_injected;
CpuFacts InjectedFacts() { return g_injected; }

TEST_F(ConfigureTest, FirstStartTimeshiftQualityFollowsTheProbe) {
  struct Case {
    const char* name;
    CpuFacts facts;  // processors, threads per core, SMT off, masks readable, restricted, SMT capable
    DWORD quality;
  };
  const Case cases[] = {
      {"eight cores, bound to one (taskset -c 0)", {8, 1, false, true, true, false}, 1},
      {"eight cores", {8, 1, false, true, false, false}, 1},
      {"four cores with two threads each, bound to one", {8, 2, false, true, true, true}, 0},
      {"four cores with two threads each", {8, 2, false, true, false, true}, 1},
      {"one core with two threads", {2, 2, false, true, false, true}, 0},
      {"one processor", {1, 1, false, true, false, false}, 0},
  };
  SetCpuFactsReader(InjectedFacts);
  for (const Case& c : cases) {
    g_injected = c.facts;
    RegDeleteTreeW(HKEY_CURRENT_USER, UserPath(u"").c_str());
    auto store = Started();
    DWORD quality = 9;
    EXPECT_EQ(store->GetTimeshiftQuality(quality), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(quality, c.quality) << c.name;
  }
  SetCpuFactsReader(nullptr);
}

}  // namespace
