// Finders, neighbour stepping, sorting, editing and cloning of a program list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "player/data/program_infos.h"

namespace fs = std::filesystem;
using namespace KORVAN::PROGRAM;

namespace {

// A record as the finders see it.
struct Row {
  LONG uid;
  const char16_t* ch;
  LONG enable;
  LONG isscramble;
  // The case tables pair this with the class asked for: kinds 2 and 7 pass as class 1, kinds 3 and
  // 4 as class 2, and class 0 does not filter by kind.
  LONG servicetype;
};

// Returns a bare heap record that callers hand straight to Add or Insert; no test deletes one
// itself. The fields are written directly, without going through setters such as SetEnable that
// mark a record as changed.
BaseProgramInfo* Make(const Row& s) {
  auto* record = new BaseProgramInfo();
  record->uid = s.uid;
  record->ch = s.ch;
  record->enable = s.enable;
  record->isscramble = s.isscramble;
  record->servicetype = s.servicetype;
  return record;
}

// Every list lives under a temporary HOME, so nothing reaches the user's files.
class ListOps : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "listops-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable string
    // and not a literal.
    home_ = mkdtemp(pattern.data());
    // The old value is copied before setenv runs, because the pointer from getenv may no longer be
    // valid once the environment changes.
    if (const char* old = std::getenv("HOME")) oldHome_ = old;
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    if (oldHome_) ::setenv("HOME", oldHome_->c_str(), 1);
    // With an error code passed in, remove_all reports failure without throwing, so a clean-up
    // problem does not fail the test.
    std::error_code ignored;
    fs::remove_all(home_, ignored);
  }
  // An unchanged list of the records, stored nowhere yet.
  std::unique_ptr<ProgramInfos> List(const std::vector<Row>& rows) {
    auto list = std::make_unique<ProgramInfos>(CString((home_ / "list.xml").string().c_str()));
    for (const Row& s : rows) list->Add(Make(s));
    // Adding records must not count as a change here: later checks of the flag should see only
    // what the test itself did.
    list->ClearModified();
    return list;
  }
  fs::path home_;
  // Empty means HOME was not set at all, which differs from HOME set to an empty text.
  std::optional<std::string> oldHome_;
};

// The uid found, or the exception's text.
template <typename Call>
std::string Outcome(Call call) {
  // Turning both results into text lets one expected column hold either a uid or an error message.
  // The uid is read inside the try block; an exception of another type passes through and fails
  // the test.
  try {
    return std::to_string(call()->uid);
  } catch (const std::invalid_argument& e) {
    return e.what();
  }
}

// The tests compare these messages in full, so rewording one in the list code breaks them.
const std::string kNotFound = "ProgramInfos::Find : Object Not Found";
const std::string kDisabled = "Disable Object";
const std::string kNoProgram = "No Any Program Information";

// The rows fix which records the search passes over and which end it. A disabled record or one of
// the wrong class is skipped, so a later record with the same text can still be found. A scrambled
// record that may not be shown ends the search: in the second row uid 2 is clear and enabled, yet
// the result is "not found".
TEST_F(ListOps, FindByChannelText) {
  struct Case {
    const char* name;
    std::vector<Row> records;
    const char16_t* ch;
    // 0 takes any kind, 1 asks for television and 2 for radio. A class outside these, such as 5,
    // finds nothing even when the text matches.
    INT serviceClass;
    BOOL showScrambled;
    std::string expected;
  };
  const Case cases[] = {
      {"disabled first, enabled second", {{1, u"5", 0, 0, 1}, {2, u"5", 1, 0, 1}}, u"5", 0, 0, "2"},
      {"scrambled first hides the rest", {{1, u"5", 1, 1, 1}, {2, u"5", 1, 0, 1}}, u"5", 0, 0, kNotFound},
      {"scrambled first shown", {{1, u"5", 1, 1, 1}, {2, u"5", 1, 0, 1}}, u"5", 0, 1, "1"},
      {"radio asked, television only", {{1, u"5", 1, 0, 2}}, u"5", 2, 0, kNotFound},
      {"radio asked, found after television", {{1, u"5", 1, 0, 2}, {2, u"5", 1, 0, 4}}, u"5", 2, 0, "2"},
      {"television kinds 1, 2 and 7", {{1, u"5", 1, 0, 4}, {2, u"5", 1, 0, 7}}, u"5", 1, 0, "2"},
      {"radio kind 3", {{1, u"5", 1, 0, 3}}, u"5", 2, 0, "1"},
      {"class 5 never matches", {{1, u"5", 1, 0, 2}}, u"5", 5, 1, kNotFound},
      {"exact text", {{1, u"05", 1, 0, 2}, {2, u"5.1", 1, 0, 2}}, u"5", 0, 1, kNotFound},
      {"empty list", {}, u"5", 0, 1, kNotFound},
  };
  for (const Case& c : cases) {
    auto list = List(c.records);
    EXPECT_EQ(c.expected, Outcome([&] { return list->Find(CString(c.ch), c.serviceClass, c.showScrambled); }))
        << c.name;
  }
}

