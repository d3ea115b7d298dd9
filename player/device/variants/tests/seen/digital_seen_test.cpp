// DigitalTV on the virtual DVB-T card: a scan tune lists the multiplex's programs as ffprobe reads
// them, a tuned service shows its picture, and the guide holds the events of the multiplex's EIT
// as libdvbpsi decodes it.
#include <cmath>
#include <map>
#include <set>
#include <sstream>

#include "interfaces/guide_interfaces.h"
#include "platform/bda/bda_types.h"
#include "platform/bda/virtual_catalogue.h"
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

// The combined DVB-T and DVB-S2 card (one tuner, one digital object) is a DigitalTV. Set to its
// DVB-S input, a scan tune of each transponder its dish receives directly lists what ffprobe reads
// in that multiplex; set back to DVB-T it answers for its terrestrial input again.
TEST_F(SeenWorking, DigitalTVOfACardThatAlsoTakesDvbSScansItsSatelliteInput) {
  DigitalTV* tv = Make<DigitalTV>("Corvexa Virtual DVB-T/S2");
  ASSERT_TRUE(tv);
  ASSERT_EQ(tv->DeviceInitial(1), 1);
  ASSERT_TRUE(StartPreview(tv, false));
  struct Input {
    INT set, current;
  };
  for (const Input& input : {Input{6, 6}, Input{5, 5}, Input{6, 6}}) {
    ASSERT_EQ(tv->SetInSource(input.set, 1), 1);
    INT type = 0, index = 0;
    ASSERT_EQ(tv->GetCurrentInSource(&type, &index), 1);
    EXPECT_EQ(type, input.current) << input.set;
  }
  int transponders = 0;
  for (const VirtualCard& card : VirtualCatalogue::LoadDefault().cards) {
    if (card.name != u"Corvexa Virtual DVB-T/S2") continue;
    for (const VirtualMux& mux : card.muxes) {
      // A direct dish: the multiplexes on no switch port and no positioner's longitude.
      if (mux.system != DeliverySystem::DvbS || mux.port != 0 || mux.position >= 0 || !std::isnan(mux.longitude))
        continue;
      ++transponders;
      BaseProgramInfo scan;  // the universal LNB's oscillators, no switch word
      scan.networkid = scan.tstreamid = scan.serviceid = 9;
      scan.SetFrequency(static_cast<LONG>(mux.frequencyKHz));
      scan.SetSymbolRate(static_cast<LONG>(mux.symbolRateKs));
      scan.SetLnbLow(9750000);
      scan.SetLnbHigh(10600000);
      scan.SetLnbSwitch(11700000);
      scan.SetPolarisation(mux.polarisation == 'V' ? BDA_POLARISATION_LINEAR_V : BDA_POLARISATION_LINEAR_H);
      scan.SetInput(0);
      std::map<LONG, std::string> listed;
      for (const BaseProgramInfo& p : ScanTune(tv, scan)) listed[p.serviceid] = p.programname.ToUtf8();
      EXPECT_EQ(listed, ProbePrograms(fs::path(mux.file))) << mux.frequencyKHz;
    }
  }
  EXPECT_GE(transponders, 2) << "the catalogue gives the card's dish transponders of its own";
  ASSERT_EQ(tv->ChangeState2(kStateBlank), 1);
}

}  // namespace
}  // namespace seen
