/*
 * Checks the byte layout of the program records and the conversions from the widest record of each
 * standard to the older wide and narrow ones. Each conversion test zeroes a record, fills it by
 * name or as a run of LONGs, converts it and reads the result by position, so a member that moves
 * fails here even when code that uses the names still compiles. The last test covers the bounded
 * text copy by itself, for UTF-16 and UTF-8 targets.
 */
#include "graph/psi/program_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// memset clears the padding as well as the members, so raw bytes can be compared afterwards. T
// must be trivially copyable.
template <typename T>
T Zero() {
  T v;
  std::memset(&v, 0, sizeof v);
  return v;
}

// Copying the bytes out avoids alignment and aliasing trouble at odd offsets. The offset must
// leave four bytes inside the record.
template <typename T>
LONG IntAt(const T& record, size_t offset) {
  LONG v;
  std::memcpy(&v, reinterpret_cast<const BYTE*>(&record) + offset, 4);
  return v;
}

bool AllZero(const void* p, size_t n) {
  const BYTE* b = static_cast<const BYTE*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

}  // namespace

TEST(ProgramRecords, DvbtWExBytesSitAtTheirOffsets) {
  auto r = Zero<DVBTProgramInfoWEx>();
  // 474000 is 0x00073B90, which puts 90, 3B and 07 at bytes 0, 1 and 2.
  r.Frequency = 474000;
  r.SID = 0x1234;
  r.VideoType = 2;
  r.CASystemID = 0x0B00;
  CopyTextField(r.ServiceName, 260, u"Das Erste");
  const BYTE* b = reinterpret_cast<const BYTE*>(&r);
  // Frequency, little-endian at 0
  EXPECT_EQ(b[0], 0x90);
  EXPECT_EQ(b[1], 0x3B);
  EXPECT_EQ(b[2], 0x07);
  EXPECT_EQ(IntAt(r, 16), 0x1234);   // SID
  EXPECT_EQ(IntAt(r, 48), 2);        // VideoType
  EXPECT_EQ(IntAt(r, 56), 0x0B00);   // CASystemID
  EXPECT_EQ(b[1108], 'D');           // ServiceName, UTF-16LE
  EXPECT_EQ(b[1109], 0);
  // The name has nine characters of two bytes each, so its terminator is at 1108 + 18.
  EXPECT_EQ(b[1108 + 2 * 9], 0);     // terminator
}

TEST(ProgramRecords, DvbtOlderLayoutsKeepTheFirstTwelveIntegersAndTheTexts) {
  auto r = Zero<DVBTProgramInfoWEx>();
  // Fills offsets 0 to 47 with 100 to 111. VideoType at 48 lies just behind this run.
  for (int i = 0; i < 12; ++i) reinterpret_cast<LONG*>(&r)[i] = 100 + i;
  r.VideoType = 1;
  CopyTextField(r.NetworkName, 260, u"Netz");
  CopyTextField(r.ProviderName, 260, u"ARD");
  CopyTextField(r.ServiceName, 260, u"Caf\u00e9");
  DVBTProgramInfoW w = ToDVBTProgramInfoW(r);
  DVBTProgramInfo a = ToDVBTProgramInfo(r);
  for (int i = 0; i < 12; ++i) {
    EXPECT_EQ(reinterpret_cast<LONG*>(&w)[i], 100 + i);
    EXPECT_EQ(reinterpret_cast<LONG*>(&a)[i], 100 + i);
  }
  EXPECT_EQ(TextFieldView(w.ServiceName, 260), u"Caf\u00e9");
  EXPECT_STREQ(a.ServiceName, "Caf\xC3\xA9");
  EXPECT_STREQ(a.ProviderName, "ARD");
  EXPECT_STREQ(a.NetworkName, "Netz");
  // The text takes five UTF-8 bytes and a terminator at index 5. The other 254 bytes must be zero,
  // so nothing stale travels in the field.
  EXPECT_TRUE(AllZero(a.ServiceName + 6, 254));
}

TEST(ProgramRecords, DvbsOlderLayoutsKeepSeventeenIntegers) {
  auto r = Zero<DVBSProgramInfoWEx>();
  for (int i = 0; i < 17; ++i) reinterpret_cast<LONG*>(&r)[i] = 7 * i + 1;
  r.CASystemID = 0x0500;
  DVBSProgramInfoW w = ToDVBSProgramInfoW(r);
  DVBSProgramInfo a = ToDVBSProgramInfo(r);
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(reinterpret_cast<LONG*>(&w)[i], 7 * i + 1);
    EXPECT_EQ(reinterpret_cast<LONG*>(&a)[i], 7 * i + 1);
  }
  EXPECT_EQ(IntAt(w, 68), 0);  // NetworkName starts where WEx keeps VideoType
}

TEST(ProgramRecords, AtscNarrowRecordHasNoModulationSoVideoPidSitsAtSixteen) {
  auto r = Zero<ATSCProgramInfoWEx2>();
  r.Frequency = 57000;
  r.PhysicalChannel = 2;
  r.MajorChannel = 7;
  r.MinorChannel = 1;
  r.Modulation = 20;
  r.VideoPID = 0x31;
  r.AudioPID = 0x34;
  r.ProgramNumber = 3;
  r.IsScramble = 1;
  CopyTextField(r.ShortName, 15, u"WABC");
  CopyTextField(r.LongName, 260, u"ABC Seven");
  r.Ratings[0].RatingRegion = 1;
  // Without Modulation, the fields behind MinorChannel sit four bytes lower than in the wide
  // record: VideoPID is at 16 here and at 20 there.
  ATSCProgramInfo a = ToATSCProgramInfo(r);
  EXPECT_EQ(IntAt(a, 12), 1);     // MinorChannel
  EXPECT_EQ(IntAt(a, 16), 0x31);  // VideoPID
  EXPECT_EQ(IntAt(a, 24), 3);     // ProgramNumber
  EXPECT_EQ(IntAt(a, 44), 1);     // IsScramble
  EXPECT_STREQ(a.ShortName, "WABC");
  EXPECT_STREQ(a.LongName, "ABC Seven");
  EXPECT_EQ(reinterpret_cast<const BYTE*>(&a)[323], 0);

  ATSCProgramInfoW w = ToATSCProgramInfoW(r);
  EXPECT_EQ(IntAt(w, 16), 20);    // Modulation
  EXPECT_EQ(IntAt(w, 20), 0x31);  // VideoPID
  EXPECT_EQ(TextFieldView(w.ShortName, 15), u"WABC");
}

TEST(ProgramRecords, TextCopiesAreCutToLeaveTheTerminatorAndNeverSplitACharacter) {
  WCHAR wide[4];
  CopyTextField(wide, 4, u"abcdef");
  EXPECT_EQ(TextFieldView(wide, 4), u"abc");
  EXPECT_EQ(wide[3], 0);
  // Three units are free before the terminator. Cutting after three would keep half of the
  // surrogate pair, so the whole character is dropped.
  CopyTextField(wide, 4, u"ab\U0001F600");  // a surrogate pair does not fit
  EXPECT_EQ(TextFieldView(wide, 4), u"ab");
  CopyTextField(wide, 4, std::u16string_view());  // no text at all, not even a pointer
  EXPECT_EQ(TextFieldView(wide, 4), u"");

  char narrow[6];
  // The text needs six bytes and five are free, so the third character is dropped whole and four
  // bytes remain.
  CopyTextField(narrow, 6, u"\u00e9\u00e9\u00e9");  // two bytes each in UTF-8
  EXPECT_STREQ(narrow, "\xC3\xA9\xC3\xA9");
}
