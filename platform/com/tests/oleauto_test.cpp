/*
 * Checks the Automation data types: counted strings (BSTR), the tagged VARIANT with its
 * conversions, and byte arrays carried in a VARIANT. The conversion tables build a source with
 * make or text, pass it to VariantChangeType and compare the outcome, reading numbers back through
 * valueOf. Ownership runs through the tests: a VARIANT owns its string, interface reference or
 * array until VariantClear, and a copy must stand on its own.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/object.h"
#include "platform/com/oleauto.h"

namespace oleauto_test {
namespace {

// Reads the byte count stored in front of the text. b must be a non-null BSTR, since an ordinary
// string pointer has no such prefix. memcpy avoids reading the bytes through a pointer of another
// type.
DWORD prefixOf(BSTR b) {
  DWORD prefix;
  std::memcpy(&prefix, reinterpret_cast<const char*>(b) - 4, 4);
  return prefix;
}

TEST(Bstr, LengthsCountEmbeddedZeros) {
  // Scanning for a terminator would give length 1 here. The stored count gives 6 characters, which
  // is 12 bytes.
  const OLECHAR text[] = {u'a', 0, u'b', 0, 0, u'c'};
  BSTR b = SysAllocStringLen(text, 6);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringLen(b), 6u);
  EXPECT_EQ(SysStringByteLen(b), 12u);
  EXPECT_EQ(prefixOf(b), 12u);  // 4-byte byte count just before the text
  EXPECT_EQ(std::memcmp(b, text, sizeof(text)), 0);
  EXPECT_EQ(b[6], 0);  // terminated after the counted text

  BSTR copy = nullptr;
  // With a null old string the call acts as a plain allocation. Passing the length carries the
  // embedded zeros over.
  ASSERT_TRUE(SysReAllocStringLen(&copy, b, SysStringLen(b)));
  EXPECT_EQ(SysStringLen(copy), 6u);
  EXPECT_EQ(std::memcmp(copy, text, sizeof(text)), 0);
  SysFreeString(copy);
  SysFreeString(b);
}

TEST(Bstr, AllocStringStopsAtTheFirstZero) {
  BSTR b = SysAllocString(u"Hello");
  EXPECT_EQ(SysStringLen(b), 5u);
  EXPECT_EQ(std::u16string(b), u"Hello");
  ASSERT_TRUE(SysReAllocString(&b, u"Hi"));
  EXPECT_EQ(SysStringLen(b), 2u);
  // The new string has to be built before the old one is freed, or its source would be gone.
  // Skipping one character of "Hi" leaves "i".
  ASSERT_TRUE(SysReAllocString(&b, b + 1));  // source inside the old string
  EXPECT_EQ(std::u16string(b), u"i");
  SysFreeString(b);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(SysStringByteLen(nullptr), 0u);
  SysFreeString(nullptr);
  // An empty string is a real allocation of length 0 that must be freed, while a null BSTR merely
  // reports length 0.
  BSTR empty = SysAllocString(u"");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);
}

TEST(Bstr, ByteLengthKeepsOddCountsAndTerminates) {
  BSTR b = SysAllocStringByteLen("abc\0e", 5);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(SysStringByteLen(b), 5u);
  // Five bytes hold two whole characters and one odd byte: 5 / 2 rounds down to 2.
  EXPECT_EQ(SysStringLen(b), 2u);  // whole characters only
  const char* bytes = reinterpret_cast<const char*>(b);
  // Five bytes of data are followed by three zeros: one fills up the odd character at offset 5,
  // and two form an aligned terminator at offsets 6 and 7.
  EXPECT_EQ(std::memcmp(bytes, "abc\0e\0\0\0", 8), 0);
  SysFreeString(b);

  // Without source text the length is still set to 3, so a caller can fill the buffer afterwards.
  BSTR zeroed = SysAllocStringLen(nullptr, 3);
  ASSERT_NE(zeroed, nullptr);
  EXPECT_EQ(SysStringLen(zeroed), 3u);
  EXPECT_EQ(zeroed[0], 0);
  SysFreeString(zeroed);
}

// ---- VARIANT ----

VARIANT make(VARTYPE vt, int64_t value) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  // The value is narrowed to the field that the tag selects. A type not listed, such as VT_EMPTY,
  // gets its tag alone and value is ignored.
  switch (vt) {
    case VT_I2: v.iVal = static_cast<SHORT>(value); break;
    case VT_I4: v.lVal = static_cast<LONG>(value); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(value); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(value); break;
    case VT_BOOL: v.boolVal = static_cast<VARIANT_BOOL>(value); break;
    default: break;
  }
  return v;
}

// The result owns a newly allocated string, so the caller has to pass it to VariantClear.
VARIANT text(const char16_t* s) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(s);
  return v;
}

// Widening to 64 bits keeps signed and unsigned results apart: VT_UI4 0xFFFFFFFF gives 4294967295,
// VT_I4 -1 gives -1. A type not listed gives 0, so the tests compare the tag as well.
int64_t valueOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_UI1: return v.bVal;
    case VT_UI4: return v.ulVal;
    case VT_BOOL: return v.boolVal;
    default: return 0;
  }
}

TEST(Variant, InitAndLayoutMatchTheOriginal) {
  VARIANT v;
  // Filled with junk first, so that VT_EMPTY can only come from VariantInit.
  std::memset(&v, 0xAB, sizeof(v));
  VariantInit(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
  // The value starts at offset 8, after the tag and reserved fields, which leaves 16 bytes for the
  // data. Code that shares variants depends on these offsets.
  EXPECT_EQ(sizeof(VARIANT), 24u);
  EXPECT_EQ(offsetof(VARIANT, vt), 0u);
  EXPECT_EQ(offsetof(VARIANT, lVal), 8u);
  EXPECT_EQ(VARIANT_TRUE, -1);
}

// A number out of range is refused, not cut: 40000 is above the VT_I2 limit of 32767. Truth is
// treated differently: VARIANT_TRUE is -1 and becomes 0xFF or 0xFFFFFFFF in an unsigned type,
// where an ordinary negative number such as -5 overflows.
TEST(Variant, ConvertsBetweenNumbersAndTruth) {
  struct Case {
    VARTYPE from;
    int64_t value;
    VARTYPE to;
    HRESULT hr;
    int64_t expected;
  } cases[] = {
      {VT_I4, 300, VT_I2, S_OK, 300},
      {VT_I4, 40000, VT_I2, DISP_E_OVERFLOW, 0},
      {VT_I4, -1, VT_UI4, DISP_E_OVERFLOW, 0},
      {VT_I4, 255, VT_UI1, S_OK, 255},
      {VT_I4, 256, VT_UI1, DISP_E_OVERFLOW, 0},
      {VT_I2, -5, VT_UI1, DISP_E_OVERFLOW, 0},
      {VT_UI4, 0x80000000, VT_I4, DISP_E_OVERFLOW, 0},
      {VT_UI4, 0x7FFFFFFF, VT_I4, S_OK, 0x7FFFFFFF},
      {VT_UI1, 200, VT_I2, S_OK, 200},
      {VT_I4, 0, VT_BOOL, S_OK, VARIANT_FALSE},
      {VT_I4, 7, VT_BOOL, S_OK, VARIANT_TRUE},
      {VT_UI1, 1, VT_BOOL, S_OK, VARIANT_TRUE},
      {VT_BOOL, VARIANT_TRUE, VT_I4, S_OK, -1},
      {VT_BOOL, VARIANT_TRUE, VT_I2, S_OK, -1},
      {VT_BOOL, VARIANT_FALSE, VT_I4, S_OK, 0},
      {VT_BOOL, VARIANT_TRUE, VT_UI1, S_OK, 0xFF},
      {VT_BOOL, VARIANT_TRUE, VT_UI4, S_OK, 0xFFFFFFFF},
      {VT_EMPTY, 0, VT_I4, S_OK, 0},
      {VT_EMPTY, 0, VT_BOOL, S_OK, VARIANT_FALSE},
  };
  for (const Case& c : cases) {
    VARIANT source = make(c.from, c.value);
    VARIANT dest;
    VariantInit(&dest);
    HRESULT hr = VariantChangeType(&dest, &source, 0, c.to);
    std::string name = "vt " + std::to_string(c.from) + " value " + std::to_string(c.value) + " to vt " +
                        std::to_string(c.to);
    EXPECT_EQ(hr, c.hr) << name;
    if (c.hr == S_OK) {
      EXPECT_EQ(dest.vt, c.to) << name;
      EXPECT_EQ(valueOf(dest), c.expected) << name;
    } else {
      EXPECT_EQ(dest.vt, VT_EMPTY) << name << ": destination untouched on failure";
    }
  }
}

// Form is judged before range: 99999999999999999999x is a type mismatch, although its digits alone
// would overflow. Spaces around the number and a leading sign are accepted. The words True and
// false convert to VT_BOOL but True is no number for VT_I4, and "-3" is true because it is not
// zero.
TEST(Variant, ConvertsTextToNumbersAndTruth) {
  struct Case {
    const char16_t* text;
    VARTYPE to;
    HRESULT hr;
    int64_t expected;
  } cases[] = {
      {u"42", VT_I4, S_OK, 42},
      {u"  -17 ", VT_I4, S_OK, -17},
      {u"+8", VT_UI1, S_OK, 8},
      {u"2147483647", VT_I4, S_OK, 2147483647},
      {u"2147483648", VT_I4, DISP_E_OVERFLOW, 0},
      {u"4294967295", VT_UI4, S_OK, 0xFFFFFFFF},
      {u"99999999999999999999999", VT_UI4, DISP_E_OVERFLOW, 0},
      {u"-1", VT_UI4, DISP_E_OVERFLOW, 0},
      {u"32768", VT_I2, DISP_E_OVERFLOW, 0},
      {u"12abc", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"99999999999999999999x", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"-", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"1.5", VT_I4, DISP_E_TYPEMISMATCH, 0},
      {u"True", VT_BOOL, S_OK, VARIANT_TRUE},
      {u"false", VT_BOOL, S_OK, VARIANT_FALSE},
      {u"0", VT_BOOL, S_OK, VARIANT_FALSE},
      {u"-3", VT_BOOL, S_OK, VARIANT_TRUE},
      {u"yes", VT_BOOL, DISP_E_TYPEMISMATCH, 0},
      {u"True", VT_I4, DISP_E_TYPEMISMATCH, 0},
  };
  for (const Case& c : cases) {
    VARIANT source = text(c.text);
    VARIANT dest;
    VariantInit(&dest);
    // The name for failure messages is made by narrowing character by character, which works
    // because the texts are plain ASCII.
    std::u16string t = c.text;
    std::string name = "\"" + std::string(t.begin(), t.end()) + "\" to vt " + std::to_string(c.to);
    EXPECT_EQ(VariantChangeType(&dest, &source, 0, c.to), c.hr) << name;
    if (c.hr == S_OK) {
      EXPECT_EQ(dest.vt, c.to) << name;
      EXPECT_EQ(valueOf(dest), c.expected) << name;
    }
    // Unlike the numeric table, these sources own a string and have to be cleared.
    VariantClear(&source);
    VariantClear(&dest);
  }
}

TEST(Variant, TextWithEmbeddedZeroIsNotANumber) {
  VARIANT source;
  VariantInit(&source);
  source.vt = VT_BSTR;
  // The zero sits inside the counted text. A conversion that stopped there would read 1 and
  // succeed, so the mismatch shows that the full length of 3 is examined.
  const OLECHAR digits[] = {u'1', 0, u'2'};
  source.bstrVal = SysAllocStringLen(digits, 3);
  VARIANT dest;
  VariantInit(&dest);
  EXPECT_EQ(VariantChangeType(&dest, &source, 0, VT_I4), DISP_E_TYPEMISMATCH);
  VariantClear(&source);
}

// Truth turns into its number, "-1" or "0", unless VARIANT_ALPHABOOL asks for words. An empty
// variant becomes an empty string.
TEST(Variant, ConvertsNumbersAndTruthToText) {
  struct Case {
    VARTYPE from;
    int64_t value;
    USHORT flags;
    const char16_t* expected;
  } cases[] = {
      {VT_I4, -123, 0, u"-123"},
      {VT_UI4, 4000000000, 0, u"4000000000"},
      {VT_I2, 0, 0, u"0"},
      {VT_UI1, 255, 0, u"255"},
      {VT_BOOL, VARIANT_TRUE, 0, u"-1"},
      {VT_BOOL, VARIANT_FALSE, 0, u"0"},
      {VT_BOOL, VARIANT_TRUE, VARIANT_ALPHABOOL, u"True"},
      {VT_BOOL, VARIANT_FALSE, VARIANT_ALPHABOOL, u"False"},
      {VT_EMPTY, 0, 0, u""},
  };
  for (const Case& c : cases) {
    VARIANT source = make(c.from, c.value);
    VARIANT dest;
    VariantInit(&dest);
    ASSERT_EQ(VariantChangeType(&dest, &source, c.flags, VT_BSTR), S_OK) << c.value;
    ASSERT_EQ(dest.vt, VT_BSTR);
    // Built with the stored length, so an extra character or an embedded zero in the result would
    // make the comparison fail.
    EXPECT_EQ(std::u16string(dest.bstrVal, SysStringLen(dest.bstrVal)), c.expected) << c.value;
    VariantClear(&dest);
  }
}

// Source and destination are the same variant, so the number has to be read out of the string
// before the string is freed.
TEST(Variant, ChangesTypeInPlaceFreeingTheOldString) {
  VARIANT v = text(u"1234");
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(v.vt, VT_I4);
  EXPECT_EQ(v.lVal, 1234);
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(std::u16string(v.bstrVal), u"1234");
  // A failed change leaves the variant as it was.
  VARIANT big = make(VT_I4, 100000);
  EXPECT_EQ(VariantChangeType(&v, &big, 0, VT_I2), DISP_E_OVERFLOW);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(v.bstrVal), u"1234");
  VariantClear(&v);
  EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(Variant, RejectsTypesItDoesNotKnow) {
  VARIANT v = make(VT_I4, 1);
  VARIANT dest;
  VariantInit(&dest);
  EXPECT_EQ(VariantChangeType(&dest, &v, 0, 5 /* VT_R8 */), DISP_E_BADVARTYPE);
  VARIANT odd;
  VariantInit(&odd);
  // The tag claims an array but none was stored, so the calls below have to refuse the variant by
  // its tag alone.
  odd.vt = 0x2003;  // an array of VT_I4
  EXPECT_EQ(VariantClear(&odd), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&dest, &odd), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantChangeType(&dest, &odd, 0, VT_I4), DISP_E_BADVARTYPE);
}

