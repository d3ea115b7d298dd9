// Recording catalogue records: their bytes in both object forms and the same-recording rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/data/rec_records.h"
#include "player/data/tests/test_epg_support.h"

namespace {


// In hex this is 0x6553F100, stored low byte first as 00F15365 and padded to eight bytes; 3600
// more gives 0x6553FF10.
constexpr LONGLONG kBase = 1700000000;  // 2023-11-14 22:13:20 UTC

// The body up to the number of files.
const char* const kRecordHead =
    "FFFEFF 01 5400"               // title "T"
    "FFFEFF 01 3500"               // channel "5"
    "FFFEFF 01 7800"               // third text "x"
    "0A000080 00F1536500000000"    // start 1700000000
    "0A000080 10FF536500000000"    // end 1700003600
    "FFFEFF 00"                    // fourth text empty
    "02000000"                     // format code 2
    "03000000"                     // status 3 (stopped early)
    "04000000"                     // fifth number 4
    "05000000"                     // input type 5
    "06000000";                    // program number 6
// The head is kept apart so that other tests can put a bad file count behind it. A text is stored
// as its mark, a character count and two bytes per character, so "a.ts" has count 4 and eight
// bytes.
const std::string kRecordBody = std::string(kRecordHead) +
    "02000000"                     // two files, bodies without object tags
    "FFFEFF 04 6100 2E00 7400 7300" //   path "a.ts"
    "01000000"                     //   state 1
    "FFFEFF 04 6200 2E00 7400 7300" //   path "b.ts"
    "00000000";                    //   state 0

const char* const kNewClassTag = "FFFF 0100 0C00 43526563 50726F67 496E666F";  // "CRecProgInfo", schema 1
const char* const kClassBackReference = "0180";                                // class 1 again

// These values must agree with kRecordHead and kRecordBody field by field. The fourth text is left
// unset because the bytes hold it as empty.
CRecProgInfo Record() {
  CRecProgInfo record;
  record.title = u"T";
  record.channel = u"5";
  record.text3 = u"x";
  record.start = CTime(kBase);
  record.end = CTime(kBase + 3600);
  record.formatCode = 2;
  record.status = CRecProgInfo::stoppedEarly;
  record.number5 = 4;
  record.inputType = 5;
  record.programNumber = 6;
  record.files.emplace_back(u"a.ts", true);
  // This path is given as a narrow string and the one before as a wide one; both must be stored
  // with two bytes per character.
  record.files.emplace_back("b.ts", false);
  return record;
}

// Stricter than IsSameRecording: every file path and state must match exactly. The device index is
// left out because it is not part of the stored bytes. Comparing the sizes first keeps the loop
// within both lists.
bool SameStoredFields(const CRecProgInfo& a, const CRecProgInfo& b) {
  if (a.files.size() != b.files.size()) return false;
  for (size_t i = 0; i < a.files.size(); ++i) {
    if (a.files[i].path != b.files[i].path || a.files[i].state != b.files[i].state) return false;
  }
  return a.title == b.title && a.channel == b.channel && a.text3 == b.text3 && a.start == b.start && a.end == b.end &&
         a.text4 == b.text4 && a.formatCode == b.formatCode && a.status == b.status && a.number5 == b.number5 &&
         a.inputType == b.inputType && a.programNumber == b.programNumber;
}

TEST(RecProgInfoTest, BothObjectFormsMatchTheLayout) {
  // One archive writing two records: the first carries the class, the second refers back to it.
  CRecProgInfo first = Record();
  CRecProgInfo second = Record();
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  // Both records go through one archive, since the back-reference exists only within the archive
  // that has already written the class. The casts select the operator for object pointers, which
  // writes the tag before the body.
  ar << static_cast<const CObject*>(&first) << static_cast<const CObject*>(&second);
  // The archive buffers its output, so it has to be closed before the bytes of the memory file are
  // compared.
  ar.Close();
  const std::vector<BYTE> expected =
      HexBytes(std::string(kNewClassTag) + kRecordBody + kClassBackReference + kRecordBody);
  EXPECT_EQ(file.Data(), expected);

  CMemFile in(expected.data(), static_cast<UINT>(expected.size()));
  CArchive reader(&in, CArchive::load);
  for (int i = 0; i < 2; ++i) {
    // The caller owns the record that is returned, so it is held in a unique_ptr, which also frees
    // it when an assertion ends the test early.
    std::unique_ptr<CRecProgInfo> record(ReadRecProgInfo(reader));
    ASSERT_TRUE(record) << "record " << i;
    EXPECT_TRUE(SameStoredFields(*record, first)) << "record " << i;
  }
  EXPECT_THROW(ReadRecProgInfo(reader), CArchiveException);  // the end of the catalogue
}

TEST(RecProgInfoTest, FileStateReadsSetOnlyFromOne) {
  struct Case {
    const char* stored;
    bool state;
  };
  for (Case c : {Case{"01000000", true}, Case{"00000000", false}, Case{"02000000", false}, Case{"FFFFFFFF", false}}) {
    std::vector<BYTE> bytes = HexBytes(std::string("FFFEFF 01 6100") + c.stored);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    // The object starts with another path and a state of true, so the checks prove that loading
    // replaces both, and that 2 and -1 switch the state off and do not leave it alone.
    CRecFileState state(u"old", true);
    state.Serialize(ar);
    EXPECT_EQ(state.state, c.state) << c.stored;
    EXPECT_EQ(state.path, u"a");
  }
}

TEST(RecProgInfoTest, OtherClassesAndObjectReferencesAreRefused) {
  struct Case {
    const char* name;
    std::string bytes;
    // These records are read first without a check, so that the fault is expected exactly at the
    // next one.
    int goodRecords;  // read before the fault
    int cause;
  };
  // Classes and objects share one numbering in an archive: the class takes 1 and the first record
  // 2, so 0200 points at that record and is refused. The counts FFFFFFFF and FFFFFF7F are -1 and
  // 2147483647, which fail for different causes.
  const Case cases[] = {
      {"another class", "FFFF 0100 0D00 43526563 46696C65 5374617465 FFFEFF 00 00000000", 0,
       CArchiveException::badClass},
      {"wrong schema", std::string("FFFF 0200 0C00 43526563 50726F67 496E666F") + kRecordBody, 0,
       CArchiveException::badSchema},
      {"reference to an earlier object", std::string(kNewClassTag) + kRecordBody + "0200", 1,
       CArchiveException::badIndex},
      {"negative file count", std::string(kNewClassTag) + kRecordHead + "FFFFFFFF", 0, CArchiveException::badIndex},
      // Refused before room for the files is reserved.
      {"file count beyond the bytes left", std::string(kNewClassTag) + kRecordHead + "FFFFFF7F", 0,
       CArchiveException::endOfFile},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> bytes = HexBytes(c.bytes);
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    CArchive ar(&file, CArchive::load);
    for (int i = 0; i < c.goodRecords; ++i) delete ReadRecProgInfo(ar);
    try {
      delete ReadRecProgInfo(ar);
      // Reached only if the read did not throw, so a fault that is silently accepted fails the
      // test too.
      ADD_FAILURE() << c.name << ": no fault";
    } catch (const CArchiveException& error) {
      EXPECT_EQ(error.m_cause, c.cause) << c.name;
    }
  }
}

TEST(RecProgInfoTest, CopyTakesTheDeviceIndexAssignmentKeepsItsOwn) {
  CRecProgInfo source = Record();
  source.deviceIndex = 3;
  CRecProgInfo copy(source);
  EXPECT_EQ(copy.deviceIndex, 3);
  EXPECT_TRUE(SameStoredFields(copy, source));

  CRecProgInfo target;
  target.deviceIndex = 8;
  // The target begins with a file of its own, so the comparison below also shows that assignment
  // replaces the list and does not add to it.
  target.files.emplace_back(u"old.ts", false);
  target = source;
  // The index stays 8 although the source has 3, while the copy constructor above took over the 3.
  EXPECT_EQ(target.deviceIndex, 8);
  EXPECT_TRUE(SameStoredFields(target, source));
}

TEST(RecProgInfoTest, SameRecordingRules) {
  // CTime built from calendar fields uses local time, so the zone is fixed to keep the test
  // independent of the machine.
  ScopedTimeZone zone("UTC");
  // Second 30 lies mid-minute, so shifts of one or two seconds stay within 10:00. The two-second
  // case therefore fails by the distance and not by a change of minute.
  const CTime end(2024, 3, 5, 10, 0, 30);
  struct Case {
    const char* name;
    void (*change)(CRecProgInfo&);
    bool same;
  };
  // Each case changes one thing. The file cases show that paths are compared without regard to
  // case, that a shorter or empty list still matches, and that a different first path does not.
  const Case cases[] = {
      {"identical", [](CRecProgInfo&) {}, true},
      {"end one second later, same minute", [](CRecProgInfo& r) { r.end += CTimeSpan(1); }, true},
      {"end one second earlier", [](CRecProgInfo& r) { r.end -= CTimeSpan(1); }, true},
      {"end two seconds later", [](CRecProgInfo& r) { r.end += CTimeSpan(2); }, false},
      {"end in another month", [](CRecProgInfo& r) { r.end = CTime(2024, 4, 5, 10, 0, 30); }, false},
      {"start a second apart", [](CRecProgInfo& r) { r.start += CTimeSpan(1); }, false},
      {"title differs in case", [](CRecProgInfo& r) { r.title = u"t"; }, false},
      {"channel differs", [](CRecProgInfo& r) { r.channel = u"6"; }, false},
      {"third text differs", [](CRecProgInfo& r) { r.text3 = u"y"; }, false},
      {"fourth text differs", [](CRecProgInfo& r) { r.text4 = u"z"; }, false},
      {"format code differs", [](CRecProgInfo& r) { r.formatCode = 9; }, false},
      {"status differs", [](CRecProgInfo& r) { r.status = 1; }, false},
      {"fifth number differs", [](CRecProgInfo& r) { r.number5 = 9; }, false},
      {"input type differs", [](CRecProgInfo& r) { r.inputType = 9; }, false},
      {"program number differs", [](CRecProgInfo& r) { r.programNumber = 9; }, false},
      {"file paths differ in case only", [](CRecProgInfo& r) { r.files[1].path = u"B.TS"; }, true},
      {"one file fewer", [](CRecProgInfo& r) { r.files.pop_back(); }, true},
      {"no files at all", [](CRecProgInfo& r) { r.files.clear(); }, true},
      {"first file differs", [](CRecProgInfo& r) { r.files[0].path = u"c.ts"; }, false},
      {"file states differ", [](CRecProgInfo& r) { r.files[0].state = false; }, true},
      {"device index differs", [](CRecProgInfo& r) { r.deviceIndex = 5; }, true},
  };
  for (const Case& c : cases) {
    CRecProgInfo a = Record();
    a.end = end;
    CRecProgInfo b = a;
    c.change(b);
    EXPECT_EQ(a.IsSameRecording(b), c.same) << c.name;
    // The rule must give the same answer from either side, which matters for file lists of
    // different length, where either record may be the shorter one.
    EXPECT_EQ(b.IsSameRecording(a), c.same) << c.name << " (reversed)";
  }

  // Ends of 10:00:59 and 10:01:00 are a second apart but in different minutes.
  CRecProgInfo a = Record();
  // One second is within the tolerance shown above, so only the change from minute 0 to minute 1
  // can make these two differ.
  a.end = CTime(2024, 3, 5, 10, 0, 59);
  CRecProgInfo b = a;
  b.end = CTime(2024, 3, 5, 10, 1, 0);
  EXPECT_FALSE(a.IsSameRecording(b));
}

}  // namespace
