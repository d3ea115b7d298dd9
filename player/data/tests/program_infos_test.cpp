/*
 * Tests how program lists are saved to disk as enciphered XML and read back. Most tests build
 * records, save them through a ProgramInfos, then either decipher the file to inspect its text or
 * load it into a second ProgramInfos and compare field dumps; others encipher handwritten XML to
 * test the reader alone. The fixture points HOME at a temporary folder for each test and restores
 * the environment afterwards, since it is shared by the whole process. Tests that lower
 * privileges, limit file sizes or mount a file system do so in a forked child, which reports back
 * through its exit code.
 */
#include <gtest/gtest.h>
#include <pugixml.hpp>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <optional>
#include <thread>
#include <set>
#include <sstream>

#include "platform/win32/utf.h"
#include "player/base/scrambler.h"
#include "player/data/program_infos.h"
#include "program_fixtures.h"

using namespace KORVAN::PROGRAM;
using namespace program_test;
namespace fs = std::filesystem;

namespace {

// Gives the reader handwritten XML, enciphered with the key DecipheredText and Load are expected
// to match. An ASSERT needs a void function and leaves only this helper, so after a failure here
// the calling test still runs on.
void storePlain(const fs::path& file, const std::string& xml) {
  ASSERT_TRUE(ScrambleSucceeded(EncipherFromMemory(std::span<const BYTE>(reinterpret_cast<const BYTE*>(xml.data()), xml.size()),
                                                   Utf8ToUtf16(file.string()).c_str(), kScramblerKey)));
}

// The root carries just name and country, so a test can also see what the reader makes of missing
// header attributes. The programs text is pasted in as it stands and must already be valid XML.
std::string programsDocument(const std::string& programs) {
  return "<?xml version='1.0' encoding='utf-8'?>\n<programs name=\"n\" country=\"886\">\n" + programs + "</programs>\n";
}

CString pathText(const fs::path& file) { return CString(Utf8ToUtf16(file.string())); }

// The full header every saved list in these tests carries.
void fillHeader(ProgramInfos& list) {
  // The header mixes a non-ASCII letter and an ampersand into its values, so that each save also
  // exercises the UTF-8 conversion and the attribute escaping.
  list.name = u"Scan 2026";
  list.user = u"Zoë";
  list.device = u"Corvexa Hybrid TV Stick";
  list.type = u"digital";
  list.subtype = u"dvbs";
  list.country = u"49";
  list.region = u"Berlin & Brandenburg";
  list.tvout = u"PAL";
  list.join = u"1";
}

// Saves the records as a list at `file` with a full header.
void saveList(const fs::path& file, const Records& records) {
  // The list is never loaded first, so a save to an existing path replaces the old records instead
  // of adding to them. Add receives a heap copy that nothing here deletes. The final check matters
  // because a list that is still modified would save itself again on destruction.
  ProgramInfos list(pathText(file));
  fillHeader(list);
  for (const BaseProgramInfo& record : records) list.Add(new BaseProgramInfo(record));
  ASSERT_EQ(list.Save(), 1);
  ASSERT_FALSE(list.IsModified());
}

// Text, comments and other nodes are skipped, while repeated names are kept in file order, so a
// program with two device elements yields "device" twice.
std::vector<std::string> programChildNames(const pugi::xml_node& program) {
  std::vector<std::string> names;
  for (const pugi::xml_node& child : program.children())
    if (child.type() == pugi::node_element) names.push_back(child.name());
  return names;
}

// A generated list's name: "PI_", the 14 digits of its time, an optional "_" and counter, ".xml".
bool IsGeneratedListName(const std::string& name) {
  const auto digits = [&](size_t from, size_t to) {
    // The range is half open, and an empty one is refused: that rejects a name whose "_" has no
    // counter behind it. The size test comes first so that the iterators stay inside the name.
    return to <= name.size() && from < to &&
           std::all_of(name.begin() + from, name.begin() + to, [](char c) { return c >= '0' && c <= '9'; });
  };
  // 21 is the shortest valid length: 3 for the prefix, 14 digits and 4 for the extension.
  if (name.size() < 21 || name.compare(0, 3, "PI_") != 0 || !digits(3, 17)) return false;
  if (name.compare(name.size() - 4, 4, ".xml") != 0) return false;
  // For "PI_20260102030405.xml" end is 17 and no counter is needed. For "PI_20260102030405_2.xml"
  // end is 19, so position 17 must hold "_" and the digits run from 18 up to 19.
  const size_t end = name.size() - 4;
  return end == 17 || (name[17] == '_' && digits(18, end));
}

// fork + body in the child; the child's exit code, or -1 when it did not exit.
int runInChild(const std::function<int()>& body) {
  // The child leaves through _exit, so it runs no exit handlers and no destructors of the test's
  // own objects, which belong to the parent. Objects local to the body are still destroyed when it
  // returns. Only the low 8 bits of the result reach the parent, so a body must return 0 to 255.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// readlink writes no terminating zero, so the string is built from the returned length. A failure
// gives an empty string.
std::string selfPath() {
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

// Joins the fields in a fixed order with "|" after each one, so that two processes can compare
// headers as plain text.
std::string headerDump(const ProgramInfos& list) {
  std::string text;
  for (const CString* field : {&list.name, &list.user, &list.device, &list.type, &list.subtype, &list.country,
                               &list.region, &list.tvout, &list.join})
    text += field->ToUtf8() + "|";
  return text;
}

// Header, then the record dumps in sorted order (equal channel numbers may sort either way).
std::string listDump(const std::string& header, std::vector<std::string> records) {
  // The vector is a copy made for this call, so sorting leaves the caller's order alone. Because
  // the sort hides the order in the list, the child process reports that separately in its
  // "sorted=" line.
  std::sort(records.begin(), records.end());
  std::string text = header + "\n";
  for (const std::string& record : records) text += record + "--\n";
  return text;
}

// Gives each test a fresh temporary folder with an empty "lists" folder inside. TMPDIR is not
// changed in SetUp but is saved with the others, because some tests set it themselves and TearDown
// has to undo that too.
class ProgramListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The generated-lists folder follows the documents folder of HOME.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "TMPDIR"}) {
      // The value is copied into a string at once, since the pointer from getenv may no longer
      // hold after a setenv. An empty optional marks a variable that was not set, which differs
      // from one set to an empty text.
      const char* value = ::getenv(name);
      saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    ::setenv("HOME", folder.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder.path() / "config").c_str(), 1);
    lists = folder.path() / "lists";
    fs::create_directories(lists);
  }
  void TearDown() override {
    // Runs also after a failed assertion, so later tests in the process find the old environment.
    // A variable that was unset before is removed again instead of being left empty.
    for (const auto& [name, value] : saved) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
  TempFolder folder;
  fs::path lists;
};

