/*
 * Feeds hand-built tables to the section collector, and to the COM filter that wraps it, then
 * reads back what was kept. The helpers build on each other: Section makes a section with a valid
 * CRC, Header makes the four header bytes of a packet, and Packets cuts sections into 188-byte
 * packets. Each TEST_F starts with a fresh Fixture: a filter, a reference to its collector and one
 * continuity counter. Input goes in as packets or as whole sections, and results come from the
 * collector directly or through the filter's methods, whose handles must outlive changes in the
 * store. The last test checks vtable positions and needs no filter object.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "outside/psiparser/psi_parser_collector.h"
#include "platform/mpegts/crc32.h"

namespace {

using Bytes = std::vector<BYTE>;

// A long-syntax section with a real CRC around `payload`.
Bytes Section(BYTE tableId, WORD extension, BYTE version, BYTE number, BYTE last, Bytes payload, bool currentNext = true) {
  // section_length counts what follows its own field: five header bytes, the payload and the four
  // CRC bytes. A section is therefore payload + 12 bytes in all, so an empty payload gives 12
  // bytes with a length of 9.
  size_t length = 5 + payload.size() + 4;
  // 0xB0 sets the long-syntax flag and the reserved bits and leaves four bits for the top of the
  // length. The length must stay below 4096, or it would spill into those flags.
  Bytes s{tableId, static_cast<BYTE>(0xB0 | (length >> 8)), static_cast<BYTE>(length),
          static_cast<BYTE>(extension >> 8), static_cast<BYTE>(extension),
          static_cast<BYTE>(0xC0 | (version << 1) | (currentNext ? 1 : 0)), number, last};
  s.insert(s.end(), payload.begin(), payload.end());
  // The CRC covers everything before it and is appended high byte first. That order is what makes
  // a CRC over the finished section come out as zero.
  DWORD crc = Crc32Mpeg2(s.data(), s.size());
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(static_cast<BYTE>(crc >> shift));
  return s;
}

// Bytes count up from the seed and wrap at 256, so a lost, doubled or shifted packet shows up as a
// difference when sections are compared.
Bytes Filler(size_t n, BYTE seed = 1) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<BYTE>(seed + i);
  return b;
}

// The PID must fit 13 bits, or it would run into the flags that share its first byte. 0x30
// announces an adaptation field before the payload, which the caller must then add, and 0x10
// announces payload alone. Masking the counter lets callers count past 15.
Bytes Header(WORD pid, bool unitStart, BYTE counter, BYTE scrambling = 0, bool adaptation = false) {
  return {0x47, static_cast<BYTE>((unitStart ? 0x40 : 0) | (pid >> 8)), static_cast<BYTE>(pid),
          static_cast<BYTE>((scrambling << 6) | (adaptation ? 0x30 : 0x10) | (counter & 0x0F))};
}

// The sections back to back in one payload stream, cut into packets; each packet start
// that begins a section carries the pointer_field.
Bytes Packets(WORD pid, const std::vector<Bytes>& sections, BYTE& counter) {
  Bytes out;
  // Every section opens a packet of its own here. Tests that need two sections in one packet, or a
  // start in mid-packet, lay out their bytes by hand.
  for (const Bytes& section : sections) {
    size_t done = 0;
    bool first = true;
    while (done < section.size()) {
      // The counter belongs to the caller and runs on across calls, so consecutive pushes on one
      // PID show no gap.
      Bytes p = Header(pid, first, counter++);
      if (first) p.push_back(0);
      // A first packet has 188 - 5 = 183 bytes left for the section, and a following one has 184,
      // because it lacks the pointer_field.
      size_t take = std::min(section.size() - done, 188 - p.size());
      p.insert(p.end(), section.begin() + done, section.begin() + done + take);
      done += take;
      // The 0xFF fill stands where the next table_id would be, which marks the rest of the packet
      // as stuffing.
      p.resize(188, 0xFF);
      out.insert(out.end(), p.begin(), p.end());
      first = false;
    }
  }
  return out;
}

// The filter must be declared before the collector, since the reference is taken from it during
// construction and stays valid as long as the filter lives. One counter serves all PIDs, so a PID
// may see a jump when others were pushed in between. The tests that mix PIDs use sections that fit
// in one packet, where no part section can be lost.
struct Fixture : ::testing::Test {
  ComPtr<CPSIParserCollector> filter = MakeComObject<CPSIParserCollector>();
  SectionCollector& collector = filter->Collector();
  BYTE counter = 0;
  void Push(const Bytes& b) { collector.PushPackets(b.data(), b.size()); }
  void PushSections(WORD pid, const std::vector<Bytes>& s) { Push(Packets(pid, s, counter)); }
};


// One program entry of a PAT, with the reserved bits set above the 13-bit PID. Program 7 on PID
// 0x1000 becomes 00 07 F0 00.
Bytes PatPayload(WORD program, WORD pmtPid) {
  return {static_cast<BYTE>(program >> 8), static_cast<BYTE>(program), static_cast<BYTE>(0xE0 | (pmtPid >> 8)), static_cast<BYTE>(pmtPid)};
}

// One table entry of an MGT: type, PID, version 0, byte count 0, no descriptors.
Bytes MgtEntry(WORD type, WORD pid) {
  // The entry is 11 bytes long, and the collector has to step by that length to reach the next
  // one. A wrong size here would misplace the second entry in the MGT test.
  return {static_cast<BYTE>(type >> 8), static_cast<BYTE>(type), static_cast<BYTE>(0xE0 | (pid >> 8)), static_cast<BYTE>(pid),
          0xE0, 0, 0, 0, 0, 0xF0, 0};
}

}  // namespace

// The first value is the well-known check value of this CRC variant. It is needed because Section
// uses the same function, so the other tests would agree with a wrong polynomial or start value.
TEST(SectionCrc, IsCrc32Mpeg2) {
  const char* text = "123456789";
  EXPECT_EQ(Crc32Mpeg2(reinterpret_cast<const BYTE*>(text), 9), 0x0376E6E7u);
  Bytes s = Section(0x00, 1, 0, 0, 0, {});
  EXPECT_EQ(Crc32Mpeg2(s.data(), s.size()), 0u);  // over the CRC field too: zero
}

// 400 payload bytes make a 412-byte section, which takes three packets: 183 + 184 + 45 bytes.
TEST_F(Fixture, SectionSpanningPacketsIsAssembled) {
  Bytes sdt = Section(0x42, 0x0001, 0, 0, 0, Filler(400));
  PushSections(SectionCollector::kSdtPid, {sdt});
  auto sdts = collector.SDTs(0x42);
  ASSERT_EQ(sdts.size(), 1u);
  EXPECT_EQ(*sdts[0], sdt);
}

TEST_F(Fixture, SeveralSectionsInOnePacketAndOneStartingMidPacket) {
  Bytes a = Section(0x4E, 0x0001, 0, 0, 1, Filler(20, 3));
  Bytes b = Section(0x4E, 0x0001, 0, 1, 1, Filler(20, 5));
  Bytes c = Section(0x50, 0x0001, 0, 0, 0, Filler(200, 7));
  // Packet 1: a, b, then the start of c. Packet 2: the rest of c, pointer 0 as it ends a
  // section, then stuffing.
  Bytes payload1 = a;
  payload1.insert(payload1.end(), b.begin(), b.end());
  // Sections a and b take 32 bytes each, so 188 - 5 - 64 = 119 bytes of c fit in this packet. The
  // remaining 93 of its 212 bytes go into the next one.
  size_t firstPart = 188 - 5 - payload1.size();
  payload1.insert(payload1.end(), c.begin(), c.begin() + firstPart);
  Bytes p1 = Header(SectionCollector::kEitPid, true, 0);
  p1.push_back(0);
  p1.insert(p1.end(), payload1.begin(), payload1.end());
  // Without the unit-start flag there is no pointer_field, so the rest of c follows the four
  // header bytes directly.
  Bytes p2 = Header(SectionCollector::kEitPid, false, 1);
  p2.insert(p2.end(), c.begin() + firstPart, c.end());
  p2.resize(188, 0xFF);
  ASSERT_EQ(p1.size(), 188u);
  Push(p1);
  Push(p2);
  ASSERT_TRUE(collector.DVBEIT(0x4E, 0, 1));
  ASSERT_TRUE(collector.DVBEIT(0x4E, 1, 1));
  ASSERT_TRUE(collector.DVBEIT(0x50, 0, 1));
  EXPECT_EQ(*collector.DVBEIT(0x50, 0, 1), c);
}

TEST_F(Fixture, PointerFieldFinishesThePreviousSectionFirst) {
  Bytes a = Section(0x42, 0x0001, 0, 0, 1, Filler(190, 1));
  Bytes b = Section(0x42, 0x0001, 0, 1, 1, Filler(30, 9));
  // Section a is 202 bytes long: 183 go into the first packet and 19 are left over.
  Bytes p1 = Header(SectionCollector::kSdtPid, true, 0);
  p1.push_back(0);
  p1.insert(p1.end(), a.begin(), a.begin() + 183);
  Bytes rest(a.begin() + 183, a.end());
  Bytes p2 = Header(SectionCollector::kSdtPid, true, 1);
  // The pointer_field is 19 and leads past the tail of a to the start of b. The collector must use
  // those 19 bytes to finish a before it starts b; skipping them would lose a.
  p2.push_back(static_cast<BYTE>(rest.size()));
  p2.insert(p2.end(), rest.begin(), rest.end());
  p2.insert(p2.end(), b.begin(), b.end());
  p2.resize(188, 0xFF);
  Push(p1);
  Push(p2);
  auto sdts = collector.SDTs(0x42);
  ASSERT_EQ(sdts.size(), 2u);
  EXPECT_EQ(*sdts[0], a);
  EXPECT_EQ(*sdts[1], b);
}

TEST_F(Fixture, AdaptationFieldIsSkipped) {
  Bytes pat = Section(0x00, 7, 0, 0, 0, PatPayload(1, 0x100));
  Bytes p = Header(SectionCollector::kPatPid, true, 0, 0, true);
  // The length 7 covers the flags byte and a six-byte clock reference, so the pointer_field is at
  // offset 12 and the PAT at 13. If the 7 were taken for the pointer_field, the section would
  // start at offset 12, one byte early.
  p.push_back(7);  // adaptation_field_length
  p.insert(p.end(), {0x10, 0, 0, 0, 0, 0, 0});
  p.push_back(0);  // pointer_field
  p.insert(p.end(), pat.begin(), pat.end());
  p.resize(188, 0xFF);
  Push(p);
  ASSERT_TRUE(collector.PAT());
  EXPECT_EQ(*collector.PAT(), pat);
}

TEST_F(Fixture, BadCrcAndNotYetApplicableSectionsAreNotKept) {
  Bytes bad = Section(0x00, 1, 0, 0, 0, PatPayload(1, 0x100));
  // Byte 9 is the low byte of the program number. Flipping one bit leaves the lengths intact, so
  // the CRC is the one check that can catch it.
  bad[9] ^= 0x01;
  PushSections(SectionCollector::kPatPid, {bad});
  EXPECT_FALSE(collector.PAT());
  EXPECT_EQ(collector.Stats().CrcErrors, 1u);
  // This section has a correct CRC but its current_next flag is 0: it announces a table that is
  // not in force yet and must not be shown as the PAT.
  PushSections(SectionCollector::kPatPid, {Section(0x00, 1, 0, 0, 0, PatPayload(1, 0x100), false)});
  EXPECT_FALSE(collector.PAT());
}

TEST_F(Fixture, NewestVersionReplacesAndRepeatsChangeNothing) {
  Bytes v1 = Section(0x00, 1, 1, 0, 0, PatPayload(1, 0x100));
  Bytes v2 = Section(0x00, 1, 2, 0, 0, PatPayload(1, 0x200));
  // Three identical sections count once, because Sections counts what was new or changed, not what
  // arrived.
  PushSections(SectionCollector::kPatPid, {v1, v1, v1});
  EXPECT_EQ(collector.Stats().Sections, 1u);
  PushSections(SectionCollector::kPatPid, {v2});
  EXPECT_EQ(*collector.PAT(), v2);
  EXPECT_EQ(collector.Stats().Sections, 2u);
}

TEST_F(Fixture, NewVersionWithFewerSectionsLeavesNoOldSectionBehind) {
  // The payload depends on the section number, so sections of one version differ in content as
  // well as in their headers.
  auto sdt = [](BYTE version, BYTE number, BYTE last) { return Section(0x42, 0x0001, version, number, last, Filler(10, number)); };
  PushSections(SectionCollector::kSdtPid, {sdt(1, 0, 2), sdt(1, 1, 2), sdt(1, 2, 2)});
  ASSERT_EQ(collector.SDTs(0x42).size(), 3u);
  PushSections(SectionCollector::kSdtPid, {sdt(2, 0, 1)});
  // Version 1's sections 1 and 2 are gone with the change, not mixed with version 2.
  auto sdts = collector.SDTs(0x42);
  ASSERT_EQ(sdts.size(), 1u);
  EXPECT_EQ(*sdts[0], sdt(2, 0, 1));
  // Same version as the stored section 0, so this one joins it instead of clearing the table.
  PushSections(SectionCollector::kSdtPid, {sdt(2, 1, 1)});
  EXPECT_EQ(collector.SDTs(0x42).size(), 2u);
  // Another transport stream's table (another extension) is not touched.
  Bytes other = Section(0x42, 0x0002, 7, 0, 0, Filler(10));
  PushSections(SectionCollector::kSdtPid, {other});
  EXPECT_EQ(collector.SDTs(0x42).size(), 3u);
}

// A guide collection asks every number of a table running; what it is told must follow the
// sections as they come, change version and go, whatever was asked just before.
TEST_F(Fixture, EitLookupsFollowArrivalsVersionChangesAndReset) {
  // The lambda takes table, service, version and number, while DVBEIT takes table, number and
  // service. The service is the section's extension field.
  auto eit = [](BYTE table, WORD service, BYTE version, BYTE number) {
    return Section(table, service, version, number, 8, Filler(10, number));
  };
  auto push = [&](const Bytes& s) { collector.PushSection(SectionCollector::kEitPid, s.data(), s.size()); };
  // The collector keeps the last table asked for at hand. A miss noted here must not hide the
  // section pushed next.
  EXPECT_FALSE(collector.DVBEIT(0x50, 0, 7));  // asked before the table exists
  push(eit(0x50, 7, 1, 0));
  ASSERT_TRUE(collector.DVBEIT(0x50, 0, 7));
  EXPECT_EQ(*collector.DVBEIT(0x50, 0, 7), eit(0x50, 7, 1, 0));
  // Section 8 is asked for while its table already exists but the number has not arrived. The same
  // question must succeed right after the next push.
  EXPECT_FALSE(collector.DVBEIT(0x50, 8, 7));
  push(eit(0x50, 7, 1, 8));  // while the table is the one last asked
  ASSERT_TRUE(collector.DVBEIT(0x50, 8, 7));
  // Another service and another table of the same service are not mixed in.
  EXPECT_FALSE(collector.DVBEIT(0x50, 0, 8));
  EXPECT_FALSE(collector.DVBEIT(0x51, 0, 7));
  push(eit(0x50, 8, 1, 0));
  EXPECT_EQ(*collector.DVBEIT(0x50, 0, 8), eit(0x50, 8, 1, 0));
  EXPECT_EQ(*collector.DVBEIT(0x50, 0, 7), eit(0x50, 7, 1, 0));
  // A new version drops the old one's sections it has not sent yet.
  push(eit(0x50, 7, 2, 0));
  EXPECT_EQ(*collector.DVBEIT(0x50, 0, 7), eit(0x50, 7, 2, 0));
  EXPECT_FALSE(collector.DVBEIT(0x50, 8, 7));
  EXPECT_TRUE(collector.DVBEIT(0x50, 0, 8));
  // The reset comes straight after lookups, when a table is still held as the last one asked for.
  // The questions that follow must not be answered from that remembered entry, and the later push
  // must be found again.
  collector.Reset();
  EXPECT_FALSE(collector.DVBEIT(0x50, 0, 7));
  EXPECT_FALSE(collector.DVBEIT(0x50, 0, 8));
  push(eit(0x50, 7, 3, 0));
  EXPECT_EQ(*collector.DVBEIT(0x50, 0, 7), eit(0x50, 7, 3, 0));
}

TEST_F(Fixture, EitSectionTooShortForItsHeaderIsMalformed) {
  // A CRC-correct section of 12 bytes on the EIT PID: no room for the EIT header fields.
  Bytes shortEit = Section(0x50, 0x0001, 0, 0, 0, {});
  ASSERT_EQ(shortEit.size(), 12u);
  // The CRC is correct, so the length is what rejects it. An EIT has six more header bytes after
  // the common eight, which with the CRC makes 18 bytes at least.
  collector.PushSection(SectionCollector::kEitPid, shortEit.data(), shortEit.size());
  EXPECT_EQ(collector.Stats().Malformed, 1u);
  // Starting from -1 shows that the call writes the state itself. A table with no sections is
  // state 0 with S_OK, not an error.
  LONG state = -1;
  EXPECT_EQ(filter->GetEITTableState(0x50, &state), S_OK);
  EXPECT_EQ(state, 0);
  EXPECT_FALSE(collector.DVBEIT(0x50, 0, 1));
}

TEST_F(Fixture, ContinuityGapDropsThePartSection) {
  Bytes big = Section(0x42, 1, 0, 0, 0, Filler(300));
  Bytes packets = Packets(SectionCollector::kSdtPid, {big}, counter);
  // The 312-byte section takes two packets, and offset 188 + 3 is the counter byte of the second.
  // Changing it from 1 to 5 looks like lost packets, so the 183 bytes gathered so far must be
  // dropped.
  packets[188 + 3] = static_cast<BYTE>((packets[188 + 3] & 0xF0) | 0x05);  // counter jumps
  Push(packets);
  EXPECT_TRUE(collector.SDTs(0x42).empty());
  EXPECT_EQ(collector.Stats().Discontinuities, 1u);
  // The repeat begins with counter 2 after the PID last showed 5, which is another jump. It costs
  // nothing, because the section starts anew in that packet.
  PushSections(SectionCollector::kSdtPid, {big});
  EXPECT_EQ(collector.SDTs(0x42).size(), 1u);
}

TEST_F(Fixture, PacketsSplitAcrossCallsAndLeadingGarbageAreHandled) {
  Bytes pat = Section(0x00, 9, 0, 0, 0, PatPayload(5, 0x300));
  // Three bytes of garbage, none of them the sync byte 0x47, so the reader has to search for the
  // start of the packet.
  Bytes stream{0x00, 0x12, 0x47 ^ 0xFF};
  Bytes packets = Packets(SectionCollector::kPatPid, {pat}, counter);
  stream.insert(stream.end(), packets.begin(), packets.end());
  // The 191 bytes go in as 27 calls of 7 and one of 2, so even the packet header is split. No
  // second packet follows to confirm the sync; the packet is handed on because the last call ends
  // exactly at its end.
  for (size_t i = 0; i < stream.size(); i += 7) collector.PushPackets(stream.data() + i, std::min<size_t>(7, stream.size() - i));
  ASSERT_TRUE(collector.PAT());
  EXPECT_EQ(*collector.PAT(), pat);
}

TEST_F(Fixture, PmtPidsComeFromThePat) {
  Bytes pmt = Section(0x02, 0x0007, 0, 0, 0, {0xE1, 0x00, 0xF0, 0x00});
  // A PMT on a PID that no PAT has named is dropped, not held back for later. That is why the same
  // section is pushed again after the PAT.
  PushSections(0x1000, {pmt});
  EXPECT_FALSE(collector.PMT(0x1000, 7));  // PID not known yet
  PushSections(SectionCollector::kPatPid, {Section(0x00, 1, 0, 0, 0, PatPayload(7, 0x1000))});
  PushSections(0x1000, {pmt});
  ASSERT_TRUE(collector.PMT(0x1000, 7));
  EXPECT_FALSE(collector.PMT(0x1000, 8));
  // Clears the PMTs alone: the PAT must survive.
  EXPECT_EQ(filter->ResetPMTSections(), S_OK);
  EXPECT_FALSE(collector.PMT(0x1000, 7));
  EXPECT_TRUE(collector.PAT());
}

// A scan's program list waits for PAT, PMT, NIT, SDT (or MGT and VCT): the arrival interface
// tells of each such section new to the parser, once, and of nothing else.
TEST_F(Fixture, TableArrivalIsToldOfEachNewListTableOnce) {
  ComPtr<IPSITableArrival> arrival;
  ASSERT_EQ(filter.QueryInterface(&arrival), S_OK);
  int told = 0;
  // The callback runs on the pushing thread before the push returns, so a plain int is enough and
  // can be read right after each push.
  ASSERT_EQ(arrival->SetTableArrivalCallback([](void* user) { ++*static_cast<int*>(user); }, &told), S_OK);
  const Bytes pat = Section(0x00, 1, 0, 0, 0, PatPayload(7, 0x1000));
  // One arrival and whether it should be told. The rows build on each other: the PMT is refused in
  // the first row and accepted once the PAT has named its PID, and the repeated PAT must come
  // after the first one.
  struct Case {
    const char* what;
    WORD pid;
    Bytes section;
    bool told;
  } cases[] = {
      {"a PMT before the PAT names its PID", 0x1000, Section(0x02, 7, 0, 0, 0, {0xE1, 0x00, 0xF0, 0x00}), false},
      {"the PAT", SectionCollector::kPatPid, pat, true},
      {"the same PAT again", SectionCollector::kPatPid, pat, false},
      {"the PMT the PAT names", 0x1000, Section(0x02, 7, 0, 0, 0, {0xE1, 0x00, 0xF0, 0x00}), true},
      {"an SDT", SectionCollector::kSdtPid, Section(0x42, 1, 0, 0, 0, {0x00, 0x01, 0xFF}), true},
      {"the actual NIT", SectionCollector::kNitPid, Section(0x40, 1, 0, 0, 0, {0xF0, 0x00, 0xF0, 0x00}), true},
      {"an EIT", SectionCollector::kEitPid, Section(0x4E, 1, 0, 0, 0, Filler(20)), false},
      {"another network's NIT", SectionCollector::kNitPid, Section(0x41, 2, 0, 0, 0, {0xF0, 0x00, 0xF0, 0x00}), false},
      {"an ATSC MGT", SectionCollector::kPsipBasePid, Section(0xC7, 0, 0, 0, 0, {0x00, 0x00, 0x00, 0xF0, 0x00}), true},
      {"a terrestrial VCT", SectionCollector::kPsipBasePid, Section(0xC8, 1, 0, 0, 0, {0x00, 0x00, 0xF0, 0x00}), true},
      {"a new version of the PAT", SectionCollector::kPatPid, Section(0x00, 1, 1, 0, 0, PatPayload(7, 0x1000)), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    told = 0;
    PushSections(c.pid, {c.section});  // as packets
    EXPECT_EQ(told, c.told ? 1 : 0);
  }
  // Whole sections from a demultiplexer are told of alike.
  told = 0;
  // Only the version differs from the SDT in the table above, and that is enough to make it new.
  const Bytes sdt2 = Section(0x42, 1, 1, 0, 0, {0x00, 0x01, 0xFF});
  collector.PushSection(SectionCollector::kSdtPid, sdt2.data(), sdt2.size());
  EXPECT_EQ(told, 1);
  // Stopped: nothing more.
  ASSERT_EQ(arrival->SetTableArrivalCallback(nullptr, nullptr), S_OK);
  told = 0;
  PushSections(SectionCollector::kPatPid, {Section(0x00, 1, 2, 0, 0, PatPayload(7, 0x1000))});
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(collector.PAT());
}

TEST_F(Fixture, AtscEitAndEttPidsComeFromTheMgt) {
  // Type 0x0100 is the first EIT and 0x0200 the first event ETT. Their PIDs are free choices, so
  // sections on 0x1D00 and 0x1E00 are accepted just because this MGT lists them.
  Bytes entries = MgtEntry(0x0100, 0x1D00);
  Bytes ett = MgtEntry(0x0200, 0x1E00);
  entries.insert(entries.end(), ett.begin(), ett.end());
  // Protocol version 0, then the 16-bit number of tables, which must match the two entries
  // appended.
  Bytes mgtPayload{0x00, 0x00, 0x02};
  mgtPayload.insert(mgtPayload.end(), entries.begin(), entries.end());
  mgtPayload.insert(mgtPayload.end(), {0xF0, 0x00});
  PushSections(SectionCollector::kPsipBasePid, {Section(0xC7, 0, 0, 0, 0, mgtPayload)});
  ASSERT_TRUE(collector.MGT());

  PushSections(0x1D00, {Section(0xCB, 0x0010, 0, 0, 0, {0x00, 0x00}), Section(0xCB, 0x0011, 0, 0, 0, {0x00, 0x00})});
  // An event's ETM_id holds the source in the upper half, the event number shifted by two, and 2
  // in the low bits. Source 0x0010 with event 0x0101 gives 0x00100406, and adding 4 below asks for
  // event 0x0102, which has no text.
  DWORD etmId = (0x0010u << 16) | (0x0101u << 2) | 2;
  PushSections(0x1E00, {Section(0xCC, 0, 0, 0, 0, {0x00, BYTE(etmId >> 24), BYTE(etmId >> 16), BYTE(etmId >> 8), BYTE(etmId), 0x00})});

  LONG count = 0;
  EXPECT_EQ(filter->GetATSCEITSectionCount(0x0100, &count), S_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(filter->GetATSCEITSectionCount(0x0101, &count), S_OK);
  EXPECT_EQ(count, 0);
  PSISectionHandle h{};
  // The index runs over all sections of the table type, whatever their source, and the source must
  // then match the section at that index. A mismatch fails and leaves the handle without a
  // pointer.
  EXPECT_EQ(filter->GetATSCEITSection(0x0100, 1, 0x0011, &h), S_OK);
  EXPECT_EQ(((h.Section[3] << 8) | h.Section[4]), 0x0011);
  EXPECT_EQ(filter->ReleaseATSCEITSection(&h), S_OK);
  EXPECT_EQ(filter->GetATSCEITSection(0x0100, 1, 0x0010, &h), E_FAIL);  // index 1 belongs to another source
  EXPECT_EQ(h.Section, nullptr);
  EXPECT_EQ(filter->GetETTSection(etmId, &h), S_OK);
  EXPECT_EQ(h.TableId, 0xCCu);
  EXPECT_EQ(filter->ReleaseETTSection(&h), S_OK);
  EXPECT_EQ(filter->GetETTSection(etmId + 4, &h), E_FAIL);
}

TEST_F(Fixture, SttIsTheNewestAndStaysValidWithoutRelease) {
  Bytes first = Section(0xCD, 0, 0, 0, 0, {0x00, 0x3B, 0x9A, 0xCA, 0x00, 0x12, 0x00, 0x00});
  // Just the last byte of the time differs, while version and number stay the same. An STT must
  // therefore be replaced without waiting for a version change.
  Bytes second = Section(0xCD, 0, 0, 0, 0, {0x00, 0x3B, 0x9A, 0xCA, 0x01, 0x12, 0x00, 0x00});
  PushSections(SectionCollector::kPsipBasePid, {first});
  PSISectionHandle h{};
  ASSERT_EQ(filter->GetSTTSection(&h), S_OK);
  PushSections(SectionCollector::kPsipBasePid, {second});
  EXPECT_EQ(Bytes(h.Section, h.Section + h.Length), first);  // still readable
  PSISectionHandle newer{};
  ASSERT_EQ(filter->GetSTTSection(&newer), S_OK);
  EXPECT_EQ(Bytes(newer.Section, newer.Section + newer.Length), second);
}

TEST_F(Fixture, RrtSectionsThroughTheSecondInterface) {
  PushSections(SectionCollector::kPsipBasePid, {Section(0xCA, 0xFF01, 0, 0, 0, {0x00, 0x00, 0x00, 0xFC, 0x00}),
                                                Section(0xCA, 0xFF02, 0, 0, 0, {0x00, 0x00, 0x00, 0xFC, 0x00})});
  // The second interface is asked for through the first, the way a caller holding the older one
  // reaches it.
  ComPtr<IPSIParserFilter> first;
  ASSERT_EQ(filter->QueryInterface(IID_PPV_ARGS(&first)), S_OK);
  ComPtr<IPSIParserFilter2> second;
  ASSERT_EQ(first->QueryInterface(IID_PPV_ARGS(&second)), S_OK);
  LONG count = 0;
  ASSERT_EQ(second->GetRRTSectionCount(&count), S_OK);
  EXPECT_EQ(count, 2);
  PSISectionHandle h{};
  ASSERT_EQ(second->GetRRTSection(1, &h), S_OK);
  // The low byte of the extension is the rating region, so index 1 is region 2. Indexes start at
  // 0, and with two sections index 2 is past the end.
  EXPECT_EQ(h.Section[4], 0x02);
  EXPECT_EQ(second->ReleaseRRTSection(&h), S_OK);
  EXPECT_EQ(second->GetRRTSection(2, &h), E_FAIL);
}

TEST_F(Fixture, EitTableStateTellsSomeFromAll) {
  LONG state = -1;
  EXPECT_EQ(filter->GetEITTableState(0x50, &state), S_OK);
  EXPECT_EQ(state, 0);
  // Segment 0 holds sections 0 and 1, segment 1 (sections 8-15) only section 8.
  auto eit = [](BYTE number, BYTE segmentLast) {
    // segmentLast ends a segment early: with 1 for segment 0, the numbers 2 to 7 are not expected
    // and do not count as missing. State 1 therefore comes from section 1 alone, and its arrival
    // completes the table.
    return Section(0x50, 0x0001, 0, number, 8, {0x00, 0x01, 0x00, 0x85, segmentLast, 0x50});
  };
  PushSections(SectionCollector::kEitPid, {eit(0, 1), eit(8, 8)});
  filter->GetEITTableState(0x50, &state);
  EXPECT_EQ(state, 1);
  PushSections(SectionCollector::kEitPid, {eit(1, 1)});
  filter->GetEITTableState(0x50, &state);
  EXPECT_EQ(state, 2);
}

TEST_F(Fixture, ScrambleCheckSeesScrambledPacketsOfTheWatchedPid) {
  WORD pid = 0x0100;
  EXPECT_EQ(filter->StartScrambleCheck(1, &pid), S_OK);
  // These packets carry no section, just 0xFF bytes, so the result rests on the scrambling bits of
  // the header. Value 2 there makes the fourth byte 0x91 for counter 1, against 0x10 for the clear
  // packet.
  Bytes clear = Header(0x0100, false, 0);
  clear.resize(188, 0xFF);
  Push(clear);
  // Preset to TRUE so that a call that wrote nothing would fail the check.
  BOOL scrambled = TRUE;
  EXPECT_EQ(filter->GetScrambleState(0x0100, &scrambled), S_OK);
  EXPECT_FALSE(scrambled);
  // Scrambled, but on a PID that is not watched: it must mark neither its own PID nor the watched
  // one.
  Bytes other = Header(0x0101, false, 0, 2);
  other.resize(188, 0xFF);
  Push(other);
  Bytes hidden = Header(0x0100, false, 1, 2);
  hidden.resize(188, 0xFF);
  Push(hidden);
  filter->GetScrambleState(0x0100, &scrambled);
  EXPECT_TRUE(scrambled);
  filter->GetScrambleState(0x0101, &scrambled);
  EXPECT_FALSE(scrambled);
  // Stopping also forgets what was seen, so the PID reads as not scrambled afterwards.
  EXPECT_EQ(filter->StopScrambleCheck(), S_OK);
  filter->GetScrambleState(0x0100, &scrambled);
  EXPECT_FALSE(scrambled);
}

TEST_F(Fixture, HandlesStayValidUntilReleasedAndForeignOnesAreRefused) {
  Bytes pat = Section(0x00, 1, 0, 0, 0, PatPayload(1, 0x100));
  collector.PushSection(SectionCollector::kPatPid, pat.data(), pat.size());
  PSISectionHandle h{};
  ASSERT_EQ(filter->GetPATSection(0, &h), S_OK);
  EXPECT_EQ(h.Pid, 0u);
  EXPECT_EQ(h.Length, pat.size());
  EXPECT_EQ(filter->ResetSections(), S_OK);
  EXPECT_EQ(Bytes(h.Section, h.Section + h.Length), pat);  // the reset does not pull it away
  EXPECT_EQ(filter->ReleasePATSection(&h), S_OK);
  EXPECT_EQ(h.Section, nullptr);
  // The pointer leads to readable bytes, but the filter never handed it out. Release must know its
  // own handles instead of accepting any pointer.
  PSISectionHandle foreign{0, 0, 4, pat.data()};
  EXPECT_EQ(filter->ReleasePATSection(&foreign), E_INVALIDARG);
  EXPECT_EQ(filter->GetPATSection(0, &h), E_FAIL);
  EXPECT_EQ(filter->GetPATSection(0, nullptr), E_POINTER);
  EXPECT_EQ(filter->ReleasePATSection(nullptr), E_POINTER);
}

TEST_F(Fixture, ASectionHandedOutTwiceStaysValidUntilItsLastRelease) {
  Bytes v1 = Section(0x00, 1, 1, 0, 0, PatPayload(1, 0x100));
  collector.PushSection(SectionCollector::kPatPid, v1.data(), v1.size());
  PSISectionHandle first{}, second{};
  ASSERT_EQ(filter->GetPATSection(0, &first), S_OK);
  ASSERT_EQ(filter->GetPATSection(0, &second), S_OK);
  // Both handles share the same bytes, so a release has to be counted per handing out. Forgetting
  // the pointer at the first release would leave the second holder with freed memory once v2
  // replaces v1.
  ASSERT_EQ(first.Section, second.Section);
  EXPECT_EQ(filter->ReleasePATSection(&first), S_OK);
  // A new version replaces the stored one: the second holder still reads its bytes.
  Bytes v2 = Section(0x00, 1, 2, 0, 0, PatPayload(1, 0x200));
  collector.PushSection(SectionCollector::kPatPid, v2.data(), v2.size());
  EXPECT_EQ(Bytes(second.Section, second.Section + second.Length), v1);
  EXPECT_EQ(filter->ReleasePATSection(&second), S_OK);
}

TEST_F(Fixture, WholeSectionsFromADemultiplexerAreCheckedToo) {
  Bytes nit = Section(0x40, 0x3001, 0, 0, 0, {0xF0, 0x00, 0xF0, 0x00});
  collector.PushSection(SectionCollector::kNitPid, nit.data(), nit.size());
  Bytes lying = nit;
  // The NIT is 16 bytes with a section_length of 13. The changed byte claims 240, so the section
  // would end at byte 243. This has to be refused before the CRC is computed, which would
  // otherwise read past the buffer.
  lying[2] = 0xF0;  // section_length past the buffer
  collector.PushSection(SectionCollector::kNitPid, lying.data(), lying.size());
  EXPECT_EQ(collector.Stats().Malformed, 1u);
  PSISectionHandle h{};
  // The refused section leaves the stored NIT as it was. A first argument of 0 reaches the table
  // 0x40 pushed above; with 1 there is nothing to return.
  ASSERT_EQ(filter->GetNITSection(0, 0, &h), S_OK);
  EXPECT_EQ(Bytes(h.Section, h.Section + h.Length), nit);
  filter->ReleaseNITSection(&h);
  EXPECT_EQ(filter->GetNITSection(1, 0, &h), E_FAIL);
}

namespace {
// Itanium C++ ABI: a pointer to a virtual member holds 1 + the byte offset in the vtable.
template <typename F>
size_t SlotOf(F member) {
  // The arithmetic below needs a member pointer of two words, so a compiler with another layout
  // stops here instead of giving wrong slots.
  static_assert(sizeof(member) == 2 * sizeof(ptrdiff_t));
  ptrdiff_t words[2];
  std::memcpy(words, &member, sizeof words);
  // Removing the 1 leaves a byte offset: with 8-byte pointers, 25 becomes 24 and slot 3. This
  // holds for virtual members, as the first word of any other is a code address.
  return static_cast<size_t>(words[0] - 1) / sizeof(void*);
}
}  // namespace

// Callers built separately reach these methods by position, so adding, removing or moving one
// shifts every slot after it and sends their calls to the wrong method. Slots 0 to 2 belong to
// IUnknown, which is why the first method sits in 3. IPSIParserFilter2 continues the same
// numbering, so its methods must stay behind those of the first interface.
TEST(PSIParserFilterInterface, MethodsSitInTheSlotsCallersUse) {
  EXPECT_EQ(SlotOf(&IPSIParserFilter::ResetSections), 3u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::StartScrambleCheck), 4u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetScrambleState), 5u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::StopScrambleCheck), 6u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetPATSection), 9u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::ReleasePATSection), 10u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetPMTSection), 14u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::ReleasePMTSection), 15u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::ResetPMTSections), 16u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetNITSection), 19u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::ReleaseNITSection), 20u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetSDTSectionCount), 28u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetSDTSection), 29u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::ReleaseSDTSection), 30u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetEITTableState), 32u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetEITSection), 34u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::ReleaseEITSection), 35u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::SetEITReadState), 37u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetMGTSection), 56u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::ReleaseMGTSection), 57u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetVCTSectionCount), 60u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetVCTSection), 61u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::ReleaseVCTSection), 62u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetSTTSection), 65u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetATSCEITSectionCount), 69u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetATSCEITSection), 70u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::ReleaseATSCEITSection), 71u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::SetATSCEITReadState), 73u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::GetETTSection), 75u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::ReleaseETTSection), 76u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter::SetATSCGuideReadState), 78u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter2::GetRRTSectionCount), 80u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter2::GetRRTSection), 81u);
  EXPECT_EQ(SlotOf(&IPSIParserFilter2::ReleaseRRTSection), 83u);
}
