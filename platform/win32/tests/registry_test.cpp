// Registry calls: typed values, size rules, enumeration, names, deletion, handles.
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/tests/test_registry_fixture.h"

namespace {

// Copies the object's memory as it lies, so a number comes out in the host's byte order: on a
// little-endian machine 0xA1B2C3D4 gives D4 C3 B2 A1.
std::vector<BYTE> Bytes(const void* data, size_t size) {
  const auto* p = static_cast<const BYTE*>(data);
  return std::vector<BYTE>(p, p + size);
}

// Each UTF-16 unit is split low byte first, whatever the host's byte order, and two zero bytes
// follow. u"abcd" gives 10 bytes and u"" gives 2; a character outside the basic plane is two units
// and so four bytes.
std::vector<BYTE> StringBytes(std::u16string_view text) {  // with the terminator, as callers store it
  std::vector<BYTE> out;
  for (char16_t c : text) {
    out.push_back(static_cast<BYTE>(c & 0xFF));
    out.push_back(static_cast<BYTE>(c >> 8));
  }
  out.push_back(0);
  out.push_back(0);
  return out;
}

// Asks for the size with a null buffer, then reads into a vector of that size. Failures are only
// recorded, so the caller goes on and gets whatever was read. The type is passed to both calls,
// and the last resize trims the vector to the size that the second call reported.
std::vector<BYTE> Read(HKEY key, const char16_t* name, DWORD* type = nullptr) {
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, name, nullptr, type, nullptr, &size), ERROR_SUCCESS);
  std::vector<BYTE> data(size);
  EXPECT_EQ(RegQueryValueExW(key, name, nullptr, type, data.data(), &size), ERROR_SUCCESS);
  data.resize(size);
  return data;
}

// Walks the indexes up from 0 until the end is reported. The order of the result is the order of
// enumeration, which the tests compare directly.
std::vector<std::u16string> SubkeyNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    // Goes in as the buffer's capacity and comes out as the name's length, so it must be set
    // afresh on each pass. 256 holds the longest allowed key name, 255 characters, and its
    // terminator.
    DWORD chars = 256;
    const LONG status = RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(status, ERROR_SUCCESS);
    // Without this break a lasting error would keep the loop running, as only ERROR_NO_MORE_ITEMS
    // ends it otherwise.
    if (status != ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  return names;
}

// The same walk over value names, with the type and data left out by null pointers. The default
// value shows up as an empty string. A value name longer than 255 characters does not fit the
// buffer and ends the walk with a recorded failure.
std::vector<std::u16string> ValueNames(HKEY key) {
  std::vector<std::u16string> names;
  for (DWORD i = 0;; ++i) {
    WCHAR name[256];
    DWORD chars = 256;
    const LONG status = RegEnumValueW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    EXPECT_EQ(status, ERROR_SUCCESS);
    if (status != ERROR_SUCCESS) break;
    names.emplace_back(name, chars);
  }
  return names;
}

}  // namespace

// The table is both the input and the expected result: each entry is written, the stores are
// closed, and each is read back through a new read-only handle.
TEST_F(RegistryTest, TypedValuesKeepTypeAndExactBytesAcrossReopen) {
  std::vector<BYTE> block1080(1080);
  // The bytes run 3, 10, 17 and so on, wrapping from 255 to 6 at index 37. As 7 and 256 share no
  // factor, the pattern repeats only after 256 bytes, so a shifted or cut block compares unequal.
  for (size_t i = 0; i < block1080.size(); ++i) block1080[i] = static_cast<BYTE>(i * 7 + 3);
  const DWORD dword = 0xA1B2C3D4u;
  const uint64_t qword = 0x0102030405060708ull;
  // A list is terminated strings back to back, closed by one more zero unit. Here that is 12 bytes
  // for "first", 10 for the second string, whose last character is a surrogate pair, and 2 for the
  // end: 24 bytes.
  std::vector<BYTE> multi = StringBytes(u"first");
  for (BYTE b : StringBytes(u"z\u00e9\U0001F600")) multi.push_back(b);
  multi.push_back(0);
  multi.push_back(0);
  const std::vector<BYTE> unterminated = {'a', 0, 'b', 0};
  struct Case {
    const char16_t* name;
    DWORD type;
    std::vector<BYTE> data;
  } cases[] = {
      {u"Text", REG_SZ, StringBytes(u"Zelk Lanthorn \u00e9\u4e2d")},
      {u"EmptyText", REG_SZ, StringBytes(u"")},
      {u"Unterminated", REG_SZ, unterminated},  // kept as given: no terminator is added
      {u"Expandable", REG_EXPAND_SZ, StringBytes(u"%HOME%\\Res")},
      {u"List", REG_MULTI_SZ, multi},
      {u"Number", REG_DWORD, Bytes(&dword, 4)},
      {u"Big", REG_QWORD, Bytes(&qword, 8)},
      {u"EmptyBlock", REG_BINARY, {}},
      {u"OneByte", REG_BINARY, {1}},
      {u"Format", REG_BINARY, block1080},
      {u"Nothing", REG_NONE, {}},
      {u"", REG_SZ, StringBytes(u"default value")},
  };
  // The path has spaces, a comma and a dot in one component; only the backslash separates
  // components.
  HKEY key = Create(u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn");
  for (const auto& c : cases)
    ASSERT_EQ(RegSetValueExW(key, c.name, 0, c.type, c.data.data(), static_cast<DWORD>(c.data.size())),
              ERROR_SUCCESS);
  RegCloseKey(key);
  RegistryCloseStores();  // read back from the file, not from a live connection

  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn", 0, KEY_READ,
                          &key),
            ERROR_SUCCESS);
  for (const auto& c : cases) {
    // No entry in the table has type 99, so a query that left the type unwritten would fail the
    // comparison below.
    DWORD type = 99;
    EXPECT_EQ(Read(key, c.name, &type), c.data) << "value " << Utf16ToUtf8(c.name);
    EXPECT_EQ(type, c.type) << "value " << Utf16ToUtf8(c.name);
  }
  // A null name is the default value too.
  EXPECT_EQ(Read(key, nullptr), StringBytes(u"default value"));
  RegCloseKey(key);
}