// The value elements of a program in file order when every conditional one is present.
const std::vector<std::string> kFullProgramOrder = {
    "enable", "uid", "ch", "OrgChNo", "MajorCh", "MinorCh", "RFCh", "LnbLow", "LnbHigh", "LnbSwitch",
    "SymbolRate", "Polarisation", "Input", "SwitchInput", "LNBTone", "SatelliteName", "SwitchCmdRID",
    "SwitchCmdLen", "SwitchCmd0", "SwitchCmd1", "SwitchCmd2", "SwitchCmd3", "SwitchCmd4", "SwitchCmd5",
    "SwitchCmd6", "SwitchCmd7", "MotorCmdRID", "MotorCmdLen", "MotorCmd0", "MotorCmd1", "MotorCmd2",
    "MotorCmd3", "MotorCmd4", "MotorCmd5", "MotorCmd6", "MotorCmd7", "Modulation", "username", "selectvideo",
    "selectaudio", "selectservice", "servicetype", "networkid", "tstreamid", "pmtid", "pcrid", "serviceid",
    "isscramble", "overscan", "provider", "programname", "videostandard", "frequency", "audiomode",
    "videotype", "audiotype", "casystemid", "device", "device", "devicevmr",
    "atsc-rating-region-0", "atsc-rating-RegionName-0", "atsc-rating-AbbrevRating-0", "atsc-rating-Rating-0",
    "atsc-rating-RatingDesc-0"};

// Sets each conditional field away from its default so that every element in kFullProgramOrder is
// written. A new conditional field has to be added both here and in that list, or the shape test
// no longer covers it.
BaseProgramInfo fullRecord() {
  BaseProgramInfo record;
  record.enable = 1;
  record.uid = 9;
  record.ch = u"4.2";
  record.MajorCh = 4;
  record.MinorCh = 2;
  record.RFCh = 33;
  record.LnbLow = 9750000;
  record.LnbHigh = 10600000;
  record.LnbSwitch = 11700000;
  record.SymbolRate = 27500;
  record.Polarisation = 2;
  record.Input = 1;
  record.SwitchInput = 3;
  record.LNBTone = 1;
  record.SatelliteName = u"Hotbird 13.0E";
  // The braces hold rid, length and then the eight command bytes. The shape test relies on them:
  // byte 3 is 0xFD and must be stored as the decimal text 253, and the motor length must be stored
  // as 5.
  record.switchCommand = {1, 4, {0xE0, 0x10, 0x38, 0xFD, 0, 0, 0, 0}};
  record.motorCommand = {2, 5, {0xE0, 0x31, 0x6E, 0xE0, 0x87, 0, 0, 0}};
  record.Modulation = 27;
  // Two entries here and one below give the two device elements and the single devicevmr in the
  // expected order. The negative numbers in the second entry make the round trip carry signs as
  // well.
  record.deviceColours = {DeviceVideoSettings{u"A", 1, 2, 3, 4, 5, 1}, DeviceVideoSettings{u"B", -1, -2, -3, -4, -5, 0}};
  record.vmrDeviceColours = {DeviceVideoSettings{u"A", 6, 7, 8, 9, 10, 1}};
  // The empty braces zero the whole entry, so its texts are empty. Their elements are expected in
  // the file all the same.
  AtscRatingEntry rating{};
  rating.region = 1;
  record.ratings.push_back(rating);
  return record;
}

}  // namespace

TEST_F(ProgramListTest, StoredFileIsTheEncipheredXmlOfTheDocumentedShape) {
  saveList(lists / "PI_49_5_0.xml", {fullRecord()});
  const std::string stored = ReadBytes(lists / "PI_49_5_0.xml");
  const std::string plain = DecipheredText(lists / "PI_49_5_0.xml");
  ASSERT_FALSE(plain.empty());
  EXPECT_EQ(stored.size(), plain.size()) << "the enciphered file has no header of its own";
  // rfind with position 0 can match only at the very start, so it serves as a prefix test: it
  // returns 0 for a match and npos otherwise.
  EXPECT_NE(stored.rfind("<?xml", 0), 0u) << "the stored file must not be plain XML";
  EXPECT_EQ(plain.rfind("<?xml version='1.0' encoding='utf-8'?>", 0), 0u);

  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(plain.c_str()));
  const pugi::xml_node root = document.document_element();
  EXPECT_STREQ(root.name(), "programs");
  std::vector<std::string> attributes;
  for (const pugi::xml_attribute& attribute : root.attributes()) attributes.push_back(attribute.name());
  EXPECT_EQ(attributes, (std::vector<std::string>{"name", "user", "device", "type", "subtype", "country", "region",
                                                  "tvout", "join"}));
  EXPECT_STREQ(root.attribute("user").value(), "Zoë");
  EXPECT_STREQ(root.attribute("region").value(), "Berlin & Brandenburg");
  const pugi::xml_node program = root.child("program");
  EXPECT_EQ(programChildNames(program), kFullProgramOrder);
  EXPECT_EQ(program.attributes().begin(), program.attributes().end()) << "program has no attributes";
  const pugi::xml_node frequency = program.child("frequency");
  std::vector<std::string> frequencyAttributes;
  for (const pugi::xml_attribute& attribute : frequency.attributes()) frequencyAttributes.push_back(attribute.name());
  EXPECT_EQ(frequencyAttributes, (std::vector<std::string>{"offset", "bandwidth"}));
  // child returns the first match in file order, so this is the entry named A, not B.
  const pugi::xml_node device = program.child("device");
  EXPECT_STREQ(device.attribute("devicename").value(), "A");
  EXPECT_EQ(programChildNames(device),
            (std::vector<std::string>{"brightness", "contrast", "hue", "saturation", "sharpness", "NREnabled"}));
  EXPECT_STREQ(program.child("SwitchCmd3").text().get(), "253");
  EXPECT_STREQ(program.child("MotorCmdLen").text().get(), "5");

  // One element per line, a tab per depth level.
  EXPECT_NE(plain.find("\n<programs "), std::string::npos);
  // Each pattern begins with the line feed, which pins the exact depth: a line with three tabs
  // cannot match a pattern of two.
  EXPECT_NE(plain.find("\n\t<program>"), std::string::npos);
  EXPECT_NE(plain.find("\n\t\t<enable>1</enable>"), std::string::npos);
  EXPECT_NE(plain.find("\n\t\t\t<brightness>1</brightness>"), std::string::npos);
  EXPECT_NE(plain.find("\n\t\t</device>"), std::string::npos);
}

