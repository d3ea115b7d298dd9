// DVB-S tune records byte for byte, and records read back into program records.
#include <gtest/gtest.h>

#include <cstring>

#include "player/device/variants/dvbs_tune_records.h"

using namespace KORVAN::DEVICE;

namespace {

// Fills the narrow and wide DVB-S tune records from one sample program, compares their bytes with
// fixed numbers, then reads records back into program records. The layout check goes by byte
// offset instead of field name, so a moved or resized field shows up. Each test builds its own
// copies of the sample, so the tests do not depend on their order.
BaseProgramInfo Satellite() {
  BaseProgramInfo p;
  p.tuning.frequency = 11778000;
  p.tuning.offset = 250;
  p.LnbLow = 9750000;
  p.LnbHigh = 10600000;
  p.LnbSwitch = 11700000;
  p.SymbolRate = 27500;
  p.Polarisation = 2;
  p.Input = 3;
  p.networkid = 1;
  p.tstreamid = 1079;
  p.serviceid = 28006;
  p.selectvideo = 1010;
  p.selectaudio = 1011;
  p.pmtid = 100;
  p.pcrid = 1010;
  p.servicetype = 7;
  p.isscramble = 1;
  p.SwitchInput = 2;
  p.SatelliteName = u"Astra 19.2E";
  return p;
}

int32_t IntAt(const void* record, size_t offset) {
  int32_t v;
  std::memcpy(&v, static_cast<const BYTE*>(record) + offset, sizeof v);
  return v;
}

template <class Record>
void ExpectHead(const Record& r) {
  // The first slot is frequency plus offset, 11778000 + 250 = 11778250. Service type 7 turns into
  // 22, and the last slot stays 0 although the program has isscramble 1.
  const int32_t expected[17] = {11778250, 9750000, 10600000, 11700000, 27500, 2, 3, 1, 1079, 28006,
                                0,        1010,    1011,     100,      1010,  22, 0};
  for (size_t i = 0; i < 17; ++i) EXPECT_EQ(IntAt(&r, 4 * i), expected[i]) << "offset " << 4 * i;
  const BYTE* bytes = reinterpret_cast<const BYTE*>(&r);
  // The integers end at 17 * 4 = 68, leaving 780 or 1560 bytes that must stay zero even though
  // SatelliteName is set. ASSERT leaves only this helper, so a failure in the narrow record does
  // not skip the wide one.
  for (size_t i = 68; i < sizeof r; ++i) ASSERT_EQ(bytes[i], 0) << "text byte " << i;
}

TEST(DvbsRecords, BuiltByteForByte) {
  static_assert(sizeof(DVBSProgramInfo) == 848 && sizeof(DVBSProgramInfoW) == 1628);
  ExpectHead(FillDvbsProgramA(Satellite()));
  ExpectHead(FillDvbsProgramW(Satellite()));
}

TEST(DvbsRecords, ServiceTypesBothWays) {
  struct Row {
    LONG program, record, back;
  };
  // Types without a record value do not survive the round trip: 3 is written as 0 and comes back
  // as 0, while 7 goes out as 22 and returns as 7.
  for (Row r : {Row{2, 1, 2}, {4, 2, 4}, {5, 240, 5}, {6, 12, 6}, {7, 22, 7}, {3, 0, 0}, {1, 0, 0}, {99, 0, 0}}) {
    BaseProgramInfo p = Satellite();
    p.servicetype = r.program;
    const DVBSProgramInfoW w = FillDvbsProgramW(p);
    EXPECT_EQ(w.ServiceType, r.record) << r.program;
    BaseProgramInfo back;
    FromDvbsProgramW(back, w);
    EXPECT_EQ(back.servicetype, r.back) << r.program;
  }
}

TEST(DvbsRecords, ReadBack) {
  DVBSProgramInfoW w = FillDvbsProgramW(Satellite());
  w.LogicalChannel = 12;
  w.IsScramble = 1;
  const char16_t network[] = u"never read";
  std::memcpy(w.NetworkName, network, sizeof network);
  for (size_t i = 0; i < 260; ++i) w.ServiceName[i] = u'N';  // fills its field, no terminator
  BaseProgramInfo back;
  // These values differ from what the record holds, so the checks below can tell a field the
  // reader resets (enable, provider) from one it leaves alone.
  back.enable = 1;
  back.SwitchInput = 1;
  back.SatelliteName = u"kept";
  back.provider = u"old";
  FromDvbsProgramW(back, w);
  // The record has no separate offset: the sum 11778250 comes back as the frequency with offset 0,
  // so filling a record again would not add the 250 twice.
  EXPECT_EQ(back.tuning.frequency, 11778250);
  EXPECT_EQ(back.tuning.offset, 0);
  EXPECT_EQ(back.ch, CString(u"12"));
  EXPECT_EQ(back.OrgChNo, CString(u"12"));
  EXPECT_EQ(back.provider, CString());
  EXPECT_EQ(back.programname.GetLength(), 260);
  EXPECT_EQ(back.enable, 0);
  EXPECT_EQ(back.overscan, 20);
  EXPECT_EQ(back.isscramble, 1);
  EXPECT_EQ(back.Modulation, -1);
  EXPECT_EQ(back.LnbLow, 9750000);
  EXPECT_EQ(back.LnbHigh, 10600000);
  EXPECT_EQ(back.LnbSwitch, 11700000);
  EXPECT_EQ(back.SymbolRate, 27500);
  EXPECT_EQ(back.Polarisation, 2);
  EXPECT_EQ(back.Input, 3);
  // What the record does not carry stays as it was.
  EXPECT_EQ(back.SwitchInput, 1);
  EXPECT_EQ(back.SatelliteName, CString(u"kept"));

  DVBSProgramInfo a = FillDvbsProgramA(Satellite());
  std::strcpy(a.NetworkName, "never read");
  std::strcpy(a.ProviderName, "SES");
  std::strcpy(a.ServiceName, "Das Erste");
  BaseProgramInfo backA;
  FromDvbsProgramA(backA, a);
  EXPECT_EQ(backA.provider, CString(u"SES"));
  EXPECT_EQ(backA.programname, CString(u"Das Erste"));
  EXPECT_EQ(backA.ch, CString(u"0"));
}

}  // namespace
