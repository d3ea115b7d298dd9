// CATSCTV on the virtual ATSC card: a scan tune of physical channel 30 lists the channels of the
// multiplex's terrestrial VCT as libdvbpsi decodes it ("30.1" and its short name), the tuned
// channel shows its picture, and the guide's events carry the EIT's content advisories as ratings.
#include "interfaces/guide_interfaces.h"
#include "player/data/epg_records.h"
#include "player/device/variants/tests/seen/psi_oracle.h"
#include "player/device/variants/tests/seen/seen_rig.h"

namespace seen {
namespace {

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

  // The guide: the events of the multiplex's EIT-0 for the channel, with their content advisories.
  void* guide = nullptr;
  ASSERT_GE(tv->DigitalGraph()->GetInterface(IID_IATSCEPG3, &guide), 0);
  static_cast<IUnknown*>(guide)->Release();
  {
    INT events = 0;
    ASSERT_TRUE(Eventually([&] { return tv->GetEpgCount(&events) && events > 0; }));
    std::set<std::pair<LONG, std::string>> titles;
    std::map<std::string, std::vector<AdvisoryRegion>> ratings;
    for (INT i = 0; i < events; ++i) {
      CEpgEntry entry;
      INT program = 0;
      ASSERT_EQ(tv->GetEpgEntry(i, &entry, &program), 1);
      titles.emplace(program, entry.title.ToUtf8());
      EXPECT_LT(entry.start.GetTime(), entry.end.GetTime());
      std::vector<AdvisoryRegion>& regions = ratings[entry.title.ToUtf8()];
      for (const auto& a : entry.GetAdvisories()) {
        AdvisoryRegion region{static_cast<int>(a->ratingRegion), {}, a->description.ToUtf8()};
        for (const auto& pair : a->pairs) region.pairs.emplace_back(pair.dimension, pair.value);
        regions.push_back(std::move(region));
      }
    }
    EXPECT_EQ(titles, (std::set<std::pair<LONG, std::string>>{
                          {3, "Evening Test Card"}, {3, "News at Nine"}, {3, "Feature Film"}, {3, "Sign Off"}}));
    // What the sample maker put in, as libdvbpsi splits the EIT; the last event has none.
    const std::map<std::string, std::vector<AdvisoryRegion>> sent = {
        {"Evening Test Card", {{1, {{0, 3}}, ""}, {5, {{0, 1}}, "Mild language"}}},
        {"News at Nine", {{5, {{0, 0}}, ""}}},
        {"Feature Film", {{5, {{0, 1}}, "Some violence"}}},
        {"Sign Off", {}}};
    EXPECT_EQ(ReadAtscEitAdvisories(fs::path(CORVEXA_SAMPLE_MUXES) / "atsc-ch30.ts"), sent);
    EXPECT_EQ(ratings, sent);
  }

  // The running event's rating: its first advisory's region and pairs.
  RatingPairs pairs;
  INT count = 0, region = 0;
  ASSERT_TRUE(Eventually([&] {
    pairs.clear();
    return tv->GetCurrentEPGRating(&pairs, &count, &region) == 1;
  }));
  EXPECT_EQ(region, 1);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(pairs, (RatingPairs{{0, 3}}));
  // The same rating as text, read against the rating tables the preview loaded.
  INT start = 0, end = 0;
  CString text;
  ASSERT_TRUE(Eventually([&] { return tv->GetCurrentEPGRating(&start, &end, &text, 1) == 1; }));
  EXPECT_EQ(text.ToUtf8(), "TV-PG");  // region 1, "Entire Audience" value 3
  EXPECT_LT(start, end);
  ASSERT_EQ(tv->ChangeState2(kStateBlank), 1);
}

}  // namespace
}  // namespace seen