TEST_F(ListOps, FindByUidAndByFrequency) {
  // Two records share uid 3, the first scrambled and the second clear. Asking for 3 without
  // scrambled records gives "not found", which shows that the first match decides. A disabled
  // match has its own message here, whereas the search by channel text steps over it.
  auto list = List({{1, u"1", 1, 0, 2}, {2, u"2", 0, 0, 2}, {3, u"3", 1, 1, 2}, {3, u"4", 1, 0, 2}});
  for (int i = 0; i < list->GetCount(); ++i) {
    // The four records get 474000, 482000, 490000 and 498000, with service ids 100 to 103, so each
    // pair belongs to one record only.
    list->GetProgram(i)->tuning.frequency = 474000 + 8000 * i;
    list->GetProgram(i)->tuning.offset = 167;
    list->GetProgram(i)->serviceid = 100 + i;
  }
  struct Case {
    LONG uid;
    BOOL show;
    std::string expected;
  };
  const Case cases[] = {
      {1, 0, "1"}, {2, 1, kDisabled}, {3, 1, "3"}, {3, 0, kNotFound}, {9, 1, kNotFound},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, Outcome([&] { return list->Find(c.uid, c.show); })) << "uid " << c.uid;
    // The same record by its raw frequency (offset left out) and service id.
    if (c.uid <= 3) {
      // The first three records stand at index uid - 1: uid 3 is index 2, thus frequency 490000
      // and service id 102. Uid 9 has no record and is kept out by the condition above.
      int i = c.uid - 1;
      EXPECT_EQ(c.expected, Outcome([&] { return list->Find(474000 + 8000 * i, 100 + i, c.show); }))
          << "frequency of uid " << c.uid;
    }
  }
  // 474167 is 474000 plus the offset of 167, the sum that GetFrequency(FALSE) gives, and it must
  // not match.
  EXPECT_EQ(kNotFound, Outcome([&] { return list->Find(474167, 100, 1); }));
  // Frequency of the first record, service id of the second: both have to match in the same
  // record.
  EXPECT_EQ(kNotFound, Outcome([&] { return list->Find(474000, 101, 1); }));
}

