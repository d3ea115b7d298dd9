// Guide records: byte layout of advisories, entries and lists, the merge rules, day copies and
// copies handed to readers.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/clock.h"
#include "player/data/epg_records.h"
#include "player/data/tests/test_epg_support.h"

namespace {

using epg_test::LoadObject;
using epg_test::StoreObject;

constexpr LONGLONG kRecordsBase = 1700000000;  // 2023-11-14 22:13:20 UTC

// A text is the marker FFFEFF, a length in UTF-16 units and then the units, low byte first:
// "TV-PG" has length 05 and takes ten bytes. The dimension count is stored even when it is zero,
// so both advisory forms share one layout.
const char* const kRegionTextAdvisory =
    "FFFF 0100 0F00 43457067417473634341456E747279"  // new class "CEpgAtscCAEntry", schema 1
    "01000000"                                       // rating region 1
    "FFFEFF 02 5500 5300"                            // text 1 "US"
    "FFFEFF 02 5400 5600"                            // text 2 "TV"
    "FFFEFF 05 5400 5600 2D00 5000 4700"             // text 3 "TV-PG"
    "FFFEFF 02 5000 4700"                            // description "PG"
    "00000000";                                      // no rated dimensions

// The class header is left out so that the same body can follow a header on its own and also sit
// inside the entry below.
const char* const kContentAdvisoryBody =
    "01000000"                         // rating region 1
    "FFFEFF 00 FFFEFF 00 FFFEFF 00"    // texts 1 to 3 empty
    "FFFEFF 01 5600"                   // description "V"
    "02000000"                         // two rated dimensions
    "00000000 04000000"                // dimension 0, value 4
    "03000000 01000000";               // dimension 3, value 1

// The advisory's class description appears within the entry, after the advisory count and before
// the title, so it gets class number 3. The advisory count has 16 bits, unlike the 32-bit entry
// count of a list.
const std::string kEntry = std::string(
    "FFFF 0100 0900 43457067456E747279"               // class 1 "CEpgEntry", schema 1; entry is object 2
    "0100"                                            // one advisory
    "FFFF 0100 0F00 43457067417473634341456E747279")  // class 3 "CEpgAtscCAEntry"; object 4
    + kContentAdvisoryBody +
    "FFFEFF 04 4E00 6500 7700 7300"   // title "News"
    "FFFEFF 04 4C00 6100 7400 6500"   // description "Late"
    "0A000080 10FF536500000000"       // start 1700003600
    "0A000080 200D546500000000"       // end 1700007200
    "20000000"                        // genre 0x20
    "07000000";                       // rating 7

// A ends exactly when B starts, at 1700003600. The two events therefore stand side by side, and a
// clock set around that second can drop the first and keep the second.
const char* const kList =
    "FFFF 0200 0800 434570674C697374"    // class 1 "CEpgList", schema 2; list is object 2
    "01040000"                           // service id 1025 (before the frequency)
    "903B0700"                           // frequency 474000
    "02000000"                           // two entries
    "FFFF 0100 0900 43457067456E747279"  // class 3 "CEpgEntry"; entry is object 4
    "0000"                               //   no advisories
    "FFFEFF 01 4100"                     //   title "A"
    "FFFEFF 00"                          //   no description
    "0A000080 00F1536500000000"          //   start 1700000000
    "0A000080 10FF536500000000"          //   end 1700003600
    "00000000 00000000"                  //   genre 0, rating 0
    "0380"                               // class 3 again; entry is object 5
    "0000"                               //   no advisories
    "FFFEFF 01 4200"                     //   title "B"
    "FFFEFF 00"                          //   no description
    "0A000080 10FF536500000000"          //   start 1700003600
    "0A000080 200D546500000000"          //   end 1700007200
    "00000000 00000000";                 //   genre 0, rating 0

// The copy writes no terminating NUL; the zeroed record supplies it, which works as long as each
// text is shorter than its slot.
AtscRegionTextAdvisory RegionTextRecord() {
  AtscRegionTextAdvisory record{};
  record.ratingRegion = 1;
  std::u16string_view texts[] = {u"US", u"TV", u"TV-PG", u"PG"};
  WCHAR* slots[] = {record.text1, record.text2, record.text3, record.description};
  for (int i = 0; i < 4; ++i) texts[i].copy(slots[i], texts[i].size());
  return record;
}

// Holds the same values as the body fixture above: dimension 0 with value 4 and dimension 3 with
// value 1. Pairs past the second stay zero.
AtscContentAdvisory ContentRecord() {
  AtscContentAdvisory record{};
  record.ratingRegion = 1;
  record.ratedDimensions = 2;
  record.pairs[0][0] = 0;
  record.pairs[0][1] = 4;
  record.pairs[1][0] = 3;
  record.pairs[1][1] = 1;
  record.description[0] = u'V';
  return record;
}

// Minutes count from the base time and may be negative, and the end may lie at or before the
// start. The merge tests use this to make empty and reversed events.
CEpgEntry RecordEvent(const char16_t* title, LONGLONG startMinute, LONGLONG endMinute) {
  CEpgEntry entry;
  entry.title = title;
  entry.start = CTime(kRecordsBase + startMinute * 60);
  entry.end = CTime(kRecordsBase + endMinute * 60);
  return entry;
}

// Gives the titles in stored order, so one comparison covers both which entries survived and where
// they stand. An empty list gives an empty string.
std::u16string Titles(const CEpgList& list) {
  std::u16string titles;
  for (const CEpgEntry& entry : list.Snapshot()) {
    if (!titles.empty()) titles += u',';
    titles += entry.title.GetString();
  }
  return titles;
}

TEST(EpgAdvisoryTest, RegionTextFormStoresItsTextsAndNoPairs) {
  CEpgAtscCAEntry advisory(RegionTextRecord());
  EXPECT_EQ(advisory.GetRatedDimensionCount(), 0);
  // Storing and loading are each held against the fixture, so an error that cancels out in a round
  // trip is still caught.
  EXPECT_EQ(StoreObject(&advisory), HexBytes(kRegionTextAdvisory));
  auto loaded = LoadObject<CEpgAtscCAEntry>(HexBytes(kRegionTextAdvisory));
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(*loaded == advisory);
  EXPECT_EQ(loaded->text3, u"TV-PG");
}

TEST(EpgAdvisoryTest, ContentFormStoresItsPairs) {
  CEpgAtscCAEntry advisory(ContentRecord());
  const std::vector<BYTE> expected =
      HexBytes(std::string("FFFF 0100 0F00 43457067417473634341456E747279") + kContentAdvisoryBody);
  EXPECT_EQ(StoreObject(&advisory), expected);
  auto loaded = LoadObject<CEpgAtscCAEntry>(expected);
  ASSERT_TRUE(loaded);
  EXPECT_TRUE(*loaded == advisory);
  ASSERT_EQ(loaded->pairs.size(), 2u);
  EXPECT_EQ(loaded->pairs[1].dimension, 3);
  EXPECT_EQ(loaded->pairs[1].value, 1);
}

TEST(EpgAdvisoryTest, DeviceRecordsAreReadWithinTheirSlots) {
  // A text that fills its slot without a NUL ends at the slot; a dimension count beyond the
  // fifty pairs the record holds is cut to fifty, a negative one to none.
  AtscRegionTextAdvisory text = RegionTextRecord();
  // Filling all units leaves no NUL in the slot. The next check on text3 shows that the
  // neighbouring text is still read from its own place.
  for (WCHAR& c : text.text2) c = u'x';
  EXPECT_EQ(CEpgAtscCAEntry(text).text2, std::u16string(11, u'x'));
  EXPECT_EQ(CEpgAtscCAEntry(text).text3, u"TV-PG");

  struct Case {
    LONG stored;
    LONG used;
  };
  for (Case c : {Case{0, 0}, Case{2, 2}, Case{50, 50}, Case{51, 50}, Case{0x7FFFFFFF, 50}, Case{-1, 0}}) {
    AtscContentAdvisory record = ContentRecord();
    // The count comes from the record and may not fit its array: 51 and 0x7FFFFFFF are both cut to
    // 50, and -1 becomes 0.
    record.ratedDimensions = c.stored;
    EXPECT_EQ(CEpgAtscCAEntry(record).GetRatedDimensionCount(), c.used) << "stored count " << c.stored;
  }
}

TEST(EpgEntryTest, EntryLayoutPutsAdvisoriesFirst) {
  CEpgEntry entry;
  entry.title = u"News";
  entry.description = u"Late";
  entry.start = CTime(kRecordsBase + 3600);
  entry.end = CTime(kRecordsBase + 7200);
  entry.genre = 0x20;
  entry.rating = 7;
  EXPECT_EQ(entry.AddAdvisory(ContentRecord()), 1);
  // The order in which the fields were set does not matter; the advisory set last is stored first.
  EXPECT_EQ(StoreObject(&entry), HexBytes(kEntry));

  auto loaded = LoadObject<CEpgEntry>(HexBytes(kEntry));
  ASSERT_TRUE(loaded);
  // SameContent holds although the original's code and UI state are not in the bytes, so the
  // checks below look at those two fields separately.
  EXPECT_TRUE(loaded->SameContent(entry));
  // Neither the code nor the UI state is stored.
  EXPECT_EQ(loaded->code, -1);
  EXPECT_EQ(loaded->GetUiState(), -1);
  ASSERT_NE(loaded->GetFirstAdvisory(), nullptr);
  EXPECT_EQ(loaded->GetFirstAdvisory()->description, u"V");
}

TEST(EpgEntryTest, CopyKeepsUiStateAndCodeButHasNoOwner) {
  CEpgList list;
  CEpgEntry entry = RecordEvent(u"A", 0, 60);
  entry.code = 12;
  entry.SetUiState(3);
  entry.AddAdvisory(RegionTextRecord());
  entry.AddAdvisory(ContentRecord());
  list.AddEntry(entry);

  // The entry comes back as a separate object. It has no owner, since it is not part of the list,
  // but it keeps the code and UI state that a stored file would lose.
  std::unique_ptr<CEpgEntry> copy = list.GetEntryAt(0);
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->GetOwner(), nullptr);
  EXPECT_EQ(copy->code, 12);
  EXPECT_EQ(copy->GetUiState(), 3);
  ASSERT_EQ(copy->GetAdvisories().size(), 2u);
  EXPECT_NE(copy->GetAdvisories()[0].get(), entry.GetAdvisories()[0].get());  // deep copy
  EXPECT_TRUE(copy->SameContent(entry));

