/*
 * Converts text between UTF-8 and UTF-16 in both directions and compares the results with
 * literals, covering intact text, malformed bytes and unpaired surrogates.
 */
#include <gtest/gtest.h>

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
