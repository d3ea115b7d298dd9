// The program collector: start-up over a list folder, which files it takes up, handing out and
// filtering lists, adding, removing and reloading, and the country index it forwards to.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/utf.h"
#include "player/data/program_collector.h"
#include "player/data/tests/satellite_test_support.h"
#include "player/data/tests/test_epg_support.h"

namespace fs = std::filesystem;
using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramCollector;
using KORVAN::PROGRAM::ProgramInfos;
using satellite_test::ReadBytes;
using satellite_test::ScratchFolder;
using satellite_test::WriteBytes;

namespace {

// Ids that are no dialling codes, so the index's names are the display names.
const char kCollectorIndex[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><countries>"
    "<country id=\"9\" iso3=\"NIN\"><name>Same</name><ac3>1</ac3><regions><region>North</region></regions></country>"
    "<country id=\"2\" iso3=\"TWO\"><name>Zulu</name></country>"
    "<country id=\"3\" iso3=\"THR\"><name>Same</name><audio min=\"87500\" max=\"108000\">2</audio></country>"
    "<country id=\"8\" iso3=\"EIG\"><name>Alpha</name><cablechannelplans>1</cablechannelplans></country>"
    "</countries>";

// Tests that need list files write them first and call Start() afterwards, because the constructor
// is what reads the folder. A collector held in a local variable is destroyed at the end of the
// test body, before TearDown and before scratch_ goes, so lists that save themselves on
// destruction still find their folder.
class CollectorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Generated lists and temporary files stay inside the scratch folder.
    for (const char* name : {"HOME", "TMPDIR"}) {
      // The value is copied at once, since a later setenv may invalidate the pointer getenv
      // returned. An empty optional keeps "was not set" apart from "was set to an empty text".
      const char* value = std::getenv(name);
      saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", scratch_.path().c_str(), 1);
    fs::create_directories(scratch_.path() / "tmp");
    ::setenv("TMPDIR", (scratch_.path() / "tmp").c_str(), 1);
    // The index folder and the list folder are kept apart: NativeIndex.xml has ".xml" in its name,
    // so inside "lists" it would be taken up as a list too.
    fs::create_directories(scratch_.path() / "native");
    fs::create_directories(scratch_.path() / "lists");
    WriteBytes(scratch_.path() / "native/NativeIndex.xml", kCollectorIndex);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so later tests would inherit the scratch
    // paths. A variable that was not set before is removed again, not left empty.
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }

  // The trailing slash matters here and in listFolder(), because file names are appended to the
  // text directly.
  CString nativeFolder() const { return Utf8ToUtf16((scratch_.path() / "native").string() + "/"); }
  CString listFolder() const { return Utf8ToUtf16((scratch_.path() / "lists").string() + "/"); }
  CString listPath(const std::string& name) const { return listFolder() + CString(name.c_str()); }

  // A saved list of `count` programs with this header.
  void MakeList(const std::string& file, const char16_t* name, const char16_t* device, const char16_t* subtype,
                int count = 2) {
    // This list lives only inside the helper, so it is gone before the test starts a collector and
    // the file is all that remains of it.
    ProgramInfos list(listPath(file));
    list.name = name;
    list.device = device;
    list.subtype = subtype;
    for (int n = 1; n <= count; ++n) {
      // Add is handed the raw pointer and nothing here deletes the program, so the list must own
      // it.
      auto* program = new BaseProgramInfo;
      program->SetUid(n);
      program->SetChannelNumber(n);
      // User names are the list name followed by the number: for "One" with two programs they are
      // "One1" and "One2".
      program->username = CString(name) + CString(std::to_string(n).c_str());
      list.Add(program);
    }
    // A failed ASSERT leaves only this helper, not the test that called it; the file name in the
    // message tells which list could not be written.
    ASSERT_EQ(list.Save(), 1) << file;
  }

  // The collector is returned in a unique_ptr so that a test can destroy it early with reset() and
  // then look at what its destructor wrote.
  std::unique_ptr<ProgramCollector> Start() {
    return std::make_unique<ProgramCollector>(nativeFolder(), listFolder());
  }

  // Turns the lookup's exception into a yes or no. Only std::invalid_argument counts as "not
  // held"; another exception type passes through and fails the test.
  static bool Holds(const ProgramCollector& collector, const CString& path) {
    try {
      collector.GetProgramInfos(path);
      return true;
    } catch (const std::invalid_argument&) {
      return false;
    }
  }

  ScratchFolder scratch_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(CollectorTest, StartUpLoadsEveryListOfTheFolder) {
  // List n holds n programs, so lists swapped between paths show up in the count. Odd numbers go
  // to Tuner A and even ones to Tuner B, ten each.
  for (int n = 1; n <= 20; ++n) {
    const std::string file = "PI_" + std::to_string(n) + "_5.xml";
    MakeList(file, Utf8ToUtf16("List " + std::to_string(n)).c_str(), n % 2 ? u"Tuner A" : u"Tuner B", u"dvbt", n);
  }
  // Not lists: a group file, a name containing "PG", an upper-case extension, a text file, a folder.
  WriteBytes(scratch_.path() / "lists/PG_1_2_3.xml", "<groups/>");
  // This file and PI_9.XML are exact copies of good lists, so only their names can be the reason
  // they are left out.
  fs::copy_file(scratch_.path() / "lists/PI_1_5.xml", scratch_.path() / "lists/EPG.xml");
  fs::copy_file(scratch_.path() / "lists/PI_2_5.xml", scratch_.path() / "lists/PI_9.XML");
  WriteBytes(scratch_.path() / "lists/notes.txt", "notes");
  fs::create_directories(scratch_.path() / "lists/old.xml");

  auto collector = Start();
  for (int n = 1; n <= 20; ++n) {
    const CString path = listPath("PI_" + std::to_string(n) + "_5.xml");
    ProgramInfos* list = collector->GetProgramInfos(path);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetFileName().str(), path.str());
    EXPECT_EQ(list->GetCount(), n);
    EXPECT_EQ(list->GetName().ToUtf8(), "List " + std::to_string(n));
    // Loading must not mark a list as changed, or it would be written back on exit without an
    // edit.
    EXPECT_FALSE(list->IsModified());
  }
  for (const char* other : {"PG_1_2_3.xml", "EPG.xml", "PI_9.XML", "notes.txt", "old.xml"}) {
    EXPECT_FALSE(Holds(*collector, listPath(other))) << other;
  }
  // Input type 0 does not filter by subtype, so the odd lists 1 to 19 give 10. EPG.xml is a copy
  // of a Tuner A list and would make it 11 if it were taken up.
  EXPECT_EQ(collector->GetDeviceLists(u"Tuner A", 0).size(), 10u);
  EXPECT_EQ(std::u16string(collector->GetClassName()), u"ProgramCollector");
}

TEST_F(CollectorTest, NameWithXmlInTheMiddleIsTakenUp) {
  MakeList("a.xml.bak", u"Backup", u"Tuner", u"air");
  // A whole list left under its temporary name by a save that was cut off is no second list.
  MakeList("a.xml.tmp4242-0", u"Leftover", u"Tuner", u"air");
  // Without the digits after ".tmp" the name does not have the form of a save's temporary file, so
  // it counts as a list like the ".bak" file above.
  MakeList("b.xml.tmp", u"Tmp", u"Tuner", u"air");
  auto collector = Start();
  EXPECT_EQ(collector->GetProgramInfos(listPath("a.xml.bak"))->GetName().str(), u"Backup");
  EXPECT_EQ(collector->GetProgramInfos(listPath("b.xml.tmp"))->GetName().str(), u"Tmp");
  EXPECT_THROW(collector->GetProgramInfos(listPath("a.xml.tmp4242-0")), std::invalid_argument);
}

TEST_F(CollectorTest, LoadListsResultFollowsTheLastFileTakenUp) {
  auto collector = Start();
  ScratchFolder other;
  const CString folder = Utf8ToUtf16(other.path().string() + "/");
  EXPECT_EQ(collector->LoadLists(folder), 0);  // nothing but "." and ".."

  WriteBytes(other.path() / "notes.txt", "x");
  EXPECT_EQ(collector->LoadLists(folder), 0);

  // Found in name order: b.xml (a list) after a.xml (damaged).
  fs::copy_file(scratch_.path() / "native/NativeIndex.xml", other.path() / "a.xml");
  {
    // The name is assigned straight to the field and no program is added, so the test sets the
    // changed mark by hand before saving.
    ProgramInfos list(folder + u"b.xml");
    list.name = u"B";
    list.changed = 1;
    ASSERT_EQ(list.Save(), 1);
  }
  // a.xml fails first and b.xml loads last, so the result is 1 in spite of the failure.
  EXPECT_EQ(collector->LoadLists(folder), 1);
  EXPECT_TRUE(Holds(*collector, folder + u"b.xml"));
  EXPECT_FALSE(Holds(*collector, folder + u"a.xml"));

  WriteBytes(other.path() / "c.xml", "damaged");
  // c.xml now comes last and fails, so the result is 0 although b.xml is held. A 0 therefore does
  // not mean that the collector has no lists from the folder.
  EXPECT_EQ(collector->LoadLists(folder), 0);
  // b.xml was held already: the held list stays.
  EXPECT_TRUE(Holds(*collector, folder + u"b.xml"));
}

TEST_F(CollectorTest, MissingListFolderIsCreated) {
  fs::remove_all(scratch_.path() / "lists");
  const CString deeper = listFolder() + u"user/tv/";
  // With "lists" itself removed, the constructor has three levels to create: lists, user and tv.
  auto collector = std::make_unique<ProgramCollector>(nativeFolder(), deeper);
  EXPECT_TRUE(fs::is_directory(scratch_.path() / "lists/user/tv"));
  EXPECT_EQ(collector->LoadLists(listFolder() + u"other/"), 0);
  EXPECT_TRUE(fs::is_directory(scratch_.path() / "lists/other"));
}

TEST_F(CollectorTest, UnknownPathThrows) {
  MakeList("PI_1_5.xml", u"L", u"Tuner", u"dvbt");
  auto collector = Start();
  // Lookup compares the whole path exactly. The empty path, two spellings that differ only in case
  // and the bare file name without its folder must each miss.
  for (const CString& path : {CString(), listPath("pi_1_5.xml"), listPath("PI_1_5.XML"), CString(u"PI_1_5.xml")}) {
    try {
      collector->GetProgramInfos(path);
      // ADD_FAILURE records the failure without leaving the loop, so the remaining paths are still
      // tried.
      ADD_FAILURE() << path.ToUtf8();
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), "ProgramInfos Not Found");
    }
  }
}