// The second write replaces a four-byte number by a single byte. Had the old length or type
// survived, Read would return more than one byte or the type check would fail.
TEST_F(RegistryTest, OverwriteChangesTypeAndSize) {
  HKEY key = Create(u"K");
  const DWORD one = 1;
  const BYTE flag = 1;
  ASSERT_EQ(RegSetValueExW(key, u"ZelkLogoEnable", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4), 0);
  ASSERT_EQ(RegSetValueExW(key, u"ZelkLogoEnable", 0, REG_BINARY, &flag, 1), 0);
  DWORD type = 0;
  EXPECT_EQ(Read(key, u"ZelkLogoEnable", &type), std::vector<BYTE>{1});
  EXPECT_EQ(type, REG_BINARY);
  RegCloseKey(key);
}

// Runs one stored 10-byte string through the combinations of buffer and size pointer. The size is
// in bytes, and whenever a size pointer is accepted it ends up holding the value's real size, also
// on ERROR_MORE_DATA.
TEST_F(RegistryTest, QuerySizeRules) {
  HKEY key = Create(u"K");
  const std::vector<BYTE> text = StringBytes(u"abcd");  // 10 bytes
  ASSERT_EQ(RegSetValueExW(key, u"T", 0, REG_SZ, text.data(), 10), ERROR_SUCCESS);

  // The two flags choose which pointers are passed and which are null. The field sizeAfter is
  // compared only when a size pointer was passed, and copied tells whether the buffer must hold
  // the text.
  struct Case {
    const char* name;
    bool withBuffer;
    bool withSize;
    DWORD size;
    LONG result;
    DWORD sizeAfter;
    bool copied;
  } cases[] = {
      {"null buffer asks the size", false, true, 0, ERROR_SUCCESS, 10, false},
      {"null buffer ignores the given size", false, true, 3, ERROR_SUCCESS, 10, false},
      {"buffer too small by one", true, true, 9, ERROR_MORE_DATA, 10, false},
      {"zero-size buffer", true, true, 0, ERROR_MORE_DATA, 10, false},
      {"exact buffer", true, true, 10, ERROR_SUCCESS, 10, true},
      {"larger buffer reports the real size", true, true, 64, ERROR_SUCCESS, 10, true},
      {"buffer without size", true, false, 0, ERROR_INVALID_PARAMETER, 0, false},
      {"neither: existence check", false, false, 0, ERROR_SUCCESS, 0, false},
  };
  for (const auto& c : cases) {
    BYTE buffer[64];
    // The filler does not occur in the text, so buffer[10] still being 0xEE shows that a 64-byte
    // buffer received 10 bytes and no more.
    std::memset(buffer, 0xEE, sizeof buffer);
    DWORD size = c.size;
    DWORD type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"T", nullptr, &type, c.withBuffer ? buffer : nullptr,
                               c.withSize ? &size : nullptr),
              c.result)
        << c.name;
    // A refused call promises nothing about the type or size, so only its result is checked.
    if (c.result == ERROR_INVALID_PARAMETER) continue;
    if (c.withSize) {
      EXPECT_EQ(size, c.sizeAfter) << c.name;
    }
    // The type is expected on ERROR_MORE_DATA and on the plain existence check too, not just when
    // data was copied.
    EXPECT_EQ(type, REG_SZ) << c.name;
    if (c.copied) {
      EXPECT_EQ(std::vector<BYTE>(buffer, buffer + 10), text) << c.name;
      EXPECT_EQ(buffer[10], 0xEE) << c.name << ": wrote past the value";
    }
  }
  // A size query does not hide absence: an unknown name, and a null name on a key without a
  // default value, both give ERROR_FILE_NOT_FOUND instead of a size of 0.
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND)
      << "a key has no default value until one is set";
  RegCloseKey(key);
}