// The search starts beside the current record and runs on past the end of the list. Down for radio
// from uid 1 wraps to 5, which is television, and stops at 4. Up for television from uid 2 passes
// 3 (scrambled) and 4 (radio) and stops at 5.
TEST_F(ListOps, GetNeighbourStepsWithWrapAround) {
  // uid 1 … 5; 3 is scrambled, 4 a radio service.
  const std::vector<Row> five = {
      {1, u"1", 1, 0, 2}, {2, u"2", 1, 0, 2}, {3, u"3", 1, 1, 2}, {4, u"4", 1, 0, 4}, {5, u"5", 1, 0, 2}};
  struct Case {
    const char* name;
    std::vector<Row> records;
    BOOL up;
    // Uid of the record to step from. One that is not in the list, such as 42, gives the first
    // record.
    LONG uid;
    BOOL show;
    INT serviceClass;
    std::string expected;
  };
  // When only the current record qualifies, the result depends on direction and position. Stepping
  // up from index 0 throws, while stepping up from index 1, or down from either, returns the
  // current record itself. The one-record rows show the same difference, so a rewrite of the loop
  // has to keep it.
  const Case cases[] = {
      {"up", five, 1, 1, 0, 0, "2"},
      {"up skips scrambled", five, 1, 2, 0, 0, "4"},
      {"up shows scrambled", five, 1, 2, 1, 0, "3"},
      {"up television only", five, 1, 2, 0, 1, "5"},
      {"up from the last wraps", five, 1, 5, 0, 0, "1"},
      {"down from the first wraps", five, 0, 1, 0, 0, "5"},
      {"down radio", five, 0, 1, 0, 2, "4"},
      {"down skips scrambled", five, 0, 4, 0, 0, "2"},
      {"unknown uid gives the first", five, 1, 42, 0, 0, "1"},
      {"class 7 takes every kind", five, 1, 3, 0, 7, "4"},
      {"only current qualifies, up from 0", {{1, u"1", 1, 0, 2}, {2, u"2", 0, 0, 2}}, 1, 1, 0, 0, kNoProgram},
      {"only current qualifies, up from 1", {{1, u"1", 0, 0, 2}, {2, u"2", 1, 0, 2}, {3, u"3", 0, 0, 2}}, 1, 2, 0, 0, "2"},
      {"only current qualifies, down from 0", {{1, u"1", 1, 0, 2}, {2, u"2", 0, 0, 2}}, 0, 1, 0, 0, "1"},
      {"only current qualifies, down from 1", {{1, u"1", 0, 0, 2}, {2, u"2", 1, 0, 2}}, 0, 2, 0, 0, "2"},
      {"one record, up", {{7, u"1", 1, 0, 2}}, 1, 7, 0, 0, kNoProgram},
      {"one record, down", {{7, u"1", 1, 0, 2}}, 0, 7, 0, 0, "7"},
      {"down past scrambled at 0", {{1, u"1", 1, 1, 2}, {2, u"2", 1, 0, 2}, {3, u"3", 1, 0, 2}}, 0, 2, 0, 0, "3"},
      {"nothing qualifies", {{1, u"1", 0, 0, 2}, {2, u"2", 1, 1, 2}}, 0, 1, 0, 0, kNoProgram},
      {"empty list", {}, 1, 1, 1, 0, kNoProgram},
      {"current disqualified, fallback to first", {{1, u"1", 1, 0, 2}, {2, u"2", 1, 0, 4}}, 1, 2, 0, 1, "1"},
  };
  for (const Case& c : cases) {
    auto list = List(c.records);
    EXPECT_EQ(c.expected, Outcome([&] { return list->GetNeighbour(c.up, c.uid, c.show, c.serviceClass); }))
        << c.name;
  }
}

TEST_F(ListOps, SortOrdersByMajorThenMinorAndKeepsTheChangedFlag) {
  // Channel texts compare as numbers, part by part: "9" comes before "10", and "2.10" after "2.1"
  // because minor 10 is greater than 1. A text without a minor part precedes those with one, and
  // "abc" sorts as 0, between -3 and 2.
  auto list = List({{1, u"10", 1, 0, 2}, {2, u"9", 1, 0, 2}, {3, u"2.10", 1, 0, 2}, {4, u"2.1", 1, 0, 2},
                    {5, u"2", 1, 0, 2}, {6, u"abc", 1, 0, 2}, {7, u" -3", 1, 0, 2}});
  list->Sort();
  std::vector<std::string> order;
  for (int i = 0; i < list->GetCount(); ++i) order.push_back(list->GetProgram(i)->ch.ToUtf8());
  EXPECT_EQ((std::vector<std::string>{" -3", "abc", "2", "2.1", "2.10", "9", "10"}), order);
  EXPECT_FALSE(list->IsModified());
}

