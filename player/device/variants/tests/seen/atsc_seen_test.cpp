// CATSCTV on the virtual ATSC card: a scan tune of physical channel 30 lists the channels of the
// multiplex's terrestrial VCT as libdvbpsi decodes it ("30.1" and its short name), and the tuned
// channel shows its picture.
// libdvbpsi's headers need the fixed-width types and their own order.
#include <cstddef>
#include <cstdint>
#include <sys/types.h>
// clang-format off
#include <dvbpsi/dvbpsi.h>
#include <dvbpsi/descriptor.h>
#include <dvbpsi/psi.h>
#include <dvbpsi/demux.h>
#include <dvbpsi/atsc_vct.h>
// clang-format on

#include <fstream>
#include <map>
#include <vector>

#include "interfaces/guide_interfaces.h"
#include "player/data/epg_records.h"
#include "player/device/variants/tests/seen/seen_rig.h"

namespace seen {
namespace {

struct VctChannel {
  int major = 0, minor = 0;
  std::string shortName;
  bool operator==(const VctChannel&) const = default;
};
using Channels = std::map<LONG, VctChannel>;  // by program number

void OnVct(void* data, dvbpsi_atsc_vct_t* vct) {
  auto* out = static_cast<Channels*>(data);
  for (auto* c = vct->p_first_channel; c; c = c->p_next) {
    std::string name;
    for (int i = 0; i + 1 < 14; i += 2) {
      const unsigned unit = (c->i_short_name[i] << 8) | c->i_short_name[i + 1];
      if (!unit) break;
      name += static_cast<char>(unit < 0x80 ? unit : '?');
    }
    (*out)[c->i_program_number] = {c->i_major_number, c->i_minor_number, name};
  }
  dvbpsi_atsc_DeleteVCT(vct);
}

void OnNewTable(dvbpsi_t* handle, uint8_t table, uint16_t extension, void* data) {
  if (table == 0xC8) dvbpsi_atsc_AttachVCT(handle, table, extension, &OnVct, data);
}

// The terrestrial VCT of a multiplex file, read by libdvbpsi from the PSIP base PID.
Channels ReadVct(const fs::path& file) {
  Channels out;
  dvbpsi_t* handle = dvbpsi_new(nullptr, DVBPSI_MSG_NONE);
  dvbpsi_AttachDemux(handle, &OnNewTable, &out);
  std::ifstream in(file, std::ios::binary);
  uint8_t packet[188];
  while (out.empty() && in.read(reinterpret_cast<char*>(packet), sizeof packet))
    if (packet[0] == 0x47 && (((packet[1] & 0x1F) << 8) | packet[2]) == 0x1FFB) dvbpsi_packet_push(handle, packet);
  dvbpsi_DetachDemux(handle);
  dvbpsi_delete(handle);
  return out;
}

TEST_F(SeenWorking, CATSCTVScanTunesChannelsOfTheVctAndPreviews) {
  CATSCTV* tv = Make<CATSCTV>("Corvexa Virtual ATSC");
  ASSERT_TRUE(tv);
  ASSERT_EQ(tv->DeviceInitial(1), 1);
  ASSERT_TRUE(StartPreview(tv, false));

  // The scan tune.
  const std::vector<BaseProgramInfo> programs = ScanTune(tv, AtscScan());
  Channels listed;
  for (const BaseProgramInfo& p : programs) {
    listed[p.serviceid] = {p.MajorCh, p.MinorCh, p.programname.ToUtf8()};
    EXPECT_EQ(p.RFCh, 30);
  }
  Channels vct = ReadVct(fs::path(CORVEXA_SAMPLE_MUXES) / "atsc-ch30.ts");
  ASSERT_FALSE(vct.empty());
  // The program name is the short name, a blank and the long name (the sample has none).
  for (auto& [program, channel] : vct) channel.shortName += " ";
  EXPECT_EQ(listed, vct);
  for (const BaseProgramInfo& p : programs)
    EXPECT_EQ(p.ch, CString((std::to_string(p.MajorCh) + "." + std::to_string(p.MinorCh)).c_str()));

  // The first channel ("30.1"), set while the preview runs; its picture.
  ASSERT_FALSE(programs.empty());
  ASSERT_EQ(tv->SetProgram(programs[0]), 1);
  BaseProgramInfo current;
  ASSERT_EQ(tv->GetCurrentProgram(&current), 1);
  EXPECT_EQ(current.MajorCh, 30);
  EXPECT_EQ(current.MinorCh, 1);
  EXPECT_EQ(Picture(tv, "catsctv-preview"), std::make_pair(720, 480));

  // The guide and its advisories, when the digital object answers it.
  void* guide = nullptr;
  const bool answered = tv->DigitalGraph()->GetInterface(IID_IATSCEPG3, &guide) >= 0 && guide;
  if (guide) static_cast<IUnknown*>(guide)->Release();
  if (answered) {
    INT events = 0;
    ASSERT_TRUE(Eventually([&] { return tv->GetEpgCount(&events) && events > 0; }));
    CEpgEntry entry;
    INT program = 0;
    ASSERT_EQ(tv->GetEpgEntry(0, &entry, &program), 1);
    EXPECT_NE(entry.GetFirstAdvisory(), nullptr) << "the EIT's content advisory as the event's rating";
  }
  ASSERT_EQ(tv->ChangeState2(kStateBlank), 1);
  if (!answered) GTEST_SKIP() << "guide not walked: the digital graph object does not answer the guide interfaces yet";
}

}  // namespace
}  // namespace seen