// Checks each conditional element both ways: absent for a default record, present once its own
// field is set. The zeros for MajorCh and Modulation show that 0 is a real value for them and not
// the mark for unset, and the -5 for RFCh shows that a negative number may be stored too.
TEST_F(ProgramListTest, ConditionalElementsAppearOnlyWhenTheValueIsSet) {
  struct Case {
    const char* element;
    void (*set)(BaseProgramInfo&);
  } cases[] = {
      {"MajorCh", [](BaseProgramInfo& r) { r.MajorCh = 0; }},
      {"MinorCh", [](BaseProgramInfo& r) { r.MinorCh = 7; }},
      {"RFCh", [](BaseProgramInfo& r) { r.RFCh = -5; }},
      {"LnbLow", [](BaseProgramInfo& r) { r.LnbLow = 9750000; }},
      {"LnbHigh", [](BaseProgramInfo& r) { r.LnbHigh = 10600000; }},
      {"LnbSwitch", [](BaseProgramInfo& r) { r.LnbSwitch = 11700000; }},
      {"SymbolRate", [](BaseProgramInfo& r) { r.SymbolRate = 6900; }},
      {"Polarisation", [](BaseProgramInfo& r) { r.Polarisation = 1; }},
      {"Input", [](BaseProgramInfo& r) { r.Input = 1; }},
      {"LNBTone", [](BaseProgramInfo& r) { r.LNBTone = 1; }},
      {"SatelliteName", [](BaseProgramInfo& r) { r.SatelliteName = u"Astra"; }},
      {"SwitchCmdRID", [](BaseProgramInfo& r) { r.switchCommand.rid = 1; }},
      {"SwitchCmdLen", [](BaseProgramInfo& r) { r.switchCommand.length = 4; }},
      {"MotorCmdRID", [](BaseProgramInfo& r) { r.motorCommand.rid = 2; }},
      {"MotorCmdLen", [](BaseProgramInfo& r) { r.motorCommand.length = 3; }},
      {"Modulation", [](BaseProgramInfo& r) { r.Modulation = 0; }},
  };
  const fs::path file = lists / "PI_1_5.xml";
  // A default record: none of them, but SwitchInput (255) and all sixteen command bytes.
  saveList(file, {BaseProgramInfo()});
  {
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(DecipheredText(file).c_str()));
    const pugi::xml_node program = document.document_element().child("program");
    for (const Case& c : cases) EXPECT_FALSE(program.child(c.element)) << c.element << " written at its default";
    EXPECT_STREQ(program.child("SwitchInput").text().get(), "255");
    for (int i = 0; i < 8; ++i) {
      EXPECT_STREQ(program.child(("SwitchCmd" + std::to_string(i)).c_str()).text().get(), "0");
      EXPECT_STREQ(program.child(("MotorCmd" + std::to_string(i)).c_str()).text().get(), "0");
    }
    // What the writer leaves out, the reader has to fill with the same default. If the two sides
    // disagreed, this comparison would fail although the file itself looked right.
    ProgramInfos back(pathText(file));
    ASSERT_EQ(back.Load(), 1);
    EXPECT_EQ(DumpStoredFields(*back.GetProgram(0)), DumpStoredFields(BaseProgramInfo()));
  }
  // Every case starts from a fresh record and overwrites the same file, so an element can come
  // only from the one field set here, and the load shows that its value survives.
  for (const Case& c : cases) {
    BaseProgramInfo record;
    c.set(record);
    saveList(file, {record});
    pugi::xml_document document;
    ASSERT_TRUE(document.load_string(DecipheredText(file).c_str()));
    EXPECT_TRUE(document.document_element().child("program").child(c.element)) << c.element;
    ProgramInfos back(pathText(file));
    ASSERT_EQ(back.Load(), 1);
    EXPECT_EQ(DumpStoredFields(*back.GetProgram(0)), DumpStoredFields(record)) << c.element;
  }
}

TEST_F(ProgramListTest, AtMostEightRatingEntriesAreWritten) {
  BaseProgramInfo record;
  for (int m = 0; m < 9; ++m) {
    AtscRatingEntry entry{};
    // The region is the index plus one, so the last entry kept, index 7, is stored with the value
    // 8. The ninth entry, index 8, must be missing both from the text and after loading.
    entry.region = m + 1;
    record.ratings.push_back(entry);
  }
  saveList(lists / "PI_1_7.xml", {record});
  const std::string plain = DecipheredText(lists / "PI_1_7.xml");
  EXPECT_NE(plain.find("<atsc-rating-region-7>8<"), std::string::npos);
  EXPECT_EQ(plain.find("atsc-rating-region-8"), std::string::npos);
  ProgramInfos back(pathText(lists / "PI_1_7.xml"));
  ASSERT_EQ(back.Load(), 1);
  EXPECT_EQ(back.GetProgram(0)->ratings.size(), 8u);
}

