/*
 * Tests how GUIDs are formatted, parsed, laid out in memory, compared, hashed and created. Most
 * cases go through one sample class id whose bytes differ enough to show a swapped field. The
 * tests share only that constant and do not depend on their order. The lenient parser, which takes
 * text with or without braces, is tested apart from the COM string functions, which have their own
 * error codes and buffer rules.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "platform/com/combase.h"
#include "platform/com/guid.h"
#include "platform/com/unknown.h"

namespace {

DEFINE_GUID(kGraphClass, 0x81EF8573, 0x23C3, 0x447B, 0x82, 0x01, 0xD8, 0x12, 0x06, 0x0F, 0x7C, 0x8D);

TEST(Guid, FormatsBracedUpperCaseWithFieldsMostSignificantFirst) {
  struct Case {
    GUID guid;
    const char* text;
  } cases[] = {
      {kGraphClass, "{81EF8573-23C3-447B-8201-D812060F7C8D}"},
      {IID_IUnknown, "{00000000-0000-0000-C000-000000000046}"},
      {IID_IClassFactory, "{00000001-0000-0000-C000-000000000046}"},
      {GUID_NULL, "{00000000-0000-0000-0000-000000000000}"},
      {GUID{0xFFFFFFFF, 0xFFFF, 0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
       "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GuidToStringA(c.guid), c.text);
    // The text is plain ASCII, so copying each 16-bit unit into a char loses nothing.
    std::u16string wide = GuidToString(c.guid);
    EXPECT_EQ(std::string(wide.begin(), wide.end()), c.text);
    // 32 hexadecimal digits, 4 hyphens and 2 braces.
    EXPECT_EQ(wide.size(), 38u);
  }
}

TEST(Guid, InMemoryLayoutKeepsDataFieldsInHostOrder) {
  // Data1..3 are native little-endian integers; Data4 is a byte array in text order.
  const BYTE expected[16] = {0x73, 0x85, 0xEF, 0x81, 0xC3, 0x23, 0x7B, 0x44,
                             0x82, 0x01, 0xD8, 0x12, 0x06, 0x0F, 0x7C, 0x8D};
  // 0x81EF8573 lies in memory as 73 85 EF 81, while the last eight bytes keep the order in which
  // they are written.
  EXPECT_EQ(std::memcmp(&kGraphClass, expected, 16), 0);
}

TEST(Guid, ParsesBracedAndBareFormsInEitherCase) {
  const char16_t* inputs[] = {
      u"{81EF8573-23C3-447B-8201-D812060F7C8D}",
      u"{81ef8573-23c3-447b-8201-d812060f7c8d}",
      u"81EF8573-23C3-447B-8201-D812060F7C8D",
      u"81ef8573-23C3-447b-8201-D812060f7c8d",
  };
  for (const char16_t* input : inputs) {
    auto parsed = GuidFromString(input);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(*parsed, kGraphClass);
  }
  EXPECT_EQ(GuidFromStringA("{81EF8573-23C3-447B-8201-D812060F7C8D}"), kGraphClass);
}

TEST(Guid, RejectsMalformedText) {
  const char* inputs[] = {
      "",
      "{}",
      "{81EF8573-23C3-447B-8201-D812060F7C8D",    // no closing brace
      "81EF8573-23C3-447B-8201-D812060F7C8D}",    // no opening brace
      "(81EF8573-23C3-447B-8201-D812060F7C8D)",   // wrong brackets
      "{81EF8573-23C3-447B-8201-D812060F7C8DA}",  // one digit too many
      "{81EF8573-23C3-447B-8201-D812060F7C8}",    // one digit short
      "{81EF8573023C3-447B-8201-D812060F7C8D}",   // separator missing
      "{81EF857-323C3-447B-8201-D812060F7C8D}",   // separator misplaced
      "{81EF8573-23C3-447B-8201-D812060F7C8G}",   // not hexadecimal
      "{ 81EF8573-23C3-447B-8201-D812060F7C8D}",  // blank
      "81EF857323C3447B8201D812060F7C8D",         // no separators
  };
  for (const char* input : inputs) {
    EXPECT_FALSE(GuidFromStringA(input).has_value()) << input;
  }
  std::u16string withZero = u"{81EF8573-23C3-447B-8201-D812060F7C8D}";
  // Index 5 is a digit of the first group. The string keeps its length of 38, so the parser has to
  // reject the zero as a character and not take it for the end.
  withZero[5] = u'\0';
  EXPECT_FALSE(GuidFromString(withZero).has_value());
}

TEST(Guid, ComparesAndHashesByAllSixteenBytes) {
  GUID other = kGraphClass;
  // Flips the lowest bit of the last byte, 8D to 8C, so a comparison that stopped short of byte 16
  // would call the two equal.
  other.Data4[7] ^= 1;
  EXPECT_NE(other, kGraphClass);
  EXPECT_TRUE(IsEqualGUID(kGraphClass, GUID(kGraphClass)));
  // Which one sorts first is left open; the order only has to tell them apart.
  EXPECT_TRUE(other < kGraphClass || kGraphClass < other);
  std::unordered_set<GUID> set{kGraphClass, other, GUID_NULL, kGraphClass};
  // Four values go in, but kGraphClass is there twice.
  EXPECT_EQ(set.size(), 3u);
  EXPECT_TRUE(set.count(other));
}

TEST(Guid, StringFromGuid2NeedsRoomForTheTerminator) {
  OLECHAR buffer[39];
  // The text needs 38 units plus a terminator, so 38 is one too few and gives 0. With 39 the
  // returned count includes the terminator.
  EXPECT_EQ(StringFromGUID2(kGraphClass, buffer, 38), 0);
  EXPECT_EQ(StringFromGUID2(kGraphClass, buffer, 39), 39);
  EXPECT_EQ(std::u16string(buffer), u"{81EF8573-23C3-447B-8201-D812060F7C8D}");
}

TEST(Guid, ClsidFromStringTakesOnlyTheBracedForm) {
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromString(u"{81EF8573-23C3-447B-8201-D812060F7C8D}", &clsid), S_OK);
  EXPECT_EQ(clsid, kGraphClass);
  EXPECT_EQ(CLSIDFromString(u"81EF8573-23C3-447B-8201-D812060F7C8D", &clsid), CO_E_CLASSSTRING);
  // clsid held kGraphClass from the call before, so this shows that a failed parse clears the
  // output.
  EXPECT_EQ(clsid, GUID_NULL);
  IID iid{};
  // The same kind of bad text gives a different code here than from CLSIDFromString.
  EXPECT_EQ(IIDFromString(u"{nonsense}", &iid), E_INVALIDARG);

  LPOLESTR text = nullptr;
  ASSERT_EQ(StringFromCLSID(kGraphClass, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"{81EF8573-23C3-447B-8201-D812060F7C8D}");
  CoTaskMemFree(text);
}

TEST(Guid, CreatedGuidsAreRandomVersionFour) {
  GUID a{}, b{};
  ASSERT_EQ(CoCreateGuid(&a), S_OK);
  ASSERT_EQ(CoCreateGuid(&b), S_OK);
  EXPECT_NE(a, b);
  for (const GUID& g : {a, b}) {
    // The version is the top four bits of Data3: 0x4ABC >> 12 is 4.
    EXPECT_EQ(g.Data3 >> 12, 4);
    // The variant is the top two bits, binary 10, so this byte lies between 0x80 and 0xBF.
    EXPECT_EQ(g.Data4[0] >> 6, 2);
  }
}

}  // namespace