// An object whose references can be counted. IClassFactory merely gives it an interface to
// implement; the tests here call neither method.
class Counted : public ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown*, REFIID, void**) override { return E_NOTIMPL; }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

ULONG countOf(IUnknown* p) {
  p->AddRef();
  return p->Release();
}

TEST(Variant, CopyDuplicatesStringsAndReferencesInterfaces) {
  // The literal contains a zero and SysAllocString stops there, so a holds just "x".
  VARIANT a = text(u"x\0y");
  VARIANT b;
  VariantInit(&b);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  EXPECT_NE(b.bstrVal, a.bstrVal);
  EXPECT_EQ(std::u16string(b.bstrVal), u"x");
  VariantClear(&a);
  VariantClear(&b);

  ComPtr<Counted> object = MakeComObject<Counted>();
  VARIANT u;
  VariantInit(&u);
  u.vt = VT_UNKNOWN;
  u.punkVal = object->GetInnerUnknown();
  // Assigning punkVal adds no reference, yet the variant will release one when cleared, so it is
  // added by hand.
  u.punkVal->AddRef();
  VARIANT c;
  VariantInit(&c);
  ASSERT_EQ(VariantCopy(&c, &u), S_OK);
  // The three references belong to object, u and c.
  EXPECT_EQ(countOf(object->GetInnerUnknown()), 3u);
  VARIANT asUnknown;
  VariantInit(&asUnknown);
  // Converting to the type it already has works as a copy and adds the fourth reference.
  ASSERT_EQ(VariantChangeType(&asUnknown, &c, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(countOf(object->GetInnerUnknown()), 4u);
  EXPECT_EQ(VariantChangeType(&b, &c, 0, VT_I4), DISP_E_TYPEMISMATCH);
  VariantClear(&asUnknown);
  VariantClear(&c);
  VariantClear(&u);
  // Clearing the three variants gives back their references, 4 - 3 = 1, and leaves the one held by
  // object.
  EXPECT_EQ(countOf(object->GetInnerUnknown()), 1u);
}

}  // namespace
}  // namespace oleauto_test