  // Assignment replaces the advisories rather than adding to them.
  CEpgEntry target = RecordEvent(u"B", 0, 1);
  // The target starts with one advisory and the source has two, so a result of three would mean
  // that assignment had appended.
  target.AddAdvisory(ContentRecord());
  target = entry;
  EXPECT_EQ(target.GetAdvisories().size(), 2u);
  target.RemoveAdvisories();
  EXPECT_EQ(target.GetFirstAdvisory(), nullptr);
}

TEST(EpgListTest, ListBodyStartsWithServiceIdThenFrequency) {
  // At the base time neither event has ended, so the load further down keeps both.
  VirtualClock clock(kRecordsBase * 1000);
  CEpgList list;
  list.serviceId = 1025;
  list.frequency = 474000;
  // B goes in first on purpose. A ends at minute 60, where B starts, so the merge has to put A in
  // front to match the fixture's order.
  list.AddEntry(RecordEvent(u"B", 60, 120));
  list.AddEntry(RecordEvent(u"A", 0, 60));
  EXPECT_EQ(StoreObject(&list), HexBytes(kList));

  auto loaded = LoadObject<CEpgList>(HexBytes(kList));
  ASSERT_TRUE(loaded);
  EXPECT_EQ(loaded->serviceId, 1025);
  EXPECT_EQ(loaded->frequency, 474000);
  EXPECT_EQ(Titles(*loaded), u"A,B");
}