TEST_F(CollectorTest, DeviceListsBySubtypeAndDevice) {
  const struct {
    const char* file;
    const char16_t* subtype;
    const char16_t* device;
  } lists[] = {
      {"PI_01.xml", u"Cable", u"Tuner"},      {"PI_02.xml", u"AIR", u"Tuner"},     {"PI_03.xml", u"air+cable", u"Tuner"},
      {"PI_04.xml", u"FM", u"Tuner"},         {"PI_05.xml", u"DVBT2", u"Tuner"},   {"PI_06.xml", u"dvb-t", u"Tuner"},
      {"PI_07.xml", u"dvbs", u"Tuner"},       {"PI_08.xml", u"dvbc", u"Tuner"},    {"PI_09.xml", u"atsc", u"Tuner"},
      {"PI_10.xml", u"DMB-TH", u"Tuner"},     {"PI_11.xml", u"dmbth", u"Tuner"},   {"PI_12.xml", u"dvbt", u"tuner"},
      {"PI_13.xml", u"air", u"Tuner 2"},      {"PI_14.xml", u"x-dvbt-y", u"Tuner"},
  };
  // Each list is named after its file, so the names returned can be compared directly with the
  // expected files.
  for (const auto& l : lists) MakeList(l.file, Utf8ToUtf16(l.file).c_str(), l.device, l.subtype, 1);
  auto collector = Start();

  // Type 0 still compares the device exactly: "tuner" and "Tuner 2" drop out, leaving 12 of the 14
  // lists. Type 1 ignores case but wants the whole subtype, so "AIR" fits and "air+cable" does
  // not. Type 5 finds "dvbt" anywhere, as in "DVBT2" and "x-dvbt-y", but not in "dvb-t". Type 10
  // needs the hyphen of "DMB-TH". The last five types match nothing and give an empty result.
  const struct {
    int inputType;
    std::vector<std::string> files;
  } cases[] = {
      {0, {"PI_01.xml", "PI_02.xml", "PI_03.xml", "PI_04.xml", "PI_05.xml", "PI_06.xml", "PI_07.xml", "PI_08.xml",
           "PI_09.xml", "PI_10.xml", "PI_11.xml", "PI_14.xml"}},
      {1, {"PI_01.xml", "PI_02.xml"}},
      {4, {"PI_04.xml"}},
      {5, {"PI_05.xml", "PI_14.xml"}},
      {6, {"PI_07.xml"}},
      {7, {"PI_08.xml"}},
      {8, {"PI_09.xml"}},
      {10, {"PI_10.xml"}},
      {2, {}},
      {3, {}},
      {9, {}},
      {11, {}},
      {-1, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> names, paths;
    for (const auto& [name, path] : collector->GetDeviceLists(u"Tuner", c.inputType)) {
      names.push_back(name.ToUtf8());
      paths.push_back(path.ToUtf8());
    }
    EXPECT_EQ(names, c.files) << "input type " << c.inputType;
    for (size_t i = 0; i < paths.size(); ++i) EXPECT_EQ(paths[i], listPath(c.files[i]).ToUtf8());
  }
}

TEST_F(CollectorTest, AddedListIsOwnedAndReplacesTheHeldOneAfterSavingItsEdits) {
  MakeList("PI_1_5.xml", u"Held", u"Tuner", u"dvbt", 3);
  auto collector = Start();
  EXPECT_EQ(collector->AddProgramInfos(nullptr), 0);

  // No file exists for this list yet. The changed mark makes it save itself when the collector is
  // destroyed, and the second start at the end of the test finds it on disk.
  auto* added = new ProgramInfos(listPath("PI_2_5.xml"));
  added->name = u"Added";
  added->changed = 1;
  EXPECT_EQ(collector->AddProgramInfos(added), 1);
  EXPECT_EQ(collector->GetProgramInfos(listPath("PI_2_5.xml")), added);
  // Adding the same object again must not run the replacement path, where a list would be saved
  // and retired in favour of itself.
  EXPECT_EQ(collector->AddProgramInfos(added), 1);  // already held: nothing changes

  // A second list for a held path takes its place; the held list's edits reach the file first.
  ProgramInfos* held = collector->GetProgramInfos(listPath("PI_1_5.xml"));
  held->SetUser(u"edited");
  auto* rival = new ProgramInfos(listPath("PI_1_5.xml"));
  // The rival reads the file while the edit exists only in memory, so it has the three programs
  // but an empty user.
  ASSERT_EQ(rival->Load(), 1);
  EXPECT_EQ(rival->user.str(), u"") << "loaded before the held edits were saved";
  EXPECT_EQ(collector->AddProgramInfos(rival), 1);
  EXPECT_EQ(collector->GetProgramInfos(listPath("PI_1_5.xml")), rival);
  EXPECT_EQ(held->user.str(), u"edited") << "the replaced list stays valid for pages that point at it";
  EXPECT_FALSE(held->IsModified());
  {
    // A separate list object reads the file back, so this checks what was written and not what the
    // collector holds in memory.
    ProgramInfos stored(listPath("PI_1_5.xml"));
    ASSERT_EQ(stored.Load(), 1);
    EXPECT_EQ(stored.user.str(), u"edited");
    EXPECT_EQ(stored.GetCount(), 3);
  }
  // The rival needs an edit of its own, so that it writes on destruction and the final file shows
  // which list wrote last: "rival" is right, "edited" would mean the replaced list wrote again.
  rival->SetUser(u"rival");

  collector.reset();  // changed lists save themselves; the replaced one never writes again
  auto again = Start();
  EXPECT_EQ(again->GetProgramInfos(listPath("PI_1_5.xml"))->user.str(), u"rival");
  EXPECT_EQ(again->GetProgramInfos(listPath("PI_1_5.xml"))->GetCount(), 3);
  EXPECT_EQ(again->GetProgramInfos(listPath("PI_2_5.xml"))->GetName().str(), u"Added");
}

TEST_F(CollectorTest, RemovedListLosesItsFile) {
  MakeList("PI_1_5.xml", u"One", u"Tuner", u"dvbt");
  MakeList("PI_2_5.xml", u"Two", u"Tuner", u"dvbt");
  auto collector = Start();
  collector->RemoveProgramInfos(nullptr);
  // Removal goes by object identity. If it went by path, passing this stranger would drop the held
  // list and delete its file.
  ProgramInfos stranger(listPath("PI_2_5.xml"));  // same path, not the held object
  collector->RemoveProgramInfos(&stranger);
  EXPECT_TRUE(Holds(*collector, listPath("PI_2_5.xml")));

  ProgramInfos* one = collector->GetProgramInfos(listPath("PI_1_5.xml"));
  // The list is removed with an edit pending, because a save during or after the removal would
  // bring the deleted file back.
  one->SetUser(u"edit before removal");
  collector->RemoveProgramInfos(one);
  EXPECT_FALSE(Holds(*collector, listPath("PI_1_5.xml")));
  EXPECT_FALSE(fs::exists(scratch_.path() / "lists/PI_1_5.xml"));
  // Reloading reads the folder again, so a file that had survived or come back would make the
  // removed list reappear here.
  EXPECT_EQ(collector->Reload(), 1);
  EXPECT_FALSE(Holds(*collector, listPath("PI_1_5.xml")));
  EXPECT_TRUE(Holds(*collector, listPath("PI_2_5.xml")));
}

TEST_F(CollectorTest, ReloadWritesEditsBeforeReading) {
  MakeList("PI_1_5.xml", u"One", u"Tuner", u"dvbt", 2);
  auto collector = Start();
  ProgramInfos* list = collector->GetProgramInfos(listPath("PI_1_5.xml"));
  auto* program = new BaseProgramInfo;
  program->SetUid(3);
  program->SetChannelNumber(3);
  list->Add(program);
  list->SetUser(u"after edit");
  // The file still has two programs at this point. Reading before writing would give 2 and lose
  // the user text; writing first gives 3.
  EXPECT_EQ(collector->Reload(), 1);
  // The list is looked up again after Reload, and the pointer obtained before it is no longer
  // used.
  ProgramInfos* reloaded = collector->GetProgramInfos(listPath("PI_1_5.xml"));
  EXPECT_EQ(reloaded->GetCount(), 3);
  EXPECT_EQ(reloaded->user.str(), u"after edit");
  EXPECT_FALSE(reloaded->IsModified());
}

// Edits that cannot be written (a full disk) are not thrown away for the older file.
TEST_F(CollectorTest, ReloadKeepsAChangedListWhoseSaveFails) {
  MakeList("PI_1_5.xml", u"One", u"Tuner", u"dvbt", 2);
  MakeList("PI_2_5.xml", u"Two", u"Tuner", u"dvbt", 2);
  auto collector = Start();
  ProgramInfos* list = collector->GetProgramInfos(listPath("PI_1_5.xml"));
  list->SetUser(u"unsaved edit");
  const std::string before = ReadBytes(scratch_.path() / "lists/PI_1_5.xml");
  {
    // The limit lasts only for this block, so the save made by the destructor further down can
    // succeed.
    epg_test::ScopedFileSizeLimit full(64);
    // The result is 1 even though one list could not be saved, so a caller cannot learn of the
    // failed save from it.
    EXPECT_EQ(collector->Reload(), 1);
  }
  // A failed save must leave the old file whole, neither cut short nor emptied.
  EXPECT_EQ(ReadBytes(scratch_.path() / "lists/PI_1_5.xml"), before);
  ProgramInfos* kept = collector->GetProgramInfos(listPath("PI_1_5.xml"));
  EXPECT_EQ(kept->user.str(), u"unsaved edit");
  // The list has to stay marked as changed, since that mark is what makes the destructor try the
  // save again.
  EXPECT_TRUE(kept->IsModified());
  EXPECT_TRUE(Holds(*collector, listPath("PI_2_5.xml")));

  collector.reset();  // writing works again: the edit is saved on the way out
  ProgramInfos reread(listPath("PI_1_5.xml"));
  ASSERT_EQ(reread.Load(), 1);
  EXPECT_EQ(reread.user.str(), u"unsaved edit");
}

TEST_F(CollectorTest, CountriesFromTheIndex) {
  auto collector = Start();
  std::vector<std::pair<std::string, int>> sorted;
  // Sorting is by name and then by id: the index has "Same" with id 9 before "Same" with id 3, yet
  // 3 comes out first.
  for (const auto& [name, id] : collector->GetCountriesSorted()) sorted.emplace_back(name.ToUtf8(), id);
  EXPECT_EQ(sorted, (std::vector<std::pair<std::string, int>>{{"Alpha", 8}, {"Same", 3}, {"Same", 9}, {"Zulu", 2}}));
  std::vector<std::pair<std::string, int>> byId;
  // This map pairs the iso3 code with the id and runs in id order, so the index order 9, 2, 3, 8
  // becomes 2, 3, 8, 9.
  for (const auto& [iso3, id] : collector->GetCountries()) byId.emplace_back(iso3.ToUtf8(), id);
  EXPECT_EQ(byId, (std::vector<std::pair<std::string, int>>{{"TWO", 2}, {"THR", 3}, {"EIG", 8}, {"NIN", 9}}));

  EXPECT_TRUE(collector->GetAc3(9));
  // Country 3 has no ac3 element in the index, and a missing element reads as false.
  EXPECT_FALSE(collector->GetAc3(3));
  ASSERT_EQ(collector->GetRegions(9).size(), 1u);
  EXPECT_EQ(collector->GetRegions(9)[0].str(), u"North");
  EXPECT_EQ(collector->GetAudioMin(3), 87500);
  EXPECT_EQ(collector->GetAudioMax(3), 108000);
  EXPECT_EQ(collector->GetDefaultAudio(3), 2);
  EXPECT_TRUE(collector->HasCableChannelPlans(8));
  EXPECT_EQ(collector->GetDefaultVideo(404), 1);  // the fallback of an unknown country
  EXPECT_TRUE(collector->GetTvOuts(404).empty());
  // Unknown countries are handled in two ways: the simple getters above return a fallback or an
  // empty result, while both channel queries throw.
  EXPECT_THROW(collector->GetCountryChannels(404, 1, 2, -1, -1), std::invalid_argument);
  EXPECT_THROW(collector->GetCountryChannelsEx(404, 7, 7, -1, -1, CString(), CString()), std::invalid_argument);
  // A country without a plan gets channels tuned by number for analog input.
  EXPECT_FALSE(collector->GetCountryChannels(2, 1, 2, -1, -1).empty());
}

TEST_F(CollectorTest, MissingIndexStillLoadsLists) {
  // The index is optional at start-up: without it the countries are empty, but the list folder is
  // still read.
  fs::remove(scratch_.path() / "native/NativeIndex.xml");
  MakeList("PI_1_5.xml", u"One", u"Tuner", u"dvbt");
  auto collector = Start();
  EXPECT_TRUE(collector->GetCountries().empty());
  EXPECT_TRUE(Holds(*collector, listPath("PI_1_5.xml")));
}

}  // namespace

