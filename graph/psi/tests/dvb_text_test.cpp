/*
 * Pins down how DVB text bytes become UTF-16 and narrow strings, and how broadcast and GPS times
 * become Unix seconds. The character tables are compared with iconv, special cases such as
 * diacritics, control codes and cut-off input with literals, and the combined decoder with the
 * single ones. The tests can run in any order; the one that changes the process time zone puts it
 * back at its end.
 */
#include "graph/psi/dvb_text.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "graph/psi/tests/test_support.h"

namespace {

std::u16string Decode(const Bytes& b, std::string_view language = {}) { return DecodeDVBText(b.data(), b.size(), language); }

// glibc's iconv, independent of ICU, is the oracle for the character tables.
std::u16string Iconv(const char* charset, const Bytes& bytes) {
  // Naming the byte order keeps iconv from writing a byte order mark, which would shift the
  // comparison by one unit.
  iconv_t cd = iconv_open("UTF-16LE", charset);
  // Failures return a marker text that no case decodes to, so an absent charset fails the test
  // visibly.
  if (cd == reinterpret_cast<iconv_t>(-1)) return u"<no iconv>";
  std::string in(bytes.begin(), bytes.end());
  std::string out(in.size() * 4 + 4, '\0');
  char* ip = in.data();
  char* op = out.data();
  size_t il = in.size(), ol = out.size();
  size_t rc = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (rc == static_cast<size_t>(-1)) return u"<iconv failed>";
  // ol is the space left over. Six Cyrillic bytes get a buffer of 28 and leave 16, so 12 bytes or
  // 6 units were written.
  size_t units = (out.size() - ol) / 2;
  std::u16string result(units, 0);
  for (size_t i = 0; i < units; ++i)
    result[i] = static_cast<char16_t>(static_cast<BYTE>(out[2 * i]) | (static_cast<BYTE>(out[2 * i + 1]) << 8));
  return result;
}

// The selector goes to our decoder only; iconv gets the bare text and learns the table from the
// charset name.
struct TableCase {
  const char* name;
  Bytes selector;
  const char* charset;
  Bytes text;
};

}  // namespace

TEST(DvbText, CharacterTablesMatchIconv) {
  const TableCase cases[] = {
      {"8859-5 Cyrillic", Hex("01"), "ISO-8859-5", Hex("BF E0 D8 D2 D5 E2")},
      {"8859-6 Arabic", Hex("02"), "ISO-8859-6", Hex("C7 E4 D9 D1 C8 EA C9")},
      {"8859-7 Greek", Hex("03"), "ISO-8859-7", Hex("C5 EB EB DC E4 E1")},
      {"8859-8 Hebrew", Hex("04"), "ISO-8859-8", Hex("F9 EC E5 ED")},
      {"8859-9 Turkish", Hex("05"), "ISO-8859-9", Hex("54 FC 72 6B E7 65 20 DE")},
      {"8859-10 Nordic", Hex("06"), "ISO-8859-10", Hex("A1 BF F0")},
      {"8859-11 Thai", Hex("07"), "ISO-8859-11", Hex("A1 A2 B5 E0")},
      {"8859-13 Baltic", Hex("09"), "ISO-8859-13", Hex("C0 E0 D0")},
      {"8859-14 Celtic", Hex("0A"), "ISO-8859-14", Hex("A1 D0 F7")},
      {"8859-15 Euro", Hex("0B"), "ISO-8859-15", Hex("A4 20 BD BE")},
      {"0x10 table 2", Hex("10 00 02"), "ISO-8859-2", Hex("50 F3 B3 6E 6F 63")},
      {"0x10 table 5", Hex("10 00 05"), "ISO-8859-5", Hex("B0 B1 B2")},
      {"0x10 table 9", Hex("10 00 09"), "ISO-8859-9", Hex("DD FD F0")},
      {"0x10 table 11", Hex("10 00 0B"), "ISO-8859-11", Hex("A1 A2")},
      {"0x10 table 15", Hex("10 00 0F"), "ISO-8859-15", Hex("A4 A6")},
      {"KS X 1001", Hex("12"), "EUC-KR", Hex("C7 D1 B1 B9 BE EE")},
      {"GB 2312", Hex("13"), "GB2312", Hex("D6 D0 CE C4")},
      {"UTF-8", Hex("15"), "UTF-8", Hex("C3 A9 E2 82 AC 20 E4 B8 AD")},
      {"UCS-2", Hex("11"), "UTF-16BE", Hex("00 41 04 10 4E 2D")},
  };
  for (const TableCase& c : cases) {
    EXPECT_EQ(Decode(Cat({c.selector, c.text})), Iconv(c.charset, c.text)) << c.name;
  }
}