TEST_F(ListOps, EditingMarksTheListChanged) {
  auto list = List({{1, u"1", 1, 0, 2}, {2, u"2", 1, 0, 2}});
  // An index past the end appends: with two records, 99 puts the new one at index 2.
  list->Insert(99, Make({3, u"3", 1, 0, 2}));
  EXPECT_EQ(3, list->GetProgram(2)->uid);
  EXPECT_TRUE(list->changed);
  list->Insert(0, Make({4, u"4", 1, 0, 2}));
  EXPECT_EQ(4, list->GetProgram(0)->uid);

  list->ClearModified();
  // The list now holds uids 4, 1, 2, 3, so 4 is the first index past the end. Indexes out of range
  // are ignored and leave the flag clear.
  list->RemoveAt(4);
  list->RemoveAt(-1);
  EXPECT_EQ(4, list->GetCount());
  EXPECT_FALSE(list->changed);
  list->RemoveAt(1);
  EXPECT_EQ(2, list->GetProgram(1)->uid);
  EXPECT_TRUE(list->changed);

  list->ClearModified();
  // Never added to the list, so Remove must neither drop a record nor raise the flag.
  BaseProgramInfo stranger;
  list->Remove(&stranger);
  EXPECT_FALSE(list->changed);
  list->Remove(list->GetProgram(0));
  EXPECT_EQ(2, list->GetCount());
  EXPECT_TRUE(list->changed);

  list->ClearModified();
  list->RemoveAll();
  EXPECT_EQ(0, list->GetCount());
  EXPECT_TRUE(list->changed);
}

TEST_F(ListOps, HeaderSettersAndGetters) {
  auto list = List({});
  // Member pointers let one loop check each setter against the field it writes. The field is taken
  // as const because the test only reads it.
  struct Setter {
    void (ProgramInfos::*set)(const CString&);
    const CString ProgramInfos::*field;
  };
  for (const Setter& s : {Setter{&ProgramInfos::SetUser, &ProgramInfos::user},
                          Setter{&ProgramInfos::SetType, &ProgramInfos::type},
                          Setter{&ProgramInfos::SetSubtype, &ProgramInfos::subtype}}) {
    // Cleared on each pass, or the flag raised by the previous setter would hide one that fails to
    // raise it.
    list->ClearModified();
    ((*list).*s.set)(u"value");
    EXPECT_EQ("value", ((*list).*s.field).ToUtf8());
    EXPECT_TRUE(list->changed);
  }
  list->name = u"n";
  list->device = u"d";
  EXPECT_EQ("n", list->GetName().ToUtf8());
  EXPECT_EQ("d", list->GetDevice().ToUtf8());
  EXPECT_EQ("value", list->GetSubtype().ToUtf8());
  EXPECT_EQ((home_ / "list.xml").string(), list->GetFileName().ToUtf8());
  // The number is read from the start of the text: leading blanks are skipped, anything after the
  // digits is ignored, and a text without a number gives 0.
  for (const auto& [text, code] : std::vector<std::pair<const char16_t*, INT>>{
           {u"886", 886}, {u" 44x", 44}, {u"-1", -1}, {u"", 0}, {u"abc", 0}}) {
    list->country = text;
    EXPECT_EQ(code, list->GetCountryCode()) << CString(text).ToUtf8();
  }
}

TEST_F(ListOps, ClearModifiedClearsEveryRecord) {
  auto list = List({{1, u"1", 1, 0, 2}});
  // Only the record's own flag is raised here, so IsModified has to look at the records as well as
  // the list, and ClearModified has to reset both.
  list->GetProgram(0)->SetEnable(0);
  EXPECT_TRUE(list->IsModified());
  list->ClearModified();
  EXPECT_FALSE(list->IsModified());
  EXPECT_FALSE(list->GetProgram(0)->changed);
}