// Subkeys and values follow different orders: subkeys are sorted by name, values keep the order of
// insertion. Both are checked as whole lists, so a duplicate or a lost entry fails as well.
TEST_F(RegistryTest, EnumerationOrderAndEnd) {
  HKEY key = Create(u"Order");
  // Subkeys come in the order of their upper-cased names, whatever the creation order.
  for (const char16_t* name : {u"beta", u"Alpha", u"_under", u"gamma", u"ALPHA2", u"Zeta"}) RegCloseKey(Create(name, key));
  // The underscore is 0x5F, just above 'Z' at 0x5A, so "_under" comes last. Comparing lower-cased
  // names would put it first, as 'a' is 0x61. "Alpha" precedes "ALPHA2" because it is a prefix of
  // it.
  EXPECT_EQ(SubkeyNames(key),
            (std::vector<std::u16string>{u"Alpha", u"ALPHA2", u"beta", u"gamma", u"Zeta", u"_under"}));

  // Values come in the order they were first set; overwriting keeps the place.
  const BYTE b = 0;
  // The empty name is the default value; it takes its place in the enumeration like the others and
  // is not moved to the front.
  for (const char16_t* name : {u"z", u"a", u"M", u""}) ASSERT_EQ(RegSetValueExW(key, name, 0, REG_BINARY, &b, 1), 0);
  // "A" matches the existing "a", so this adds no entry and the list below still shows the
  // lower-case spelling.
  ASSERT_EQ(RegSetValueExW(key, u"A", 0, REG_BINARY, &b, 1), 0);
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"z", u"a", u"M", u""}));
  // Deleting gives up the place: set again, "z" counts as new and moves from the first position to
  // the last.
  ASSERT_EQ(RegDeleteValueW(key, u"z"), 0);
  ASSERT_EQ(RegSetValueExW(key, u"z", 0, REG_BINARY, &b, 1), 0);
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"a", u"M", u"", u"z"}));

  WCHAR name[8];
  DWORD chars = 8;
  // Six subkeys fill the indexes 0 to 5 and four values 0 to 3, so 6 and 4 are the first indexes
  // past the end.
  EXPECT_EQ(RegEnumKeyExW(key, 6, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  chars = 8;
  EXPECT_EQ(RegEnumValueW(key, 4, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
  RegCloseKey(key);
}

// The name length means two things: on the way in it is the capacity including the terminator, on
// the way out the length without it. Each call therefore sets it again first.
TEST_F(RegistryTest, EnumerationBufferRules) {
  HKEY key = Create(u"E");
  RegCloseKey(Create(u"Device", key));
  const DWORD value = 7;
  ASSERT_EQ(RegSetValueExW(key, u"TmpNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4), 0);

  WCHAR name[16];
  DWORD chars = 6;  // "Device" needs 7 with the terminator
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // The smallest capacity that works: 7 goes in and 6 comes out for "Device", with the terminator
  // written after the name.
  chars = 7;
  EXPECT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(chars, 6u);
  EXPECT_EQ(std::u16string(name), u"Device");

  chars = 9;  // "TmpNumber" needs 10
  EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // With a null data pointer and a size pointer the call gives the data size along with the name,
  // so a caller can allocate before reading.
  chars = 16;
  DWORD type = 0;
  DWORD size = 0;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(type, REG_DWORD);
  // Now the name fits but the data does not: two bytes are offered for a four-byte number. The
  // result is the same ERROR_MORE_DATA as for a short name, and the size tells how much is needed.
  BYTE small[2];
  size = 2;
  chars = 16;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 4u);
  DWORD read = 0;
  // Both lengths were overwritten by the call before, so both are restored before the read that
  // has to succeed.
  size = 4;
  chars = 16;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, &type, reinterpret_cast<BYTE*>(&read), &size), 0);
  EXPECT_EQ(read, 7u);
  EXPECT_EQ(std::u16string(name, chars), u"TmpNumber");
  RegCloseKey(key);
}

// The maxima are independent of each other and of the order of writing. "x", written last, is
// shorter in both name and data, so keeping just the latest entry would give 1 and 3 instead of 9
// and 52.
TEST_F(RegistryTest, QueryInfoGivesCountsAndLongestNames) {
  HKEY key = Create(u"Info");
  RegCloseKey(Create(u"ab", key));
  RegCloseKey(Create(u"abcdef", key));
  std::vector<BYTE> data(52, 1);
  ASSERT_EQ(RegSetValueExW(key, u"Placement", 0, REG_BINARY, data.data(), 52), 0);
  ASSERT_EQ(RegSetValueExW(key, u"x", 0, REG_BINARY, data.data(), 3), 0);
  // maxClass starts at 9 because the expected answer is 0; a start at 0 would pass even if the
  // call never wrote it. The others expect non-zero results and can start at 0.
  DWORD subkeys = 0, maxSubkey = 0, maxClass = 9, values = 0, maxValueName = 0, maxValue = 0;
  FILETIME written {};
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, &maxSubkey, &maxClass, &values, &maxValueName,
                             &maxValue, nullptr, &written),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 2u);
  EXPECT_EQ(maxSubkey, 6u);  // characters, without the terminator
  EXPECT_EQ(maxClass, 0u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxValueName, 9u);
  EXPECT_EQ(maxValue, 52u);  // bytes
  // A FILETIME counts 100-nanosecond steps from 1601, and its high half turns non-zero after about
  // seven minutes. This shows that a time was filled in, not which one.
  EXPECT_GT(written.dwHighDateTime, 0u);
  RegCloseKey(key);
}