#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>

namespace {

// Files the collector takes up that are no lists are left as they are; only a damaged file named
// as a list is set aside.
TEST_F(CollectorTest, OnlyFilesNamedAsListsAreSetAside) {
  MakeList("PI_1_5.xml", u"Good", u"Tuner", u"dvbt");
  WriteBytes(scratch_.path() / "lists/notes.xml", "<notes>my own</notes>");
  // The name contains ".xml", so the file is taken up and fails to load. It starts like a list but
  // does not end in ".xml", which spares it from being set aside.
  WriteBytes(scratch_.path() / "lists/PI_1_5.xml.bak", "an old copy");
  WriteBytes(scratch_.path() / "lists/PI_2_5.xml", "damaged");
  auto collector = Start();
  EXPECT_TRUE(Holds(*collector, listPath("PI_1_5.xml")));
  // Only PI_2_5.xml is renamed, with ".damaged" in place of ".xml", so a later start no longer
  // takes it up. The names are compared in byte order, where capitals come before small letters.
  EXPECT_EQ(epg_test::FolderNames(scratch_.path() / "lists"),
            (std::vector<std::string>{"PI_1_5.xml", "PI_1_5.xml.bak", "PI_2_5.damaged", "notes.xml"}));
  EXPECT_EQ(ReadBytes(scratch_.path() / "lists/notes.xml"), "<notes>my own</notes>");
  EXPECT_EQ(ReadBytes(scratch_.path() / "lists/PI_1_5.xml.bak"), "an old copy");
}

// A FIFO or a device among the lists is skipped at once; the lists beside it load.
TEST_F(CollectorTest, FifoOrDeviceAmongTheListsDoesNotStopTheStart) {
  MakeList("PI_1_5.xml", u"Good", u"Tuner", u"dvbt");
  // Opening a FIFO for reading normally waits until a writer appears, and /dev/zero never reaches
  // an end. The kind of file therefore has to be known before anything is read, and for the
  // symlink that means the kind of its target.
  ASSERT_EQ(::mkfifo((scratch_.path() / "lists/PI_fifo.xml").c_str(), 0600), 0);
  fs::create_symlink("/dev/zero", scratch_.path() / "lists/PI_zero.xml");
  // The steady clock is used because a change of the system time cannot disturb the measured span.
  const auto started = std::chrono::steady_clock::now();
  auto collector = Start();
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
  EXPECT_TRUE(Holds(*collector, listPath("PI_1_5.xml")));
  EXPECT_FALSE(Holds(*collector, listPath("PI_fifo.xml")));
  EXPECT_FALSE(Holds(*collector, listPath("PI_zero.xml")));
  // Both entries are named like lists but stay where they are: being skipped is not the same as
  // being damaged, so they are not renamed.
  EXPECT_TRUE(fs::is_fifo(scratch_.path() / "lists/PI_fifo.xml"));
  EXPECT_TRUE(fs::is_symlink(scratch_.path() / "lists/PI_zero.xml"));
}

TEST_F(CollectorTest, StartRemovesWhatInterruptedSavesLeft) {
  MakeList("PI_1_5.xml", u"Good", u"Tuner", u"dvbt");
  // A child that has ended and been waited for supplies a process number that was real but no
  // longer belongs to a running process, as after a save that was cut off.
  const pid_t child = ::fork();
  // With _exit the child stops here, without running the rest of the test or flushing output
  // buffers copied from the parent.
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  // The temporary name is the list's file name, ".tmp", the process number, a hyphen and a number;
  // for process 4242 it would be "PI_1_5.xml.tmp4242-0".
  const std::string leftover = "PI_1_5.xml.tmp" + std::to_string(child) + "-0";
  WriteBytes(scratch_.path() / "lists" / leftover, "half a list");
  auto collector = Start();
  EXPECT_EQ(epg_test::FolderNames(scratch_.path() / "lists"), std::vector<std::string>{"PI_1_5.xml"});
}

}  // namespace
