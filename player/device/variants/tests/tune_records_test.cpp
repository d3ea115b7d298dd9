// The tune records byte for byte: one program record built into every version and compared with
// the bytes the layout asks for, and records read back into program records.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/device/variants/atsc_tune_records.h"
#include "player/device/variants/dvbt_tune_records.h"

using namespace KORVAN::DEVICE;
using KORVAN::PROGRAM::AtscRatingEntry;
using KORVAN::PROGRAM::AtscRatingEntryEx;

namespace {

// The one fixture every golden record is built from.
BaseProgramInfo Fixture() {
  BaseProgramInfo p;
  // The builders are expected to store frequency plus offset as one number, so 506000 and 167 turn
  // into the 506167 at offset 0 of every golden record.
  p.tuning.frequency = 506000;
  p.tuning.offset = 167;
  p.tuning.bandwidth = 8;
  p.networkid = 8468;
  p.tstreamid = 4161;
  p.serviceid = 16516;
  p.selectvideo = 101;
  p.selectaudio = 102;
  p.pmtid = 256;
  p.pcrid = 103;
  // Type 5 has a DVB code (240) but no ATSC code, so this one fixture covers both the mapped and
  // the unmapped case.
  p.servicetype = 5;
  p.isscramble = 1;
  p.videotype = 2;
  p.audiotype = 3;
  p.casystemid = 0x0B00;
  p.SymbolRate = 6900;
  p.Modulation = kModulationQam256;
  p.MajorCh = 7;
  p.MinorCh = 1;
  p.RFCh = 35;
  // No golden list has an entry for these two texts, so the builders must leave the name fields
  // zero even when the program has names.
  p.ch = u"12";
  p.programname = u"Kept";
  // Ten entries are two more than the eight rating slots of a record, which makes the builders cut
  // the list.
  for (int i = 0; i < 10; ++i) {
    AtscRatingEntry e{};
    e.region = i + 1;
    e.RegionName[0] = static_cast<WCHAR>(u'A' + i);
    p.ratings.push_back(e);
    AtscRatingEntryEx x{};
    x.region = i + 1;
    x.body[0] = static_cast<BYTE>(i + 1);
    x.body[403] = 0x5A;  // the description's last unit
    p.extendedRatings.push_back(x);
  }
  return p;
}

// One 32-bit value at a byte offset from the start of a record, in the machine's own byte order.
struct Field {
  size_t offset;
  int32_t value;
};

// Bytes not named in the list stay zero and are compared too, so a stray write into an unlisted
// field fails the test. Offsets are not checked: offset + 4 must not exceed size.
std::vector<uint8_t> Expected(size_t size, std::initializer_list<Field> fields) {
  std::vector<uint8_t> bytes(size, 0);
  for (const Field& f : fields) std::memcpy(bytes.data() + f.offset, &f.value, 4);
  return bytes;
}

// Copies the object's raw memory, padding included, so Record must be trivially copyable and its
// builder must leave unused bytes zero.
template <class Record>
std::vector<uint8_t> Bytes(const Record& r) {
  std::vector<uint8_t> out(sizeof r);
  std::memcpy(out.data(), &r, sizeof r);
  return out;
}

// Where two byte strings first differ, for a readable failure.
::testing::AssertionResult SameBytes(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  // The sizes are compared first because the loop indexes want by the length of got.
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "size " << got.size() << " != " << want.size();
  for (size_t i = 0; i < got.size(); ++i)
    if (got[i] != want[i])
      return ::testing::AssertionFailure() << "byte " << i << ": " << int(got[i]) << " != " << int(want[i]);
  return ::testing::AssertionSuccess();
}

TEST(TuneRecords, DvbtAndDvbcGoldenBytes) {
  const BaseProgramInfo p = Fixture();
  const auto head = {Field{0, 506167}, Field{4, 8},   Field{8, 8468}, Field{12, 4161}, Field{16, 16516},
                     Field{24, 101},   Field{28, 102}, Field{32, 256}, Field{36, 103},  Field{40, 240}};
  // Lays the fields of one version over the common head; at the same offset the later value wins.
  auto with = [&](size_t size, std::initializer_list<Field> more) {
    auto bytes = Expected(size, head);
    for (const Field& f : more) std::memcpy(bytes.data() + f.offset, &f.value, 4);
    return bytes;
  };
  // The wide record is 780 bytes longer than the ANSI one, which fits three names of 260 units
  // growing from one byte to two per unit.
  EXPECT_TRUE(SameBytes(Bytes(FillDvbtProgramA(p)), with(828, {})));
  EXPECT_TRUE(SameBytes(Bytes(FillDvbtProgramW(p)), with(1608, {})));
  EXPECT_TRUE(SameBytes(Bytes(FillDvbtProgramWEx(p)), with(1628, {{48, 2}, {52, 3}, {56, 0x0B00}})));
  // Symbol rate and modulation take the place of the bandwidth, so the fields from the network id
  // on sit four bytes later than in the DVB-T records: 8468 moves from 8 to 12. QAM 256 is written
  // as 11.
  EXPECT_TRUE(SameBytes(Bytes(FillDvbcProgram(p)),
                        Expected(1632, {{0, 506167}, {4, 6900}, {8, 11}, {12, 8468}, {16, 4161}, {20, 16516},
                                        {28, 101}, {32, 102}, {36, 256}, {40, 103}, {44, 240}, {48, 1},
                                        {52, 2}, {56, 3}, {60, 0x0B00}})));
}

TEST(TuneRecords, AtscGoldenBytes) {
  const BaseProgramInfo p = Fixture();
  // servicetype 5 has no ATSC code: 0 at the service-type field.
  EXPECT_TRUE(SameBytes(Bytes(ToATSCProgramInfo(p)),
                        Expected(324, {{0, 506167}, {4, 35}, {8, 7}, {12, 1}, {16, 101}, {20, 102}, {24, 16516},
                                       {28, 4161}, {32, 256}, {36, 103}})));
  // The wide versions insert the modulation at 16, which moves the video PID from 16 to 20 and
  // shifts the fields after it likewise.
  const auto wide = {Field{0, 506167}, Field{4, 35},   Field{8, 7},     Field{12, 1},   Field{16, 11},
                     Field{20, 101},   Field{24, 102}, Field{28, 16516}, Field{32, 4161}, Field{36, 256},
                     Field{40, 103}};
  EXPECT_TRUE(SameBytes(Bytes(ToATSCProgramInfo2(p)), Expected(604, wide)));

  // Ten ratings: the first eight go into the slots, whole.
  auto v3 = Expected(4132, wide);
  // Slot i starts at 604 + 440 * i, so the eighth ends at 4124 and the last eight bytes of the
  // 4132 must stay zero.
  for (int i = 0; i < 8; ++i) std::memcpy(v3.data() + 604 + 440 * i, &p.ratings[i], 440);
  EXPECT_TRUE(SameBytes(Bytes(ToATSCProgramInfoWEx(p)), v3));
  auto v4 = Expected(4196, wide);
  for (int i = 0; i < 8; ++i) std::memcpy(v4.data() + 604 + 448 * i, &p.extendedRatings[i], 448);
  EXPECT_TRUE(SameBytes(Bytes(ToATSCProgramInfoWEx2(p)), v4));
  // Checks the expected bytes themselves: byte 4147 is the end of the eighth entry's body, which
  // begins four bytes into the entry, after the region. It shows that the 448 bytes copied per
  // slot reach the marker set in the fixture.
  EXPECT_EQ(v4[604 + 448 * 7 + 4 + 403], 0x5A);
}

TEST(TuneRecords, ServiceTypesBothWays) {
  struct Row {
    LONG program, dvb, atsc;
  } rows[] = {{2, 1, 2}, {4, 2, 3}, {5, 240, 0}, {6, 12, 4}, {7, 22, 0}, {3, 0, 0}, {1, 0, 1}, {0, 0, 0}};
  // A 0 in the dvb or atsc column means that the program type has no code there.
  for (const Row& r : rows) {
    EXPECT_EQ(DvbRecordServiceType(r.program), r.dvb) << r.program;
    EXPECT_EQ(AtscRecordServiceType(r.program), r.atsc) << r.program;
  }
  // 3 has no code: it comes back as 0, not 3.
  BaseProgramInfo p = Fixture();
  p.servicetype = 3;
  // The record is complete before the reader starts to change p, so the same p can be source and
  // target.
  FromDvbtProgramW(p, FillDvbtProgramW(p));
  EXPECT_EQ(p.servicetype, 0);
  p.servicetype = 5;
  FromDvbtProgramWEx(p, FillDvbtProgramWEx(p));
  EXPECT_EQ(p.servicetype, 5);
  p.servicetype = 4;
  FromATSCProgramInfo2(p, ToATSCProgramInfo2(p));
  EXPECT_EQ(p.servicetype, 4);
  // 7 has a DVB code (22) but no ATSC code, so it is lost on this way through the ATSC record.
  p.servicetype = 7;
  FromATSCProgramInfo2(p, ToATSCProgramInfo2(p));
  EXPECT_EQ(p.servicetype, 0);
}

TEST(TuneRecords, DvbtReadersSetTheirFields) {
  DVBTProgramInfoW w{};
  w.Frequency = 650000;
  w.BandWidth = 7;
  w.LogicalChannel = 35;
  w.SID = 9;
  w.ServiceType = 240;
  w.IsScramble = 1;
  // The 20 bytes are nine UTF-16 units and the terminator.
  std::memcpy(w.ServiceName, u"Das Erste", 20);
  std::memcpy(w.ProviderName, u"ARD", 8);

  // Starting from the filled fixture tells a field the reader resets (offset 167 to 0, RFCh 35 to
  // 0) from one it leaves alone (videotype 2).
  BaseProgramInfo p = Fixture();
  FromDvbtProgramW(p, w);
  EXPECT_EQ(p.ch, CString(u"35"));
  EXPECT_EQ(p.OrgChNo, CString(u"35"));
  EXPECT_EQ(p.programname, CString(u"Das Erste"));
  EXPECT_EQ(p.provider, CString(u"ARD"));
  EXPECT_EQ(p.tuning.frequency, 650000);
  EXPECT_EQ(p.tuning.offset, 0);
  EXPECT_EQ(p.tuning.bandwidth, 7);
  EXPECT_EQ(p.enable, 0);
  EXPECT_EQ(p.overscan, 20);
  EXPECT_EQ(p.MajorCh, -1);
  EXPECT_EQ(p.RFCh, 0);
  EXPECT_EQ(p.Modulation, -1);
  EXPECT_EQ(p.SymbolRate, 0);
  EXPECT_EQ(p.isscramble, 1);
  EXPECT_EQ(p.videotype, 2) << "the older readers keep videotype";

  DVBTProgramInfoWEx x{};
  x.VideoType = 1;
  FromDvbtProgramWEx(p, x);
  EXPECT_EQ(p.videotype, 1);

  // ANSI names through the code page; a name filling its whole field is read within it.
  DVBTProgramInfo a{};
  std::memset(a.ServiceName, 'x', sizeof a.ServiceName);
  std::memcpy(a.NetworkName + 259, "n", 1);  // right before the provider field
  FromDvbtProgramA(p, a);
  EXPECT_EQ(p.programname.GetLength(), 260);
  // The provider was "ARD" before, so an empty one shows that the reader overwrote it and took
  // nothing from the neighbouring name.
  EXPECT_EQ(p.provider, CString());

  DVBCProgramInfo c{};
  c.SymbolRate = 6900;
  c.Modulation = 11;
  FromDvbcProgram(p, c);
  EXPECT_EQ(p.enable, 1);
  EXPECT_EQ(p.SymbolRate, 6900);
  EXPECT_EQ(p.Modulation, 11);
  EXPECT_EQ(p.tuning.bandwidth, 0);
}

TEST(TuneRecords, AtscReadersNamesChannelsAndRatings) {
  BaseProgramInfo p = Fixture();
  ATSCProgramInfoWEx2 r{};
  r.Frequency = 57028;
  r.PhysicalChannel = 2;
  r.MajorChannel = 7;
  r.MinorChannel = 1;
  r.Modulation = 3;
  // A short name filling all 15 units has no terminator; the long name follows at once.
  for (int i = 0; i < 15; ++i) r.ShortName[i] = static_cast<WCHAR>(u'A' + i);
  std::memcpy(r.LongName, u"Long", 10);
  // Slot 2 keeps region 0 and counts as empty; the regions in use are 1, 2 and 4.
  for (int slot : {0, 1, 3}) r.Ratings[slot].RatingRegion = slot + 1;
  r.Ratings[3].RatedDimensions = 2;
  FromATSCProgramInfoWEx2(p, r);
  EXPECT_EQ(p.ch, CString(u"7.1"));
  EXPECT_EQ(p.programname, CString(u"ABCDEFGHIJKLMNO Long"));
  EXPECT_EQ(p.RFCh, 2);
  EXPECT_EQ(p.Modulation, 3);
  EXPECT_EQ(p.tuning.frequency, 57028);
  ASSERT_EQ(p.extendedRatings.size(), 3u) << "slots 1, 2 and 4; a gap does not end the list";
  // The list is packed: slot 3 lands at index 2 but keeps its region 4.
  EXPECT_EQ(p.extendedRatings[2].region, 4);
  EXPECT_EQ(p.ratings.size(), 10u) << "version 4 leaves the first list alone";

  ATSCProgramInfoW w{};
  std::memcpy(w.LongName, u"Only long", 20);
  FromATSCProgramInfo2(p, w);
  // With no short name the long name stands alone, without a leading space.
  EXPECT_EQ(p.programname, CString(u"Only long"));

  ATSCProgramInfo a{};
  a.MajorChannel = 35;
  // Only the seven letters are copied; the zeroed record supplies the terminator.
  std::memcpy(a.ShortName, "KABC-HD", 7);
  std::memcpy(a.LongName, "News", 4);
  FromATSCProgramInfo(p, a);
  EXPECT_EQ(p.programname, CString(u"KABC-HD News"));
  EXPECT_EQ(p.Modulation, kModulation8Vsb) << "version 1 carries no modulation";
  // The minor channel was left at 0 and is still written out after the dot.
  EXPECT_EQ(p.ch, CString(u"35.0"));
}

}  // namespace