// Covers keys and values, in ASCII, accented Latin and Cyrillic letters. Lookup ignores case,
// while enumeration gives the spelling used at creation.
TEST_F(RegistryTest, NamesCompareCaseInsensitivelyAndKeepSpelling) {
  DWORD disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Corvexa\\\u00c9t\u00e9 \u0414\u043e\u043c", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  const DWORD five = 5;
  ASSERT_EQ(RegSetValueExW(key, u"TmpNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), 4), 0);
  RegCloseKey(key);

  // Another case in every component, ASCII and beyond, finds the same key.
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"SOFTWARE\\corvexa\\\u00e9T\u00c9 \u0434\u041e\u041c", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, &disposition),
            ERROR_SUCCESS);
  // The disposition is what proves the match: the create call succeeds either way, and a failed
  // comparison would silently make a second key. Folding ASCII letters alone would not find the
  // last component.
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  DWORD value = 0;
  DWORD size = 4;
  EXPECT_EQ(RegQueryValueExW(key, u"tmpnumber", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), 0);
  EXPECT_EQ(value, 5u);
  // Setting through another spelling overwrites and keeps the first spelling.
  ASSERT_EQ(RegSetValueExW(key, u"TMPNUMBER", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&five), 4), 0);
  // A single name in the list shows both that no second value was added and that the later
  // spelling did not replace the first.
  EXPECT_EQ(ValueNames(key), (std::vector<std::u16string>{u"TmpNumber"}));
  RegCloseKey(key);

  // The keys made on the way to the last component keep their spelling too: "Corvexa" was never
  // created by itself, only as part of a longer path.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"software\\CORVEXA", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(key), (std::vector<std::u16string>{u"\u00c9t\u00e9 \u0414\u043e\u043c"}));
  RegCloseKey(key);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(key), (std::vector<std::u16string>{u"Corvexa"}));
  RegCloseKey(key);
}

// Opening differs from creating in that it leaves no trace, not even of the parent "Software". The
// last check relies on the current-user hive having no keys when the test starts.
TEST_F(RegistryTest, OpenMissingKeyFailsAndCreatesNothing) {
  // Starts as a non-null pattern, so the null seen afterwards must have been written by the failed
  // call.
  HKEY key = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Missing\\Device", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER), std::vector<std::u16string>{});
}

// One table of malformed paths goes through four calls, which must agree on what a valid path is.
TEST_F(RegistryTest, InvalidKeyPathsAreRefused) {
  // 255 characters is the longest component accepted and 256 the first refused. The limit holds
  // for each component, not for the path: tooLongInside hides the long name between two good ones.
  const std::u16string longest(255, u'n');
  const std::u16string tooLong(256, u'n');
  const std::u16string tooLongInside = u"a\\" + tooLong + u"\\b";
  // The last two entries point into the strings above, which must stay alive and unchanged while
  // the table is in use.
  const struct {
    const char* name;
    const char16_t* path;
  } cases[] = {
      {"empty", u""},
      {"leading backslash", u"\\Software"},
      {"trailing backslash", u"Software\\"},
      {"doubled backslash", u"Software\\\\Corvexa"},
      {"lone backslash", u"\\"},
      {"name over 255", tooLong.c_str()},
      {"inner name over 255", tooLongInside.c_str()},
  };
  // None of these keys exists, yet the answer is ERROR_INVALID_PARAMETER and not
  // ERROR_FILE_NOT_FOUND: the form of the path decides before any lookup.
  for (const auto& c : cases) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, c.path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER)
        << c.name;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, c.path, 0, KEY_READ, &key), ERROR_INVALID_PARAMETER) << c.name;
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, c.path), ERROR_INVALID_PARAMETER) << c.name;
    EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, c.path), ERROR_INVALID_PARAMETER) << c.name;
  }
  // Matters most for paths with a good beginning. Creating component by component without checking
  // the whole path first would leave "Software" or "a" behind.
  EXPECT_EQ(SubkeyNames(HKEY_CURRENT_USER), std::vector<std::u16string>{}) << "nothing was created";
  HKEY key = Create(longest);
  EXPECT_NE(key, nullptr);
  RegCloseKey(key);
  // A value name may be long, but not beyond the limit.
  const std::u16string longName(kRegMaxValueNameLength + 1, u'v');
  const BYTE b = 0;
  EXPECT_EQ(RegSetValueExW(HKEY_CURRENT_USER, longName.c_str(), 0, REG_BINARY, &b, 1), ERROR_INVALID_PARAMETER);
}

