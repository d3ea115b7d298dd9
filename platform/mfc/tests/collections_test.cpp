/*
 * Checks the array, list, map and string array through what a caller can see: return values,
 * element order, misses and the exact bytes written. Lists and maps are walked with a POSITION
 * that the container itself moves on and sets to null after the last element. The serialization
 * test stores into a memory file, compares the bytes, then rewinds the same file and loads a
 * second array from it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/array.h"
#include "platform/mfc/list.h"
#include "platform/mfc/map.h"

namespace {

template <typename List>
std::vector<int> Values(const List& list) {
  std::vector<int> values;
  // GetNext returns the element at pos and moves pos on in the same call, so the loop header has
  // no step of its own.
  for (POSITION pos = list.GetHeadPosition(); pos;) values.push_back(list.GetNext(pos));
  return values;
}

TEST(CollectionsTest, ArrayAddsInsertsAndRemovesByIndex) {
  CArray<int, int> array;
  EXPECT_EQ(array.Add(1), 0);
  EXPECT_EQ(array.Add(4), 1);
  array.InsertAt(1, 2);
  array.InsertAt(2, 3);
  EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{1, 2, 3, 4}));
  array.RemoveAt(0, 2);
  EXPECT_EQ(std::vector<int>(array.begin(), array.end()), (std::vector<int>{3, 4}));
  // Only two elements are left here, so writing index 4 grows the array to five, and index 2,
  // inside the gap, must read 0.
  array.SetAtGrow(4, 9);
  EXPECT_EQ(array.GetSize(), 5);
  EXPECT_EQ(array.GetAt(4), 9);
  EXPECT_EQ(array[2], 0);
  EXPECT_EQ(array.GetUpperBound(), 4);
  EXPECT_THROW(array.GetAt(5), std::out_of_range);
  array.RemoveAll();
  EXPECT_TRUE(array.IsEmpty());
}

TEST(CollectionsTest, ListWalksAndEditsByPosition) {
  CList<int> list;
  list.AddTail(2);
  list.AddTail(4);
  list.AddHead(1);
  POSITION four = list.Find(4);
  ASSERT_NE(four, nullptr);
  // The position of the 4 stays usable after a neighbour is inserted, so one Find serves both
  // inserts.
  list.InsertBefore(four, 3);
  list.InsertAfter(four, 5);
  EXPECT_EQ(Values(list), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(list.GetHead(), 1);
  EXPECT_EQ(list.GetTail(), 5);
  // Index 1 holds the 2, so its removal leaves 1, 3, 4, 5 before the head is overwritten.
  list.RemoveAt(list.FindIndex(1));
  list.SetAt(list.FindIndex(0), 10);
  EXPECT_EQ(Values(list), (std::vector<int>{10, 3, 4, 5}));
  EXPECT_EQ(list.RemoveHead(), 10);
  EXPECT_EQ(list.RemoveTail(), 5);
  EXPECT_EQ(list.GetCount(), 2);
  EXPECT_EQ(list.FindIndex(2), nullptr);
  std::vector<int> backwards;
  for (POSITION pos = list.GetTailPosition(); pos;) backwards.push_back(list.GetPrev(pos));
  EXPECT_EQ(backwards, (std::vector<int>{4, 3}));
}

TEST(CollectionsTest, MapLooksUpSetsAndRemovesKeys) {
  CMap<CString, const WCHAR*, int, int> map;
  map.SetAt(u"b", 2);
  map.SetAt(u"a", 1);
  map[u"c"] = 3;
  // Setting an existing key replaces its value and adds no entry, which the final count of 2
  // relies on.
  map.SetAt(u"a", 10);
  int value = 0;
  EXPECT_TRUE(map.Lookup(u"a", value));
  EXPECT_EQ(value, 10);
  EXPECT_FALSE(map.Lookup(u"z", value));
  EXPECT_TRUE(map.RemoveKey(u"b"));
  EXPECT_FALSE(map.RemoveKey(u"b"));
  std::vector<std::u16string> keys;
  for (POSITION pos = map.GetStartPosition(); pos;) {
    CString key;
    map.GetNextAssoc(pos, key, value);
    keys.push_back(key.str());
  }
  EXPECT_EQ(keys, (std::vector<std::u16string>{u"a", u"c"}));
  EXPECT_EQ(map.GetCount(), 2);
}

TEST(CollectionsTest, StringArraySerializesCountThenStrings) {
  CStringArray strings;
  strings.Add(u"A");
  strings.Add(u"");
  CMemFile file;
  {
    // The inner scope ends the archive before the bytes are compared, so anything it still buffers
    // reaches the file first.
    CArchive ar(&file, CArchive::store);
    strings.Serialize(ar);
  }
  const std::vector<BYTE> expected = {0x02, 0x00,                                // count
                                      0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00,        // "A"
                                      0xFF, 0xFE, 0xFF, 0x00};                   // ""
  EXPECT_EQ(file.Data(), expected);
  file.SeekToBegin();
  CStringArray loaded;
  CArchive ar(&file, CArchive::load);
  loaded.Serialize(ar);
  ASSERT_EQ(loaded.GetSize(), 2);
  EXPECT_EQ(loaded[0], u"A");
  EXPECT_EQ(loaded[1], u"");
}

}  // namespace