TEST(DvbText, DefaultTableSwapsTheDiacriticBehindItsLetter) {
  // The table sends the accent before its letter, while Unicode wants the combining mark after it:
  // C2 65 becomes e, U+0301.
  EXPECT_EQ(Decode(Hex("C2 65"), "ces"), u"e\u0301");
  EXPECT_EQ(Decode(Hex("4B C8 6F 6C 6E"), "cze"), u"Ko\u0308ln");
}

TEST(DvbText, DiacriticAtTheEndOfTheTextIsDroppedNotReadPast) {
  // C2 is an acute accent with no letter behind it; looking for one would read beyond the buffer.
  Bytes b = Hex("61 62 C2");
  EXPECT_EQ(Decode(b, "ces"), u"ab");
  EXPECT_EQ(Decode(b, "eng"), u"ab");  // not UTF-8: the table
}

TEST(DvbText, TextNotInTheOwnCodePageFallsBackToTheDefaultTable) {
  // A4 is the euro sign in the default table and cannot start a UTF-8 sequence, so the bytes are
  // not taken for UTF-8.
  EXPECT_EQ(Decode(Hex("A4 20 35")), u"\u20AC 5");
  EXPECT_EQ(Decode(Hex("43 61 66 C2 65"), "fra"), u"Cafe\u0301");
  EXPECT_EQ(Decode(Hex("43 61 66 C3 A9"), "fra"), u"Caf\u00e9");  // already UTF-8
}

TEST(DvbText, PolishTextsUseLatin2WithoutASelector) {
  EXPECT_EQ(Decode(Hex("B3 F3 64 BC"), "pol"), Iconv("ISO-8859-2", Hex("B3 F3 64 BC")));
}

TEST(DvbText, ControlCodesBecomeBracketsOrSpaces) {
  EXPECT_EQ(Decode(Hex("86")), u"(");
  // 86 opens a bracket, 87 closes it and 8A, the line break code, becomes a space.
  EXPECT_EQ(Decode(Hex("86 61 87 8A 62")), u"(a) b");
  EXPECT_EQ(Decode(Hex("05 86 54 87")), u"(T)");
  EXPECT_EQ(Decode(Hex("15 C2 86 61 C2 87")), u"(a)");  // UTF-8 carries them as U+0086/U+0087
  EXPECT_EQ(Decode(Hex("11 E0 86 00 41 E0 87 E0 8A")), u"(A) ");
  char a[8];
  DecodeDVBTextA(Hex("86").data(), 1, a, sizeof a);
  EXPECT_STREQ(a, "(");
}

TEST(DvbText, LeadingZeroGivesEmptyAnsiButWideFromTheSecondByte) {
  Bytes b = Hex("00 41 42");
  // Starts as "x" so that the empty result proves the decoder wrote a terminator.
  char a[8] = "x";
  DecodeDVBTextA(b.data(), b.size(), a, sizeof a);
  EXPECT_STREQ(a, "");
  WCHAR w[8];
  DecodeDVBTextW(b.data(), b.size(), w, 8);
  EXPECT_EQ(std::u16string(w), u"AB");
}

TEST(DvbText, OutputsAreBoundedAndTerminated) {
  Bytes b = Hex("15 C3 A9 C3 A9 C3 A9");
  // Five bytes are usable beside the terminator. Two letters take 4, and a third would be cut in
  // half, so the output stops at 4.
  char a[6];
  DecodeDVBTextA(b.data(), b.size(), a, sizeof a);
  EXPECT_STREQ(a, "\xC3\xA9\xC3\xA9");
  WCHAR w[3];
  // The wide size counts units, not bytes: 3 gives two letters and the terminator.
  DecodeDVBTextW(b.data(), b.size(), w, 3);
  EXPECT_EQ(std::u16string(w), u"\u00e9\u00e9");
  // Empty input must still write the terminator, over the letters left from the call before.
  DecodeDVBTextW(b.data(), 0, w, 3);
  EXPECT_EQ(w[0], 0);
  EXPECT_EQ(Decode(Hex("10 00")), u"");  // selector cut short
}