// A null subkey gives a second handle to the same key. It has a life of its own: the first is
// closed before the second is used.
TEST_F(RegistryTest, NullSubkeyOpensTheKeyItself) {
  HKEY key = Create(u"Self");
  HKEY again = nullptr;
  ASSERT_EQ(RegOpenKeyExW(key, nullptr, 0, KEY_READ, &again), ERROR_SUCCESS);
  RegCloseKey(key);
  // Starts at 9 so that the expected 0 has to come from the call, which also accepts null for the
  // results that are not wanted.
  DWORD subkeys = 9;
  EXPECT_EQ(RegQueryInfoKeyW(again, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 0u);
  RegCloseKey(again);
}

// The plain delete takes only a key without subkeys, while the tree delete takes everything below.
// The steps build on each other: each leaves the tree in the state that the next one expects.
TEST_F(RegistryTest, DeleteKeyNeedsItEmptyAndDeleteTreeTakesAll) {
  // One call creates all five levels, so Device ends up with two children, PNP1 holding Input0 and
  // PNP2 without any.
  HKEY key = Create(u"Software\\P\\Device\\PNP1\\Input0");
  const DWORD v = 3;
  ASSERT_EQ(RegSetValueExW(key, u"x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), 0);
  RegCloseKey(key);
  RegCloseKey(Create(u"Software\\P\\Device\\PNP2"));
  RegCloseKey(Create(u"Software\\P\\Keep"));

  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\P\\Device"), ERROR_ACCESS_DENIED) << "has subkeys";
  // PNP2 has no children and can go. The repeated delete reports that it is missing, so success
  // always means that something was removed.
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\P\\Device\\PNP2"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\P\\Device\\PNP2"), ERROR_FILE_NOT_FOUND);
  // Paths given for deletion ignore case as well. This takes PNP1, Input0 and the value x in one
  // call, and a second attempt finds nothing.
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"software\\p\\DEVICE"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Software\\P\\Device"), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\P", 0, KEY_READ, &key), ERROR_SUCCESS);
  // The sibling stays, so the delete kept to the named branch.
  EXPECT_EQ(SubkeyNames(key), std::vector<std::u16string>{u"Keep"});
  RegCloseKey(key);

  // A re-created key starts empty: nothing of the deleted tree comes back.
  key = Create(u"Software\\P\\Device\\PNP1\\Input0");
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"x", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);

  // A null subkey empties the key but keeps it.
  key = Create(u"Software\\P");
  // By now P has the subkeys Keep and Device and gets a value besides, so this call has both kinds
  // of content to remove. The same handle stays usable for the two enumerations after it.
  ASSERT_EQ(RegSetValueExW(key, u"y", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), 0);
  EXPECT_EQ(RegDeleteTreeW(key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(SubkeyNames(key), std::vector<std::u16string>{});
  EXPECT_EQ(ValueNames(key), std::vector<std::u16string>{});
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\P", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegDeleteValueW(HKEY_CURRENT_USER, u"nothing"), ERROR_FILE_NOT_FOUND);
}

// The handle stays open while the key is deleted through its parent. From then on, changing calls
// give ERROR_KEY_DELETED, which lets a caller tell this from a handle that was never valid.
TEST_F(RegistryTest, HandleOfDeletedKeyReportsIt) {
  HKEY key = Create(u"Gone\\Child");
  ASSERT_EQ(RegDeleteTreeW(HKEY_CURRENT_USER, u"Gone"), ERROR_SUCCESS);
  const DWORD v = 1;
  EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_KEY_DELETED);
  HKEY child = nullptr;
  EXPECT_EQ(RegCreateKeyExW(key, u"c", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr), ERROR_KEY_DELETED);
  // Closing still succeeds, so callers can release such a handle in the normal way.
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // Re-creating the path does not revive an old handle's key.
  RegCloseKey(Create(u"Gone\\Child"));
}