TEST(ByteArrayVariant, CopiesOwnTheirBytesAndOnlyByteArraysAreRead) {
  const BYTE bytes[] = {0, 1, 2, 0xFF};
  VARIANT a;
  ASSERT_EQ(VariantFromBytes(bytes, sizeof bytes, &a), S_OK);
  EXPECT_EQ(a.vt, VT_ARRAY | VT_UI1);
  VARIANT b;
  VariantInit(&b);
  ASSERT_EQ(VariantCopy(&b, &a), S_OK);
  // Different array pointers show that the bytes were duplicated and not shared.
  ASSERT_NE(b.parray, a.parray);
  ASSERT_EQ(VariantClear(&a), S_OK);  // the copy stays whole after the first is gone
  const BYTE* read = nullptr;
  ULONG size = 0;
  // read is borrowed from the array in b: nothing here frees it, and it is compared while b still
  // holds the array.
  ASSERT_EQ(VariantByteArray(&b, &read, &size), S_OK);
  EXPECT_EQ(std::vector<BYTE>(read, read + size), std::vector<BYTE>(bytes, bytes + sizeof bytes));

  // Another type is never taken for an array.
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  // lVal shares its storage with parray, so this number would pass for a pointer if the tag were
  // not checked first.
  number.lVal = 0x1000;
  EXPECT_EQ(VariantByteArray(&number, &read, &size), DISP_E_TYPEMISMATCH);
  // Both outputs still held the result of the earlier call, so null and 0 show that a failing call
  // resets them.
  EXPECT_EQ(read, nullptr);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(VariantChangeType(&number, &b, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(&b, &number, 0, VT_ARRAY | VT_UI1), DISP_E_TYPEMISMATCH);

  // Locked while accessed: neither destroyed nor cleared under a reader.
  void* data = nullptr;
  ASSERT_EQ(SafeArrayAccessData(b.parray, &data), S_OK);
  // Clearing is refused while the lock is held and leaves b usable. One unlock removes the lock, a
  // second has nothing to undo and fails, and after that the clear succeeds.
  EXPECT_EQ(VariantClear(&b), DISP_E_ARRAYISLOCKED);
  EXPECT_EQ(SafeArrayUnaccessData(b.parray), S_OK);
  EXPECT_EQ(SafeArrayUnaccessData(b.parray), E_UNEXPECTED);
  EXPECT_EQ(VariantClear(&b), S_OK);
  EXPECT_EQ(b.vt, VT_EMPTY);

  VARIANT empty;
  // A null pointer with size 0 makes a valid empty array, which still has to be cleared like
  // another one.
  ASSERT_EQ(VariantFromBytes(nullptr, 0, &empty), S_OK);
  ASSERT_EQ(VariantByteArray(&empty, &read, &size), S_OK);
  EXPECT_EQ(size, 0u);
  EXPECT_EQ(VariantClear(&empty), S_OK);
  EXPECT_EQ(SafeArrayCreateVector(VT_I4, 0, 4), nullptr) << "byte arrays only";
}
