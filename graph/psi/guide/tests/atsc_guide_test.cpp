// ATSC guide records: the virtual tuner's PSIP writer as the source, the edge cases, now/next.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "graph/psi/guide/tests/guide_test_support.h"

namespace {

// The STT from GStreamer's MPEG-TS library, through the sample tables' section builder.
Bytes GstreamerStt(DWORD gps) {
  std::string command = std::string("echo 'stt ") + std::to_string(gps) + " 18' | " CORVEXA_SI_SECTIONS;
  FILE* pipe = popen(command.c_str(), "r");
  Bytes out;
  char line[4096];
  while (pipe && std::fgets(line, sizeof line, pipe)) {
    // The first line that does not start with a dot is the section in hex. Later lines are read
    // and dropped. If popen fails or nothing is printed, the result stays empty, which the caller
    // must check.
    if (line[0] != '.' && out.empty()) out = Hex(line);
  }
  if (pipe) pclose(pipe);
  return out;
}

// Seconds from 1970-01-01 to 1980-01-06, the start of GPS time: 3657 days of 86400 s. Adding it
// moves a GPS time to the 1970 scale without removing leap seconds.
constexpr LONG kGpsEpoch = 315964800;

TEST(AtscGuideWriter, TitlesTextsAndTimesMatchTheWritersInput) {
  // 2024-06-01 10:00 UTC, 30 and 60 min events.
  // Events of 2024-06-01 10:00 and 10:30 UTC (30 and 60 min) with their ETT texts.
  const auto& sections = WriterSections("atsc guide");
  ASSERT_EQ(sections.size(), 5u);
  FakeGuideHost host;
  host.networkType = 1;
  host.atsc = {AtscProgram(3)};
  host.currentAtsc = AtscProgram(3);
  host.Push(0x1FFB, sections[0]);
  host.Push(0x1FFB, sections[1]);
  host.Push(0x1D00, sections[2]);
  host.Push(0x1E00, {sections[3], sections[4]});
  // Now is 10:45 by the STT (GPS seconds, 18 leap seconds ahead).
  Bytes stt = GstreamerStt(1717238700 - kGpsEpoch + 18 - 1800);
  // The time sent is 1717238700 - 1800 + 18 = 1717236918 on the 1970 scale, 900 s after the first
  // event's start at 1717236018.
  ASSERT_FALSE(stt.empty());
  host.Push(0x1FFB, stt);
  auto guide = MakeComObject<CDTVGuide>(host);

  LONG count = 0;
  // The count call builds the list that the indexed getter reads, so it comes first.
  ASSERT_EQ(guide->GetEPGServiceCountW(&count), S_OK);
  ASSERT_EQ(count, 2);
  struct Want {
    const char16_t* title;
    const char16_t* text;
    LONG start, end;
  };
  // The expected times keep the 18 leap seconds: a record holds GPS seconds plus the epoch, not
  // true UTC. The second event starts where the first one ends.
  const Want want[] = {{u"Morning", u"Coffee and news", 1717236000 + 18, 1717236000 + 18 + 1800},
                       {u"Noon", u"Lunch programme", 1717237800 + 18, 1717237800 + 18 + 3600}};
  for (LONG i = 0; i < count; ++i) {
    ATSCEPGServiceW r;
    ASSERT_EQ(guide->GetAtscEPGServiceW(i, &r), S_OK);
    EXPECT_EQ(r.ProgramNumber, 3);
    EXPECT_EQ(Wide(r.Title), want[i].title);
    EXPECT_EQ(Wide(r.ExtendedText), want[i].text);
    EXPECT_EQ(r.StartTime, want[i].start);
    EXPECT_EQ(r.EndTime, want[i].end);
  }
  ATSCEPGService a;
  ASSERT_EQ(guide->GetEPGServiceCount(&count), S_OK);
  ASSERT_EQ(guide->GetAtscEPGService(1, &a), S_OK);
  EXPECT_STREQ(a.Title, "Noon");
  EXPECT_STREQ(a.ExtendedText, "Lunch programme");

  // The STT says 10:15 (+18 s): the first event runs, the second is next.
  ATSCEPGServiceWEx2 now, next;
  ASSERT_EQ(guide->GetCurrentEPGServiceWEx2(&now, &next), S_OK);
  EXPECT_EQ(Wide(now.Title), u"Morning");
  EXPECT_EQ(Wide(next.Title), u"Noon");
  // Both pointers are required; a null second record fails the call even though the first is
  // usable.
  EXPECT_EQ(guide->GetCurrentEPGServiceWEx2(&now, nullptr), E_POINTER);
}

// Fixture for one ATSC program, number 3, on network type 1. A test pushes its tables into the
// host and then creates the guide on it. Tests that run several cases build a fresh host for each,
// so no section is left over from the case before.
class AtscGuide : public ::testing::Test {
 protected:
  void SetUp() override {
    host.networkType = 1;
    host.atsc = {AtscProgram(3)};
    host.currentAtsc = AtscProgram(3);
  }
  // An MGT entry is a table type and the PID that carries it: 0x0000 the channel table, 0x0100 the
  // first EIT, 0x0200 the first event ETT. A VCT entry is a program number and a source id, and
  // the source id ties a channel to its EIT.
  void Tables(const std::vector<MgtEntry>& mgt, const std::vector<VctEntry>& vct) {
    host.Push(0x1FFB, AtscMgt(mgt));
    host.Push(0x1FFB, AtscVct(vct));
  }
  FakeGuideHost host;
};

// Events are collected per virtual channel, not per program. Two channels with program 3 and
// source 1 list that source's events twice; with sources 1 and 2 the second channel adds only 300.
// A channel for program 4 adds nothing, since the host knows just program 3.
TEST_F(AtscGuide, ChannelsSharingAProgramNumber) {
  struct Case {
    const char* name;
    std::vector<VctEntry> channels;
    std::vector<LONG> starts;
  };
  const std::vector<Case> cases = {
      {"same source", {{3, 1}, {3, 1}}, {100, 200, 100, 200}},
      {"different sources", {{3, 1}, {3, 2}}, {100, 200, 300}},
      {"other program", {{4, 1}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGuideHost h;
    h.networkType = 1;
    h.atsc = {AtscProgram(3)};
    h.Push(0x1FFB, AtscMgt({{0x0000, 0x1FFB}, {0x0100, 0x1D00}}));
    h.Push(0x1FFB, AtscVct(c.channels));
    h.Push(0x1D00, AtscEit(1, {{1, 100, 60, "A", {}}, {2, 200, 60, "B", {}}}));
    h.Push(0x1D00, AtscEit(2, {{3, 300, 60, "C", {}}}));
    auto guide = MakeComObject<CDTVGuide>(h);
    LONG count = 0;
    ASSERT_EQ(guide->GetEPGServiceCountW(&count), S_OK);
    std::vector<LONG> starts;
    for (LONG i = 0; i < count; ++i) {
      ATSCEPGServiceW r;
      guide->GetAtscEPGServiceW(i, &r);
      EXPECT_EQ(r.ProgramNumber, 3);
      starts.push_back(r.StartTime - kGpsEpoch);
    }
    EXPECT_EQ(starts, c.starts);
  }
}

TEST_F(AtscGuide, MgtWithoutEttLeavesTextsEmpty) {
  // Type 0x0200 is absent from this MGT, so the ETT waiting on 0x1E00 is not used. PID 0x1D01 is
  // announced but carries nothing, and that must not cost the event from 0x1D00.
  Tables({{0x0000, 0x1FFB}, {0x0100, 0x1D00}, {0x0101, 0x1D01}}, {{3, 1}});
  host.Push(0x1D00, AtscEit(1, {{5, 0, 3600, "Title", {}}}));
  host.Push(0x1E00, AtscEtt(1, 5, "never asked"));
  auto guide = MakeComObject<CDTVGuide>(host);
  LONG count = 0;
  ASSERT_EQ(guide->GetEPGServiceCountW(&count), S_OK);
  ASSERT_EQ(count, 1);
  ATSCEPGServiceW r;
  ASSERT_EQ(guide->GetAtscEPGServiceW(0, &r), S_OK);
  EXPECT_EQ(Wide(r.ExtendedText), u"");
  // GPS start 0 is the GPS epoch on the 1970 scale.
  EXPECT_EQ(r.StartTime, 315964800);
  EXPECT_EQ(r.EndTime, 315968400);
}

// A title's structure has at most 255 bytes; an ETT text may run past the field.
TEST_F(AtscGuide, LongExtendedTextKeeps259Units) {
  Tables({{0x0000, 0x1FFB}, {0x0100, 0x1D00}, {0x0200, 0x1E00}}, {{3, 1}});
  host.Push(0x1D00, AtscEit(1, {{5, 0, 60, "Title", {}}}));
  // 300 characters make 302 units once CR LF stands between the two segments. The record keeps 259
  // of them: 200 letters, the CR LF and 57 letters.
  host.Push(0x1E00, AtscEtt(1, 5, std::string(300, 'T')));
  auto guide = MakeComObject<CDTVGuide>(host);
  LONG count = 0;
  ASSERT_EQ(guide->GetEPGServiceCountW(&count), S_OK);
  ATSCEPGServiceW r;
  ASSERT_EQ(guide->GetAtscEPGServiceW(0, &r), S_OK);
  // The parser joins the two segments of the string with CR LF.
  std::u16string joined = std::u16string(200, u'T') + u"\r\n" + std::u16string(100, u'T');
  EXPECT_EQ(Wide(r.ExtendedText), joined.substr(0, 259));
  ATSCEPGService a;
  ASSERT_EQ(guide->GetEPGServiceCount(&count), S_OK);
  ASSERT_EQ(guide->GetAtscEPGService(0, &a), S_OK);
  EXPECT_EQ(std::string(a.ExtendedText), (std::string(200, 'T') + "\r\n" + std::string(100, 'T')).substr(0, 259));
}

// WEx holds rendered text and WEx2 the raw ratings. A region without a rating table gets no text
// block but keeps its raw one, so regions 7, 1 and 9 give one text block and three raw blocks,
// even though region 9 has no pairs.
TEST_F(AtscGuide, RatingBlocksPerLayout) {
  struct Case {
    const char* name;
    std::vector<AdvisoryRegion> regions;
    int textBlocks, rawBlocks;
  };
  std::vector<AdvisoryRegion> nine;
  // All nine entries name region 1, so each could be rendered, and the limit of eight blocks shows
  // in both layouts.
  for (BYTE r = 1; r <= 9; ++r) nine.push_back({1, {{0, 3}}, "x"});
  const std::vector<Case> cases = {
      {"three regions, one known", {{7, {{0, 1}}, "a"}, {1, {{0, 3}, {1, 1}, {2, 1}}, "b"}, {9, {}, "c"}}, 1, 3},
      {"nine regions", nine, 8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeGuideHost h;
    h.networkType = 1;
    h.atsc = {AtscProgram(3)};
    h.Push(0x1FFB, AtscMgt({{0x0000, 0x1FFB}, {0x0100, 0x1D00}}));
    h.Push(0x1FFB, AtscVct({{3, 1}}));
    h.Push(0x1D00, AtscEit(1, {{5, 0, 60, "Rated", ContentAdvisoryDescriptor(c.regions)}}));
    auto guide = MakeComObject<CDTVGuide>(h);
    // The text blocks are rendered through the loaded rating tables, so this runs before the list
    // is built.
    guide->LoadRRT();
    LONG count = 0;
    ASSERT_EQ(guide->GetAtscEPGServiceCountWEx(&count), S_OK);
    ATSCEPGServiceWEx wex;
    ASSERT_EQ(guide->GetAtscEPGServiceWEx(0, &wex), S_OK);
    ASSERT_EQ(guide->GetEPGServiceCountWEx2(&count), S_OK);
    ATSCEPGServiceWEx2 wex2;
    ASSERT_EQ(guide->GetAtscEPGServiceWEx2(0, &wex2), S_OK);
    int text = 0, raw = 0;
    for (const auto& b : wex.Ratings) text += b.RatingRegion != 0;
    for (const auto& b : wex2.Ratings) raw += b.RatingRegion != 0;
    EXPECT_EQ(text, c.textBlocks);
    EXPECT_EQ(raw, c.rawBlocks);
    if (c.textBlocks == 1) {
      // Text blocks are packed: region 1 is second in the descriptor but first here, while the raw
      // blocks keep its place at index 1. Dimension 0 with value 3 gives TV-PG, and dimensions 1
      // and 2 with value 1 give D and L.
      EXPECT_EQ(Wide(wex.Ratings[0].AbbrevRatings), u"TV-PG-D-L");
      EXPECT_EQ(Wide(wex.Ratings[0].RegionName), u"U.S.(50 States+Possessions)");
      EXPECT_EQ(wex2.Ratings[1].RatingRegion, 1);
      EXPECT_EQ(wex2.Ratings[1].Pairs[2].RatingValue, 1);
    }
    // The caption slots never leave the object.
    EXPECT_EQ(wex.CaptionFlag, 0);
    EXPECT_EQ(wex.CaptionSummary, 0);
    EXPECT_EQ(wex2.CaptionFlag, 0);
  }
}

TEST_F(AtscGuide, NowAndNextFollowTheSystemTime) {
  // 11:00 with events 10-11, 11-11:30 and 12-13 (GPS seconds of one day).
  const DWORD hour = 3600, day = 1000 * 86400;
  Tables({{0x0000, 0x1FFB}, {0x0100, 0x1D00}}, {{3, 1}});
  host.Push(0x1D00, AtscEit(1, {{1, day + 10 * hour, hour, "Ten", {}},
                                {2, day + 11 * hour, hour / 2, "Eleven", {}},
                                {3, day + 12 * hour, hour, "Twelve", {}}}));
  host.Push(0x1FFB, AtscStt(day + 11 * hour));
  auto guide = MakeComObject<CDTVGuide>(host);
  ATSCEPGServiceWEx now, next;
  // The system time is exactly the end of the first event and the start of the second. The earlier
  // one still counts as now, so the end time is inclusive.
  ASSERT_EQ(guide->GetCurrentEPGServiceWEx(&now, &next), S_OK);
  EXPECT_EQ(Wide(now.Title), u"Ten");
  EXPECT_EQ(Wide(next.Title), u"Eleven");

  // A program the parsed list does not hold gives two zero records.
  host.atsc = {AtscProgram(4)};
  ASSERT_EQ(guide->GetCurrentEPGServiceWEx(&now, &next), S_OK);
  EXPECT_EQ(now.ProgramNumber, 0);
  EXPECT_EQ(next.ProgramNumber, 0);

  // A sub-program stream's program.
  host.atsc = {AtscProgram(3)};
  ATSCEPGServiceWEx2 now2, next2;
  EXPECT_EQ(guide->GetAtscCurrentEPGService2(0, &now2, &next2), E_POINTER);
  host.subPrograms = {3};
  EXPECT_EQ(guide->GetAtscCurrentEPGService2(1, &now2, &next2), E_FAIL);
  ASSERT_EQ(guide->GetAtscCurrentEPGService2(0, &now2, &next2), S_OK);
  EXPECT_EQ(Wide(next2.Title), u"Eleven");
}

TEST_F(AtscGuide, CaptionSummaryStaysBesideTheListedRecord) {
  Tables({{0x0000, 0x1FFB}, {0x0100, 0x1D00}}, {{3, 1}});
  // Digital service 3 and analog field 1; the second event has no caption descriptor.
  Bytes captions = Descriptor(0x86, Hex("C2  65 6E 67 83 BF FF  65 6E 67 3F BF FF"));
  host.Push(0x1D00, AtscEit(1, {{0x21, 1000, 100, "Captioned", captions}, {0x22, 1100, 100, "Plain", {}}}));
  auto guide = MakeComObject<CDTVGuide>(host);
  ATSCCaptionSummary summary;
  EXPECT_EQ(guide->FindCaptionSummary(3, kGpsEpoch + 1050, &summary), E_FAIL);  // lists empty
  LONG count = 0;
  ASSERT_EQ(guide->GetAtscEPGServiceCountWEx2(&count), S_OK);
  ASSERT_EQ(guide->FindCaptionSummary(3, kGpsEpoch + 1050, &summary), S_OK);
  EXPECT_EQ(summary.EventId, 0x21u);
  ASSERT_EQ(summary.ServiceCount, 2u);
  // Each code is the service's first byte after the language with bit 0x40 set: 0x83 becomes 0xC3
  // and 0x3F becomes 0x7F.
  EXPECT_EQ(summary.Codes[0], 0xC3);
  EXPECT_EQ(summary.Codes[1], 0x7F);
  // An event without captions is still found, with a service count of 0, so a caller can tell it
  // from a failed search.
  ASSERT_EQ(guide->FindCaptionSummary(3, kGpsEpoch + 1150, &summary), S_OK);
  EXPECT_EQ(summary.EventId, 0x22u);
  EXPECT_EQ(summary.ServiceCount, 0u);
  EXPECT_EQ(guide->FindCaptionSummary(4, kGpsEpoch + 1050, &summary), E_FAIL);
  // Copies never carry it.
  ATSCEPGServiceWEx2 copy;
  ASSERT_EQ(guide->GetAtscEPGServiceWEx2(0, &copy), S_OK);
  EXPECT_EQ(copy.CaptionFlag, 0);
  EXPECT_EQ(copy.CaptionSummary, 0);
}

TEST_F(AtscGuide, IndexOutOfRangeGivesZeroedRecord) {
  Tables({{0x0000, 0x1FFB}, {0x0100, 0x1D00}}, {{3, 1}});
  host.Push(0x1D00, AtscEit(1, {{1, 0, 60, "One", {}}}));
  auto guide = MakeComObject<CDTVGuide>(host);
  LONG count = 0;
  ASSERT_EQ(guide->GetAtscEPGServiceCountWEx(&count), S_OK);
  ASSERT_EQ(count, 1);
  // Both ends of the range are tried with one record in the list. The 0x5A fill proves that the
  // getter clears the whole record instead of leaving it untouched.
  for (LONG index : {-1L, 1L}) {
    ATSCEPGServiceWEx r;
    std::memset(&r, 0x5A, sizeof r);
    EXPECT_EQ(guide->GetAtscEPGServiceWEx(index, &r), S_FALSE);
    ATSCEPGServiceWEx zero{};
    EXPECT_EQ(std::memcmp(&r, &zero, sizeof r), 0);
  }
}

}  // namespace