TEST(EpgListTest, LoadDropsEventsThatHaveEnded) {
  // An event goes when its end lies before the current time. A ends at base + 3600: at that second
  // it is still kept, one second later it is dropped. A list whose events are all gone is still
  // returned with its keys.
  struct Case {
    const char* name;
    LONGLONG now;
    const char16_t* kept;
  };
  const Case cases[] = {
      {"before both", kRecordsBase, u"A,B"},
      {"first ends exactly now", kRecordsBase + 3600, u"A,B"},
      {"first ended a second ago", kRecordsBase + 3601, u"B"},
      {"second ends exactly now", kRecordsBase + 7200, u"B"},
      {"both over: the list stays with its keys", kRecordsBase + 7201, u""},
  };
  for (const Case& c : cases) {
    // The clock has to be set before loading, because the dropping happens during the load and not
    // when the entries are read out.
    VirtualClock clock(c.now * 1000);
    auto loaded = LoadObject<CEpgList>(HexBytes(kList));
    ASSERT_TRUE(loaded) << c.name;
    EXPECT_EQ(Titles(*loaded), c.kept) << c.name;
    EXPECT_EQ(loaded->serviceId, 1025) << c.name;
  }
}

TEST(EpgListTest, MergeRules) {
  // Stored: A from minute 0 to 120, B from 180 to 300.
  struct Case {
    const char* name;
    LONGLONG start;
    LONGLONG end;
    const char16_t* titles;
  };
  // An event that touches another at its start or end does not overlap it. With an overlap, the
  // first entry met is replaced at its position and the merge stops, so 60 to 240 replaces A while
  // B stays, even though the new event still reaches into it.
  const Case cases[] = {
      {"identical to A overwrites it in place", 0, 120, u"N,B"},
      {"overlapping A and B overwrites A only", 60, 240, u"N,B"},
      {"inside A overwrites A", 30, 60, u"N,B"},
      {"covering A overwrites A", -60, 150, u"N,B"},
      {"same start as B, shorter, overwrites B", 180, 200, u"A,N"},
      {"ending when A starts goes before A", -60, 0, u"N,A,B"},
      {"starting when A ends goes after A", 120, 180, u"A,N,B"},
      {"in the gap goes between", 130, 170, u"A,N,B"},
      {"starting when B ends goes last", 300, 360, u"A,B,N"},
      {"long after goes last", 1000, 1100, u"A,B,N"},
  };
  for (const Case& c : cases) {
    CEpgList list;
    list.AddEntry(RecordEvent(u"A", 0, 120));
    list.AddEntry(RecordEvent(u"B", 180, 300));
    list.AddEntry(RecordEvent(u"N", c.start, c.end));
    EXPECT_EQ(Titles(list), c.titles) << c.name;
    // The replaced entry must carry the new event's own times, not a union of the old and new
    // ranges.
    for (const CEpgEntry& entry : list.Snapshot()) {
      if (entry.title == u"N") {
        EXPECT_EQ(entry.start.GetTime(), kRecordsBase + c.start * 60) << c.name;
        EXPECT_EQ(entry.end.GetTime(), kRecordsBase + c.end * 60) << c.name;
      }
    }
  }
}

