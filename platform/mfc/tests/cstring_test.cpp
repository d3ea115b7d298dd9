/*
 * Pins down the string class: formatting, UTF-8 conversion, tokenizing, trimming, comparing,
 * searching, editing and direct buffer access. Text is held as 16-bit units, and lengths and
 * indexes count those units rather than bytes. Compile-time assertions also fix which argument
 * types the formatter accepts, so a change there stops the build instead of failing a test. Much
 * of the rest covers the edges: positions out of range, empty text and searches without a match.
 */
#include <gtest/gtest.h>

#include "platform/mfc/cstring.h"

#include <string_view>
#include <vector>

namespace {

TEST(CStringTest, FormatTakesWideAndStringArgumentsAndNumbers) {
  CString name(u"Ärzte");
  CString text;
  text.Format(u"%s has %d channels, %S", name, 42, "narrow");
  EXPECT_EQ(text, u"Ärzte has 42 channels, narrow");
  // The width of %05d includes the sign, so -7 becomes -0007, while %-5s pads "ab" on the right
  // with three spaces.
  text.AppendFormat(u" [%-5s|%05d]", u"ab", -7);
  EXPECT_EQ(text, u"Ärzte has 42 channels, narrow [ab   |-0007]");
}

// Only numbers, pointers and texts reach the variadic formatter.
template <class T>
concept Formattable = requires(const T& value) { mfc_detail::FormatArg(value); };
static_assert(!Formattable<std::vector<int>>);
static_assert(Formattable<std::u16string_view> && Formattable<CString> && Formattable<LONG> && Formattable<void*>);

TEST(CStringTest, FormatTakesTextViewsAsStrings) {
  const std::u16string stored = u"Kanal 5 \u00e9";
  // The view covers 7 of the 9 stored characters and has no terminator after them, so a formatter
  // that read on to a NUL would also print the space and the é.
  const std::u16string_view view(stored.data(), 7);
  CString text;
  text.Format(u"[%s] %s", view, std::u16string_view(u"\u65e5"));
  EXPECT_EQ(text, u"[Kanal 5] \u65e5") << "a view prints its own characters, not what follows them";
}

TEST(CStringTest, ConstructsFromUtf8) {
  CString text("Grüße €");
  EXPECT_EQ(text, u"Grüße €");
  // Seven UTF-16 units, although the same text takes 11 bytes in UTF-8.
  EXPECT_EQ(text.GetLength(), 7);
  EXPECT_EQ(CStringA(text).str(), "Grüße €");
}

TEST(CStringTest, TokenizeSkipsRepeatedDelimitersAndEndsWithMinusOne) {
  CString text(u",,alpha, beta;;gamma;");
  int pos = 0;
  std::vector<std::u16string> tokens;
  // The loop tests pos and not the token, because -1 is set only once no token is left; "gamma"
  // still arrives with a valid pos. A space is not among the delimiters, so " beta" keeps its own.
  for (CString token = text.Tokenize(u",;", pos); pos != -1; token = text.Tokenize(u",;", pos)) {
    tokens.push_back(token.str());
  }
  EXPECT_EQ(tokens, (std::vector<std::u16string>{u"alpha", u" beta", u"gamma"}));
  pos = 0;
  // With nothing but delimiters, the first call already returns an empty token and sets pos to -1.
  EXPECT_TRUE(CString(u";;;").Tokenize(u";", pos).IsEmpty());
  EXPECT_EQ(pos, -1);
}

TEST(CStringTest, TrimRemovesWhitespaceOrGivenCharacters) {
  struct Case {
    const char16_t* input;
    const char16_t* both;
    const char16_t* left;
    const char16_t* right;
  };
  const Case cases[] = {
      {u"  a b \t\r\n", u"a b", u"a b \t\r\n", u"  a b"},
      {u"", u"", u"", u""},
      {u" \t ", u"", u"", u""},
      {u"x", u"x", u"x", u"x"},
  };
  // A new string is built for each trim, so the result of one cannot affect the next.
  for (const Case& c : cases) {
    EXPECT_EQ(CString(c.input).Trim(), c.both) << "input '" << CString(c.input).ToUtf8() << "'";
    EXPECT_EQ(CString(c.input).TrimLeft(), c.left);
    EXPECT_EQ(CString(c.input).TrimRight(), c.right);
  }
  EXPECT_EQ(CString(u"--a-b--").Trim(u'-'), u"a-b");
  // The argument is a set of characters, not a suffix: y and x are taken from the right until the
  // a stops the scan.
  EXPECT_EQ(CString(u"xyaxy").TrimRight(u"xy"), u"xya");
}

TEST(CStringTest, CompareNoCaseFoldsBeyondAscii) {
  EXPECT_EQ(CString(u"Recording.TS").CompareNoCase(u"recording.ts"), 0);
  EXPECT_EQ(CString(u"ÄRGER").CompareNoCase(u"ärger"), 0);
  EXPECT_LT(CString(u"abc").CompareNoCase(u"ABD"), 0);
  EXPECT_GT(CString(u"b").CompareNoCase(u"A"), 0);
  // B is 0x42 and a is 0x61, so B comes first here, although it would follow a if case were
  // ignored.
  EXPECT_LT(CString(u"B").Compare(u"a"), 0);  // by code unit
  EXPECT_EQ(CString(u"Abc").Compare(u"Abc"), 0);
}

TEST(CStringTest, FindAndSubstringsClampOutOfRangeArguments) {
  // In these 15 characters the slashes are at 2 and 8, "rec" starts at 9 and the dot is at 12.
  CString text(u"C:/video/rec.ts");
  EXPECT_EQ(text.Find(u'/'), 2);
  EXPECT_EQ(text.Find(u'/', 3), 8);
  EXPECT_EQ(text.Find(u"rec"), 9);
  EXPECT_EQ(text.Find(u"zz"), -1);
  EXPECT_EQ(text.Find(u'/', 100), -1);
  EXPECT_EQ(text.ReverseFind(u'/'), 8);
  EXPECT_EQ(text.FindOneOf(u"./"), 2);
  EXPECT_EQ(text.Mid(9), u"rec.ts");
  EXPECT_EQ(text.Mid(9, 3), u"rec");
  // A negative start is moved to 0 and the count stays 2; it is not shortened by the part before
  // the text.
  EXPECT_EQ(text.Mid(-5, 2), u"C:");
  EXPECT_EQ(text.Mid(50), u"");
  EXPECT_EQ(text.Mid(12, 100), u".ts");
  EXPECT_EQ(text.Left(2), u"C:");
  EXPECT_EQ(text.Left(99), text);
  EXPECT_EQ(text.Right(3), u".ts");
  EXPECT_EQ(text.Right(-1), u"");
  EXPECT_EQ(text.SpanIncluding(u"C:"), u"C:");
  EXPECT_EQ(text.SpanExcluding(u"/"), u"C:");
}

TEST(CStringTest, EditingOperationsReturnCountsOrLengths) {
  CString text(u"a.b.c");
  EXPECT_EQ(text.Replace(u'.', u'/'), 2);
  EXPECT_EQ(text, u"a/b/c");
  EXPECT_EQ(text.Replace(u"/", u"::"), 2);
  EXPECT_EQ(text, u"a::b::c");
  // An empty search text counts as no match and leaves the string as it is.
  EXPECT_EQ(text.Replace(u"", u"x"), 0);
  EXPECT_EQ(text.Remove(u':'), 4);
  EXPECT_EQ(text, u"abc");
  EXPECT_EQ(text.Insert(1, u"XY"), 5);
  EXPECT_EQ(text, u"aXYbc");
  EXPECT_EQ(text.Insert(99, u'!'), 6);
  EXPECT_EQ(text, u"aXYbc!");
  EXPECT_EQ(text.Delete(1, 2), 4);
  EXPECT_EQ(text, u"abc!");
  // Only the "!" lies at or after index 3, so the count of 10 is cut to 1 and the new length is 3.
  EXPECT_EQ(text.Delete(3, 10), 3);
  EXPECT_EQ(text.MakeUpper(), u"ABC");
  EXPECT_EQ(CString(u"ÄÖÜ Straße").MakeLower(), u"äöü straße");
}

TEST(CStringTest, BufferAccessTakesTextUpToNulOrGivenLength) {
  CString text(u"abc");
  WCHAR* buffer = text.GetBuffer(10);
  buffer[3] = u'd';
  buffer[4] = 0;
  // Without an argument the length is found by scanning for the NUL, so the terminator written at
  // index 4 is what makes the text "abcd".
  text.ReleaseBuffer();
  EXPECT_EQ(text, u"abcd");
  buffer = text.GetBufferSetLength(2);
  buffer[1] = u'Z';
  text.ReleaseBuffer();
  EXPECT_EQ(text, u"aZ");
  text.GetBuffer(8);
  // A given length is used as it stands, with no scan for a NUL.
  text.ReleaseBuffer(1);
  EXPECT_EQ(text, u"a");
}

TEST(CStringTest, OperatorsConcatenateAndOrder) {
  CString a(u"ab");
  CString b = a + u"c" + CString(u"d") + u'e';
  EXPECT_EQ(b, u"abcde");
  b += u'f';
  b += CString(u"g");
  EXPECT_EQ(b, CString(u"abcdefg"));
  EXPECT_TRUE(CString(u"a") < CString(u"b"));
  EXPECT_TRUE(CString(u"a") != CString(u"b"));
  // The pointer refers to the string's own characters, so it is read before b is edited below.
  const WCHAR* raw = b;
  EXPECT_EQ(std::u16string(raw), u"abcdefg");
  EXPECT_EQ(b.GetAt(1), u'b');
  b.SetAt(0, u'X');
  EXPECT_EQ(b[0], u'X');
  EXPECT_TRUE(CString().IsEmpty());
  b.Empty();
  EXPECT_EQ(b.GetLength(), 0);
}

}  // namespace
