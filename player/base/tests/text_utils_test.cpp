/*
 * Checks the text helpers against fixed expected values: numbers to text and back, UTF-8 to wide
 * text and BSTR, time stamps, suffixes, splitting and GUIDs. Most checks compare one call with a
 * literal, and the tables add the input text to a failure message. The tests share no fixture. The
 * time stamp test changes the process time zone and replaces the clock, so its order of steps
 * matters. Helpers that return raw memory leave it to the caller, and the tests show which call
 * frees it.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <ctime>

#include "platform/win32/clock.h"
#include "player/base/text_utils.h"
#include "player/base/time_range.h"

namespace {

using namespace KORVAN::UTIL;

TEST(TextUtilsTest, NumbersToText) {
  EXPECT_EQ(IntToText(0), CString(u"0"));
  EXPECT_EQ(IntToText(-42), CString(u"-42"));
  // The smallest INT has no positive counterpart, so a conversion that negates first and then
  // prints digits would overflow here.
  EXPECT_EQ(IntToText(INT_MIN), CString(u"-2147483648"));
  EXPECT_EQ(DwordToText(7), CString(u"7"));
  // Shows that the value is taken as unsigned; read as signed it would print as -1.
  EXPECT_EQ(DwordToText(0xFFFFFFFFu), CString(u"4294967295"));
  EXPECT_EQ(LongToText(-2147483647), CString(u"-2147483647"));
  EXPECT_EQ(FloatToText(2.5), CString(u"2.50"));
  // -0.125 is exact in binary and lies halfway between -0.12 and -0.13; the tie goes to the even
  // last digit.
  EXPECT_EQ(FloatToText(-0.125), CString(u"-0.12"));
  EXPECT_EQ(FloatToText(1234.567), CString(u"1234.57"));
}

// Leading white space and one sign are accepted, reading stops at the first character that is no
// digit, and text without a leading number gives 0. So 0 does not tell "0" from "abc".
TEST(TextUtilsTest, TextToNumberTakesTheLeadingNumber) {
  struct Case {
    const char16_t* text;
    INT value;
  };
  const Case cases[] = {
      {u"42", 42}, {u"  -17abc", -17}, {u"+8", 8}, {u"abc", 0}, {u"", 0}, {u"12.9", 12}, {u"\t 3 4", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TextToInt(CString(c.text)), c.value) << CString(c.text).ToUtf8();
    EXPECT_EQ(TextToLong(CString(c.text)), c.value) << CString(c.text).ToUtf8();
  }
}

TEST(TextUtilsTest, NarrowAndWideCopiesRoundTrip) {
  // The literal is broken before the "e" because a hex escape takes every hex digit that follows;
  // joined, \x9F and e would read as one escape.
  const char* narrow = "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC";  // "Grüße 日本"
  EXPECT_EQ(NarrowToText(narrow), CString(u"Grüße 日本"));
  EXPECT_EQ(NarrowToText(nullptr), CString());

  WCHAR* wide = AnsiToWide(narrow);
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ(std::u16string(wide), u"Grüße 日本");
  char* back = WideToAnsi(wide);
  ASSERT_NE(back, nullptr);
  EXPECT_STREQ(back, narrow);
  // Both conversions return arrays the caller owns, to be released with delete[].
  delete[] wide;
  delete[] back;
  EXPECT_EQ(WideToAnsi(nullptr), nullptr);
  EXPECT_EQ(AnsiToWide(nullptr), nullptr);
}

TEST(TextUtilsTest, TextToBstrKeepsTheText) {
  BSTR text = TextToBstr(CString(u"Channel 5"));
  ASSERT_NE(text, nullptr);
  // The length counts UTF-16 units without the terminator. A BSTR has its own allocator, hence
  // SysFreeString below and not delete.
  EXPECT_EQ(SysStringLen(text), 9u);
  EXPECT_EQ(std::u16string(text), u"Channel 5");
  SysFreeString(text);
}

TEST(TextUtilsTest, TimeStampTextFormatsTheLocalClock) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  {
    // MakeTime reads local time, so the zone is set first; it returns seconds and the clock takes
    // milliseconds. The inner block ends the virtual clock before the zone changes back.
    VirtualClock clock(MakeTime(2024, 3, 31, 3, 4, 5) * 1000);  // the first hour of summer time
    // The fields in turn are 03, 04, 31, 2024, 03 and 05. Without the summer time shift the hour
    // would come out as 02.
    EXPECT_EQ(TimeStampText(CString(u"rec_"), CString(u"%H%M%d%Y%m%S"), CString(u".ts")),
              CString(u"rec_03043120240305.ts"));
    EXPECT_EQ(TimeStampText(CString(u"["), CString(u""), CString(u"]")), CString(u"[]"));
    // The time part is cut to 19 characters.
    EXPECT_EQ(TimeStampText(CString(), CString(u"%Y-%m-%d %H:%M:%S.%Y"), CString(u"!")),
              CString(u"2024-03-31 03:04:05!"));
  }
  unsetenv("TZ");
  tzset();
}

// An empty suffix matches any text, even an empty one; letter case counts, and a suffix longer
// than the text does not match.
TEST(TextUtilsTest, EndsWith) {
  EXPECT_TRUE(EndsWith(CString(u"list.xml"), CString(u".xml")));
  EXPECT_TRUE(EndsWith(CString(u"list.xml"), CString()));
  EXPECT_TRUE(EndsWith(CString(), CString()));
  EXPECT_FALSE(EndsWith(CString(u"list.xml"), CString(u".XML")));
  EXPECT_FALSE(EndsWith(CString(u"ml"), CString(u".xml")));
}

// The number of parts is the number of separators plus one, so empty text gives one empty part.
// The "stale" entry shows that earlier contents of the array are dropped.
TEST(TextUtilsTest, SplitToArrayKeepsEmptyParts) {
  struct Case {
    const char16_t* text;
    std::vector<std::u16string> parts;
  };
  const Case cases[] = {
      {u"a,,b", {u"a", u"", u"b"}},
      {u"abc", {u"abc"}},
      {u"", {u""}},
      {u",", {u"", u""}},
      {u"a,b,", {u"a", u"b", u""}},
  };
  for (const Case& c : cases) {
    CStringArray parts;
    parts.Add(CString(u"stale"));
    SplitToArray(CString(c.text), u',', parts);
    ASSERT_EQ(parts.GetSize(), static_cast<INT_PTR>(c.parts.size())) << CString(c.text).ToUtf8();
    for (size_t i = 0; i < c.parts.size(); ++i) EXPECT_EQ(parts[static_cast<INT_PTR>(i)].str(), c.parts[i]);
  }
}

// The result is a flag and not a count: "a,,b" returns 1 with two parts. Text without any part
// returns 0.
TEST(TextUtilsTest, SplitToVectorDropsEmptyParts) {
  std::vector<CString> parts;
  EXPECT_EQ(SplitToVector(CString(u"a,,b"), u',', parts), 1);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0], CString(u"a"));
  EXPECT_EQ(parts[1], CString(u"b"));

  parts.clear();
  EXPECT_EQ(SplitToVector(CString(u",,x,"), u',', parts), 1);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0], CString(u"x"));

  parts.clear();
  EXPECT_EQ(SplitToVector(CString(), u',', parts), 0);
  EXPECT_TRUE(parts.empty());
}

// The first three fields print as whole numbers, the last eight bytes in order as two and six: AF
// B3, then A1 1F 52 20 06 13. Lower case is read, upper case is written.
TEST(TextUtilsTest, GuidTextRoundTrip) {
  const GUID guid{0x48DD8D62, 0x4EA2, 0x4A69, {0xAF, 0xB3, 0xA1, 0x1F, 0x52, 0x20, 0x06, 0x13}};
  EXPECT_EQ(GuidToText(guid), CString(u"{48DD8D62-4EA2-4A69-AFB3-A11F52200613}"));

  GUID read{};
  ASSERT_EQ(TextToGuid(CString(u"{48dd8d62-4ea2-4a69-afb3-a11f52200613}"), &read), 1);
  EXPECT_EQ(read, guid);
  EXPECT_EQ(GuidToText(read), CString(u"{48DD8D62-4EA2-4A69-AFB3-A11F52200613}"));

  // Filled with other values first, so the zeros must come from the parse. The null GUID is valid
  // input and returns 1.
  GUID null{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  ASSERT_EQ(TextToGuid(CString(u"{00000000-0000-0000-0000-000000000000}"), &null), 1);
  EXPECT_EQ(null, GUID_NULL);
}

TEST(TextUtilsTest, TextToGuidRejectsAnythingButTheBracedForm) {
  const char16_t* rejected[] = {
      u"00000000-0000-0000-0000-000000000000",     // no braces
      u"{00000000-0000-0000-0000-000000000000",    // no closing brace
      u"00000000-0000-0000-0000-000000000000}",    // no opening brace
      u"{}",                                       // short
      u"",                                         //
      u"{0-0-0-0-0}",                              // short groups
      u"{00000000-0000-0000-0000-00000000000}",    // last group 11
      u"{00000000-0000-0000-0000-0000000000000}",  // last group 13
      u"{0000000-00000-0000-0000-000000000000}",   // dashes moved
      u"{00000000-0000-0000-0000+000000000000}",   // wrong separator
      u"{0000000G-0000-0000-0000-000000000000}",   // not hexadecimal
      u"{00000000-0000-0000-00 0-000000000000}",   // space
      u"{{0000000-0000-0000-0000-00000000000}}",   // doubled braces
      u"{00000000-0000-0000-0000-000000000000}x",  // trailing text
      u"{0x000000-0000-0000-0000-000000000000}",   // prefix
  };
  for (const char16_t* text : rejected) {
    // A recognisable start value, so that a parse which fails halfway but has already written some
    // fields is noticed.
    GUID guid{0x11111111, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    const GUID before = guid;
    EXPECT_EQ(TextToGuid(CString(text), &guid), 0) << CString(text).ToUtf8();
    EXPECT_EQ(guid, before) << CString(text).ToUtf8();
  }
  EXPECT_EQ(TextToGuid(CString(u"{00000000-0000-0000-0000-000000000000}"), nullptr), 0);
}

}  // namespace
