/*
 * Checks the wide-string functions on 16-bit WCHAR text: length, comparison, case mapping, bounded
 * copying, number parsing and Unicode folding, plus a bounded copy of UTF-8 bytes. Many tests run
 * a table of cases in a loop. The copy tests instead reuse one buffer from call to call, so their
 * statements depend on their order: each call starts from the content that the previous one left
 * behind.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>
#include <string>

#include "platform/win32/errors.h"
#include "platform/win32/sync.h"
#include "platform/win32/text.h"

namespace {

std::u16string toString(const WCHAR* text) { return std::u16string(text); }

}  // namespace

TEST(Text, LengthCountsUtf16UnitsAndNullIsEmpty) {
  EXPECT_EQ(wcslen16(u""), 0u);
  EXPECT_EQ(wcslen16(u"a\u00e9\U0001F600"), 4u);  // the emoji is a surrogate pair
  EXPECT_EQ(lstrlenW(u"abc"), 3);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  // The count stops at the limit of 4 although the text has six units.
  EXPECT_EQ(wcsnlen16(u"abcdef", 4), 4u);
}

TEST(Text, CompareOrdersByCodeUnitAndHandlesNull) {
  struct Case {
    const WCHAR* a;
    const WCHAR* b;
    int expected;
  } cases[] = {
      {u"abc", u"abc", 0}, {u"abc", u"abd", -1}, {u"abd", u"abc", 1}, {u"ab", u"abc", -1},
      {u"B", u"a", -1},  // case matters
      {u"\u00e9", u"e", 1}, {nullptr, u"", -1}, {u"", nullptr, 1}, {nullptr, nullptr, 0},
  };
  for (const auto& c : cases) {
    const std::string name = c.a && c.b ? "case " + std::to_string(&c - cases) : "null case";
    EXPECT_EQ(lstrcmpW(c.a, c.b), c.expected) << name;
    // Only lstrcmpW is given null here, and it sorts null below even the empty string; wcscmp16
    // gets the rows with two real strings.
    if (c.a && c.b) {
      const int r = wcscmp16(c.a, c.b);
      // Reduces the result to -1, 0 or 1, so just the sign of wcscmp16 matters, while lstrcmpW
      // must return exactly the listed value.
      EXPECT_EQ((r > 0) - (r < 0), c.expected) << name;
    }
  }
  // The texts first differ at their fourth unit, so a limit of 3 finds them equal and a limit of 4
  // reaches X against Y.
  EXPECT_EQ(wcsncmp16(u"abcX", u"abcY", 3), 0);
  EXPECT_LT(wcsncmp16(u"abcX", u"abcY", 4), 0);
}

TEST(Text, CaseInsensitiveCompareFoldsNonAscii) {
  struct Case {
    const WCHAR* a;
    const WCHAR* b;
    int expected;
  } cases[] = {
      {u"Hello", u"hELLO", 0},
      {u"\u00e9t\u00e9", u"\u00c9T\u00c9", 0},          // été / ÉTÉ
      {u"\u0444\u0438\u043b\u044c\u043c", u"\u0424\u0418\u041b\u042c\u041c", 0},  // Cyrillic
      {u"\u03a3", u"\u03c3", 0},                          // Greek sigma
      {u"Stra\u00dfe", u"STRASSE", 1},                    // simple folding: ß is not "ss"
      {u"abc", u"ABD", -1},
      {u"abcd", u"ABC", 1},
      {u"Mode_A", u"mode_a", 0},
  };
  // In the Straße row the first four letters fold equal; then ß (0xDF) meets a single S, which is
  // smaller in either case, so the result is 1.
  for (const auto& c : cases) {
    const int r = _wcsicmp16(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.expected) << "case " << (&c - cases);
    EXPECT_EQ(lstrcmpiW(c.a, c.b), c.expected) << "case " << (&c - cases);
  }
  // "écran" is five units, so the differing X and Y come into play just at a limit of 6.
  EXPECT_EQ(_wcsnicmp16(u"\u00e9cranX", u"\u00c9CRANY", 5), 0);
  EXPECT_NE(_wcsnicmp16(u"\u00e9cranX", u"\u00c9CRANY", 6), 0);
  EXPECT_EQ(lstrcmpiW(nullptr, u"a"), -1);
}

TEST(Text, CaseMappingOfUnitsAndInPlace) {
  EXPECT_EQ(towupper16(u'a'), u'A');
  EXPECT_EQ(towupper16(u'\u00e9'), u'\u00c9');
  EXPECT_EQ(towlower16(u'\u00c9'), u'\u00e9');
  EXPECT_EQ(towlower16(u'1'), u'1');
  EXPECT_EQ(towupper16(char16_t(0xD83D)), char16_t(0xD83D));  // surrogates stay

  WCHAR text[16] = u"Caf\u00e9 \u00c0 la";
  // The 16 is the capacity of the buffer, not the text length; the terminator must lie within it.
  EXPECT_EQ(_wcsupr_s(text, 16), 0);
  EXPECT_EQ(toString(text), u"CAF\u00c9 \u00c0 LA");
  EXPECT_EQ(_wcslwr_s(text, 16), 0);
  EXPECT_EQ(toString(text), u"caf\u00e9 \u00e0 la");

  // No terminator lies within the three units, so the call fails and clears the first unit, which
  // leaves an empty string.
  WCHAR unterminated[3] = {u'a', u'b', u'c'};
  EXPECT_EQ(_wcsupr_s(unterminated, 3), EINVAL);
  EXPECT_EQ(unterminated[0], 0);
  EXPECT_EQ(_wcslwr_s(nullptr, 4), EINVAL);
}

TEST(Text, WcscpyRefusesTextThatDoesNotFit) {
  WCHAR dest[5] = u"old";
  EXPECT_EQ(wcscpy_s(dest, 5, u"abcd"), 0);
  EXPECT_EQ(toString(dest), u"abcd");
  dest[4] = u'!';
  // "abcd" needs five units with its terminator, so a size of 4 is refused and the destination is
  // emptied instead of receiving a shortened text.
  EXPECT_EQ(wcscpy_s(dest, 4, u"abcd"), ERANGE);
  EXPECT_EQ(dest[0], 0);
  EXPECT_EQ(dest[4], u'!');  // nothing written past the given count
  EXPECT_EQ(wcscpy_s(dest, u"xy"), 0);  // array form takes the size itself
  EXPECT_EQ(toString(dest), u"xy");
  // The buffer still holds "xy" here, so the zero checked next shows that a null source also
  // empties the destination.
  EXPECT_EQ(wcscpy_s(dest, 5, nullptr), EINVAL);
  EXPECT_EQ(dest[0], 0);
  EXPECT_EQ(wcscpy_s(nullptr, 5, u"a"), EINVAL);
  EXPECT_EQ(wcscpy_s(dest, 0, u"a"), EINVAL);
}

TEST(Text, WcsncpyCopiesPrefixOrTruncatesOnRequest) {
  WCHAR dest[6] = {};
  EXPECT_EQ(wcsncpy_s(dest, 6, u"abcdefgh", 3), 0);
  EXPECT_EQ(toString(dest), u"abc");
  // Six units and a terminator need seven places, one more than there are, and an explicit count
  // is not shortened to fit.
  EXPECT_EQ(wcsncpy_s(dest, 6, u"abcdefgh", 6), ERANGE);
  EXPECT_EQ(dest[0], 0);
  // _TRUNCATE asks for as much as fits: five units and the terminator, with STRUNCATE telling the
  // caller that text was lost.
  EXPECT_EQ(wcsncpy_s(dest, 6, u"abcdefgh", _TRUNCATE), STRUNCATE);
  EXPECT_EQ(toString(dest), u"abcde");
  EXPECT_EQ(wcsncpy_s(dest, 6, u"ab", _TRUNCATE), 0);
  EXPECT_EQ(toString(dest), u"ab");
  // A count of 0 copies no units but still writes the terminator, so the earlier "ab" is gone.
  EXPECT_EQ(wcsncpy_s(dest, 6, u"abcdefgh", 0), 0);
  EXPECT_EQ(toString(dest), u"");
}

TEST(Text, WcscatAppendsOrEmptiesOnOverflow) {
  WCHAR dest[8] = u"abc";
  // 3 + 4 units and the terminator fill all eight places; the next append needs a ninth and loses
  // the whole text, not just the added part.
  EXPECT_EQ(wcscat_s(dest, 8, u"defg"), 0);
  EXPECT_EQ(toString(dest), u"abcdefg");
  EXPECT_EQ(wcscat_s(dest, 8, u"h"), ERANGE);
  EXPECT_EQ(dest[0], 0);
  WCHAR unterminated[3] = {u'a', u'b', u'c'};
  // Even appending nothing fails, because the end of the existing text cannot be found within the
  // given size.
  EXPECT_EQ(wcscat_s(unterminated, 3, u""), EINVAL);
  EXPECT_EQ(unterminated[0], 0);
}

TEST(Text, StringCchFormsTruncateAndTerminate) {
  WCHAR dest[6];
  dest[5] = u'#';
  // Unlike wcscpy_s, this reports the error and still keeps the part that fits: four units and a
  // terminator in the five places offered.
  EXPECT_EQ(StringCchCopyW(dest, 5, u"abcdefgh"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(toString(dest), u"abcd");
  EXPECT_EQ(dest[5], u'#');
  EXPECT_EQ(StringCchCopyW(dest, 5, u"ab"), S_OK);
  EXPECT_EQ(StringCchCatW(dest, 5, u"cd"), S_OK);
  EXPECT_EQ(toString(dest), u"abcd");
  // The five places are already full, so nothing is added, and the existing text survives the
  // error.
  EXPECT_EQ(StringCchCatW(dest, 5, u"e"), STRSAFE_E_INSUFFICIENT_BUFFER);
  EXPECT_EQ(toString(dest), u"abcd");
  EXPECT_EQ(StringCchCopyNW(dest, 6, u"abcdef", 2), S_OK);
  EXPECT_EQ(toString(dest), u"ab");
  EXPECT_EQ(StringCchCopyW(dest, 0, u"a"), STRSAFE_E_INVALID_PARAMETER);
  // The sum is made in size_t so that going one past the limit cannot overflow a narrower type.
  EXPECT_EQ(StringCchCopyW(dest, size_t{STRSAFE_MAX_CCH} + 1, u"a"), STRSAFE_E_INVALID_PARAMETER);

  // Starts at a value that neither call should produce, so the 3 and later the 0 must have been
  // written by the function.
  size_t length = 99;
  EXPECT_EQ(StringCchLengthW(u"abc", 10, &length), S_OK);
  EXPECT_EQ(length, 3u);
  // The maximum includes the terminator: "abc" needs 4, so with 3 no end is found and the length
  // is set to 0.
  EXPECT_EQ(StringCchLengthW(u"abc", 3, &length), STRSAFE_E_INVALID_PARAMETER);
  EXPECT_EQ(length, 0u);
}

TEST(Text, WtoiParsesLeadingNumberAndSaturates) {
  struct Case {
    const WCHAR* text;
    int expected;
  } cases[] = {
      {u"  -12abc", -12}, {u"42", 42}, {u"+7", 7}, {u"\t\n 9", 9}, {u"abc", 0}, {u"", 0},
      {u"- 5", 0}, {u"0x1A", 0}, {u"2147483647", INT_MAX}, {u"2147483648", INT_MAX},
      {u"-2147483648", INT_MIN}, {u"-2147483649", INT_MIN}, {u"99999999999999999999999", INT_MAX},
  };
  for (const auto& c : cases) {
    // Narrowing unit by unit is enough for the failure message, as the texts in the table are
    // plain ASCII.
    EXPECT_EQ(_wtoi(c.text), c.expected) << std::string(c.text, c.text + wcslen16(c.text));
    EXPECT_EQ(_wtol(c.text), c.expected);
  }
  // Successful library calls do not reset errno, so it is cleared first to tie ERANGE to the
  // overflow below.
  errno = 0;
  EXPECT_EQ(_wtoi(u"3000000000"), INT_MAX);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_EQ(_wtoi(nullptr), 0);
}

TEST(Text, Wtoi64ParsesAndSaturates) {
  EXPECT_EQ(_wtoi64(u" -9000000000x"), -9000000000LL);
  EXPECT_EQ(_wtoi64(u"9223372036854775807"), INT64_MAX);
  EXPECT_EQ(_wtoi64(u"9223372036854775808"), INT64_MAX);
  EXPECT_EQ(_wtoi64(u"-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(_wtoi64(u"-99999999999999999999"), INT64_MIN);
}

TEST(Text, WcstolHonoursBaseAndReportsEnd) {
  struct Case {
    const WCHAR* text;
    int base;
    LONG expected;
    // Units between the start of the text and the returned end pointer. " -101z" in base 2 takes
    // the space, the sign and three digits, giving 5. "0xg" takes only the 0, since x needs a hex
    // digit after it. Without any digits, as in "-", the end goes back to the start.
    size_t consumed;
  } cases[] = {
      {u"0x1F!", 16, 31, 4},  {u"1F", 16, 31, 2},   {u"0x1F", 0, 31, 4},   {u"017", 0, 15, 3},
      {u"17", 0, 17, 2},      {u" -101z", 2, -5, 5}, {u"zz", 36, 1295, 2}, {u"0xg", 16, 0, 1},
      {u"xyz", 10, 0, 0},     {u"-", 10, 0, 0},     {u"80000000", 16, INT32_MAX, 8},
  };
  for (const auto& c : cases) {
    WCHAR* end = nullptr;
    EXPECT_EQ(wcstol16(c.text, &end, c.base), c.expected) << "case " << (&c - cases);
    EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << "case " << (&c - cases);
  }
  WCHAR* end = nullptr;
  EXPECT_EQ(wcstoul16(u"FFFFFFFF", &end, 16), 0xFFFFFFFFu);
  EXPECT_EQ(wcstoul16(u"100000000", &end, 16), 0xFFFFFFFFu);  // saturates
  EXPECT_EQ(wcstoul16(u"-1", &end, 10), 0xFFFFFFFFu);         // negated, as strtoul does
  EXPECT_EQ(wcstol16(u"5", &end, 1), 0);                      // invalid base
  EXPECT_EQ(wcstoui64_16(u"FFFFFFFFFFFFFFFF", &end, 16), UINT64_MAX);
}

TEST(Text, WtofUsesDotWhateverTheLocale) {
  EXPECT_DOUBLE_EQ(_wtof(u"  3.25xyz"), 3.25);
  EXPECT_DOUBLE_EQ(_wtof(u"-1.5e3"), -1500.0);
  EXPECT_DOUBLE_EQ(_wtof(u"abc"), 0.0);
  EXPECT_DOUBLE_EQ(_wtof(u".5"), 0.5);
  WCHAR* end = nullptr;
  const WCHAR* text = u"12.5\u00b0C";
  EXPECT_DOUBLE_EQ(wcstod16(text, &end), 12.5);
  // The four units of "12.5" are consumed, and the degree sign ends the number.
  EXPECT_EQ(end, text + 4);
  EXPECT_EQ(_wtof(nullptr), 0.0);
}

TEST(Text, Utf8BoundedCopyNeverSplitsASequence) {
  // "aé€😀" = 61 | C3 A9 | E2 82 AC | F0 9F 98 80
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";
  // destSize includes the terminator. Size 6 leaves five bytes: 61 and C3 A9 fit, but two bytes
  // are too few for the euro sign, so 3 are copied. The emoji needs all of 6 + 4 + 1 = 11.
  struct Case {
    size_t destSize;
    size_t copied;
  } cases[] = {{1, 0}, {2, 1}, {3, 1}, {4, 3}, {5, 3}, {6, 3}, {7, 6}, {8, 6}, {10, 6}, {11, 10}, {20, 10}};
  for (const auto& c : cases) {
    char dest[20];
    // The filler makes a write past destSize visible.
    std::memset(dest, '#', sizeof dest);
    EXPECT_EQ(CopyUtf8Bounded(dest, c.destSize, text), c.copied) << "size " << c.destSize;
    EXPECT_EQ(dest[c.copied], '\0') << "size " << c.destSize;
    EXPECT_EQ(std::string(dest), text.substr(0, c.copied));
    // At the full size of 20 there is no element after the buffer to look at.
    if (c.destSize < sizeof dest) {
      EXPECT_EQ(dest[c.destSize], '#') << "overran at size " << c.destSize;
    }
  }
  EXPECT_EQ(CopyUtf8Bounded(nullptr, 0, text), 0u);
  EXPECT_EQ(Utf8BoundedLength("\x80\x80\x80\x80\x80", 2), 2u);  // stray bytes: plain cut
}

// Guide titles come decomposed from some broadcasters: folding composes them (NFC) or takes them
// apart (NFD), with the Win32 length rules.
TEST(Text, FoldStringComposesAndDecomposesWithTheWin32LengthRules) {
  const WCHAR decomposed[] = u"Cafe\u0301 Mu\u0308ller A\u030A";  // e + acute, u + diaeresis, A + ring
  const std::u16string composed = u"Caf\u00e9 M\u00fcller \u00c5";
  // Needed length first (terminator counted when read), then the folding.
  const int needed = FoldStringW(MAP_PRECOMPOSED, decomposed, -1, nullptr, 0);
  // The composed text has 13 units, so 14 are needed with the terminator.
  EXPECT_EQ(needed, static_cast<int>(composed.size()) + 1);
  std::u16string out(static_cast<size_t>(needed), u'x');
  ASSERT_EQ(FoldStringW(MAP_PRECOMPOSED, decomposed, -1, out.data(), needed), needed);
  // The terminator was written inside the string's own length, so the expected text gets one as
  // well.
  EXPECT_EQ(out, composed + u'\0');
  // A counted source without its terminator; already composed text stays as it is.
  out.assign(32, u'x');
  ASSERT_EQ(FoldStringW(MAP_PRECOMPOSED, composed.c_str(), static_cast<int>(composed.size()), out.data(), 32),
            static_cast<int>(composed.size()));
  EXPECT_EQ(out.substr(0, composed.size()), composed);
  // Back apart.
  out.assign(32, u'x');
  const int apart = FoldStringW(MAP_COMPOSITE, composed.c_str(), -1, out.data(), 32);
  ASSERT_GT(apart, 0);
  // std::size includes the literal's terminator, which the result also has because the source
  // length was given as -1.
  EXPECT_EQ(out.substr(0, static_cast<size_t>(apart)), std::u16string(decomposed, std::size(decomposed)));

  struct Bad {
    DWORD flags;
    const WCHAR* src;
    int srcCount, destCount;
    DWORD error;
  } bad[] = {
      {MAP_PRECOMPOSED | MAP_COMPOSITE, u"a", -1, 8, ERROR_INVALID_FLAGS},
      {0x80, u"a", -1, 8, ERROR_INVALID_FLAGS},  // digit folding: not offered
      {MAP_PRECOMPOSED, nullptr, -1, 8, ERROR_INVALID_PARAMETER},
      {MAP_PRECOMPOSED, u"a", 0, 8, ERROR_INVALID_PARAMETER},
      {MAP_PRECOMPOSED, u"a", -2, 8, ERROR_INVALID_PARAMETER},
      {MAP_PRECOMPOSED, decomposed, -1, 3, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const Bad& b : bad) {
    WCHAR dest[8] = {u'k'};
    // Cleared for each row, so an error left by the previous row cannot satisfy the check.
    SetLastError(0);
    EXPECT_EQ(FoldStringW(b.flags, b.src, b.srcCount, dest, b.destCount), 0) << b.flags << " " << b.srcCount;
    EXPECT_EQ(GetLastError(), b.error) << b.flags << " " << b.srcCount;
  }
}