TEST(DvbTime, MjdAndBcdGiveUtcArithmetically) {
  EXPECT_EQ(MjdBcdToUtc(0xC079, 0x124500), 750516300);  // 1993-10-13 12:45:00
  EXPECT_EQ(MjdBcdToUtc(40587, 0x000000), 0);
  // All bits set marks an undefined time and gives -1, as does the non-decimal digit A in the
  // duration below.
  EXPECT_EQ(MjdBcdToUtc(0xFFFF, 0xFFFFFF), -1);
  EXPECT_EQ(BcdDurationSeconds(0x014530), 6330);
  EXPECT_EQ(BcdDurationSeconds(0x0000A0), -1);
}

TEST(DvbTime, UtcDoesNotDependOnTheLocalTimeZoneOnADaylightSavingChangeDay) {
  const char* old = std::getenv("TZ");
  // Copied because the setenv calls below may invalidate the pointer from getenv.
  std::string saved = old ? old : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // 2024-03-31 (MJD 60400), clocks went forward at 01:00 UTC.
  EXPECT_EQ(MjdBcdToUtc(60400, 0x020000), 1711843200 + 7200);
  // Standard offset only, summer or not: one hour east.
  EXPECT_EQ(ShiftToLocalTime(1711843200 + 7200), 1711843200 + 7200 + 3600);
  setenv("TZ", "America/New_York", 1);
  tzset();
  // New York was already on summer time, 4 hours behind, on this date; the expected shift is the
  // standard 5.
  EXPECT_EQ(ShiftToLocalTime(1711843200), 1711843200 - 5 * 3600);
  // An unset variable is removed again rather than set to an empty one, and the tzset after it
  // makes the C library reread the zone.
  if (old) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

TEST(DvbTime, GpsSecondsCountFromTheGpsEpoch) {
  EXPECT_EQ(GpsToUnix(0), 315964800);
  // A plain sum with the epoch offset; no leap seconds are taken off.
  EXPECT_EQ(GpsToUnix(1000000000), 1315964800);
}

TEST(DvbText, BothFormsAtOnceMatchTheSingleDecoders) {
  const Bytes texts[] = {Hex("43 61 66 C2 65"), Hex("00 41"), Hex("05 DE 41"), Hex("15 C3 A9"), Hex("B3 F3"), {}};
  for (const char* language : {"", "eng", "ces", "pol"}) {
    for (const Bytes& t : texts) {
      std::string narrow;
      std::u16string wide;
      DecodeDVBTextBoth(t.data(), t.size(), language, narrow, wide);
      EXPECT_EQ(wide, DecodeDVBText(t.data(), t.size(), language)) << language;
      // The narrow form takes no language, so it must be the same for all four.
      EXPECT_EQ(narrow, DecodeDVBTextNarrow(t.data(), t.size())) << language;
    }
  }
}

// Bytes below 0x80 after a first byte of 0x20 or more are the same characters in the default
// table, Latin-2 and UTF-8, so in every language; a zero byte inside stays a unit of its own.
TEST(DvbText, AsciiTextsReadTheSameInEveryLanguage) {
  Bytes all;
  // Printable bytes go first because a first byte below 0x20 would be read as a table selector.
  // The control codes then follow, zero included, for 128 bytes in total.
  for (int b = 0x20; b < 0x80; ++b) all.push_back(static_cast<BYTE>(b));
  for (int b = 0x00; b < 0x20; ++b) all.push_back(static_cast<BYTE>(b));
  const Bytes texts[] = {all, Hex("41 00 42"), Hex("20")};
  for (const char* language : {"", "eng", "ces", "cze", "pol", "POL"}) {
    for (const Bytes& t : texts) {
      // Built from iterators, so a zero byte does not end the expected string early.
      EXPECT_EQ(Decode(t, language), std::u16string(t.begin(), t.end())) << language << " " << t.size();
      EXPECT_EQ(DecodeDVBTextNarrow(t.data(), t.size()), std::string(t.begin(), t.end())) << language;
    }
  }
}