// Rights belong to the handle and are fixed when it is opened: two handles to one key give
// different answers to the same call.
TEST_F(RegistryTest, AccessRightsOfTheHandleAreChecked) {
  RegCloseKey(Create(u"Acl"));
  HKEY reader = nullptr;
  HKEY writer = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Acl", 0, KEY_READ, &reader), 0);
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Acl", 0, KEY_WRITE, &writer), 0);
  const DWORD v = 1;
  DWORD size = 4;
  DWORD read = 0;
  EXPECT_EQ(RegSetValueExW(reader, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegSetValueExW(writer, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  // Write access does not include reading, so even the handle that has just stored the value
  // cannot query it.
  EXPECT_EQ(RegQueryValueExW(writer, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegQueryValueExW(reader, u"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&read), &size), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValueW(reader, u"v"), ERROR_ACCESS_DENIED);
  HKEY child = nullptr;
  // Making a new subkey needs write access on the parent, whatever access is asked for on the
  // child.
  EXPECT_EQ(RegCreateKeyExW(reader, u"New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
            ERROR_ACCESS_DENIED);
  // The child's rights are those requested here, not the parent's: a handle that can only write
  // yields one for reading.
  EXPECT_EQ(RegCreateKeyExW(writer, u"New", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), ERROR_SUCCESS);
  RegCloseKey(child);
  EXPECT_EQ(RegCreateKeyExW(reader, u"New", 0, nullptr, 0, KEY_READ, nullptr, &child, nullptr), ERROR_SUCCESS)
      << "an existing key opens through a read-only parent";
  RegCloseKey(child);
  RegCloseKey(reader);
  RegCloseKey(writer);
}

// Three kinds of bad handle, one already closed, a null and a made-up number, give the same error
// and not a crash.
TEST_F(RegistryTest, InvalidHandlesAreRefused) {
  HKEY key = Create(u"H");
  ASSERT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(nullptr, u"v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  // The number goes through intptr_t so that the cast to a pointer starts from an integer of
  // pointer width.
  HKEY bogus = reinterpret_cast<HKEY>(static_cast<intptr_t>(0x12345));
  EXPECT_EQ(RegFlushKey(bogus), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS) << "predefined handles stay usable";
  EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

// Each root has its own store, so a path created under one is unknown to the others even though
// the text is identical.
TEST_F(RegistryTest, HivesAreSeparateFiles) {
  RegCloseKey(Create(u"Software\\Only Here", HKEY_LOCAL_MACHINE));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Only Here", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Software\\Only Here", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegistryHiveFile(HKEY_LOCAL_MACHINE), folder_ + "/HKLM.db");
  EXPECT_EQ(RegistryHiveFile(HKEY_CURRENT_USER), folder_ + "/HKCU.db");
  EXPECT_EQ(RegistryHiveFile(HKEY_CLASSES_ROOT), folder_ + "/HKCR.db");
  // The file is there while the store is still open; creating a key is enough to make it.
  EXPECT_TRUE(std::filesystem::exists(folder_ + "/HKLM.db"));
}

// Derives the folder from the environment alone. XDG_CONFIG_HOME gets "/corvexa" appended and HOME
// gets "/.config/corvexa", while CORVEXA_HOME is used exactly as given. It does without the
// fixture because it has to control these variables itself. They belong to the whole process, so
// no other thread may use the registry meanwhile.
TEST(RegistryFolder, FollowsTheEnvironment) {
  const char* saved = getenv("HOME");
  // A copy is needed: the pointer from getenv may stop being valid once setenv changes the same
  // variable.
  const std::string home = saved ? saved : "";
  unsetenv("CORVEXA_HOME");
  setenv("XDG_CONFIG_HOME", "/x/cfg", 1);
  EXPECT_EQ(RegistryStoreFolder(), "/x/cfg/corvexa");
  unsetenv("XDG_CONFIG_HOME");
  setenv("HOME", "/home/u", 1);
  EXPECT_EQ(RegistryStoreFolder(), "/home/u/.config/corvexa");
  // HOME is still set at this point, so this also shows that CORVEXA_HOME wins over it.
  setenv("CORVEXA_HOME", "/c/h", 1);
  EXPECT_EQ(RegistryStoreFolder(), "/c/h");
  unsetenv("CORVEXA_HOME");
  if (saved) setenv("HOME", home.c_str(), 1);
}

// Three folder levels are missing here, and creating a key has to make them all before the hive
// file can exist. The variable is changed at run time, so the folder cannot have been fixed at
// program start.
TEST_F(RegistryTest, CreatesTheConfigurationFolder) {
  const std::string nested = folder_ + "/a/b/corvexa";
  setenv("CORVEXA_HOME", nested.c_str(), 1);
  RegCloseKey(Create(u"K"));
  EXPECT_TRUE(std::filesystem::exists(nested + "/HKCU.db"));
}

// RegGetValueW opens the subkey and reads in one call. Unlike RegQueryValueExW, which returns the
// stored bytes as they are, it filters by type, adds a terminator where the data has none and
// expands variables.
TEST_F(RegistryTest, GetValueChecksTypesAndTerminatesStrings) {
  HKEY key = Create(u"Get");
  const std::vector<BYTE> unterminated = {'a', 0, 'b', 0};
  const DWORD number = 42;
  ASSERT_EQ(RegSetValueExW(key, u"S", 0, REG_SZ, unterminated.data(), 4), 0);
  ASSERT_EQ(RegSetValueExW(key, u"N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), 0);
  const std::vector<BYTE> expand = StringBytes(u"%CORVEXA_HOME%/x");
  ASSERT_EQ(RegSetValueExW(key, u"E", 0, REG_EXPAND_SZ, expand.data(), static_cast<DWORD>(expand.size())), 0);
  RegCloseKey(key);

  DWORD size = 0;
  DWORD type = 0;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Get", u"S", RRF_RT_REG_SZ, &type, nullptr, &size), 0);
  EXPECT_EQ(size, 6u) << "room for the missing terminator";
  WCHAR text[8];
  // The size is in bytes, not characters: 16 for the eight units of this buffer.
  size = sizeof text;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Get", u"S", RRF_RT_REG_SZ, &type, text, &size), 0);
  EXPECT_EQ(std::u16string(text), u"ab");
  DWORD read = 0;
  size = 4;
  // The refused call must leave the size usable, as the next call passes it on without setting it
  // again.
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Get", u"N", RRF_RT_REG_SZ, &type, &read, &size), ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Get", u"N", RRF_RT_DWORD, &type, &read, &size), 0);
  EXPECT_EQ(read, 42u);
  WCHAR expanded[256];
  size = sizeof expanded;
  // A value stored as REG_EXPAND_SZ passes the REG_SZ filter because it is expanded first, and the
  // type reported is that of the result. The expected text relies on CORVEXA_HOME holding the
  // fixture's folder.
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Get", u"E", RRF_RT_REG_SZ, &type, expanded, &size), 0);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Utf16ToUtf8(expanded), folder_ + "/x");
  // Asking for the expandable type contradicts the expansion done by default, so without
  // RRF_NOEXPAND the combination is refused.
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Get", u"E", RRF_RT_REG_EXPAND_SZ, &type, expanded, &size),
            ERROR_INVALID_PARAMETER);
}

// RRF_RT_ANY takes every type; an expandable string comes back expanded unless RRF_NOEXPAND.
TEST_F(RegistryTest, GetValueWithAnyTypeReadsEveryType) {
  HKEY key = Create(u"Any");
  const DWORD number = 7;
  const std::vector<BYTE> expand = StringBytes(u"%CORVEXA_HOME%/y");
  ASSERT_EQ(RegSetValueExW(key, u"N", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4), 0);
  ASSERT_EQ(RegSetValueExW(key, u"E", 0, REG_EXPAND_SZ, expand.data(), static_cast<DWORD>(expand.size())), 0);
  RegCloseKey(key);

  DWORD type = 0;
  DWORD read = 0;
  DWORD size = sizeof read;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Any", u"N", RRF_RT_ANY, &type, &read, &size), 0);
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(read, 7u);
  WCHAR text[256];
  size = sizeof text;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Any", u"E", RRF_RT_ANY, &type, text, &size), 0);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(Utf16ToUtf8(text), folder_ + "/y");
  // The previous call left the size of the expanded text here; the full capacity is restored
  // before the buffer is used again.
  size = sizeof text;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, u"Any", u"E", RRF_RT_ANY | RRF_NOEXPAND, &type, text, &size), 0);
  // With expansion off, both the type and the text are as stored, percent signs included.
  EXPECT_EQ(type, REG_EXPAND_SZ);
  EXPECT_EQ(std::u16string(text), u"%CORVEXA_HOME%/y");
}

// Readers that look up a class's module under the machine hive find what registration wrote to
// the classes hive, and the machine hive's own file holds none of it.
TEST_F(RegistryTest, MachineSoftwareClassesIsTheClassesHive) {
  // Registration writes through the classes root, with the module path as the default value of the
  // key.
  HKEY key = Create(u"CLSID\\{81EF8573-23C3-447B-8201-D812060F7C8D}\\InprocServer32", HKEY_CLASSES_ROOT);
  const std::vector<BYTE> path = StringBytes(u"/opt/corvexa/Q410Graph.so");
  ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, path.data(), static_cast<DWORD>(path.size())), 0);
  RegCloseKey(key);

  // The lower-case "software" is deliberate: the redirected prefix is matched without regard to
  // case, like other names. What follows the prefix is then looked up in the classes hive.
  const char16_t* viaMachine = u"software\\Classes\\CLSID\\{81EF8573-23C3-447B-8201-D812060F7C8D}\\InprocServer32";
  WCHAR text[64];
  DWORD size = sizeof text;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, viaMachine, nullptr, RRF_RT_REG_SZ, nullptr, text, &size), 0);
  EXPECT_EQ(std::u16string(text), u"/opt/corvexa/Q410Graph.so");

  // Created through the machine hive, seen in the classes hive.
  HKEY made = Create(u"Software\\Classes\\Corvexa.Made", HKEY_LOCAL_MACHINE);
  RegCloseKey(made);
  HKEY seen = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Corvexa.Made", 0, KEY_READ, &seen), 0);
  RegCloseKey(seen);

  // The classes root itself is never deleted through the alias; a key below it is.
  EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Classes"), ERROR_FILE_NOT_FOUND);
  // The refused delete must not have emptied the tree either, so the key made above is opened once
  // more.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Corvexa.Made", 0, KEY_READ, &seen), 0);
  RegCloseKey(seen);
  EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Classes\\Corvexa.Made"), 0);
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Corvexa.Made", 0, KEY_READ, &seen), ERROR_FILE_NOT_FOUND);

  // Other machine paths stay in the machine hive.
  RegCloseKey(Create(u"Software\\Corvexa", HKEY_LOCAL_MACHINE));
  // Only the Classes branch is redirected. A redirect of all of Software would make "Corvexa"
  // appear here.
  EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"Corvexa", 0, KEY_READ, &seen), ERROR_FILE_NOT_FOUND);
}