// A few thousand programs of every input type, saved, loaded by another process and compared
// field by field; xmllint is the outside judge of the file.
TEST_F(ProgramListTest, LargeMixedListRoundTripsThroughAnotherProcess) {
  const Records records = MixedPrograms(3000);
  ASSERT_GE(records.size(), 3000u);
  // Sorts the records into five kinds by the first field that fits, so the order of the tests
  // counts: a satellite record has a symbol rate too and would pass for cable if LnbLow were not
  // tested first. A record with none of these fields counts as analog.
  std::set<LONG> kinds;
  for (const BaseProgramInfo& record : records) {
    if (record.LnbLow) kinds.insert(3);
    else if (record.MajorCh > 0) kinds.insert(4);
    else if (record.SymbolRate) kinds.insert(2);
    else if (record.Modulation >= 0) kinds.insert(1);
    else kinds.insert(0);
  }
  EXPECT_EQ(kinds.size(), 5u) << "analog, DVB-T, DVB-C, DVB-S and ATSC all present";

  const fs::path file = lists / "PI_49_9.xml";
  saveList(file, records);
  EXPECT_EQ(FolderEntries(lists), std::vector<std::string>{"PI_49_9.xml"}) << "no temporary file is left";

  // xmllint can read only plain XML, so it gets a deciphered copy, kept outside the lists folder.
  const fs::path plainCopy = folder.path() / "plain.xml";
  WriteBytes(plainCopy, DecipheredText(file));
  std::string output;
  EXPECT_EQ(RunCommand("xmllint --noout '" + plainCopy.string() + "' 2>&1", &output), 0) << output;
  ASSERT_EQ(RunCommand("xmllint --xpath 'count(//program)' '" + plainCopy.string() + "'", &output), 0);
  // stoul stops at the first character that is not a digit, so the line end printed by xmllint
  // does no harm.
  EXPECT_EQ(std::stoul(output), records.size());

  const fs::path dump = folder.path() / "child-dump.txt";
  // Starts this same test binary again with only the loading test selected. The two variables are
  // set just for that command, and the single quotes keep paths with spaces in one piece. Its
  // output is discarded, so the results come back through the exit code and the dump file.
  const std::string command = "PROGRAM_LIST_LOAD='" + file.string() + "' PROGRAM_LIST_DUMP='" + dump.string() + "' '" +
                              selfPath() + "' --gtest_filter=ProgramListChildProcess.LoadAndDump >/dev/null 2>&1";
  ASSERT_EQ(RunCommand(command), 0);

  std::vector<std::string> expected;
  for (const BaseProgramInfo& record : records) expected.push_back(DumpStoredFields(record));
  // Serves only to build the expected header text; its records are never loaded, and the expected
  // ones come from the original vector.
  ProgramInfos header(pathText(file));
  fillHeader(header);
  const std::string childDump = ReadBytes(dump);
  // The first line holds the order check, and all that follows is the dump. Splitting them lets a
  // wrong order and a wrong field show up as separate failures.
  EXPECT_EQ(childDump.substr(0, childDump.find('\n')), "sorted=1");
  EXPECT_EQ(childDump.substr(childDump.find('\n') + 1), listDump(headerDump(header), expected));
}

// Runs only when started by the round-trip test above.
TEST(ProgramListChildProcess, LoadAndDump) {
  const char* file = ::getenv("PROGRAM_LIST_LOAD");
  const char* dump = ::getenv("PROGRAM_LIST_DUMP");
  // The skip leaves the test at once, so an ordinary run of the whole binary neither loads nor
  // writes anything here.
  if (!file || !dump) GTEST_SKIP() << "started by LargeMixedListRoundTripsThroughAnotherProcess";
  ProgramInfos list(pathText(file));
  ASSERT_EQ(list.Load(), 1);
  ASSERT_FALSE(list.IsModified());
  bool sorted = true;
  std::vector<std::string> records;
  for (int i = 0; i < list.GetCount(); ++i) {
    records.push_back(DumpStoredFields(*list.GetProgram(i)));
    // The comparison is used as "comes before". The order is broken only if a record comes before
    // its predecessor; equal channel numbers are accepted in either order.
    if (i > 0 && ProgramInfos::CompareChannelNumber(*list.GetProgram(i), *list.GetProgram(i - 1))) sorted = false;
  }
  WriteBytes(dump, std::string("sorted=") + (sorted ? "1" : "0") + "\n" + listDump(headerDump(list), records));
}

