/*
 * Checks printf-style formatters by comparing their output with fixed texts or, for plain numbers,
 * with what the C library prints. Formats and results come in a wide UTF-16 form and a narrow
 * UTF-8 form, and the meaning of %s and %S depends on which form is used. The wide table converts
 * its results to UTF-8 so that both kinds can be compared as ordinary byte strings. Further tests
 * cover precision limits, large fields, reuse of a va_list and the form that writes into a
 * caller's buffer.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/win32/format.h"
#include "platform/win32/utf.h"

namespace {

std::string narrow(const std::u16string& text) { return Utf16ToUtf8(text); }

// Formats twice from one va_list, as a logger writing a line and an error file does.
std::string formatTwice(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Once a callee reads a va_list with va_arg, its value is indeterminate for the caller. The
  // second call is therefore only valid if FormatAV reads from a copy of the list.
  std::string first = FormatAV(format, args);
  std::string second = FormatAV(format, args);
  va_end(args);
  return first + "|" + second;
}

}  // namespace

// The texts Windows prints for these wide formats (UTF-8 here for readability).
TEST(Format, WideFormatsPrintAsTheOriginal) {
  struct Case {
    // The formatting happens while the array is initialised, so a crash in any row stops the test
    // before the first comparison.
    std::u16string actual;
    // The size prefixes decide how much of the argument counts. With %hd, 70000 is cut to 16 bits,
    // 70000 - 65536 = 4464, and 65537 becomes 1. With %lx, LONG{-1} prints eight f digits because
    // LONG has 32 bits here, even where the platform's own long has 64.
    const char* expected;
  } cases[] = {
      {FormatW(u"%s", u"wide"), "wide"},
      {FormatW(u"%S", "\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9"},  // narrow UTF-8 "été"
      {FormatW(u"%hs|%ls|%ws", "n", u"w", u"w2"), "n|w|w2"},
      {FormatW(u"%s", static_cast<const WCHAR*>(nullptr)), "(null)"},
      {FormatW(u"%S", static_cast<const char*>(nullptr)), "(null)"},
      {FormatW(u"%ld", LONG{-5}), "-5"},
      {FormatW(u"%lu %lx", DWORD{4000000000u}, LONG{-1}), "4000000000 ffffffff"},
      {FormatW(u"%08X", 0xBEEF), "0000BEEF"},
      {FormatW(u"0x%08x", 0xBEEFu), "0x0000beef"},
      {FormatW(u"%I64d", -9000000000LL), "-9000000000"},
      {FormatW(u"%I64u %I64x", UINT64_MAX, 0xABCDEF0123ULL), "18446744073709551615 abcdef0123"},
      {FormatW(u"%lld %llu", INT64_MIN, 1ULL << 40), "-9223372036854775808 1099511627776"},
      {FormatW(u"%I32d %Iu %zu", -3, size_t{12345678901}, size_t{7}), "-3 12345678901 7"},
      {FormatW(u"%hd %hu", 70000, 65537), "4464 1"},
      {FormatW(u"%d %i %u", INT_MIN, 12, 3000000000u), "-2147483648 12 3000000000"},
      {FormatW(u"%x", -1), "ffffffff"},
      {FormatW(u"%o %#o %#x %#X %#x", 8, 8, 255, 255, 0), "10 010 0xff 0XFF 0"},
      {FormatW(u"%+d % d %+d", 5, 5, -5), "+5  5 -5"},
      {FormatW(u"%05d|%-5d|%5d", -42, 7, 7), "-0042|7    |    7"},
      {FormatW(u"%5.3d|%.0d|%05.2d", 7, 0, 3), "  007||   03"},
      {FormatW(u"%-20s|", u"abc"), "abc                 |"},
      {FormatW(u"%10.3s|%.2s|", u"abcdef", u"xyz"), "       abc|xy|"},
      {FormatW(u"%05s", u"ab"), "000ab"},  // Windows pads strings with zeros too
      {FormatW(u"%.3s", static_cast<const WCHAR*>(nullptr)), "(nu"},
      {FormatW(u"%*d|%-*d|%*d", 5, 42, 4, 1, -4, 2), "   42|1   |2   "},
      {FormatW(u"%.*s|%.*f", 2, u"abcdef", 1, 2.75), "ab|2.8"},
      {FormatW(u"%.3f", 3.14159), "3.142"},
      {FormatW(u"%5.1f|%-8.2f|%08.3f|%+.1f", 3.14159, 2.5, -1.5, 1.0), "  3.1|2.50    |-001.500|+1.0"},
      {FormatW(u"%f", 0.1), "0.100000"},
      {FormatW(u"%e %E", 12345.678, 0.00012), "1.234568e+04 1.200000E-04"},
      {FormatW(u"%g %G %g", 0.0001, 1e-10, 100000.0), "0.0001 1E-10 100000"},
      {FormatW(u"%#g", 1.0), "1.00000"},
      {FormatW(u"%c%c", u'\u00e9', u'x'), "\xC3\xA9x"},
      {FormatW(u"%C%hc%lc", 'A', 'b', u'\u20ac'), "Ab\xE2\x82\xAC"},
      {FormatW(u"%3c|%-3c|", u'a', u'b'), "  a|b  |"},
      {FormatW(u"100%%"), "100%"},
      {FormatW(u"%p", reinterpret_cast<void*>(uintptr_t{0xDEADBEEF})), "00000000DEADBEEF"},
      {FormatW(u"%y|%"), "%y|%"},  // unknown conversions stay as text and take no argument
      {FormatW(u"[CBaseGraph][SetParentWindow][ENTRY]: hWnd = 0x%08X, Visible = %d, WindowStyle = %d",
               0x1A2B, 1, 0x56000000),
       "[CBaseGraph][SetParentWindow][ENTRY]: hWnd = 0x00001A2B, Visible = 1, WindowStyle = 1442840576"},
      {FormatW(u"FilterGraph %08x pid %08x", 0xABCu, 1234u), "FilterGraph 00000abc pid 000004d2"},
      {FormatW(u"Device %s(%d) GetFrequency %ld(%d)", u"Tuner \u00e9", 0, LONG{474000}, 1),
       "Device Tuner \xC3\xA9(0) GetFrequency 474000(1)"},
  };
  // The loop variable has to be a reference: subtracting the array start from its address gives
  // the row index that a failure message prints.
  for (const auto& c : cases) EXPECT_EQ(narrow(c.actual), c.expected) << "case " << (&c - cases);
}

TEST(Format, NarrowFormatSwapsStringWidths) {
  // The expected literal is split after \xAF because a hex escape takes in as many hex digits as
  // follow, and the d and e of "de" would count as such.
  EXPECT_EQ(FormatA("%s and %S", "narrow", u"w\u00efde"), "narrow and w\xC3\xAF" "de");
  EXPECT_EQ(FormatA("%ls|%hs|%ws", u"a", "b", u"c"), "a|b|c");
  EXPECT_EQ(FormatA("%c%C", 'x', u'\u00e9'), "x\xC3\xA9");
  // The value 1.005 has no exact double, and the nearest one lies slightly below it, so two
  // decimals give 1.00 and not 1.01. The argument 1LL << 33 does not fit in 32 bits, which shows
  // that I64 reads a full 64-bit value.
  EXPECT_EQ(FormatA("%ld %I64d %08X %.2f", LONG{-7}, 1LL << 33, 0xBEEFu, 1.005), "-7 8589934592 0000BEEF 1.00");
  EXPECT_EQ(FormatA("%S", static_cast<const WCHAR*>(nullptr)), "(null)");
  EXPECT_EQ(FormatA("%-6s|%6s|", "ab", "cd"), "ab    |    cd|");
}

TEST(Format, StringPrecisionCountsUnitsWithoutSplittingCharacters) {
  // Narrow: bytes; "é" is two bytes and is dropped whole rather than cut in half.
  EXPECT_EQ(FormatA("%.2s|%.1s|%.3s", "\xC3\xA9!", "\xC3\xA9", "a\xC3\xA9z"), "\xC3\xA9|" "|a\xC3\xA9");
  // The limit counts the bytes written, not the UTF-16 units read. Two accented letters need four
  // bytes, so a limit of three keeps one letter, and a limit of one keeps none.
  EXPECT_EQ(FormatA("%.3S|%.1S", u"\u00e9\u00e9", u"\u00e9"), "\xC3\xA9|");
  // Wide: UTF-16 units; a surrogate pair counts two and is never halved.
  EXPECT_EQ(FormatW(u"%.2s|%.1s", u"a\U0001F600", u"\U0001F600"), u"a|");
  // Here the limit counts UTF-16 units of the converted text. The four UTF-8 bytes of the emoji
  // become a surrogate pair of two units, which uses up the limit of two and leaves out the z.
  EXPECT_EQ(FormatW(u"%.1S|%.2S", "\xC3\xA9\xC3\xA9", "\xF0\x9F\x98\x80z"), u"\u00e9|\U0001F600");
  // A precision lets the argument be an unterminated buffer.
  const char bytes[3] = {'a', 'b', 'c'};
  // The array has no terminating NUL, so the formatter must stop after three bytes and not look
  // for an end beyond them.
  EXPECT_EQ(FormatA("%.*s", 3, bytes), "abc");
  const WCHAR units[2] = {u'x', u'y'};
  EXPECT_EQ(FormatW(u"%.*s", 2, units), u"xy");
}

TEST(Format, VaListFormsLeaveTheCallersListUsable) {
  // Mixing an int and a pointer makes a used-up list visible, since a second pass that started too
  // late would pick up the wrong arguments.
  EXPECT_EQ(formatTwice("%d-%s", 3, "x"), "3-x|3-x");
}

TEST(Format, WideAndLargeFieldsWork) {
  EXPECT_EQ(FormatA("%300d", 1).size(), 300u);
  EXPECT_EQ(FormatW(u"%-300s|", u"a").size(), 301u);
  // One digit, the point and 400 decimals make 402 characters, more than a small fixed buffer for
  // numbers would hold.
  EXPECT_EQ(FormatA("%.400f", 1.0).size(), 402u);
  // 1e300 written out in full has 301 digits before the point.
  EXPECT_EQ(FormatA("%.0f", 1e300).size(), 301u);
  EXPECT_EQ(FormatA("%s", std::string(100000, 'q').c_str()).size(), 100000u);
  // An absurd width is capped rather than exhausting memory.
  EXPECT_LE(FormatA("%2000000000d", 1).size(), size_t{1} << 21);
  EXPECT_EQ(FormatA(nullptr), "");
}

TEST(Format, BoundedFormCutsTerminatesAndReportsMinusOne) {
  WCHAR buffer[8];
  // The filler makes any write beyond the given count visible.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  // The whole text, "abcdef-12", has nine units. A count of 6 includes the terminator, so five
  // units are kept and the return value reports the cut.
  EXPECT_EQ(FormatToBufferW(buffer, 6, u"%s-%d", u"abcdef", 12), -1);
  EXPECT_EQ(std::u16string(buffer), u"abcde");
  EXPECT_EQ(buffer[6], u'#');  // nothing past the count

  EXPECT_EQ(FormatToBufferW(buffer, 8, u"%d", 1234567), 7);  // exactly fits with terminator
  EXPECT_EQ(std::u16string(buffer), u"1234567");
  // One unit less than the exact fit: six digits and the terminator remain, and the result changes
  // from the length to -1.
  EXPECT_EQ(FormatToBufferW(buffer, 7, u"%d", 1234567), -1);
  EXPECT_EQ(std::u16string(buffer), u"123456");

  // A count of 3 leaves room for two units besides the terminator. The a takes one and the
  // surrogate pair needs two, so the pair is left out as a whole.
  EXPECT_EQ(FormatToBufferW(buffer, 3, u"a%s", u"\U0001F600"), -1);  // pair kept whole
  EXPECT_EQ(std::u16string(buffer), u"a");

  buffer[0] = u'#';
  // With a count of zero there is no room even for the terminator, so the buffer must stay
  // untouched.
  EXPECT_EQ(FormatToBufferW(buffer, 0, u"x"), -1);
  EXPECT_EQ(buffer[0], u'#');
  EXPECT_EQ(FormatToBufferW(buffer, 1, u"x"), -1);
  EXPECT_EQ(buffer[0], 0);
  // Empty text fits in a count of 1, so this is a success of length 0 and not a cut.
  EXPECT_EQ(FormatToBufferW(buffer, 1, u""), 0);
}

// Numbers follow the C standard on both platforms, so the C library is the oracle here.
TEST(Format, NumbersMatchTheCLibraryForEveryFlagMix) {
  const char* floatFormats[] = {"%f",     "%.0f",  "%.2f", "%10.3f", "%-10.1e|", "%+g",   "% G",    "%.10g",
                              "%08.2f", "%E",    "%g",   "%.0e",   "%#.0f",    "%#g",   "%+012.4e", "%.3g",
                              "%F",     "%-+8.1f|", "%.15g", "%.17g"};
  // The values include both zeros, infinities, a NaN and the smallest subnormal. 2.5 and 0.125 are
  // exact in binary and so test ties in rounding, while 999.9996 with three decimals carries over
  // into a new digit and gives 1000.000.
  const double values[] = {0.0, -0.0, 1.005, 2.5, 0.125, 1e-7, 123456789.0, 1e300, -3.75, 0.3, 999.9996,
                           -1e-300, 5e-324, 1.0 / 0.0, -1.0 / 0.0, 0.0 / 0.0};
  for (const char* format : floatFormats) {
    for (double value : values) {
      // The longest text is 1e300 with %f: 301 digits, the point and six decimals, 308 characters
      // and a terminator.
      char expected[512];
      std::snprintf(expected, sizeof expected, format, value);
      EXPECT_EQ(FormatA(format, value), expected) << format << " of " << value;
    }
  }
  const char* intFormats[] = {"%d", "%5d", "%-5d|", "%05d", "%+d", "% d", "%.3d", "%8.3d", "%-+6d|", "%x",
                            "%#x", "%#08x", "%#X", "%o", "%#o", "%#.0o", "%.0x", "%u", "%010u", "%+.0d"};
  // INT_MIN has no positive counterpart in an int, so a conversion that simply negates the value
  // would overflow. Zero matters for the formats with precision 0, where C prints no digits except
  // for the leading zero that %#.0o asks for.
  const int ints[] = {0, 1, -1, 42, -42, 255, INT_MAX, INT_MIN, 0x7FFF0000};
  for (const char* format : intFormats) {
    for (int value : ints) {
      char expected[64];
      std::snprintf(expected, sizeof expected, format, value);
      EXPECT_EQ(FormatA(format, value), expected) << format << " of " << value;
    }
  }
}