// The merge as a plain walk from the head, to check the list against on any input.
struct Interval {
  LONGLONG start;
  LONGLONG end;
  int id;
};
// Each added event causes one change: replace the first overlap, insert before the first entry it
// ends ahead of, or append. With 0-120 and 180-300 stored, 130-170 passes the first entry without
// a match and is inserted at position 1 because 170 <= 180.
void ReferenceMerge(std::vector<Interval>& stored, Interval added) {
  for (size_t i = 0; i < stored.size(); ++i) {
    const Interval& e = stored[i];
    // The three parts ask whether the new start lies inside the stored event, whether the new end
    // does, and whether the new event covers it. They also decide for empty events: a stored 5-5
    // is covered by an added 5-8 and so is overwritten.
    bool overlap = (added.start >= e.start && added.start < e.end) || (added.end > e.start && added.end <= e.end) ||
                   (added.start <= e.start && added.end >= e.end);
    if (overlap) {
      stored[i] = added;
      return;
    }
    if (added.end <= e.start) {
      stored.insert(stored.begin() + static_cast<std::ptrdiff_t>(i), added);
      return;
    }
  }
  stored.push_back(added);
}

TEST(EpgListTest, MergeMatchesAWalkFromTheHeadOnAnyInput) {
  // Mostly well-formed events in order, with overlaps, empty and reversed events mixed in, so
  // both the ordered fast path and the walk are exercised.
  std::mt19937 random(7);
  for (int round = 0; round < 20; ++round) {
    CEpgList list;
    std::vector<Interval> reference;
    LONGLONG cursor = 0;
    for (int id = 0; id < 300; ++id) {
      LONGLONG start = 0;
      LONGLONG end = 0;
      // Five of the eight outcomes append a well-formed event of 1 to 10 minutes and move the
      // cursor. The others leave the cursor alone: one jumps to an early time, one is empty and
      // one ends 15 minutes before it starts.
      switch (random() % 8) {
        case 0: start = static_cast<LONGLONG>(random() % 400); end = start + static_cast<LONGLONG>(random() % 40); break;
        case 1: start = cursor; end = cursor; break;
        case 2: start = cursor + 10; end = cursor - 5; break;
        default: start = cursor; end = cursor + 1 + static_cast<LONGLONG>(random() % 10); cursor = end; break;
      }
      // In even rounds about three of four events are replaced by a five-minute one at the cursor.
      // Odd rounds keep the wilder mix.
      if (round % 2 == 0 && random() % 4 != 0) {  // half the rounds stay mostly ordered
        start = cursor;
        end = cursor + 5;
        cursor = end;
      }
      // The id serves as the title, so the final comparison tells which of the added events
      // survived at each position.
      CEpgEntry entry = RecordEvent(CString(std::to_string(id).c_str()), start, end);
      list.AddEntry(entry);
      ReferenceMerge(reference, {start, end, id});
    }
    std::vector<CEpgEntry> entries = list.Snapshot();
    // The sizes must be equal before the loop indexes the reference by the list's positions.
    ASSERT_EQ(entries.size(), reference.size()) << "round " << round;
    for (size_t i = 0; i < entries.size(); ++i) {
      std::string id = std::to_string(reference[i].id);
      EXPECT_EQ(entries[i].title, CString(id.c_str())) << "round " << round << " position " << i;
    }
  }
}