// Each case is one handwritten record and a check of what the reader makes of it. The enciphered
// file is rewritten for every case, so the cases do not depend on each other.
TEST_F(ProgramListTest, ReadingFollowsTheDocumentedRules) {
  struct Case {
    const char* name;
    std::string program;
    void (*check)(const BaseProgramInfo&);
  } cases[] = {
      {"enable 2 reads as 1", "<program><enable>2</enable></program>",
       [](const BaseProgramInfo& r) { EXPECT_EQ(r.enable, 1); }},
      {"enable -1 reads as 0", "<program><enable>-1</enable></program>",
       [](const BaseProgramInfo& r) { EXPECT_EQ(r.enable, 0); }},
      {"command bytes keep their low 8 bits", "<program><SwitchCmd0>300</SwitchCmd0><SwitchInput>257</SwitchInput></program>",
       [](const BaseProgramInfo& r) {
         // 300 is 256 + 44, so its low 8 bits are 44; 257 is 256 + 1 and leaves 1.
         EXPECT_EQ(r.switchCommand.command[0], 44);
         EXPECT_EQ(r.SwitchInput, 1);
       }},
      {"names are case-sensitive", "<program><Enable>1</Enable><UID>5</UID></program>",
       [](const BaseProgramInfo& r) {
         // Elements with wrong case are ignored, not treated as an error: the load still succeeds
         // and the fields keep their defaults.
         EXPECT_EQ(r.enable, 0);
         EXPECT_EQ(r.uid, 0);
       }},
      {"a frequency without attributes", "<program><frequency>474000</frequency></program>",
       [](const BaseProgramInfo& r) {
         EXPECT_EQ(r.tuning.frequency, 474000);
         EXPECT_EQ(r.tuning.offset, 0);
         EXPECT_EQ(r.tuning.bandwidth, 0);
       }},
      {"the later of two values wins", "<program><uid>1</uid><uid>2</uid></program>",
       [](const BaseProgramInfo& r) { EXPECT_EQ(r.uid, 2); }},
      {"colour entries are appended without a name check",
       "<program><device devicename=\"A\"><hue>4</hue></device><device devicename=\"A\"><NREnabled>3</NREnabled>"
       "</device><devicevmr/></program>",
       [](const BaseProgramInfo& r) {
         // The size is asserted before the entries are indexed. Two devices of the same name stay
         // two entries, values not given stay 0, an NREnabled of 3 is stored as 1, and even an
         // empty devicevmr element makes an entry with an empty name.
         ASSERT_EQ(r.deviceColours.size(), 2u);
         EXPECT_EQ(r.deviceColours[0].hue, 4);
         EXPECT_EQ(r.deviceColours[0].brightness, 0);
         EXPECT_EQ(r.deviceColours[1].NREnabled, 1);
         ASSERT_EQ(r.vmrDeviceColours.size(), 1u);
         EXPECT_TRUE(r.vmrDeviceColours[0].devicename.IsEmpty());
       }},
      {"rating entries stop at the first missing one",
       "<program><atsc-rating-region-0>1</atsc-rating-region-0><atsc-rating-region-2>1</atsc-rating-region-2>"
       "</program>",
       [](const BaseProgramInfo& r) { EXPECT_EQ(r.ratings.size(), 1u); }},
      {"rating entry 8 is ignored",
       "<program><atsc-rating-region-0>5</atsc-rating-region-0><atsc-rating-region-8>1</atsc-rating-region-8>"
       "<atsc-rating-Rating-8>x</atsc-rating-Rating-8></program>",
       [](const BaseProgramInfo& r) {
         // Valid rating indexes run from 0 to 7, so the elements numbered 8 add no entry and do
         // not disturb entry 0.
         ASSERT_EQ(r.ratings.size(), 1u);
         EXPECT_EQ(r.ratings[0].region, 5);
       }},
      {"rating texts are cut to their field",
       "<program><atsc-rating-region-0>1</atsc-rating-region-0><atsc-rating-RegionName-0>"
       "0123456789012345678901234567890123456789</atsc-rating-RegionName-0>"
       "<atsc-rating-RatingDesc-0>abcdefghijklmnopqrstuvwxyz</atsc-rating-RatingDesc-0></program>",
       [](const BaseProgramInfo& r) {
         // The 40 digits are cut to 34 characters and the 26 letters to 18. Building a string from
         // each array reads up to its terminating zero, so this also shows that the cut text is
         // still terminated.
         ASSERT_EQ(r.ratings.size(), 1u);
         EXPECT_EQ(std::u16string(r.ratings[0].RegionName), u"0123456789012345678901234567890123");
         EXPECT_EQ(std::u16string(r.ratings[0].RatingDesc), u"abcdefghijklmnopqr");
       }},
      {"a root child of another name is still a record", "<channel><uid>77</uid></channel>",
       [](const BaseProgramInfo& r) { EXPECT_EQ(r.uid, 77); }},
  };
  const fs::path file = lists / "PI_1_1.xml";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    storePlain(file, programsDocument(c.program));
    ProgramInfos list(pathText(file));
    ASSERT_EQ(list.Load(), 1);
    // The count has to be certain before GetProgram(0) is used. The checks after it hold for every
    // case: loading marks nothing as changed, even where a value was adjusted on the way in, and a
    // header attribute missing from the file reads as empty.
    ASSERT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetProgram(0)->changed, 0);
    EXPECT_FALSE(list.IsModified());
    EXPECT_EQ(list.name, u"n");
    EXPECT_EQ(list.country, u"886");
    EXPECT_TRUE(list.device.IsEmpty());
    c.check(*list.GetProgram(0));
  }
}

TEST_F(ProgramListTest, CommentsAndWhitespaceMakeNoRecords) {
  const fs::path file = lists / "PI_1_2.xml";
  // The root holds a comment, blank lines and a processing instruction beside the two programs.
  // Only elements may become records, so the count must be 2.
  storePlain(file, programsDocument("\n\t<!-- scanned -->\n\t<program><uid>1</uid></program>\n\n\t  \n"
                                    "\t<?note x?>\n\t<program><uid>2</uid></program>\n"));
  ProgramInfos list(pathText(file));
  ASSERT_EQ(list.Load(), 1);
  EXPECT_EQ(list.GetCount(), 2);
}

TEST_F(ProgramListTest, LoadedRecordsAreInChannelNumberOrder) {
  const fs::path file = lists / "PI_1_3.xml";
  std::string programs;
  // The numbers are given out of order and chosen so that neither plain text order nor decimal
  // order would pass: as text "10" sorts before "2", and as decimals 2.1 and 2.10 are equal. The
  // parts around the dot are compared as whole numbers, and the text without a number comes first.
  for (const char* ch : {"10", "9", "2.10", "2.1", "2", "abc"})
    programs += std::string("<program><ch>") + ch + "</ch></program>\n";
  storePlain(file, programsDocument(programs));
  ProgramInfos list(pathText(file));
  ASSERT_EQ(list.Load(), 1);
  std::vector<std::string> order;
  for (int i = 0; i < list.GetCount(); ++i) order.push_back(list.GetProgram(i)->ch.ToUtf8());
  EXPECT_EQ(order, (std::vector<std::string>{"abc", "2", "2.1", "2.10", "9", "10"}));
}

TEST_F(ProgramListTest, TextsSurviveEscapingAndLoseOnlyWhatXmlCannotCarry) {
  BaseProgramInfo record;
  // Holds the characters that need escaping, one character that takes two UTF-16 units, and double
  // and trailing spaces. All of it must come back unchanged.
  record.programname = u"<&>\"' \U0001F3AC  two  spaces ";
  // XML 1.0 does not allow the control character U+0007, so it is dropped, while the tab is
  // allowed and kept.
  record.username = CString(u"Bell\u0007Tab\tEnd");
  // Half of a surrogate pair has no valid UTF-8 form, so it is dropped and the text around it
  // joins up. The hexadecimal escape ends after D800 only because the next letter, "s", is not a
  // hexadecimal digit.
  record.provider = CString(std::u16string(u"lone\xD800surrogate"));
  saveList(lists / "PI_1_4.xml", {record});
  const fs::path plainCopy = folder.path() / "plain.xml";
  WriteBytes(plainCopy, DecipheredText(lists / "PI_1_4.xml"));
  std::string output;
  EXPECT_EQ(RunCommand("xmllint --noout '" + plainCopy.string() + "' 2>&1", &output), 0) << output;
  ProgramInfos back(pathText(lists / "PI_1_4.xml"));
  ASSERT_EQ(back.Load(), 1);
  EXPECT_EQ(back.GetProgram(0)->programname, record.programname);
  EXPECT_EQ(back.GetProgram(0)->username, u"BellTab\tEnd");
  EXPECT_EQ(back.GetProgram(0)->provider, u"lonesurrogate");
}

