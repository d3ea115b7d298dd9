// dtvguide on the virtual tuner's sample multiplexes: the guide it prints against the events
// the sample maker wrote, and a scan's callback codes.
#include <gtest/gtest.h>

#include "tools/tests/tool_runner.h"

namespace {

const std::string kSamples = CORVEXA_SAMPLE_MUXES;

TEST(Dtvguide, PrintsTheDvbGuideOfEveryService) {
  ScratchFolder home;
  ToolResult r = RunTool({TOOL_DTVGUIDE, kSamples + "/dvbt-474000.ts", "--type", "dvbt"}, home.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // Three services (two TV, one radio) of four events each: present/following section 0 and the
  // schedule.
  EXPECT_NE(r.out.find("18 guide records"), std::string::npos) << r.out;
  for (const char* line : {"service 1", "service 2", "service 5",
                           "[0] present   event 256 v1  2026-03-28 19:50:00 UTC +1800s  [deu] Testbild am Abend: "
                           "Ein bewegtes Testbild mit Ton",
                           "[4] schedule  event 258 v1  2026-03-28 20:50:00 UTC +3600s  [deu] Spielfilm: Ein Film in "
                           "voller Länge"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

TEST(Dtvguide, PrintsTheAtscGuideWithExtendedTexts) {
  ScratchFolder home;
  ToolResult r = RunTool({TOOL_DTVGUIDE, kSamples + "/atsc-ch30.ts", "--type", "atsc"}, home.path());
  ASSERT_EQ(r.status, 0) << r.err;
  // GPS time + 315964800: the broadcast's 18 leap seconds stay in.
  for (const char* line : {"program 3", "[1] 2026-03-28 20:20:18 +1800s  News at Nine", "      Headlines of the day",
                           "now: Evening Test Card  next: News at Nine"}) {
    EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
}

TEST(Dtvguide, ScanReportsItsCodes) {
  ScratchFolder home;
  ToolResult r = RunTool({TOOL_DTVGUIDE, kSamples + "/dvbt-474000.ts", "--type", "dvbt", "--scan", "2"}, home.path());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.rfind("1000 0\n1026 1  present Nachrichten\n", 0), 0u) << r.out;
  EXPECT_NE(r.out.find("1025 3\n1001 0\n"), std::string::npos) << r.out;
}

TEST(Dtvguide, RefusesWhatItCannotRead) {
  ScratchFolder home;
  EXPECT_EQ(RunTool({TOOL_DTVGUIDE, home / "missing.ts", "--type", "dvbt"}, home.path()).status, 1);
  EXPECT_EQ(RunTool({TOOL_DTVGUIDE, home.path(), "--type", "dvbt"}, home.path()).status, 1);
  EXPECT_EQ(RunTool({TOOL_DTVGUIDE, home / "x.ts", "--type", "isdb"}, home.path()).status, 2);
}

}  // namespace