// Four threads write 50 values each into one key. The names run from t0-0 to t3-49 and never
// collide, so a lost or doubled write shows as a count other than 200.
TEST_F(RegistryTest, ThreadsShareTheStore) {
  constexpr int kThreads = 4;
  constexpr int kWrites = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kWrites; ++i) {
        HKEY key = nullptr;
        // The key is opened and closed on each pass, so opening, writing and closing overlap
        // between threads. A failure just ends the thread, and the missing values then fail the
        // count at the end.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
          return;
        // Different for each write: thread 2 stores 2007 on its pass 7. Only the number of values
        // is compared later, not their contents.
        const DWORD v = static_cast<DWORD>(t * 1000 + i);
        const std::u16string name = u"t" + Utf8ToUtf16(std::to_string(t)) + u"-" + Utf8ToUtf16(std::to_string(i));
        RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
        RegCloseKey(key);
      }
    });
  }
  // All writers must be done before the count, or it could catch them midway.
  for (auto& thread : threads) thread.join();
  HKEY key = Create(u"Shared");
  DWORD values = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                             nullptr, nullptr),
            0);
  EXPECT_EQ(values, static_cast<DWORD>(kThreads * kWrites));
  RegCloseKey(key);
}

// The expected text fixes the format: a full path for each key, parent before child, then its
// values indented in the order they were set. The default value comes last because it is set last.
TEST_F(RegistryTest, DumpShowsTypesAndValues) {
  HKEY key = Create(u"Software\\Dump\\Ui");
  // Has a backslash and quotes, both of which the dump escapes with a backslash.
  const std::vector<BYTE> text = StringBytes(u"C:\\Res \"x\"");
  const DWORD number = 3;
  const BYTE flag[2] = {1, 0xAB};
  std::vector<BYTE> list = StringBytes(u"a");
  for (BYTE b : StringBytes(u"b")) list.push_back(b);
  // Closes the list after "a" and "b", making 4 + 4 + 2 = 10 bytes. The dump shows two elements,
  // so this final zero unit does not count as a third, empty string.
  list.insert(list.end(), {0, 0});
  RegSetValueExW(key, u"UserPath", 0, REG_SZ, text.data(), static_cast<DWORD>(text.size()));
  RegSetValueExW(key, u"TmpNumber", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), 4);
  RegSetValueExW(key, u"Flag", 0, REG_BINARY, flag, 2);
  RegSetValueExW(key, u"List", 0, REG_MULTI_SZ, list.data(), static_cast<DWORD>(list.size()));
  RegSetValueExW(key, nullptr, 0, REG_SZ, text.data(), static_cast<DWORD>(text.size()));
  RegCloseKey(key);
  std::string out;
  ASSERT_EQ(RegistryDumpTree(HKEY_CURRENT_USER, u"Software\\Dump", out), ERROR_SUCCESS);
  EXPECT_EQ(out,
            "HKEY_CURRENT_USER\\Software\\Dump\n"
            "HKEY_CURRENT_USER\\Software\\Dump\\Ui\n"
            "  \"UserPath\" = REG_SZ \"C:\\\\Res \\\"x\\\"\"\n"
            "  \"TmpNumber\" = REG_DWORD 0x00000003 (3)\n"
            "  \"Flag\" = REG_BINARY (2 bytes)\n"
            "    01 AB\n"
            "  \"List\" = REG_MULTI_SZ [\"a\", \"b\"]\n"
            "  (Default) = REG_SZ \"C:\\\\Res \\\"x\\\"\"\n");
  // An unknown key is reported through the status.
  EXPECT_EQ(RegistryDumpTree(HKEY_CURRENT_USER, u"Software\\Nope", out), ERROR_FILE_NOT_FOUND);
}

// These calls have no parameter for access rights, so the successful write is what shows that the
// handle allows it.
TEST_F(RegistryTest, OldCallsCreateAndOpenWithFullAccess) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Software\\Old\\Ui", &key), ERROR_SUCCESS);
  const DWORD v = 4;
  EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  // The empty path is accepted here, whereas RegCreateKeyExW refuses it. The result is a separate
  // handle to the same key, and the query below works after the first one is closed.
  HKEY same = nullptr;
  ASSERT_EQ(RegCreateKeyW(key, u"", &same), ERROR_SUCCESS) << "an empty path names the key itself";
  EXPECT_NE(same, key);
  RegCloseKey(key);
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExW(same, u"v", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  RegCloseKey(same);
  EXPECT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, u"Software\\Old\\Missing", &key), ERROR_FILE_NOT_FOUND);
  // Opens by another spelling; the failed open just before did not create its key.
  ASSERT_EQ(RegOpenKeyW(HKEY_CURRENT_USER, u"software\\old\\ui", &key), ERROR_SUCCESS);
  RegCloseKey(key);
}