TEST_F(ProgramListTest, SavingAnUnchangedListTouchesNothing) {
  const fs::path file = lists / "PI_1_6.xml";
  saveList(file, {fullRecord()});
  ProgramInfos list(pathText(file));
  ASSERT_EQ(list.Load(), 1);
  // The file is replaced behind the list's back, so any write by Save would show. Save still
  // reports 1, because having nothing to write counts as success.
  WriteBytes(file, "old content");
  EXPECT_EQ(list.Save(), 1);
  EXPECT_EQ(ReadBytes(file), "old content");
}

TEST_F(ProgramListTest, ChangedFlagsFollowEditsAndSaves) {
  const fs::path file = lists / "PI_1_8.xml";
  saveList(file, {fullRecord(), BaseProgramInfo()});
  ProgramInfos list(pathText(file));
  ASSERT_EQ(list.Load(), 1);
  EXPECT_FALSE(list.IsModified());
  // Only the record is edited, yet the list must report itself modified. Saving then has to clear
  // the flag on the record as well as the state of the list.
  list.GetProgram(1)->SetUserName(u"Renamed");
  EXPECT_TRUE(list.IsModified());
  ASSERT_EQ(list.Save(), 1);
  EXPECT_FALSE(list.IsModified());
  EXPECT_EQ(list.GetProgram(1)->changed, 0);
  EXPECT_EQ(FolderEntries(lists), std::vector<std::string>{"PI_1_8.xml"});
}

TEST_F(ProgramListTest, DestroyingAChangedListSavesIt) {
  const fs::path file = lists / "PI_2_5.xml";
  {
    // Save is never called, so the file read below can come only from the destructor. The inner
    // block ends the list's life before the second one loads.
    ProgramInfos list(pathText(file));
    list.Add(new BaseProgramInfo(fullRecord()));
  }
  ProgramInfos back(pathText(file));
  ASSERT_EQ(back.Load(), 1);
  ASSERT_EQ(back.GetCount(), 1);
  EXPECT_EQ(DumpStoredFields(*back.GetProgram(0)), DumpStoredFields(fullRecord()));
}

TEST_F(ProgramListTest, DamagedListReportsFailureAndIsSetAside) {
  // The first entry passes its length of 12 because it contains a zero byte, at which a plain C
  // string would end. "truncate" and "other-root" are markers that the loop replaces with the
  // bytes really stored, so that the last check can compare against them.
  struct Case {
    const char* name;
    std::string stored;  // bytes as they lie on disk
  } cases[] = {
      {"random bytes", std::string("\x13\x37garbage\xFF\x00\x01", 12)},
      {"empty file", ""},
      {"truncated list", "truncate"},
      {"another root", "other-root"},
  };
  const std::string valid = programsDocument("<program><uid>1</uid></program>\n");
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from an empty folder is what lets the count of exactly one entry below hold for
    // every case.
    fs::remove_all(lists);
    fs::create_directories(lists);
    const fs::path file = lists / "PI_886_5_0.xml";
    if (c.stored == "truncate") {
      // The XML is halved before it is enciphered, so the file deciphers properly and the damage
      // is met only when the text is parsed.
      storePlain(file, valid.substr(0, valid.size() / 2));
      c.stored = ReadBytes(file);
    } else if (c.stored == "other-root") {
      storePlain(file, "<?xml version='1.0'?><channels><program/></channels>");
      c.stored = ReadBytes(file);
    } else {
      WriteBytes(file, c.stored);
    }
    ProgramInfos list(pathText(file));
    // Set before loading to show that a failed load leaves the header as it was instead of
    // clearing it.
    list.name = u"kept";
    EXPECT_EQ(list.Load(), 0);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.name, u"kept");
    EXPECT_FALSE(fs::exists(file));
    const std::vector<std::string> entries = FolderEntries(lists);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], "PI_886_5_0.damaged");
    EXPECT_EQ(entries[0].find(".xml"), std::string::npos) << "the collector must not take it up again";
    EXPECT_EQ(ReadBytes(lists / entries[0]), c.stored);
  }
}

// A list damaged again later is set aside under a further name; the first one set aside stays.
TEST_F(ProgramListTest, ListDamagedTwiceKeepsBothDamagedFiles) {
  const fs::path file = lists / "PI_1_5.xml";
  // Each round uses a new list on the same path. The first damaged file has already been moved
  // away, so the second one meets a taken name and gets the suffix ".2".
  for (const std::string& bytes : {std::string("first damage"), std::string("second damage")}) {
    WriteBytes(file, bytes);
    ProgramInfos list(pathText(file));
    EXPECT_EQ(list.Load(), 0);
  }
  EXPECT_EQ(FolderEntries(lists), (std::vector<std::string>{"PI_1_5.damaged", "PI_1_5.damaged.2"}));
  EXPECT_EQ(ReadBytes(lists / "PI_1_5.damaged"), "first damage");
  EXPECT_EQ(ReadBytes(lists / "PI_1_5.damaged.2"), "second damage");
}

TEST_F(ProgramListTest, MissingListFileFailsWithoutCreatingAnything) {
  ProgramInfos list(pathText(lists / "PI_3_5.xml"));
  // A missing file gives 0 just as a damaged one does, but there is nothing to set aside, so no
  // ".damaged" entry may appear.
  EXPECT_EQ(list.Load(), 0);
  EXPECT_TRUE(FolderEntries(lists).empty());
}

TEST_F(ProgramListTest, GeneratedListsGetUniqueNamesInACreatedFolder) {
  const fs::path generated = folder.path() / "Documents" / "Korvan";
  ASSERT_FALSE(fs::exists(generated));
  std::set<std::string> names;
  {
    // The names are built from the time in seconds, so five lists made in quick succession have to
    // fall back on the counter. The folder must exist before anything is saved, and a generated
    // list counts as modified from the start, which is why each one saves itself when this vector
    // goes away.
    std::vector<std::unique_ptr<ProgramInfos>> made;
    for (int i = 0; i < 5; ++i) made.push_back(std::make_unique<ProgramInfos>());  // well within one second
    EXPECT_TRUE(fs::is_directory(generated));
    for (const auto& list : made) {
      const fs::path path = list->GetFileName().ToUtf8();
      EXPECT_EQ(path.parent_path(), generated);
      EXPECT_TRUE(IsGeneratedListName(path.filename().string())) << path.filename();
      names.insert(path.string());
      EXPECT_TRUE(list->IsModified());
    }
  }
  EXPECT_EQ(names.size(), 5u);
  // Each was changed, so each saved itself on destruction into its own file.
  EXPECT_EQ(FolderEntries(generated).size(), 5u);
}

