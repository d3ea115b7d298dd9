/*
 * Pins down the archive's byte format and its answers to bad input. Store runs a writer over a
 * memory file and returns the bytes, Load runs a reader over given bytes, and LoadFailure turns a
 * thrown archive exception into its cause for comparison. Format tests compare against literal hex
 * and read values back, while failure tests feed truncated, altered or handwritten bytes. The
 * sample classes supply the object records, and objects and classes share one index count starting
 * at 1, which many expected tags depend on.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/array.h"
#include "platform/mfc/list.h"
#include "platform/testing/hex_bytes.h"

namespace {

std::vector<BYTE> Store(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  // Declared after the file so that it is destroyed first and does not outlive the file it points
  // to.
  CArchive ar(&file, CArchive::store);
  write(ar);
  // Closed before the bytes are copied, so that the file holds everything the writer produced.
  ar.Close();
  return file.Data();
}

void Load(const std::vector<BYTE>& bytes, const std::function<void(CArchive&)>& read) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  read(ar);
}

// Catches archive exceptions only: another kind, such as CFileException, escapes and fails the
// calling test. A read that completes gives none.
int LoadFailure(const std::vector<BYTE>& bytes, const std::function<void(CArchive&)>& read) {
  try {
    Load(bytes, read);
  } catch (const CArchiveException& e) {
    return e.m_cause;
  }
  return CArchiveException::none;
}

}  // namespace

// Serialisable classes for the tests.
class CSampleItem : public CObject {
  DECLARE_SERIAL(CSampleItem)
 public:
  CSampleItem() = default;
  CSampleItem(int value, const WCHAR* name) : value(value), name(name) {}
  void Serialize(CArchive& ar) override {
    // The archive stores no field names, so both branches must handle the same fields in the same
    // order.
    if (ar.IsStoring()) {
      ar << value << name;
    } else {
      ar >> value >> name;
    }
  }
  int value = 0;
  CString name;
};
// The schema 1 shows up as "0100" in the expected class records, and the registration lets the
// loader find the class by name.
IMPLEMENT_SERIAL(CSampleItem, CObject, 1)

class CDerivedItem : public CSampleItem {
  // Adds no fields and inherits Serialize; it exists to give the class chain a third level.
  DECLARE_SERIAL(CDerivedItem)
};
IMPLEMENT_SERIAL(CDerivedItem, CSampleItem, 1)

class COtherItem : public CObject {
  DECLARE_SERIAL(COtherItem)
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << value;
    } else {
      ar >> value;
    }
  }
  DWORD value = 0;
};
// Schema 2 sets this class's record apart from CSampleItem's in the expected bytes.
IMPLEMENT_SERIAL(COtherItem, CObject, 2)

// Loads one object, deletes it, then loads another: a reference to the deleted one must fail.
class CDroppingHolder : public CObject {
  DECLARE_SERIAL(CDroppingHolder)
 public:
  void Serialize(CArchive& ar) override {
    // Storing writes no body, so the test supplies the two nested objects in handwritten bytes.
    if (ar.IsStoring()) return;
    CObject* first = nullptr;
    ar >> first;
    // Runs ~CObject, and with it CArchive::ForgetObject, while the archive is still loading.
    delete first;
    CObject* second = nullptr;
    ar >> second;
    delete second;
  }
};
IMPLEMENT_SERIAL(CDroppingHolder, CObject, 1)

class CVersionedItem : public CObject {
  DECLARE_SERIAL(CVersionedItem)
 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsLoading()) foundSchema = ar.GetObjectSchema();
  }
  UINT foundSchema = 0;
};
// The high bit lets the loader accept schemas other than 3, the class's own.
IMPLEMENT_SERIAL(CVersionedItem, CObject, VERSIONABLE_SCHEMA | 3)

namespace {

void DeleteAll(CObList& list) {
  // GetNext has already moved pos on when the object is deleted, and the node itself stays until
  // RemoveAll. Each pointer must occur once; lists with repeats need DeleteEachOnce.
  for (POSITION pos = list.GetHeadPosition(); pos;) delete list.GetNext(pos);
  list.RemoveAll();
}

TEST(ArchiveTest, NumbersAreLittleEndian) {
  std::vector<BYTE> bytes = Store([](CArchive& ar) {
    ar << static_cast<BYTE>(0x12) << static_cast<WORD>(0x3456) << static_cast<DWORD>(0x789ABCDE)
       << static_cast<LONG>(-2) << static_cast<LONGLONG>(0x0102030405060708) << 1.5f << -0.25 << true
       << u'Ω';
  });
  // Low bytes come first: 1.5f is 0x3FC00000 and appears as 00 00 C0 3F, and -2 is 0xFFFFFFFE and
  // appears as FE FF FF FF.
  EXPECT_EQ(bytes, HexBytes("12"                        // BYTE
                       "5634"                      // WORD
                       "DEBC9A78"                  // DWORD
                       "FEFFFFFF"                  // LONG -2
                       "0807060504030201"          // LONGLONG
                       "0000C03F"                  // float 1.5
                       "000000000000D0BF"          // double -0.25
                       "01"                        // bool
                       "A903"));                   // WCHAR U+03A9
  Load(bytes, [](CArchive& ar) {
    BYTE b;
    WORD w;
    DWORD d;
    LONG l;
    LONGLONG ll;
    float f;
    double g;
    bool flag;
    WCHAR c;
    // The bytes carry no type tags, so the variable types alone decide how much each read
    // consumes; one wrong type would shift all later values.
    ar >> b >> w >> d >> l >> ll >> f >> g >> flag >> c;
    EXPECT_EQ(b, 0x12);
    EXPECT_EQ(w, 0x3456);
    EXPECT_EQ(d, 0x789ABCDEu);
    EXPECT_EQ(l, -2);
    EXPECT_EQ(ll, 0x0102030405060708);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(g, -0.25);
    EXPECT_TRUE(flag);
    EXPECT_EQ(c, u'Ω');
  });
}

TEST(ArchiveTest, UnicodeStringsUseEachLengthForm) {
  struct Case {
    int length;
    const char* prefix;
  };
  // The lengths sit on both sides of each switch. A byte reaches 254, because 0xFF announces a
  // word. A word reaches 0xFFFD, because 0xFFFE after 0xFF is the Unicode marker and 0xFFFF
  // announces a dword; so 0xFFFE characters already need the longer form.
  const Case cases[] = {
      {0, "FF FEFF 00"},                        // marker, byte length 0
      {254, "FF FEFF FE"},                      // longest byte length
      {255, "FF FEFF FF FF00"},                 // 0xFF then word length
      {0xFFFD, "FF FEFF FF FDFF"},              // longest word length
      {0xFFFE, "FF FEFF FF FFFF FEFF0000"},     // 0xFF 0xFFFF then dword length
      {0x10000, "FF FEFF FF FFFF 00000100"},
  };
  for (const Case& c : cases) {
    CString text;
    // Cycling letters make a lost or shifted piece likely to show up in the comparison after
    // loading.
    for (int i = 0; i < c.length; ++i) text += static_cast<WCHAR>(u'a' + i % 26);
    std::vector<BYTE> bytes = Store([&](CArchive& ar) { ar << text; });
    std::vector<BYTE> prefix = HexBytes(c.prefix);
    // Must stop the test on a mismatch, since the next comparison would read past the end of too
    // short a result. Each character takes two bytes.
    ASSERT_EQ(bytes.size(), prefix.size() + 2 * static_cast<size_t>(c.length)) << "length " << c.length;
    EXPECT_TRUE(std::equal(prefix.begin(), prefix.end(), bytes.begin())) << "length " << c.length;
    if (c.length > 0) {
      EXPECT_EQ(bytes[prefix.size()], 'a');
      EXPECT_EQ(bytes[prefix.size() + 1], 0);
    }
    // Starts with text, so that the zero-length case proves that loading replaces the old value.
    CString loaded(u"old");
    Load(bytes, [&](CArchive& ar) { ar >> loaded; });
    EXPECT_EQ(loaded, text) << "length " << c.length;
  }
}

TEST(ArchiveTest, ReadsShortUnicodeStringByteForByte) {
  // The length counts UTF-16 units, not bytes: three units take six bytes, and the euro sign
  // U+20AC appears as AC 20.
  std::vector<BYTE> bytes = HexBytes("FF FEFF"      // Unicode marker
                                "03"           // length 3
                                "4100 E400 AC20");  // "Aä€"
  EXPECT_EQ(Store([](CArchive& ar) { ar << CString(u"Aä€"); }), bytes);
  CString text;
  Load(bytes, [&](CArchive& ar) { ar >> text; });
  EXPECT_EQ(text, u"Aä€");
}

TEST(ArchiveTest, ReadsNarrowStringsWithoutMarkerAsUtf8) {
  struct Case {
    const char* bytes;
    std::u16string expected;
  };
  // Without the marker the length counts bytes: "02 C3A4" has length 2 but loads as one character.
  // The first three cases give the same text through each size of length field.
  const Case cases[] = {
      {"03 414243", u"ABC"},                   // byte length
      {"FF 0300 414243", u"ABC"},              // word length
      {"FF FFFF 03000000 414243", u"ABC"},     // dword length
      {"02 C3A4", u"ä"},                       // UTF-8 bytes
      {"00", u""},
  };
  for (const Case& c : cases) {
    CString text;
    Load(HexBytes(c.bytes), [&](CArchive& ar) { ar >> text; });
    EXPECT_EQ(text.str(), c.expected) << c.bytes;
  }
  // A narrow string is stored without the marker, in the same form as the first case.
  EXPECT_EQ(Store([](CArchive& ar) { ar << CStringA("ABC"); }), HexBytes("03 414243"));
}

TEST(ArchiveTest, TimeIsWrittenAs64BitAndReadInBothForms) {
  // The marker is the dword 0x8000000A, low byte first; the seconds follow as 0x6AC77880 widened
  // to eight bytes.
  std::vector<BYTE> bytes = HexBytes("0A000080"            // 64-bit marker
                                "8078C76A00000000");  // 1791457408 seconds
  EXPECT_EQ(Store([](CArchive& ar) { ar << CTime(1791457408); }), bytes);
  CTime time;
  Load(bytes, [&](CArchive& ar) { ar >> time; });
  EXPECT_EQ(time.GetTime(), 1791457408);
  // The same low four bytes without the marker must give the same time.
  Load(HexBytes("8078C76A"), [&](CArchive& ar) { ar >> time; });  // legacy 32-bit value
  EXPECT_EQ(time.GetTime(), 1791457408);
}

// count 2; first object with its new class, second with a back-reference to the class.
const char* const kTwoItemList =
    "0200"                              // count
    "FFFF 0100 0B00"                    // new class, schema 1, name length 11
    "4353616D706C654974656D"            // "CSampleItem"
    "07000000"                          // value 7
    "FFFEFF 02 7800 7900"               // name "xy"
    "0180"                              // class 1 again
    "F6FFFFFF"                          // value -10
    "FFFEFF 00";                        // name ""

TEST(ArchiveTest, ListOfTwoObjectsUsesClassBackReference) {
  CObList list;
  list.AddTail(new CSampleItem(7, u"xy"));
  list.AddTail(new CSampleItem(-10, u""));
  std::vector<BYTE> bytes = Store([&](CArchive& ar) { list.Serialize(ar); });
  // The class takes index 1 and the first object index 2. The second object therefore names its
  // class by 0x8000 | 1, stored as "0180", instead of repeating the name.
  EXPECT_EQ(bytes, HexBytes(kTwoItemList));

  CObList loaded;
  Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
  ASSERT_EQ(loaded.GetCount(), 2);
  POSITION pos = loaded.GetHeadPosition();
  // Walks both lists in step; the count check above guarantees that pos does not run out first.
  for (POSITION original = list.GetHeadPosition(); original;) {
    auto* expected = static_cast<CSampleItem*>(list.GetNext(original));
    CObject* object = loaded.GetNext(pos);
    // Has to hold before the static_cast below, which does no check of its own.
    ASSERT_TRUE(object->IsKindOf(RUNTIME_CLASS(CSampleItem)));
    auto* item = static_cast<CSampleItem*>(object);
    EXPECT_EQ(item->value, expected->value);
    EXPECT_EQ(item->name, expected->name);
  }
  DeleteAll(list);
  DeleteAll(loaded);
}

TEST(ArchiveTest, NullObjectAndObjectBackReference) {
  CSampleItem item(1, u"a");
  std::vector<BYTE> bytes = Store([&](CArchive& ar) {
    ar << static_cast<CObject*>(nullptr) << &item << &item;
  });
  // Null is the tag 0 and uses up no index, so the class is 1 and the item 2. Storing the item
  // again writes just its index, without a body.
  EXPECT_EQ(bytes, HexBytes("0000"                                       // null
                       "FFFF 0100 0B00 4353616D706C654974656D"     // new class CSampleItem
                       "01000000 FFFEFF01 6100"                    // body
                       "0200"));                                   // object 2 again
  Load(bytes, [](CArchive& ar) {
    // Starts non-null, so that the check below proves the load really wrote a null.
    CObject* null = reinterpret_cast<CObject*>(1);
    CSampleItem* first = nullptr;
    CSampleItem* second = nullptr;
    ar >> null >> first >> second;
    EXPECT_EQ(null, nullptr);
    ASSERT_NE(first, nullptr);
    // Both reads must give the same address, which is also why only one of them is deleted.
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->name, u"a");
    delete first;
  });
}

TEST(ArchiveTest, LargeIndexFormRoundTripsPast0x7FFE) {
  // The count is chosen to pass the limit of the small tag form. There the bit 0x8000 marks a
  // class and 0x7FFF announces a dword tag, so 0x7FFE is the last index that fits.
  constexpr int kItems = 0x8000;  // items take indexes 2 .. 0x8001 (class CSampleItem is 1)
  CObArray items;
  for (int i = 0; i < kItems; ++i) items.Add(new CSampleItem(i, u""));
  COtherItem other1;  // its class gets index 0x8002, the object 0x8003
  other1.value = 11;
  COtherItem other2;
  other2.value = 22;

  std::vector<BYTE> bytes = Store([&](CArchive& ar) {
    items.Serialize(ar);
    ar << &other1 << &other2 << items[kItems - 1] << items[0];
  });
  // The expected tail adds up to 38 bytes: 16 for the class record, 4 for the first body, 6 for
  // the big class tag, 4 for the second body, 6 for the big object tag and 2 for the small one.
  std::vector<BYTE> tail(bytes.end() - 38, bytes.end());
  EXPECT_EQ(tail, HexBytes("FFFF 0200 0A00 434F746865724974656D"    // new class COtherItem, schema 2
                      "0B000000"                             // other1 body
                      "FF7F 02800080"                        // big class tag: 0x80000000 | 0x8002
                      "16000000"                             // other2 body
                      "FF7F 01800000"                        // big object tag: object 0x8001
                      "0200"));                              // object 2, small form
  EXPECT_EQ(std::vector<BYTE>(bytes.begin(), bytes.begin() + 4), HexBytes("0080 FFFF"));  // count, new class

  CObArray loaded;
  Load(bytes, [&](CArchive& ar) {
    loaded.Serialize(ar);
    COtherItem* a = nullptr;
    COtherItem* b = nullptr;
    CSampleItem* last = nullptr;
    CSampleItem* first = nullptr;
    ar >> a >> b >> last >> first;
    ASSERT_EQ(loaded.GetSize(), kItems);
    EXPECT_EQ(a->value, 11u);
    EXPECT_EQ(b->value, 22u);
    // Compares addresses: a back-reference must give the object already in the array, not an equal
    // copy.
    EXPECT_EQ(last, loaded[kItems - 1]);
    EXPECT_EQ(first, loaded[0]);
    // These two are not in the array, so they are deleted here; last and first belong to it and
    // are deleted by the loop below.
    delete a;
    delete b;
  });
  for (INT_PTR i = 0; i < loaded.GetSize(); ++i) {
    EXPECT_EQ(static_cast<CSampleItem*>(loaded[i])->value, i);
    delete loaded[i];
  }
  for (CObject* item : items) delete item;
}

TEST(ArchiveTest, CountsUseWordOrEscapedDword) {
  // 0xFFFE is the largest count that fits a plain word. 0xFFFF itself is the escape, so that count
  // is written as the escape followed by a dword.
  EXPECT_EQ(Store([](CArchive& ar) { ar.WriteCount(0xFFFE); }), HexBytes("FEFF"));
  EXPECT_EQ(Store([](CArchive& ar) { ar.WriteCount(0xFFFF); }), HexBytes("FFFF FFFF0000"));
}

TEST(ArchiveTest, BadTagsRaiseTheMatchingCause) {
  struct Case {
    const char* name;
    const char* bytes;
    int cause;
  };
  // Each case breaks one rule. Length 0x40 is 64, one more than a name may have, and fails without
  // any name bytes present. Tag 0x8005 asks for class 5 before one exists. In the two mixed-up
  // cases a valid item first fills index 1 with the class and 2 with the object; then 0x0001 asks
  // for an object and 0x8002 for a class, so each finds the wrong kind.
  const Case cases[] = {
      {"unknown class", "FFFF 0100 0400 41424344", CArchiveException::badClass},
      {"class name too long", "FFFF 0100 4000", CArchiveException::badClass},
      {"class name with NUL", "FFFF 0100 0B00 4353616D706C65004974656D", CArchiveException::badClass},
      {"wrong schema", "FFFF 0200 0B00 4353616D706C654974656D", CArchiveException::badSchema},
      {"class index never defined", "0580", CArchiveException::badIndex},
      {"class index zero", "0080", CArchiveException::badIndex},
      {"object index never defined", "0300", CArchiveException::badIndex},
      {"big object index never defined", "FF7F 00000100", CArchiveException::badIndex},
      {"object tag naming a class",
       "FFFF 0100 0B00 4353616D706C654974656D 01000000 FFFEFF00 0100", CArchiveException::badIndex},
      {"class tag naming an object",
       "FFFF 0100 0B00 4353616D706C654974656D 01000000 FFFEFF00 0280", CArchiveException::badIndex},
      {"object of another class than asked", "FFFF 0200 0A00 434F746865724974656D 00000000",
       CArchiveException::badClass},
      {"empty archive", "", CArchiveException::endOfFile},
      {"huge string length", "FFFF 0100 0B00 4353616D706C654974656D 01000000 FFFEFF FF FFFF FEFFFF7F", CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    int cause = LoadFailure(HexBytes(c.bytes), [](CArchive& ar) {
      CSampleItem* first = nullptr;
      CSampleItem* second = nullptr;
      try {
        ar >> first >> second;
      } catch (...) {
        // When the second tag is the bad one, the first object is already loaded and must be freed
        // before the exception moves on. In the other cases this may delete a null pointer, which
        // does nothing.
        delete first;
        throw;
      }
      delete first;
      delete second;
    });
    EXPECT_EQ(cause, c.cause) << c.name;
  }
}

TEST(ArchiveTest, HugeCountsFailBeforeAllocating) {
  // The escaped count claims 0xFFFFFFFE elements, but only one null tag follows, so the load has
  // to run out of data.
  EXPECT_EQ(LoadFailure(HexBytes("FFFF FEFFFFFF 0000"),
                        [](CArchive& ar) {
                          CObList list;
                          list.Serialize(ar);
                        }),
            CArchiveException::endOfFile);
  // Each length field holds its escape value until a 64-bit length of 0x7FFFFFFFFFFFFFFF is
  // reached. Doubling that for two-byte characters would overflow a signed 64-bit number, and no
  // text follows at all.
  EXPECT_EQ(LoadFailure(HexBytes("FF FEFF FF FFFF FFFFFFFF FFFFFFFFFFFFFF7F"),
                        [](CArchive& ar) {
                          CString text;
                          ar >> text;
                        }),
            CArchiveException::endOfFile);
}

TEST(ArchiveTest, ReferenceToAnObjectDeletedDuringTheLoadFails) {
  // The holder gets index 2 before its Serialize runs, so the nested class is 3 and its object 4.
  // The holder deletes that object and then reads the tag 4, which must fail rather than return a
  // dead pointer.
  std::vector<BYTE> bytes = HexBytes(
      "FFFF 0100 0F00 4344726F7070696E67486F6C646572"  // new class CDroppingHolder (index 1)
      "FFFF 0100 0B00 4353616D706C654974656D"          // new class CSampleItem (index 3)
      "01000000 FFFEFF00"                              // object 4, deleted by the holder
      "0400");                                         // reference to object 4
  EXPECT_EQ(LoadFailure(bytes,
                        [](CArchive& ar) {
                          CObject* holder = nullptr;
                          ar >> holder;
                          delete holder;
                        }),
            CArchiveException::badIndex);
}

TEST(ArchiveTest, VersionableSchemaAcceptsOtherSchemas) {
  CVersionedItem* item = nullptr;
  // The record carries schema 7 while the class declares 3. No body follows the name, because this
  // class reads none.
  Load(HexBytes("FFFF 0700 0E00 4356657273696F6E65644974656D"), [&](CArchive& ar) { ar >> item; });
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->foundSchema, 7u);
  delete item;
}

// A small archive of every kind of record, for the truncation and corruption runs.
std::vector<BYTE> SmallFixture() {
  return Store([](CArchive& ar) {
    // Both objects live on the stack, which works because the list does not own what it holds.
    CSampleItem a(5, u"abc");
    COtherItem b;
    b.value = 9;
    CObList list;
    list.AddTail(&a);
    list.AddTail(&b);
    list.AddTail(static_cast<CObject*>(nullptr));
    // Adding the same object twice puts a back-reference into the bytes.
    list.AddTail(&a);
    list.Serialize(ar);
    ar << CString(u"tail") << CTime(1700000000);
    ar.WriteCount(0);
  });
}

// Back-references hand out an object again: delete each one once.
void DeleteEachOnce(CObList& list) {
  // The set drops repeats: a, b, null, a leaves three entries, and deleting the null one does
  // nothing.
  std::set<CObject*> unique;
  for (POSITION pos = list.GetHeadPosition(); pos;) unique.insert(list.GetNext(pos));
  for (CObject* object : unique) delete object;
  list.RemoveAll();
}

void LoadSmallFixture(CArchive& ar) {
  CObList list;
  try {
    list.Serialize(ar);
    CString text;
    CTime time;
    ar >> text >> time;
    // The count is read only to consume it; otherwise a cut in the last two bytes would go
    // unnoticed.
    ar.ReadCount();
  } catch (...) {
    // A failed load can leave objects in the list, and the list does not delete them itself.
    DeleteEachOnce(list);
    throw;
  }
  DeleteEachOnce(list);
}

TEST(ArchiveTest, EveryTruncationRaisesAnException) {
  std::vector<BYTE> full = SmallFixture();
  // Shows that the whole fixture loads; otherwise the failures below could have another cause than
  // the cut.
  ASSERT_EQ(LoadFailure(full, LoadSmallFixture), CArchiveException::none);
  for (size_t size = 0; size < full.size(); ++size) {
    std::vector<BYTE> cut(full.begin(), full.begin() + static_cast<ptrdiff_t>(size));
    EXPECT_NE(LoadFailure(cut, LoadSmallFixture), CArchiveException::none) << "cut at " << size;
  }
}

TEST(ArchiveTest, CorruptionAtAnyByteNeverCrashes) {
  std::vector<BYTE> full = SmallFixture();
  // Failures are counted rather than demanded, since a flip inside a number or a text can still
  // load. With three flips per byte, the final check asks for more than a third of the runs to
  // fail.
  int failures = 0;
  for (size_t at = 0; at < full.size(); ++at) {
    // Flips the lowest bit, the highest bit and all bits; the highest bit in the second byte of a
    // tag turns an object index into a class index.
    for (BYTE flip : {0x01, 0x80, 0xFF}) {
      std::vector<BYTE> bad = full;
      bad[at] ^= flip;
      // An exception of another type is not caught by LoadFailure and ends the test as a failure.
      if (LoadFailure(bad, LoadSmallFixture) != CArchiveException::none) ++failures;
    }
  }
  // Tag and length bytes are everywhere in this fixture; most flips must be caught.
  EXPECT_GT(failures, static_cast<int>(full.size()));
}

TEST(RuntimeClassTest, KindAndCreationByName) {
  CDerivedItem derived;
  EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CSampleItem)));
  // Reached in two steps, through CSampleItem to CObject, so it covers the walk beyond the direct
  // base.
  EXPECT_TRUE(derived.IsKindOf(RUNTIME_CLASS(CObject)));
  EXPECT_FALSE(derived.IsKindOf(RUNTIME_CLASS(COtherItem)));
  EXPECT_TRUE(derived.IsSerializable());
  EXPECT_STREQ(derived.GetRuntimeClass()->m_lpszClassName, "CDerivedItem");

  // Goes through the wide overload, which converts the name to UTF-8 before the lookup.
  CObject* created = CRuntimeClass::CreateObject(u"COtherItem");
  ASSERT_NE(created, nullptr);
  EXPECT_EQ(created->GetRuntimeClass(), RUNTIME_CLASS(COtherItem));
  delete created;
  EXPECT_EQ(CRuntimeClass::FromName("CSampleItem"), RUNTIME_CLASS(CSampleItem));
  // An unknown name gives null rather than an exception.
  EXPECT_EQ(CRuntimeClass::CreateObject("CNoSuchClass"), nullptr);
}

}  // namespace

namespace {

TEST(ArchiveTest, ClosingALoadLeavesTheFileRightAfterTheLastByteLoaded) {
  const BYTE bytes[] = {0x01, 0x00, 0x02, 0x00, 0x03, 0x00};
  CMemFile file(bytes, sizeof bytes);
  CArchive ar(&file, CArchive::load);
  WORD first = 0;
  ar >> first;
  // Only one word of the six bytes was asked for. However far the archive has read ahead, closing
  // must put the file back to position 2, so that other code can continue from there.
  ar.Close();
  EXPECT_EQ(first, 1);
  EXPECT_EQ(file.GetPosition(), 2u);
}

}  // namespace

namespace {

TEST(ArchiveTest, OwnedReadRefusesAnObjectReference) {
  CSampleItem item(1, u"a");
  // Writes a full record, then the bare tag 2 for the repeated item, then a null.
  std::vector<BYTE> bytes = Store([&](CArchive& ar) { ar << &item << &item << static_cast<CObject*>(nullptr); });
  EXPECT_EQ(LoadFailure(bytes,
                        [](CArchive& ar) {
                          std::unique_ptr<CObject> first(ar.ReadOwnedObject(RUNTIME_CLASS(CSampleItem)));
                          // A failure here leaves only the lambda; LoadFailure then returns none,
                          // and the outer comparison fails as well.
                          ASSERT_NE(first, nullptr);
                          // Meets the tag for the first object. Handing it out again would give
                          // one object two owners and a double delete, so the read must throw; its
                          // result is therefore not kept.
                          ar.ReadOwnedObject(RUNTIME_CLASS(CSampleItem));
                        }),
            CArchiveException::badIndex);
  // A null tag is still accepted in an owned read, here with no particular class asked for.
  Load(HexBytes("0000"), [](CArchive& ar) { EXPECT_EQ(ar.ReadOwnedObject(nullptr), nullptr); });
}

}  // namespace
