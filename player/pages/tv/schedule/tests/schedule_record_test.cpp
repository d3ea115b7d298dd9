// The schedule record byte for byte, and the schedule object's conversion to and from it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "interfaces/schedule_record.h"
#include "platform/testing/hex_bytes.h"
#include "platform/testing/scoped_time_zone.h"
#include "platform/win32/clock.h"
#include "player/pages/tv/schedule/schedule_program.h"

namespace schedule_record_test {

using namespace KORVAN::SCHEDULE;

namespace {

// Compares packed schedule records with bytes written out by hand, and reads altered records back
// into ScheduleProgram. The path is mostly a round trip: fill a schedule or a record, pack or read
// it, then compare bytes or fields. Start times are expected through this helper, whose timegm
// takes the fields as UTC whatever zone is set, while the schedule converts in the local zone.
// That is why a ScopedTimeZone comes first wherever a time's value matters.
LONGLONG utc(int y, int mo, int d, int h, int mi, int s) {
  std::tm f{};
  f.tm_year = y - 1900;
  f.tm_mon = mo - 1;
  f.tm_mday = d;
  f.tm_hour = h;
  f.tm_min = mi;
  f.tm_sec = s;
  return static_cast<LONGLONG>(timegm(&f));
}

// The offsets pin the layout. A text field takes 512 bytes, 256 UTF-16 units, so the name starts
// at 512 and the next integer at 1024; a time takes six 32-bit integers, 24 bytes, as from 2656 to
// 2680. Moving a field breaks the comparison even if packing and reading still agree with each
// other.
struct FixtureField {
  UINT offset;
  const char* hex;  // little-endian; the rest of the field and every gap are zero
};

// The record of the schedule `goldenSchedule` makes, in UTC.
constexpr FixtureField kGolden[] = {
    {0, "53 00 49 00 5F 00 37 00"},                   // id "SI_7"
    {512, "4E 00 65 00 77 00 73 00"},                 // name "News"
    {1024, "11 00 00 00"},                            // reserved integer 0x11
    {1028, "01 00 00 00"},                            // kind 1
    {1032, "02 00 00 00"},                            // sub-kind 2 (suspend)
    {1036, ""},                                       // reserved text, always empty
    {1548, "43 00 61 00 72 00 64 00"},                // device name "Card"
    {2060, "03 00 00 00"},                            // device number 3
    {2064, "05 00 00 00"},                            // source type 5
    {2068, "01 00 00 00"},                            // source index 1
    {2072, "00 00 00 00  01 00 00 00  00 00 00 00"},  // device integers 0, 1, 0
    {2084, "34 12 00 00"},                            // program uid 0x1234
    {2088, "01 00 00 00"},                            // channel flag 1
    {2092, "09 00 00 00"},                            // spare channel integer 9
    {2096, "04 00 00 00  05 00 00 00  06 00 00 00"},  // channel integers 4, 5, 6
    {2108, "50 00 49 00"},                            // program-list path "PI"
    {2620, "02 00 00 00"},                            // audio mode 2
    {2624, "02 00 00 00"},                            // recurrence 2, weekly
    {2628, "01 00 00 00  00 00 00 00  00 00 00 00  01 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"},  // Mon, Thu
    {2656, "EA 07 00 00  03 00 00 00  04 00 00 00  14 00 00 00  0F 00 00 00  1E 00 00 00"},  // 2026-03-04 20:15:30
    {2680, "B2 07 00 00  01 00 00 00  01 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"},  // unset: 1970-01-01 00:00
    {2704, "B2 07 00 00  01 00 00 00  01 00 00 00  01 00 00 00  1E 00 00 00  00 00 00 00"},  // + 90 min: 01:30
    {2728, "5A 00 00 00"},                            // duration 90 minutes
    {2732, "2F 00 72 00"},                            // output folder "/r"
    {3244, ""},                                       // output file, empty
    {3756, "01 00 00 00"},                            // split flag 1
    {3760, "BC 02 00 00"},                            // split value 700
    {3764, "4D 00 50 00 45 00 47 00 32 00"},          // format "MPEG2"
    {4276, "2F 00 70 00"},                            // owner path "/p"
    {4788, "5A 00 65 00 6C 00 6B 00 20 00 4C 00 61 00 6E 00 74 00 68 00 6F 00 72 00 6E 00"},  // "Zelk Lanthorn"
    {5300, "01 00 00 00"},                            // last value 1
};

std::vector<BYTE> goldenBytes() {
  // The last field starts at 5300 and takes 4 bytes, which makes 5304. Starting from zeros means
  // that the table need list no padding or unused text.
  std::vector<BYTE> bytes(5304, 0);
  for (const FixtureField& f : kGolden) {
    std::vector<uint8_t> b = HexBytes(f.hex);
    // Fields listed with an empty string stay zero; the check also keeps memcpy from being handed
    // an empty vector's pointer, which may be null.
    if (!b.empty()) std::memcpy(bytes.data() + f.offset, b.data(), b.size());
  }
  return bytes;
}

// Sets everything in the golden table except the id, which comes from the constructor, and the
// next start, which stays unset. The record then shows the epoch as the next start and 01:30, the
// epoch plus the 90 minutes, as the next end.
void fillGolden(ScheduleProgram& s) {
  s.SetName(u"News");
  s.SetReservedInteger(0x11);
  s.SetKind(1);
  s.SetSubKind(2);
  s.SetDevice(u"Card", 3, 5, 1, 0, 1, 0);
  s.SetChannel(u"PI", 0x1234, 1, 4, 5, 6);
  s.SetSpareChannelInteger(9);
  s.SetAudioMode(2);
  // 4 March 2026 is a Wednesday, while the flags set below are Monday and Thursday. Packing stores
  // them side by side without adjusting either.
  s.SetTiming(kWeekly, utc(2026, 3, 4, 20, 15, 30), 90);
  s.SetWeekday(0, 1);
  s.SetWeekday(3, 1);
  s.SetOutput(u"/r", u"", 700, u"MPEG2");
  s.SetOwner(u"/p", kPlayerOwnerName);
  s.SetLastValue(1);
}

// Takes the whole struct, so comparing with the golden vector also checks that its size is 5304.
std::vector<BYTE> bytesOf(const ScheduleRecord& r) {
  const BYTE* p = reinterpret_cast<const BYTE*>(&r);
  return std::vector<BYTE>(p, p + sizeof r);
}

TEST(ScheduleRecordBytes, PacksTheGoldenRecordAndUnpacksToTheSameBytes) {
  ScopedTimeZone zone("UTC0");
  CString id = u"SI_7";
  ScheduleProgram schedule(id);
  EXPECT_EQ(id, u"SI_7") << "a given id stays";
  fillGolden(schedule);
  ScheduleRecord packed;
  std::memset(&packed, 0xCD, sizeof packed);  // every byte must be written
  ASSERT_TRUE(schedule.PackRecord(packed));
  EXPECT_EQ(bytesOf(packed), goldenBytes());

  // The status has no field in the record, so a schedule read back starts with the initial one.
  ScheduleProgram back(packed);
  EXPECT_EQ(back.GetStatus(), kStatusInitial);
  ScheduleRecord again;
  ASSERT_TRUE(back.PackRecord(again));
  // The next start came back as the local epoch: packing it again gives the same six integers.
  EXPECT_EQ(bytesOf(again), goldenBytes());
}

// Both fields are overwritten with values that differ from the golden ones, yet the repacked bytes
// must match. The reserved text comes out empty, and the next end is worked out afresh as 01:30 on
// 1 January 1970 instead of the 2030 date put in.
TEST(ScheduleRecordBytes, ReadingIgnoresTheReservedTextAndTheNextEnd) {
  ScopedTimeZone zone("UTC0");
  std::vector<BYTE> bytes = goldenBytes();
  ScheduleRecord r;
  std::memcpy(&r, bytes.data(), sizeof r);
  PutScheduleText(r, ScheduleField::ReservedText, u"ignored");
  const INT end[6] = {2030, 1, 1, 0, 0, 0};
  PutScheduleIntegers(r, ScheduleField::NextEndTime, end, 6);
  ScheduleProgram s(r);
  ScheduleRecord again;
  ASSERT_TRUE(s.PackRecord(again));
  EXPECT_EQ(bytesOf(again), goldenBytes());
}

TEST(ScheduleRecordBytes, EachTimeIntegerIsReadAsItsLow16Bits) {
  ScopedTimeZone zone("UTC0");
  ScheduleRecord r{};
  // Every value but the 15 has something added above its low 16 bits. For the day, 4 - 0x10000 is
  // -65532, or FFFF0004 in hex, whose low half is 4 again; the year keeps 2026 after three times
  // 0x10000 is dropped.
  const INT start[6] = {2026 + 0x10000 * 3, 3 + 0x20000, 4 - 0x10000, 20 + 0x70000, 15, 30 + 0x10000};
  PutScheduleIntegers(r, ScheduleField::StartTime, start, 6);
  ScheduleProgram s(r);
  EXPECT_EQ(s.GetStartTime(), utc(2026, 3, 4, 20, 15, 30));
}

// Zero seconds is packed as a local time like any other: 01:00 in Berlin, an hour ahead of UTC,
// and 19:00 on the last day of 1969 in New York, five hours behind. Code that looks for an unset
// time in the record therefore cannot compare with one fixed date.
TEST(ScheduleRecordBytes, AnUnsetNextStartIsTheLocalFormOfTheEpoch) {
  struct Case {
    const char* zone;
    INT fields[6];
  };
  constexpr Case cases[] = {
      {"UTC0", {1970, 1, 1, 0, 0, 0}},
      {"Europe/Berlin", {1970, 1, 1, 1, 0, 0}},
      {"America/New_York", {1969, 12, 31, 19, 0, 0}},
  };
  for (const Case& c : cases) {
    ScopedTimeZone zone(c.zone);
    CString id = u"SI_1";
    ScheduleProgram s(id);
    ScheduleRecord r;
    ASSERT_TRUE(s.PackRecord(r));
    INT next[6];
    GetScheduleIntegers(r, ScheduleField::NextStartTime, next, 6);
    EXPECT_EQ(std::vector<INT>(next, next + 6), std::vector<INT>(c.fields, c.fields + 6)) << c.zone;
    // Reading must happen in the zone that packed the record. Only then do the local fields lead
    // back to 0, the value that means unset.
    EXPECT_EQ(ScheduleProgram(r).GetNextStartTime(), 0) << c.zone;
  }
}

TEST(ScheduleRecordBytes, AStartInTheSpringGapComesBackAnHourLaterNotAsGarbage) {
  ScopedTimeZone zone("Europe/Berlin");
  ScheduleRecord r{};
  const INT gap[6] = {2026, 3, 29, 2, 30, 0};  // 02:00-03:00 does not exist that night
  PutScheduleIntegers(r, ScheduleField::StartTime, gap, 6);
  ScheduleProgram s(r);
  // Taken with the winter offset of one hour, 02:30 is 01:30 UTC. By then summer time applies, so
  // that instant is 03:30 on the wall, and this is what repacking writes.
  EXPECT_EQ(s.GetStartTime(), utc(2026, 3, 29, 1, 30, 0)) << "03:30 summer time";
  ScheduleRecord packed;
  ASSERT_TRUE(s.PackRecord(packed));
  INT out[6];
  GetScheduleIntegers(packed, ScheduleField::StartTime, out, 6);
  EXPECT_EQ(std::vector<INT>(out, out + 6), (std::vector<INT>{2026, 3, 29, 3, 30, 0}));
}

// A field holds 256 units including its terminating zero, leaving 255 for text. The emoji takes
// two units: after 254 letters it makes 256 and is refused, after 253 it makes 255 and fits.
TEST(ScheduleRecordBytes, ATextThatDoesNotFitIsRefusedNeverCut) {
  struct Case {
    const char* what;
    std::u16string text;
    bool fits;
  };
  const Case cases[] = {
      {"255 units", std::u16string(255, u'a'), true},
      {"256 units", std::u16string(256, u'a'), false},
      {"a pair across the end", std::u16string(254, u'a') + u"\U0001F4FA", false},
      {"a pair just inside", std::u16string(253, u'a') + u"\U0001F4FA", true},
  };
  for (const Case& c : cases) {
    CString id = u"SI_1";
    ScheduleProgram s(id);
    s.SetName(CString(c.text));
    ScheduleRecord r;
    // The filler makes untouched memory visible. If a refused name left its field alone, the
    // checks below would find CD bytes instead of an empty, terminated text.
    std::memset(&r, 0xCD, sizeof r);
    EXPECT_EQ(s.PackRecord(r), c.fits) << c.what;
    const std::u16string stored = ScheduleText(r, ScheduleField::Name);
    EXPECT_EQ(stored, c.fits ? c.text : u"") << c.what;
    EXPECT_TRUE(ScheduleTextTerminated(r, ScheduleField::Name)) << c.what;
    // This integer lies directly behind the name, so a terminator or text written one unit too far
    // would land in it. It must be 0 even when packing returned false, so a refusal does not leave
    // the field after the name unwritten.
    EXPECT_EQ(ScheduleInteger(r, ScheduleField::ReservedInteger), 0) << c.what << ": written past its field";
  }
}

TEST(ScheduleRecordBytes, TheFieldTableFindsUnterminatedTexts) {
  ScheduleRecord r{};
  EXPECT_EQ(FirstUnterminatedScheduleText(r), nullptr);
  // Fills the field to its last unit and leaves no room for a zero. In the zeroed record before
  // this, every text was empty and terminated, hence the null result.
  for (UINT i = 0; i < kScheduleTextUnits; ++i) r.ownerPath[i] = u'x';
  const ScheduleFieldShape* bad = FirstUnterminatedScheduleText(r);
  ASSERT_NE(bad, nullptr);
  EXPECT_STREQ(bad->name, "owner path");
  // The length equals the field's own size, so reading has to stop by count and not search on for
  // a zero in the owner name that follows.
  EXPECT_EQ(ScheduleText(r, ScheduleField::OwnerPath).size(), kScheduleTextUnits) << "read stops at the field";
}

}  // namespace

}  // namespace schedule_record_test