TEST_F(ProgramListTest, SaveCreatesAMissingListFolder) {
  // Two folder levels are missing, so creating only the last one would not be enough.
  const fs::path file = folder.path() / "new" / "deeper" / "PI_1_5.xml";
  saveList(file, {fullRecord()});
  EXPECT_TRUE(fs::exists(file));
}

// A failed save reports 0, keeps the old file byte for byte and keeps the changed flags, so a
// later save can still write the edits.
TEST_F(ProgramListTest, FailedSaveLeavesTheOldFileWhole) {
  // The first case changes the group before the user, because a process that is no longer root may
  // not change its group. Exit codes 90 and 91 mark a failed preparation, apart from the results
  // 0, 1, 10 and 11 that the test itself can give.
  struct Case {
    const char* name;
    void (*breakWriting)();  // runs in the child before Save
  } cases[] = {
      {"read-only folder",
       [] {
         // Root ignores folder permissions: become nobody first.
         if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(90);
       }},
      {"write error", [] {
         ::signal(SIGXFSZ, SIG_IGN);
         // SIGXFSZ is ignored first because by default it would kill the child at the limit,
         // before Save could report anything.
         const rlimit limit{512, 512};  // every file write past 512 bytes fails with EFBIG
         if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(91);
       }},
  };
  // The child may run as another user, so the folders must stay open for others to read and enter;
  // otherwise Load would fail before Save is even tried.
  fs::permissions(folder.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
  fs::permissions(lists, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  const fs::path file = lists / "PI_49_5_0.xml";
  int uid = 1;
  Records records;
  AddDvbcPrograms(kScanTables / "dvb-c" / "de-Berlin", 4, uid, records);
  saveList(file, records);
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const std::string before = ReadBytes(file);

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the first case takes the write permission away. The second has to fail through the size
    // limit alone, with the folder still writable.
    if (std::string(c.name) == "read-only folder")
      fs::permissions(lists, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                      fs::perm_options::remove);
    // The user, the size limit and the signal setting cannot simply be put back, so they are
    // changed in a child and end with it.
    const int result = runInChild([&] {
      c.breakWriting();
      ProgramInfos list(pathText(file));
      if (list.Load() != 1) return 92;
      list.GetProgram(0)->SetUserName(u"Edited");
      list.Add(new BaseProgramInfo(fullRecord()));
      const int saved = list.Save();
      const int modified = list.IsModified() ? 1 : 0;
      // Packs both answers into one exit code: 1 means that Save gave 0 and the list is still
      // modified, while a successful save would give 10.
      const int code = saved * 10 + modified;
      list.changed = 0;  // keep the destructor from trying again
      // The list is destroyed when this function returns, and a flag left on any record would be
      // enough to start another save.
      for (int i = 0; i < list.GetCount(); ++i) list.GetProgram(i)->changed = 0;
      return code;
    });
    // The permission returns before the checks, so the next case and the final save find a
    // writable folder again.
    fs::permissions(lists, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_EQ(result, 1) << "Save must report 0 and keep the list changed";
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(FolderEntries(lists), std::vector<std::string>{"PI_49_5_0.xml"});
  }
  // The same edits save once writing works again.
  ProgramInfos list(pathText(file));
  // Shows that the failures above came from the surroundings and not from the list or the edit.
  ASSERT_EQ(list.Load(), 1);
  list.GetProgram(0)->SetUserName(u"Edited");
  EXPECT_EQ(list.Save(), 1);
  EXPECT_NE(ReadBytes(file), before);
}

// The enciphered file cannot be written for want of space (a tiny tmpfs in a private mount
// namespace; needs root, skipped otherwise) while the plain XML is built fine.
TEST_F(ProgramListTest, FullDiskLeavesTheOldFileWhole) {
  const fs::path small = folder.path() / "small";
  fs::create_directories(small);
  int uid = 1;
  Records records;
  AddDvbcPrograms(kScanTables / "dvb-c" / "de-Berlin", 4, uid, records);
  // The list is prepared on the ordinary disk, and only its finished bytes are copied to the small
  // one.
  const fs::path prepared = lists / "PI_49_5_0.xml";
  saveList(prepared, records);
  const std::string before = ReadBytes(prepared);
  const int result = runInChild([&] {
    // Marking the mounts private keeps the new tmpfs from spreading to the rest of the system; it
    // disappears with the child. If any of the three calls fails, 77 tells the parent to skip the
    // test.
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0)
      return 77;
    const fs::path file = small / "PI_49_5_0.xml";
    WriteBytes(file, before);
    {
      // The list file is already in place when the filler takes the remaining space in 4096-byte
      // blocks until a write fails. The enclosing block closes the stream before the list is
      // loaded and saved.
      std::ofstream filler(small / "filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), block.size())) {
      }
    }
    ProgramInfos list(pathText(file));
    if (list.Load() != 1) return 92;
    list.GetProgram(0)->SetUserName(u"Edited");
    const int saved = list.Save();
    const int modified = list.IsModified() ? 1 : 0;
    // Only record 0 was edited, so clearing its flag is enough to keep the destructor from saving
    // again.
    list.GetProgram(0)->changed = 0;
    const bool whole = ReadBytes(file) == before;
    const bool clean = FolderEntries(small) == std::vector<std::string>{"PI_49_5_0.xml", "filler"};
    // Each finding adds its own amount: 10 for a save that reported success, 1 for a list still
    // modified, 20 for a changed file, 40 for leftovers. The highest sum is 71, so no result can
    // be mistaken for 77 or 92.
    return saved * 10 + modified + (whole ? 0 : 20) + (clean ? 0 : 40);
  });
  if (result == 77) GTEST_SKIP() << "needs a private mount namespace (root)";
  EXPECT_EQ(result, 1) << "0 reported, list still changed, old file whole, no temporary file left";
}

// Plain text never passes through a shared temporary file: the temporary folder stays empty,
// and lists saved and loaded on several threads at once each get their own content back.
TEST_F(ProgramListTest, ListsAreDecipheredInMemoryWithoutSharedTemporaryFiles) {
  const fs::path temporary = folder.path() / "tmp";
  // The folder and TMPDIR are set up before any thread starts, since changing the environment
  // while other threads read it is not allowed.
  fs::create_directories(temporary);
  ::setenv("TMPDIR", temporary.c_str(), 1);
  constexpr int kThreads = 6;
  std::vector<std::thread> threads;
  // Each thread writes only its own element, so no lock is needed, and the values are read only
  // after all threads have been joined.
  std::vector<int> failures(kThreads, 0);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const fs::path file = lists / ("PI_" + std::to_string(t) + "_5.xml");
      for (int round = 0; round < 5; ++round) {
        BaseProgramInfo record = fullRecord();
        // Gives every thread and round its own number, such as 302 for thread 3 in round 2, so
        // content from another thread or an earlier round is noticed.
        record.uid = t * 100 + round;
        {
          ProgramInfos list(pathText(file));
          list.Add(new BaseProgramInfo(record));
          if (list.Save() != 1) ++failures[t];
        }
        ProgramInfos back(pathText(file));
        // The tests run from left to right and stop at the first failure, so GetProgram(0) is
        // reached only when there is exactly one record.
        if (back.Load() != 1 || back.GetCount() != 1 || back.GetProgram(0)->uid != record.uid) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(failures, std::vector<int>(kThreads, 0));
  EXPECT_TRUE(FolderEntries(temporary).empty());
  EXPECT_EQ(FolderEntries(lists).size(), static_cast<size_t>(kThreads));
}

namespace {

// The plain text is built in memory: a missing or unwritable temporary folder changes nothing.
TEST_F(ProgramListTest, SaveAndLoadNeedNoTemporaryFolder) {
  // Without write permission an ordinary user cannot create files here. Root still can, so the
  // check below that the folder stayed empty covers that case.
  const fs::path unwritable = folder.path() / "readonly-tmp";
  fs::create_directories(unwritable);
  fs::permissions(unwritable, fs::perms::owner_read | fs::perms::owner_exec);
  for (const fs::path& temporary : {folder.path() / "no-such-tmp", unwritable}) {
    ::setenv("TMPDIR", temporary.c_str(), 1);
    const fs::path file = lists / "PI_7_5.xml";
    Records records = MixedPrograms(10);
    // XML parsers turn a raw carriage return into a line feed, and many drop text made only of
    // spaces, so these two values show whether the text is written and read with care for both.
    records[0].programname = u"A\rB";
    records[0].provider = u" ";
    saveList(file, records);
    ProgramInfos list(pathText(file));
    ASSERT_EQ(list.Load(), 1) << temporary;
    ASSERT_EQ(list.GetCount(), static_cast<int>(records.size()));
    // Text the XML layer would once change on the way through reads back as saved.
    for (int i = 0; i < list.GetCount(); ++i) {
      // Loading sorts by channel number, so the edited record may stand at another index and is
      // found by its uid.
      if (list.GetProgram(i)->uid != records[0].uid) continue;
      EXPECT_EQ(list.GetProgram(i)->programname, u"A\rB");
      EXPECT_EQ(list.GetProgram(i)->provider, u" ");
    }
    if (fs::exists(temporary)) {
      EXPECT_TRUE(fs::is_empty(temporary));
    }
  }
  // The permissions are given back so that the temporary folder can be removed afterwards.
  fs::permissions(unwritable, fs::perms::owner_all);
}

}  // namespace

namespace {

// The two contexts differ in two characters: in text ">" is escaped and a double quote is not, in
// attributes it is the other way round. Working byte by byte is enough, because no byte of a
// multi-byte UTF-8 character equals one of these.
std::string escapedForLayout(std::string_view text, bool attribute) {
  std::string out;
  for (char c : text) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>' && !attribute) out += "&gt;";
    else if (c == '"' && attribute) out += "&quot;";
    else out += c;
  }
  return out;
}

// An element as the XML document wrapper lays it out: children one per line, a tab per depth
// level, the end tag on its own line; text elements on one line; an empty one as "<name/>".
std::string wrapperLayout(const pugi::xml_node& element, int depth) {
  // The element is returned without its own leading tabs or final line feed; the caller adds both,
  // since only the caller knows where the element stands. That is why the recursive call below is
  // wrapped in the tabs of the next depth.
  std::string out = "<" + std::string(element.name());
  for (const pugi::xml_attribute& attribute : element.attributes())
    out += " " + std::string(attribute.name()) + "=\"" + escapedForLayout(attribute.value(), true) + "\"";
  // One child element is enough to choose the layout over several lines. Whitespace between
  // elements does not get in the way, because pugixml drops it when parsing with its default
  // options.
  if (element.find_child([](pugi::xml_node n) { return n.type() == pugi::node_element; })) {
    out += ">\n";
    for (const pugi::xml_node& child : element.children())
      out += std::string(static_cast<size_t>(depth + 1), '\t') + wrapperLayout(child, depth + 1) + "\n";
    return out + std::string(static_cast<size_t>(depth), '\t') + "</" + element.name() + ">";
  }
  const std::string text = element.text().get();
  if (text.empty()) return out + "/>";
  return out + ">" + escapedForLayout(text, false) + "</" + element.name() + ">";
}

// The list writes its text itself; byte for byte it is the wrapper's layout of the same tree.
TEST_F(ProgramListTest, StoredTextIsLaidOutAsTheXmlWrapperWritesIt) {
  BaseProgramInfo bare;  // defaults: no conditional element
  bare.username = u"";
  saveList(lists / "PI_49_5_1.xml", {fullRecord(), bare});
  const std::string plain = DecipheredText(lists / "PI_49_5_1.xml");
  pugi::xml_document document;
  ASSERT_TRUE(document.load_string(plain.c_str()));
  // The expected text is rebuilt from the tree parsed out of the stored text, so this checks
  // layout and escaping but not the values. The declaration and the end of the document have
  // "\r\n", while the lines between them end in "\n" alone.
  const std::string expected =
      "<?xml version='1.0' encoding='utf-8'?>\r\n" + wrapperLayout(document.document_element(), 0) + "\r\n";
  EXPECT_EQ(plain, expected);
  EXPECT_NE(plain.find("\t\t<username/>\n"), std::string::npos) << "an empty text element";
}

}  // namespace
