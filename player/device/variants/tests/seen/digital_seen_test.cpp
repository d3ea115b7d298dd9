// DigitalTV on the virtual DVB-T card: a scan tune lists the multiplex's programs as ffprobe reads
// them, a tuned service shows its picture, and the guide holds the events of the multiplex's EIT
// as libdvbpsi decodes it.
#include <map>
#include <set>
#include <sstream>

#include "interfaces/guide_interfaces.h"
#include "player/data/epg_records.h"
#include "player/device/variants/tests/seen/psi_oracle.h"
#include "player/device/variants/tests/seen/seen_rig.h"

namespace seen {
namespace {

// Programs of a multiplex file as ffprobe reads them: service id → service name.
std::map<LONG, std::string> ProbePrograms(const fs::path& file) {
  std::map<LONG, std::string> out;
  std::istringstream lines(Capture("ffprobe -v error -show_entries program=program_id:program_tags=service_name "
                                   "-of csv=p=0 " + file.string()));
  for (std::string line; std::getline(lines, line);) {
    const size_t comma = line.find(',');
    if (line.empty() || comma == std::string::npos) continue;
    std::string name = line.substr(comma + 1);
    while (!name.empty() && (name.back() == ',' || name.back() == '\r')) name.pop_back();
    out[std::stol(line.substr(0, comma))] = name;
  }
  return out;
}

TEST_F(SeenWorking, DigitalTVScanTunesPreviewsAndReadsTheGuide) {
  DigitalTV* tv = Make<DigitalTV>("Corvexa Virtual DVB-T");
  ASSERT_TRUE(tv);
  ASSERT_EQ(tv->DeviceInitial(1), 1);
  ASSERT_TRUE(StartPreview(tv, false));

  // The scan tune.
  const std::vector<BaseProgramInfo> programs = ScanTune(tv, DvbtScan());
  std::map<LONG, std::string> listed;
  for (const BaseProgramInfo& p : programs) {
    listed[p.serviceid] = p.programname.ToUtf8();
    EXPECT_EQ(p.tuning.frequency, 474000);
    EXPECT_EQ(p.tuning.bandwidth, 8);
  }
  EXPECT_EQ(listed, ProbePrograms(fs::path(CORVEXA_SAMPLE_MUXES) / "dvbt-474000.ts"));

  // The first service, set while the preview runs; its picture.
  ASSERT_FALSE(programs.empty());
  ASSERT_EQ(tv->SetProgram(programs[0]), 1);
  BaseProgramInfo current;
  ASSERT_EQ(tv->GetCurrentProgram(&current), 1);
  EXPECT_EQ(current.serviceid, programs[0].serviceid);
  EXPECT_EQ(Picture(tv, "digitaltv-preview"), std::make_pair(720, 576));
  // The stream mute, set and read back on the graph object.
  INT muted = 0;
  EXPECT_EQ(tv->DTVSetStreamMute(1), 1);
  EXPECT_EQ(tv->DTVGetStreamMute(&muted), 1);
  EXPECT_EQ(muted, 1);
  EXPECT_EQ(tv->DTVSetStreamMute(0), 1);

  // The guide.
  void* guide = nullptr;
  ASSERT_GE(tv->DigitalGraph()->GetInterface(IID_IDVBEPG3, &guide), 0);
  static_cast<IUnknown*>(guide)->Release();
  {
    INT events = 0;
    ASSERT_TRUE(Eventually([&] { return tv->GetEpgCount(&events) && events > 0; }));
    std::set<std::pair<long, std::string>> titles;
    for (INT i = 0; i < events; ++i) {
      CEpgEntry entry;
      INT service = 0;
      ASSERT_EQ(tv->GetEpgEntry(i, &entry, &service), 1);
      titles.emplace(service, entry.title.ToUtf8());
    }
    EXPECT_EQ(titles, ReadEitEvents(fs::path(CORVEXA_SAMPLE_MUXES) / "dvbt-474000.ts"));
  }
  ASSERT_EQ(tv->ChangeState2(kStateBlank), 1);
}

}  // namespace
}  // namespace seen