TEST(EpgListTest, CopyDayTakesEventsStartingThatLocalDay) {
  // The day the clocks go back in Berlin has 25 hours.
  ScopedTimeZone zone("Europe/Berlin");
  CEpgList list;
  list.serviceId = 77;
  list.frequency = 500;
  // Starts are built from local calendar fields and ends by adding elapsed seconds. The event at
  // 1:30 therefore lasts two real hours and ends at 2:30 local time, after the clocks have gone
  // back.
  auto add = [&](const char16_t* title, int day, int hour, int minute, int minutes) {
    CEpgEntry entry;
    entry.title = title;
    entry.start = CTime(2023, 10, day, hour, minute, 0);
    entry.end = entry.start + CTimeSpan(minutes * 60);
    list.AddEntry(entry);
  };
  // The events are spaced so that none overlaps another, as an overlap would make the merge
  // overwrite one. "last" ends at 0:29 on the 30th, exactly where "next day" begins.
  add(u"late on the 28th", 28, 23, 0, 59);
  add(u"first", 29, 0, 0, 60);
  add(u"across the change", 29, 1, 30, 120);
  add(u"last", 29, 23, 59, 30);
  add(u"next day", 30, 0, 29, 30);

  // The start alone decides the day: "last" belongs to the 29th although it runs past midnight. At
  // 23:59 it also lies more than 24 hours after local midnight, so a day counted as 24 hours would
  // miss it.
  std::unique_ptr<CEpgList> day = list.CopyDay(10, 29);
  ASSERT_TRUE(day);
  EXPECT_EQ(day->serviceId, 77);
  EXPECT_EQ(Titles(*day), u"first,across the change,last");
  EXPECT_EQ(list.GetCount(), 5);

  // A day without events gives an empty list rather than null.
  std::unique_ptr<CEpgList> empty = list.CopyDay(12, 25);
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->GetCount(), 0);
}

TEST(EpgListTest, GetEntryAtHandsOutACopyAndNullOutOfRange) {
  CEpgList list;
  list.AddEntry(RecordEvent(u"A", 0, 10));
  EXPECT_EQ(list.GetEntryAt(-1), nullptr);
  EXPECT_EQ(list.GetEntryAt(1), nullptr);
  std::unique_ptr<CEpgEntry> copy = list.GetEntryAt(0);
  ASSERT_NE(copy, nullptr);
  // Changes to the copy do not reach the list, which the two fresh reads below show.
  copy->title = u"changed";
  copy->SetUiState(5);
  EXPECT_EQ(list.GetEntryAt(0)->title, u"A");
  EXPECT_EQ(list.GetEntryAt(0)->GetUiState(), -1);
  // The stored entry's UI state is set through the list.
  EXPECT_TRUE(list.SetUiStateAt(0, 5));
  EXPECT_FALSE(list.SetUiStateAt(1, 5));
  EXPECT_EQ(list.GetEntryAt(0)->GetUiState(), 5);
  list.RemoveAll();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.GetEntryAt(0), nullptr);
}