TEST_F(ListOps, DeleteFileRemovesTheFileAndLeavesTheListUnchanged) {
  const fs::path file = home_ / "list.xml";
  {
    auto list = List({{1, u"1", 1, 0, 2}});
    list->changed = 1;
    ASSERT_EQ(1, list->Save());
    ASSERT_TRUE(fs::exists(file));
    // Leaves an unsaved edit pending, so that the check after DeleteFile proves the flag was
    // cleared and was not merely clear already.
    list->GetProgram(0)->SetEnable(0);
    EXPECT_TRUE(list->DeleteFile());
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(list->IsModified());
    // The file is already gone, so a second call reports failure.
    EXPECT_FALSE(list->DeleteFile());
  }
  // Destroying it wrote nothing back.
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(ListOps, CloneCopiesHeaderAndBasicFieldsUnderAGeneratedName) {
  auto list = List({{1, u"1", 1, 0, 2}, {2, u"2.1", 1, 1, 4}});
  // Written straight to the fields, since setters such as SetUser would raise the flag and spoil
  // the later check that cloning leaves the source unmodified.
  list->name = u"old";
  list->user = u"u";
  list->device = u"dev";
  list->type = u"digital";
  list->subtype = u"dvbt";
  list->country = u"49";
  list->region = u"r";
  list->tvout = u"PAL_B";
  list->join = u"j";
  BaseProgramInfo* source = list->GetProgram(1);
  source->tuning.frequency = 474000;
  source->tuning.offset = 167;
  source->serviceid = 28106;
  // From here on the values are ones the clone must not take over. Each differs from the empty or
  // zero value expected in the copy, so a field copied by mistake shows up.
  source->SatelliteName = u"Astra";
  source->switchCommand.rid = 5;
  source->deviceColours.push_back({});
  source->ratings.push_back({});
  source->videotype = 2;

  // The caller owns the returned list.
  std::unique_ptr<ProgramInfos> clone(list->CloneAs(u"new"));
  EXPECT_EQ("new", clone->name.ToUtf8());
  for (auto field : {&ProgramInfos::user, &ProgramInfos::device, &ProgramInfos::type, &ProgramInfos::subtype,
                     &ProgramInfos::country, &ProgramInfos::region, &ProgramInfos::tvout, &ProgramInfos::join}) {
    EXPECT_EQ(((*list).*field).ToUtf8(), ((*clone).*field).ToUtf8());
  }
  const std::string path = clone->GetFileName().ToUtf8();
  EXPECT_NE(list->GetFileName().ToUtf8(), path);
  // Position 0 means the path starts with this folder, which lies under the temporary HOME set in
  // SetUp.
  EXPECT_EQ(0u, path.find((home_ / "Documents" / "Korvan" / "PI_").string())) << path;
  EXPECT_EQ(".xml", path.substr(path.size() - 4));
  EXPECT_TRUE(clone->changed);

  ASSERT_EQ(2, clone->GetCount());
  const BaseProgramInfo* copy = clone->GetProgram(1);
  // The clone holds records of its own; sharing them would let an edit in one list reach the
  // other.
  EXPECT_NE(source, copy);
  EXPECT_EQ("2.1", copy->ch.ToUtf8());
  EXPECT_EQ(2, copy->uid);
  EXPECT_EQ(1, copy->isscramble);
  EXPECT_EQ(4, copy->servicetype);
  // 474000 plus 167: both the frequency and its offset were copied.
  EXPECT_EQ(474167, copy->GetFrequency(FALSE));
  EXPECT_EQ(28106, copy->serviceid);
  EXPECT_TRUE(copy->SatelliteName.IsEmpty());
  EXPECT_EQ(0, copy->switchCommand.rid);
  EXPECT_TRUE(copy->deviceColours.empty());
  EXPECT_TRUE(copy->ratings.empty());
  EXPECT_EQ(0, copy->videotype);
  // The source list is untouched; the clone is not written until saved.
  EXPECT_FALSE(list->IsModified());
  EXPECT_FALSE(fs::exists(path));
  // Without its changed flag the clone has nothing left to write when it is destroyed.
  clone->ClearModified();
}

}  // namespace
