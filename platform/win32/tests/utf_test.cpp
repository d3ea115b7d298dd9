/*
 * Exercises conversion between UTF-8 and UTF-16 at two levels. Utf8ToUtf16 and Utf16ToUtf8 return
 * whole strings and put U+FFFD in place of malformed input. MultiByteToWideChar and
 * WideCharToMultiByte write into a caller's buffer, return the count of units or bytes, and signal
 * failure with 0 and a last-error code. They replace malformed input too, unless a flag asks them
 * to refuse it.
 */
#include <gtest/gtest.h>

#include "platform/win32/sync.h"
#include "platform/win32/utf.h"

TEST(Utf, RoundTripsEveryPlane) {
  const std::u16string text = u"abc \u00e9\u4e2d \U0001F600 z";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
  EXPECT_EQ(Utf16ToUtf8(u"\u00e9"), "\xC3\xA9");
}

TEST(Utf, InvalidInputBecomesReplacement) {
  struct Case {
    const char* name;
    std::string utf8;
    std::u16string expected;
  } cases[] = {
      {"lone continuation", "a\x80z", u"a\uFFFDz"},
      {"truncated at end", "a\xE4\xB8", u"a\uFFFD"},
      {"truncated then ascii", "\xE4\xB8z", u"\uFFFDz"},
      {"overlong", "\xC0\xAF", u"\uFFFD"},
      {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD"},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.expected) << c.name;
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx");
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xDC00))), "\xEF\xBF\xBD");
}

// Texts that fill the conversions' worst case to the last unit, and long ones, convert whole:
// every byte its own replacement, every unit a three-byte sequence, pairs as four bytes.
TEST(Utf, WorstCaseAndLongTextsConvertWhole) {
  // 0x80 is a continuation byte with no lead byte before it, so 5000 bytes become 5000 units.
  const std::string brokenBytes(5000, '\x80');
  EXPECT_EQ(Utf8ToUtf16(brokenBytes), std::u16string(5000, u'\uFFFD'));
  // Each unpaired unit becomes the three bytes EF BF BD, so 3000 units grow to 9000 bytes.
  const std::u16string loneSurrogates(3000, char16_t(0xDC00));
  std::string replaced;
  for (int i = 0; i < 3000; ++i) replaced += "\xEF\xBF\xBD";
  EXPECT_EQ(Utf16ToUtf8(loneSurrogates), replaced);
  std::u16string mixed;
  for (int i = 0; i < 2000; ++i) mixed += u"a\u00e9\u4e2d\U0001F600";
  const std::string utf8 = Utf16ToUtf8(mixed);
  // Each round adds four characters of 1, 2, 3 and 4 bytes, 20000 bytes in all, while the UTF-16
  // side has five units a round because of the pair.
  EXPECT_EQ(utf8.size(), 2000u * (1 + 2 + 3 + 4));
  EXPECT_EQ(Utf8ToUtf16(utf8), mixed);
  EXPECT_EQ(Utf16ToUtf8(std::u16string(6000, u'x')), std::string(6000, 'x'));
}

// The system code page is UTF-8; sizes follow the Windows calls (-1 counts the terminator, 0 asks).
TEST(CodePage, MultiByteToWideCharSizesAndCopies) {
  const char* path = "/rec/\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80.ts";  // "/rec/été 😀.ts"
  // A null output with size 0 only asks for the size: 5 units for "/rec/", 3 for "été", 1 space, 2
  // for the emoji, 3 for ".ts" and the terminator.
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, path, -1, nullptr, 0), 15) << "14 units and the terminator";
  WCHAR wide[260] = {};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, path, -1, wide, 260), 15);
  EXPECT_EQ(std::u16string(wide), u"/rec/\u00e9t\u00e9 \U0001F600.ts");
  WCHAR counted[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab\0c", 4, counted, 8), 4) << "an explicit length adds no terminator";
  // The embedded zero is copied like any other unit, and the x after the fourth unit shows that
  // nothing more was written.
  EXPECT_EQ(std::u16string(counted, 5), std::u16string(u"ab\0cx", 5));
}

TEST(CodePage, OutputThatDoesNotFitFailsAndWritesNothing) {
  // Room for "/rec/été " and half of the emoji: a cut there would split the pair.
  WCHAR wide[11] = {};
  SetLastError(0);
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "/rec/\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80", -1, wide, 11), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::u16string(wide), u"") << "the zero-filled buffer stays empty";
  char narrow[6] = {};
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab\u20ac", -1, narrow, 5, nullptr, nullptr), 0)
      << "needs 6 bytes: the euro sign is 3";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(narrow), "");
  // The same call succeeds with one more byte: 2 for "ab", 3 for the euro sign and 1 for the
  // terminator.
  EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"ab\u20ac", -1, narrow, 6, nullptr, nullptr), 6);
  EXPECT_EQ(std::string(narrow), "ab\xE2\x82\xAC");
}

TEST(CodePage, InvalidInputIsReplacedOrRefusedOnRequest) {
  WCHAR wide[8] = {};
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\x80z", 3, wide, 8), 3);
  EXPECT_EQ(std::u16string(wide, 3), u"a\uFFFDz");
  // The flag turns the replacement seen above into a refusal of the whole text.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\x80z", 3, wide, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xEF\xBF\xBD", 3, wide, 8), 1)
      << "a real U+FFFD is valid input";

  const WCHAR lone[] = {u'a', 0xD800, u'z', 0};
  char narrow[16] = {};
  // 1 byte for a, 3 for the replacement, 1 for z and the terminator make 6.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, -1, narrow, 16, nullptr, nullptr), 6);
  EXPECT_EQ(std::string(narrow), "a\xEF\xBF\xBDz");
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, -1, narrow, 16, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePage, BadArgumentsAreRefused) {
  WCHAR wide[4];
  char narrow[4];
  BOOL usedDefault = FALSE;
  struct Case {
    const char* name;
    // Filled while the table is being built, so all the calls have finished before the loop
    // starts.
    int result;
  } cases[] = {
      {"null text", MultiByteToWideChar(CP_ACP, 0, nullptr, -1, wide, 4)},
      {"zero length", MultiByteToWideChar(CP_ACP, 0, "a", 0, wide, 4)},
      {"length below -1", MultiByteToWideChar(CP_ACP, 0, "a", -2, wide, 4)},
      {"null output with a size", MultiByteToWideChar(CP_ACP, 0, "a", -1, nullptr, 4)},
      {"another code page", MultiByteToWideChar(1252, 0, "a", -1, wide, 4)},
      {"default char with UTF-8", WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 4, "?", nullptr)},
      {"used-default flag with UTF-8", WideCharToMultiByte(CP_UTF8, 0, u"a", -1, narrow, 4, nullptr, &usedDefault)},
      {"negative output size", WideCharToMultiByte(CP_ACP, 0, u"a", -1, narrow, -1, nullptr, nullptr)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.result, 0) << c.name;
  }
  // Called again on its own because the table keeps just the return values, and the last error
  // would belong to its final row.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "a", -1, wide, 4), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}