TEST(EpgListTest, ReadersKeepTheirCopiesWhileTheGuideThreadRewritesTheList) {
  // The writer overwrites, inserts and clears; a reader's copy never changes under it.
  CEpgList list;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 0; round < 200; ++round) {
      // Each round uses the same fifty time slots, so after the first round events are overwritten
      // in place until the list is cleared again.
      for (LONGLONG i = 0; i < 50; ++i) {
        CEpgEntry entry = RecordEvent(u"event", i * 10, i * 10 + 10);
        entry.description = CString(std::to_string(round).c_str());
        entry.AddAdvisory(ContentRecord());
        list.AddEntry(entry);
      }
      // The last clearing comes in round 180, so the later rounds fill the list again and fifty
      // entries are left at the end.
      if (round % 20 == 0) list.RemoveAll();
    }
    done = true;
  });
  while (!done) {
    int count = list.GetCount();
    for (int i = 0; i < count; i += 7) {
      std::unique_ptr<CEpgEntry> copy = list.GetEntryAt(i);
      // The writer may clear the list between the count and this call, so a null here is a normal
      // result and not a failure.
      if (!copy) continue;
      const CString description = copy->description;
      // Yielding gives the writer a chance to replace the stored entry between the two looks at
      // the copy.
      std::this_thread::yield();
      EXPECT_EQ(copy->description, description);
      EXPECT_EQ(copy->end - copy->start, CTimeSpan(600));
      ASSERT_NE(copy->GetFirstAdvisory(), nullptr);
      EXPECT_EQ(copy->GetFirstAdvisory()->pairs.size(), 2u);
    }
    for (const CEpgEntry& entry : list.Snapshot()) EXPECT_EQ(entry.title, u"event");
  }
  // The final count is fixed only after the writer has finished, so the join comes first.
  writer.join();
  EXPECT_EQ(list.GetCount(), 50);
}

TEST(EpgListTest, DamagedListsFailWithArchiveErrorsOnly) {
  // Every cut and every flipped byte of the list fixture loads or throws the archive's error;
  // nothing crashes or leaks (checked under the sanitizers).
  VirtualClock clock(kRecordsBase * 1000);
  const std::vector<BYTE> full = HexBytes(kList);
  // The fixture is 131 bytes long and its last field is needed, so each shorter prefix, the empty
  // one included, must end in an archive error.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    std::vector<BYTE> bytes(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_THROW(LoadObject<CEpgList>(bytes), CArchiveException) << "cut at " << cut;
  }
  for (size_t at = 0; at < full.size(); ++at) {
    // The three masks flip the lowest bit, the highest bit and the whole byte, which makes 393
    // variants. Some still load, for instance when only a letter of a title changes, so no
    // exception is demanded. An exception of another type is not caught here and fails the test.
    for (BYTE flip : {0x01, 0x80, 0xFF}) {
      std::vector<BYTE> bytes = full;
      bytes[at] ^= flip;
      try {
        LoadObject<CEpgList>(bytes);
      } catch (const CArchiveException&) {
      }
    }
  }
}

TEST(EpgListTest, HugeStoredCountsAreRefusedBeforeAnyAllocation) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Ends right after the list's two keys, so that the next four bytes are read as the entry count.
  const std::string listHead = "FFFF 0200 0800 434570674C697374 01000000 02000000";
  const Case cases[] = {
      {"entry count", listHead + "FFFFFF7F"},
      {"negative entry count", listHead + "FFFFFFFF"},
      {"advisory count", "FFFF 0100 0900 43457067456E747279 FFFF FFFFFF7F"},
      {"pair count", "FFFF 0100 0F00 43457067417473634341456E747279 01000000 00 00 00 00 FFFFFF7F"},
      {"title length", "FFFF 0100 0900 43457067456E747279 0000 FFFEFF FF FFFF FFFFFF7F"},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes = HexBytes(c.bytes);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    // Should an object come back after all, the delete frees it, so a failed expectation does not
    // also leak.
    EXPECT_THROW(delete ar.ReadOwnedObject(nullptr), CArchiveException) << c.name;
  }
}

}  // namespace
