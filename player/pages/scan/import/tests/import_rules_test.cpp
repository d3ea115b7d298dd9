// The satellite-file imports on temporary folders and lists, through the real Orbitab module:
// file names, the four modes, unreadable files, the program records and the words and commands
// that reach a dish input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <set>
#include <tuple>
#include <string>
#include <vector>

#include "platform/testing/process_home.h"
#include "player/data/program_info.h"
#include "player/data/program_infos.h"
#include "player/data/satellite_info.h"
#include "player/device/variants/diseqc_controller.h"
#include "player/pages/scan/import/orbitab_module.h"
#include "player/pages/scan/import/program_import.h"
#include "player/pages/scan/import/tests/multiplex_reading.h"
#include "player/pages/scan/import/satellite_import.h"
#include "player/pages/scan/import/wizard_import_pages.h"

namespace import_rules_test {

namespace fs = std::filesystem;
using KORVAN::PROGRAM::BaseProgramInfo;
using KORVAN::PROGRAM::ProgramInfos;

// One service section of an .sdx list.
struct Service {
  const char* satellite;
  // Goes into the list as written, such as "19.2E". The imports turn it into tenths of a degree
  // east, so "19.2E" reads back as 192 and "5.0E" as 50.
  const char* position;
  int khz;
  // Copied unchanged, so a test chooses the spelling: both "HORIZONTAL" and the single letter "H"
  // are used and have to read alike.
  const char* polarisation;
  // The list itself holds symbols per second, so 27500 here is written as 27500000.
  int rate;  // kS/s
  // Text such as "3/4" or "AUTO". It is read back as a small code: AUTO gives 0, 1/2 gives 1, 2/3
  // gives 2, 3/4 gives 3 and 5/6 gives 5.
  const char* fec;
  int sid;
  const char* name;
  int type;  // DVB service type
};

// Writes one section per service in the order given, so a test controls which of two duplicates
// comes first. The network, transport stream and PID values are the same for all services, and the
// record test asserts them literally: 1, 1000, 512, 513 and 512. Changing them here means changing
// them there.
std::string Sdx(const std::vector<Service>& services) {
  std::string text = "# services\n";
  for (const Service& s : services) {
    text += "[SERVICE]\n\tSATELLITE = " + std::string(s.satellite) + "\n\tPOSITION = " + s.position +
            "\n\tFREQUENCY = " + std::to_string(s.khz) + "\n\tPOLARIZATION = " + s.polarisation +
            "\n\tSYMBOL_RATE = " + std::to_string(s.rate * 1000) + "\n\tINNER_FEC = " + s.fec +
            "\n\tSERVICE_ID = " + std::to_string(s.sid) + "\n\tNETWORK_ID = 1\n\tTRANSPORT_STREAM_ID = 1000" +
            "\n\tVIDEO_PID = 512\n\tAUDIO_PID = 513\n\tPCR_PID = 512\n\tSCRAMBLED = 0\n\tNAME = " + s.name +
            "\n\tSERVICE_TYPE = " + std::to_string(s.type) + "\n";
  }
  return text;
}

// Gives each test its own home folder with an empty satellite folder inside, and a module already
// loaded in the wide form. Input lists go beside the satellite folder, not into it, so they never
// mix with what an import writes.
class Import : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = MakeProcessHome("scanimport");
    folder_ = home_ / "Satellite";
    fs::create_directories(folder_);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs its imports
    // against a module that did not load.
    ASSERT_TRUE(library_.Load(CString(ORBITAB_MODULE), COrbitabModule::Form::kWide));
  }

  // The trailing slash is needed because the tests build expected paths by appending a bare file
  // name to this string.
  CString Folder() const { return CString((folder_.string() + "/").c_str()); }
  // Replaces an earlier file of the same name, which the table tests use to feed one path with new
  // content per case. The stream is a temporary, so the file is flushed and closed before its path
  // is returned to an import.
  CString Write(const std::string& name, const std::string& text) {
    fs::path path = home_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return CString(path.string().c_str());
  }
  // Takes over the raw pointer that Load returns, so the object is freed when the test scope ends.
  // The callers assert the pointer before they use it.
  static std::unique_ptr<CSatelliteInfo> LoadSatellite(const fs::path& path) {
    return std::unique_ptr<CSatelliteInfo>(CSatelliteInfo::Load(CString(path.string().c_str())));
  }
  // Copies the transponders in list order, so the result stays valid without the satellite it came
  // from. GetNext returns the current entry and moves the position on, leaving it null after the
  // last one; an empty list has a null head and gives an empty vector.
  static std::vector<CSatelliteProgram> Transponders(const CSatelliteInfo& info) {
    std::vector<CSatelliteProgram> out;
    POSITION at = info.m_Transponders.GetHeadPosition();
    while (at != nullptr) out.push_back(*info.m_Transponders.GetNext(at));
    return out;
  }

  fs::path home_, folder_;
  COrbitabModule library_;
};

TEST_F(Import, TheModuleIsTakenByFullPathOnlyWithAllItsEntryPoints) {
  COrbitabModule module;
  EXPECT_FALSE(module.Load(CString((home_ / "Orbitab.so").string().c_str()), COrbitabModule::Form::kWide));
  EXPECT_FALSE(module.IsLoaded());
  // A module of another kind lacks the nine exports: refused, whichever form is asked.
  EXPECT_FALSE(module.Load(CString(TESSERA_MODULE), COrbitabModule::Form::kWide));
  EXPECT_FALSE(module.Load(CString(TESSERA_MODULE), COrbitabModule::Form::kNarrow));
  EXPECT_FALSE(module.IsLoaded());
  std::vector<OrbitabImportSatellite> read;
  // The next test imports this same table, so the refusal here comes from the module not being
  // loaded, not from the file. The earlier failed loads must not have left it half usable.
  EXPECT_FALSE(module.Read(CString(DVB_S_TABLES "/Astra-19.2E"), read));
  // The same object loads after several refusals, so a failed attempt must leave it ready for
  // another try.
  ASSERT_TRUE(module.Load(CString(ORBITAB_MODULE), COrbitabModule::Form::kNarrow));
  EXPECT_EQ(module.Path(), CString(ORBITAB_MODULE));
  // A slash is added only where the folder lacks one; both spellings must give the same path, not
  // one with a doubled slash.
  EXPECT_EQ(COrbitabModule::PathIn(u"/opt/corvexa"), CString(u"/opt/corvexa/Orbitab.so"));
  EXPECT_EQ(COrbitabModule::PathIn(u"/opt/corvexa/"), CString(u"/opt/corvexa/Orbitab.so"));
}

TEST_F(Import, AstraTableImportsAsTheShippedSatelliteFileInBothForms) {
  for (COrbitabModule::Form form : {COrbitabModule::Form::kWide, COrbitabModule::Form::kNarrow}) {
    // Without the wipe, the second form would merge with the file left by the first. In the
    // keep-existing mode that file's rows win, so a wrong reading by the second form could go
    // unnoticed.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    COrbitabModule module;
    ASSERT_TRUE(module.Load(CString(ORBITAB_MODULE), form));
    SatelliteImportResult result;
    // Into an empty folder the keep-existing mode has nothing to keep, so the whole table is
    // written. The true lets circular polarisations through as well.
    ASSERT_TRUE(ImportSatelliteFile(module, CString(DVB_S_TABLES "/Astra-19.2E"), Folder(), kImportKeepExisting, true, result));
    ASSERT_EQ(result.written.size(), 1u);
    EXPECT_EQ(result.lastFile, Folder() + u"Astra 19.2E.xml");
    auto made = LoadSatellite(folder_ / "Astra 19.2E.xml");
    auto shipped = LoadSatellite(fs::path(SATELLITE_FOLDER) / "Astra 19.2E.xml");
    ASSERT_TRUE(made && shipped);
    EXPECT_EQ(made->m_strName, shipped->m_strName);
    EXPECT_EQ(made->m_nPosition, shipped->m_nPosition);
    std::vector<CSatelliteProgram> a = Transponders(*made), b = Transponders(*shipped);
    // Fatal on purpose: the loop indexes both vectors by the size of the first. Rows are compared
    // by position, so the order of transponders has to match the shipped file too.
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      EXPECT_EQ(a[i].m_nFrequency, b[i].m_nFrequency);  // kHz, never scaled again
      EXPECT_EQ(a[i].m_nPolarization, b[i].m_nPolarization);
      EXPECT_EQ(a[i].m_nSymbolRate, b[i].m_nSymbolRate);
      EXPECT_EQ(a[i].m_nFec, b[i].m_nFec);
    }
  }
}

TEST_F(Import, SatelliteNamesBecomeFileNamesInsideTheFolder) {
  struct Case {
    const char* name;
    const char* file;
  };
  // A colon becomes a dash, a bar an underscore, and a slash, star or question mark a space, while
  // angle brackets vanish: "Sat: <A>|B/C" gives "Sat- A_B C". Trailing blanks are trimmed. A name
  // with nothing left falls back to "Satellite". With its slashes gone, "../../up" is a plain file
  // name and can no longer climb out of the folder.
  static constexpr Case kCases[] = {{"Sat: <A>|B/C", "Sat- A_B C.xml"},
                                    {"Hotbird 13.0E  ", "Hotbird 13.0E.xml"},
                                    {"\"<>", "Satellite.xml"},
                                    {"../../up", ".. .. up.xml"},
                                    {"a*b?c", "a b c.xml"}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Starts each case with an empty folder, so the existence check below can only see the file
    // this case wrote.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    CString sdx = Write("names.sdx", Sdx({{c.name, "13.0E", 11000000, "HORIZONTAL", 27500, "3/4", 1, "One", 1}}));
    SatelliteImportResult result;
    ASSERT_TRUE(ImportSatelliteFile(library_, sdx, Folder(), kImportReplaceAll, false, result));
    ASSERT_EQ(result.written.size(), 1u);
    EXPECT_EQ(result.written[0], Folder() + CString(c.file));
    EXPECT_TRUE(fs::exists(folder_ / c.file));
    // Nothing lands outside the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(home_), fs::directory_iterator()), 3);  // Satellite, run, names.sdx
  }
}

TEST_F(Import, ModesMergeWithAnExistingFileByFrequencyAndPolarisation) {
  // The file there: 11000 H at 27500 (3/4) and 11100 V at 22000; the import: 11000 H at 30000
  // (5/6), twice at 11200 H (the first record's rate and FEC count) and 11300 L, which only
  // circular imports take.
  auto write = [&] {
    // Runs again before each case, because every import changes the file it merges with and the
    // next case must start from the same two rows.
    CSatelliteInfo there;
    there.m_strName = u"Test 5.0E";
    // Tenths of a degree, so 50 is the 5.0E of the name.
    there.m_nPosition = 50;
    // The tuples hold frequency in kHz, polarisation (1 horizontal, 2 vertical), symbol rate and
    // FEC code.
    for (auto [khz, pol, rate, fec] : {std::tuple{11000000, 1, 27500, 3}, std::tuple{11100000, 2, 22000, 2}}) {
      auto* t = new CSatelliteProgram;
      t->m_nFrequency = khz;
      t->m_nPolarization = pol;
      t->m_nSymbolRate = rate;
      t->m_nFec = fec;
      there.m_Transponders.AddTail(t);
    }
    // ASSERT_GE returns from the function it stands in, which only compiles because the lambda
    // returns nothing.
    ASSERT_GE(CSatelliteInfo::Save(Folder() + u"Test 5.0E.xml", &there), 0);
  };
  CString sdx = Write("merge.sdx", Sdx({{"Test 5.0E", "5.0E", 11000000, "H", 30000, "5/6", 1, "A", 1},
                                        {"Test 5.0E", "5.0E", 11200000, "H", 27500, "AUTO", 2, "B", 1},
                                        {"Test 5.0E", "5.0E", 11200000, "H", 20000, "1/2", 3, "C", 1},
                                        {"Test 5.0E", "5.0E", 11300000, "L", 27500, "2/3", 4, "D", 1}}));
  struct Row {
    int khz, polarisation, rate, fec;
  };
  struct Case {
    int mode;
    bool circular;
    std::vector<Row> expected;
  };
  // Replacing drops 11100 V, which the import does not contain. Updating rewrites 11000 H to 30000
  // with 5/6 and leaves 11100 V; there the second 11200 H record also overwrites the row the first
  // had just added, so 20000 with 1/2 remains instead of 27500 with AUTO. The adding and keeping
  // modes leave 11000 H at 27500 and add only 11200 H, from its first record. Rows are expected in
  // ascending frequency.
  const Case kCases[] = {
      {kImportReplaceAll, false, {{11000000, 1, 30000, 5}, {11200000, 1, 27500, 0}}},
      {kImportReplaceAll, true, {{11000000, 1, 30000, 5}, {11200000, 1, 27500, 0}, {11300000, 3, 27500, 2}}},
      {kImportUpdateExisting, false, {{11000000, 1, 30000, 5}, {11100000, 2, 22000, 2}, {11200000, 1, 20000, 1}}},
      {kImportAddAll, false, {{11000000, 1, 27500, 3}, {11100000, 2, 22000, 2}, {11200000, 1, 27500, 0}}},
      {kImportKeepExisting, false, {{11000000, 1, 27500, 3}, {11100000, 2, 22000, 2}, {11200000, 1, 27500, 0}}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << (c.circular ? " circular" : ""));
    write();
    SatelliteImportResult result;
    ASSERT_TRUE(ImportSatelliteFile(library_, sdx, Folder(), c.mode, c.circular, result));
    auto info = LoadSatellite(folder_ / "Test 5.0E.xml");
    ASSERT_TRUE(info);
    // The position must survive the merge, whichever mode rewrote the rows.
    EXPECT_EQ(info->m_nPosition, 50);
    std::vector<CSatelliteProgram> got = Transponders(*info);
    ASSERT_EQ(got.size(), c.expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].m_nFrequency, c.expected[i].khz) << i;
      EXPECT_EQ(got[i].m_nPolarization, c.expected[i].polarisation) << i;
      EXPECT_EQ(got[i].m_nSymbolRate, c.expected[i].rate) << i;
      EXPECT_EQ(got[i].m_nFec, c.expected[i].fec) << i;
    }
  }
}

TEST_F(Import, AnUnreadableSatelliteFileIsKeptAsideNotOverwritten) {
  // Cut off inside its open elements, so it cannot be parsed as XML, yet it sits under exactly the
  // name the import wants to write.
  const std::string damaged = "<Satellite Name=\"Test 5.0E\"><Programs><Program>";
  std::ofstream(folder_ / "Test 5.0E.xml", std::ios::binary) << damaged;
  CString sdx = Write("one.sdx", Sdx({{"Test 5.0E", "5.0E", 11000000, "V", 27500, "3/4", 1, "A", 1}}));
  // The order matters: the first pass meets the damaged file and moves it aside, the second meets
  // the good file the first one wrote and has nothing to set aside.
  for (int mode : {kImportReplaceAll, kImportUpdateExisting}) {
    SatelliteImportResult result;
    ASSERT_TRUE(ImportSatelliteFile(library_, sdx, Folder(), mode, false, result));
    ASSERT_EQ(result.setAside.size(), mode == kImportReplaceAll ? 1u : 0u);
    auto info = LoadSatellite(folder_ / "Test 5.0E.xml");
    ASSERT_TRUE(info);
    // One row after both passes: the update finds 11000 V already there and rewrites it instead of
    // adding a second.
    EXPECT_EQ(info->m_Transponders.GetCount(), 1);
  }
  // Read only after both imports, so this also shows that the second one left the saved copy
  // untouched. The copy keeps the full old name with a suffix added.
  std::ifstream kept(folder_ / "Test 5.0E.xml.unreadable", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
  EXPECT_EQ(bytes, damaged);
  // A file the library cannot read writes nothing at all.
  SatelliteImportResult none;
  EXPECT_FALSE(ImportSatelliteFile(library_, Write("junk.sdx", "no list here\n"), Folder(), kImportReplaceAll, false, none));
  EXPECT_TRUE(none.written.empty());
}

// The word is input + 4096 * mode + 65536 * second. The mode shares the low half with the input,
// so inputs must stay below 4096 for the two to be told apart.
TEST(ImportStepRecord, TravelsAsTheWizardsTwoFieldWordWithTheModeBesideTheInput) {
  struct Case {
    ImportStep step;
    int word;
  };
  // A second field of -1 borrows from the high half: {1, -1, 3} packs to 1 + 12288 - 65536 =
  // -53247, whose low half is still 12289, or input 1 with mode 3. Unpacking has to restore -1,
  // not 65535. With mode 0 the word is the plain two-field one.
  static const Case kCases[] = {
      {{3, 7, 0}, 3 + 65536 * 7},  {{5, -1, 0}, 5 - 65536},      {{59, 2, 0}, 59 + 65536 * 2},
      {{16, 0, 1}, 16 + 4096 * 1}, {{1, -1, 3}, 1 + 4096 * 3 - 65536}, {{0, 0, 0}, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.step.input << " " << c.step.second << " " << c.step.mode);
    EXPECT_EQ(PackImportStep(c.step), c.word);
    const ImportStep back = UnpackImportStep(c.word);
    EXPECT_EQ(back.input, c.step.input);
    EXPECT_EQ(back.second, c.step.second);
    EXPECT_EQ(back.mode, c.step.mode);
  }
}

// ---- programs ----

struct Dish {
  // Selects how the input is wired, and with it which table the word and command come from. The
  // same input number gives different results under different types: input 3 has command 42 under
  // type 7 and 102 under type 9.
  int connectType;
  // A switch port counted from 1, or for the motor case the stored position to drive to.
  int input;
  bool cBand;
};

// Starts from the default LNB and overrides it only for C band. The sender is kept as a raw
// pointer, so it has to outlive the import that uses these settings; null is passed by the tests
// that check no commands.
ProgramImportSettings Settings(const Dish& dish, int mode, bool radio, KORVAN::DEVICE::DiSEqCController* sender) {
  ProgramImportSettings s;
  s.radio = radio;
  s.mode = mode;
  s.connectType = dish.connectType;
  s.input = dish.input;
  s.lnb = DefaultLnbInfo();
  if (dish.cBand) {
    // Replaces the band limits along with the oscillator, because the import drops services
    // outside them: the 3800000 kHz service of the C-band case lies within 3400 to 4200 MHz.
    s.lnb.kuBand = 0;
    s.lnb.lowLoMHz = 5150;
    s.lnb.bandBottomMHz = 3400;
    s.lnb.bandTopMHz = 4200;
  }
  s.sender = sender;
  return s;
}

TEST_F(Import, EachInputGetsTheScansWordAndItsCommand) {
  // Needs no device here, since the sender is only used to build packets and nothing is sent.
  KORVAN::DEVICE::DiSEqCController sender(nullptr);
  struct Case {
    Dish dish;
    int khz;
    const char* polarisation;
    DWORD word;
    int command;  // table id, -1 none
    // Tells which of the program's two command slots must be filled; the other has to stay empty.
    bool motor;
  };
  // For the committed switch the word is 0xE01038F0 + 4 * (port - 1), plus 2 for horizontal and 1
  // for the high band. Port 3 starts at 0xE01038F8; 12188 MHz lies above the 11700 MHz switch
  // frequency and gives F9, and horizontal at 11362 MHz gives FA. Band and polarisation change
  // only the word: the command stays 42 in all of these rows.
  static constexpr Case kCases[] = {
      {{7, 3, false}, 11362000, "V", 0xE01038F8, 42, false},
      {{7, 3, false}, 12188000, "V", 0xE01038F9, 42, false},  // above the dual Ku LNB's switch frequency
      {{7, 3, false}, 11362000, "H", 0xE01038FA, 42, false},
      {{8, 6, false}, 11362000, "V", 0x10000000, 65, false},
      {{9, 3, false}, 12188000, "V", 0xE01038F9, 102, false},
      {{6, 2, false}, 11362000, "V", 0xE01038F4, 31, false},
      {{10, 1, false}, 11362000, "V", 0xE01038F0, 150, false},
      {{5, 3, false}, 11362000, "V", 0x10000001, 301, false},  // the scans' table, not 0x10000002
      {{3, 2, false}, 11362000, "V", 0x10000001, 301, false},
      {{4, 1, false}, 11362000, "V", 0x30000000, 0, false},
      {{1, 0, false}, 11362000, "V", 0, -1, false},
      {{2, 12, false}, 11362000, "V", 0x10000000, 206, true},
      {{7, 3, true}, 3800000, "V", 0xE01038F8, 42, false},  // C band: never the high-band bit
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "type " << c.dish.connectType << " input " << c.dish.input << " " << c.khz << " "
                                    << c.polarisation);
    CString sdx = Write("one.sdx", Sdx({{"Astra 19.2E", "19.2E", c.khz, c.polarisation, 22000, "3/4", 7, "Seven", 1}}));
    ProgramInfos list;
    ProgramImportCounts counts;
    // Mode 2 adds without looking for duplicates, and the list is new for each case, so exactly
    // one program results.
    ASSERT_TRUE(ImportSatelliteProgramFile(library_, sdx, list, Settings(c.dish, 2, false, &sender), &counts));
    ASSERT_EQ(list.GetCount(), 1);
    const BaseProgramInfo& p = *list.GetProgram(0);
    // Compared unsigned, because the switch words have their top bit set and would be negative as
    // a signed value.
    EXPECT_EQ(static_cast<DWORD>(p.Input), c.word);
    EXPECT_EQ(p.GetFrequency(TRUE), c.khz);
    const KORVAN::PROGRAM::ProgramCommand& command = c.motor ? p.motorCommand : p.switchCommand;
    const KORVAN::PROGRAM::ProgramCommand& other = c.motor ? p.switchCommand : p.motorCommand;
    EXPECT_EQ(other.rid, 0);
    // A directly connected dish has no table entry to build, so an empty slot is the whole
    // expectation and the packet comparison is skipped.
    if (c.command < 0) {
      EXPECT_EQ(command.rid, 0);
      continue;
    }
    KORVAN::DEVICE::DiSEqCPacket packet{};
    // The expected bytes come from the sender's own table, so the test follows that table and
    // checks only that the import picked the right entry.
    ASSERT_TRUE(sender.BuildPacket(static_cast<uint32_t>(c.command), &packet));
    // The table entry carries no particular position; the import has to put the chosen one into
    // the fourth byte, which is 12 for the motor case.
    if (c.motor) packet.message[3] = static_cast<BYTE>(c.dish.input);
    // Motor commands carry a marker bit above the position, so position 12 is stored as
    // 0x1000000C, while a switch command stores just its port.
    EXPECT_EQ(command.rid, c.motor ? static_cast<LONG>(0x10000000 | c.dish.input) : c.dish.input);
    EXPECT_EQ(command.length, static_cast<LONG>(packet.length));
    // Compares the whole message array, not just the used length, so the bytes behind the command
    // have to match as well.
    EXPECT_EQ(std::memcmp(command.command, packet.message, sizeof packet.message), 0);
  }
}

TEST_F(Import, ServicesBecomeRecordsOfTheirKindWithinTheInputsBandAndFilter) {
  // Television takes services 100 and 102, radio takes 101 and 104. Service 103 is television but
  // lies beyond the band, and 105 is within the band but is neither kind, so both are missing from
  // both lists.
  CString sdx = Write("mixed.sdx", Sdx({{"Astra 19.2E", "19.2E", 11362000, "H", 22000, "2/3", 100, "Eins", 1},
                                        {"Astra 19.2E", "19.2E", 11362000, "H", 22000, "2/3", 101, "Radio Eins", 2},
                                        {"Astra 19.2E", "19.2E", 12188000, "V", 27500, "3/4", 102, "Zwei HD", 25},
                                        {"Astra 19.2E", "19.2E", 12900000, "V", 27500, "3/4", 103, "Out of band", 1},
                                        {"Astra 19.2E", "19.2E", 12188000, "V", 27500, "3/4", 104, "Radio Zwei", 10},
                                        {"Astra 19.2E", "19.2E", 11500000, "H", 27500, "3/4", 105, "Data", 12}}));
  ProgramInfos tv, radio;
  ASSERT_TRUE(ImportSatelliteProgramFile(library_, sdx, tv, Settings({1, 0, false}, 0, false, nullptr)));
  ASSERT_TRUE(ImportSatelliteProgramFile(library_, sdx, radio, Settings({1, 0, false}, 0, true, nullptr)));
  ASSERT_EQ(tv.GetCount(), 2);
  ASSERT_EQ(radio.GetCount(), 2);
  EXPECT_EQ(tv.GetProgram(0)->GetDisplayName(), CString(u"Eins"));
  EXPECT_EQ(tv.GetProgram(1)->GetDisplayName(), CString(u"Zwei HD"));
  EXPECT_EQ(radio.GetProgram(0)->GetDisplayName(), CString(u"Radio Eins"));
  EXPECT_EQ(radio.GetProgram(1)->GetDisplayName(), CString(u"Radio Zwei"));
  for (int i = 0; i < 2; ++i) {
    // DVB types 1 and 25 are both stored as 2, so an imported HD service cannot be told from an SD
    // one by this field.
    EXPECT_EQ(tv.GetProgram(i)->servicetype, 2);
    EXPECT_EQ(radio.GetProgram(i)->servicetype, 4);  // as a scan stores radio
    // Uids and channel numbers both start at 1 in a new list and count only the programs taken, so
    // skipped services leave no gaps.
    EXPECT_EQ(tv.GetProgram(i)->uid, i + 1);
    EXPECT_EQ(tv.GetProgram(i)->GetChannel(), CString(std::to_string(i + 1).c_str()));
    EXPECT_EQ(tv.GetProgram(i)->enable, 1);
    EXPECT_EQ(tv.GetProgram(i)->overscan, 10);
  }
  const BaseProgramInfo& eins = *tv.GetProgram(0);
  EXPECT_EQ(eins.serviceid, 100);
  EXPECT_EQ(eins.networkid, 1);
  EXPECT_EQ(eins.tstreamid, 1000);
  EXPECT_EQ(eins.selectvideo, 512);
  EXPECT_EQ(eins.selectaudio, 513);
  EXPECT_EQ(eins.pcrid, 512);
  EXPECT_EQ(eins.SymbolRate, 22000);
  EXPECT_EQ(eins.Polarisation, 1);
  // The record holds the oscillator and switch frequencies in kHz, whereas the LNB settings they
  // come from are in MHz.
  EXPECT_EQ(eins.LnbLow, 9750000);
  EXPECT_EQ(eins.LnbHigh, 10600000);
  EXPECT_EQ(eins.LnbSwitch, 11700000);
  EXPECT_EQ(eins.GetSatelliteName(), CString(u"Astra 19.2E"));
  // A filter for vertical only keeps the vertical services.
  ProgramImportSettings vertical = Settings({1, 0, false}, 0, false, nullptr);
  // The filter counts differently from the records: 1 means vertical here, while a record's
  // Polarisation of 1 is horizontal. Of the vertical services, 103 is still out of band and 104 is
  // radio, so only 102 remains.
  vertical.lnb.polarFilter = 1;
  ProgramInfos filtered;
  ASSERT_TRUE(ImportSatelliteProgramFile(library_, sdx, filtered, vertical));
  ASSERT_EQ(filtered.GetCount(), 1);
  EXPECT_EQ(filtered.GetProgram(0)->serviceid, 102);
}

TEST_F(Import, ImportingTwiceFollowsTheMode) {
  CString sdx = Write("three.sdx", Sdx({{"Astra 19.2E", "19.2E", 11362000, "H", 22000, "2/3", 100, "Eins", 1},
                                        {"Astra 19.2E", "19.2E", 11362000, "H", 22000, "2/3", 101, "Zwei", 1},
                                        {"Astra 19.2E", "19.2E", 12188000, "V", 27500, "3/4", 102, "Drei", 1}}));
  struct Case {
    int mode;
    int count;
    int added, replaced, kept;
  };
  // The columns are mode, programs afterwards, added, replaced and kept. Mode 0 empties the list
  // and adds three again, mode 1 overwrites the three matches, mode 2 adds three copies beside
  // them for six in all, and mode 3 leaves the matches alone.
  static constexpr Case kCases[] = {{0, 3, 3, 0, 0}, {1, 3, 0, 3, 0}, {2, 6, 3, 0, 0}, {3, 3, 0, 0, 3}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode);
    ProgramInfos list;
    ASSERT_TRUE(ImportSatelliteProgramFile(library_, sdx, list, Settings({7, 3, false}, 0, false, nullptr)));
    // The user renumbers, renames and disables the second one.
    list.GetProgram(1)->SetChannelNumber(42);
    list.GetProgram(1)->SetUserName(u"Mine");
    // The three edits are what separates the modes later: overwriting keeps the number but loses
    // the name and the disabling, keeping preserves them all.
    list.GetProgram(1)->SetEnable(0);
    ProgramImportCounts counts;
    ASSERT_TRUE(ImportSatelliteProgramFile(library_, sdx, list, Settings({7, 3, false}, c.mode, false, nullptr), &counts));
    EXPECT_EQ(list.GetCount(), c.count);
    EXPECT_EQ(counts.added, c.added);
    EXPECT_EQ(counts.replaced, c.replaced);
    EXPECT_EQ(counts.kept, c.kept);
    if (c.mode == 1) {
      // In place, with its uid and number, the file's name and enabled again.
      EXPECT_EQ(list.GetProgram(1)->uid, 2);
      EXPECT_EQ(list.GetProgram(1)->GetChannel(), CString(u"42"));
      EXPECT_EQ(list.GetProgram(1)->GetDisplayName(), CString(u"Zwei"));
      EXPECT_EQ(list.GetProgram(1)->enable, 1);
    }
    if (c.mode == 3) {
      EXPECT_EQ(list.GetProgram(1)->GetDisplayName(), CString(u"Mine"));
      EXPECT_EQ(list.GetProgram(1)->enable, 0);
    }
    // No uid and no number twice.
    std::set<LONG> uids;
    // Mode 2 is the hard case: the new copies need numbers that avoid the user's 42 as well as the
    // first import's, so counting on from the list's length is not enough.
    std::set<std::u16string> numbers;
    for (int i = 0; i < list.GetCount(); ++i) {
      EXPECT_TRUE(uids.insert(list.GetProgram(i)->uid).second) << list.GetProgram(i)->uid;
      EXPECT_TRUE(numbers.insert(list.GetProgram(i)->GetChannel().str()).second);
    }
  }
}

TEST_F(Import, AFileTheLibraryCannotReadLeavesTheListAsItWas) {
  CString sdx = Write("one.sdx", Sdx({{"Astra 19.2E", "19.2E", 11362000, "H", 22000, "2/3", 100, "Eins", 1}}));
  ProgramInfos list;
  ASSERT_TRUE(ImportSatelliteProgramFile(library_, sdx, list, Settings({1, 0, false}, 0, false, nullptr)));
  ASSERT_EQ(list.GetCount(), 1);
  // Mode 0 empties the list only once the file was read.
  EXPECT_FALSE(ImportSatelliteProgramFile(library_, Write("junk.sdx", "\x01\x02"), list, Settings({1, 0, false}, 0, false, nullptr)));
  // A path with no file behind it has to fail like unreadable content, before the list is touched.
  EXPECT_FALSE(ImportSatelliteProgramFile(library_, CString((home_ / "missing.sdx").string().c_str()), list,
                                          Settings({1, 0, false}, 0, false, nullptr)));
  EXPECT_EQ(list.GetCount(), 1);
}

TEST_F(Import, TheVirtualDvbSCardsServiceListIsWhatItsMultiplexesCarry) {
  const std::string samples = CORVEXA_SAMPLE_MUXES;
  // The catalogue's switch multiplexes of the card: frequency and polarisation to file and rate.
  const auto muxes = VirtualDvbSMultiplexes(samples);
  // Guards against an empty catalogue, with which the comparisons below would pass without
  // checking anything.
  ASSERT_GE(muxes.size(), 4u);
  std::vector<OrbitabImportSatellite> read;
  ASSERT_TRUE(library_.Read(CString((samples + "/Corvexa Virtual DVB-S.sdx").c_str()), read));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, CString(u"Astra 19.2E"));
  EXPECT_EQ(read[0].position, 192);
  ASSERT_EQ(read[0].records.size(), muxes.size());
  for (const OrbitabImportRecord& service : read[0].records) {
    SCOPED_TRACE(service.frequencyKHz);
    // The key is frequency with polarisation; the value pairs the multiplex's file with its symbol
    // rate.
    auto found = muxes.find({service.frequencyKHz, service.polarisation});
    ASSERT_NE(found, muxes.end());
    EXPECT_EQ(service.symbolRate, found->second.second);
    // The expected ids and name are read from the multiplex file itself, so the list is held
    // against the stream it describes and not against figures copied into the test.
    const Probed probed = Probe(found->second.first);
    EXPECT_EQ(service.kind, kOrbitabService);
    EXPECT_EQ(service.serviceKind, kOrbitabTelevision);
    EXPECT_EQ(service.serviceId, probed.sid);
    EXPECT_EQ(service.pcrPid, probed.pcr);
    EXPECT_EQ(service.videoPid, probed.video);
    EXPECT_EQ(service.audioPid, probed.audio);
    EXPECT_EQ(service.name.ToUtf8(), probed.name);
  }
  // The television import takes every one of them on a universal LNB.
  ProgramInfos list;
  ASSERT_TRUE(ImportSatelliteProgramFile(library_, CString((samples + "/Corvexa Virtual DVB-S.sdx").c_str()), list,
                                         Settings({1, 0, false}, 0, false, nullptr)));
  EXPECT_EQ(list.GetCount(), static_cast<int>(muxes.size()));
}

// ---- the duplicate check ----

// The duplicate check as it was, as the oracle: each imported service against every program of
// the list before it, the first of its kind with the same frequency as tuned, service id and
// switch input.
ProgramImportCounts ImportByListScan(const std::vector<OrbitabImportSatellite>& satellites, ProgramInfos& list,
                                     const ProgramImportSettings& s) {
  auto same = [&s](const BaseProgramInfo& a, const BaseProgramInfo& b) {
    // The imported program is compared by its tuned frequency, so a stored program at 11361000
    // with an offset of 1000 matches an import at 11362000.
    if (a.GetFrequency(FALSE) != b.GetFrequency(FALSE) || a.serviceid != b.serviceid || a.SwitchInput != b.SwitchInput)
      return false;
    // Only the stored program's type is tested, since the imported one is already of the wanted
    // kind. Types 2 and 7 both count as television.
    return s.radio ? b.servicetype == 4 : (b.servicetype == 2 || b.servicetype == 7);
  };
  ProgramImportCounts counts;
  // Has to come before the numbering below, so that an emptied list starts again at 1.
  if (s.mode == 0) list.RemoveAll();
  // Both counters are then raised above the highest value present. A list with uids 1 and 2 on
  // channels 10 and 11 continues with uid 3 and channel 12, not channel 3. The channel texts must
  // be numeric, as std::stol throws otherwise.
  LONG nextUid = 1, nextNumber = list.GetCount() + 1;
  for (int i = 0; i < list.GetCount(); ++i) {
    nextUid = std::max(nextUid, list.GetProgram(i)->uid + 1);
    nextNumber = std::max(nextNumber, static_cast<LONG>(std::stol(list.GetProgram(i)->GetChannel().ToUtf8())) + 1);
  }
  for (const OrbitabImportSatellite& satellite : satellites) {
    for (const OrbitabImportRecord& service : satellite.records) {
      auto program = std::make_unique<BaseProgramInfo>();
      // False means the service does not fit these settings, for example radio in a television
      // import. It uses up neither a uid nor a number.
      if (!ImportedProgram(service, s, *program)) {
        ++counts.skipped;
        continue;
      }
      program->SetSatelliteName(satellite.name);
      BaseProgramInfo* found = nullptr;
      // Modes 0 and 2 never search, so a service that stands twice in the file is added twice
      // there.
      if (s.mode == 1 || s.mode == 3) {
        // The list grows while the file is worked through, so a later copy also finds what an
        // earlier one added. For a service twice in the file and not in the list, mode 1 counts
        // one added and one replaced, mode 3 one added and one kept.
        for (int i = 0; i < list.GetCount() && found == nullptr; ++i) {
          if (same(*program, *list.GetProgram(i))) found = list.GetProgram(i);
        }
      }
      if (found != nullptr && s.mode == 3) {
        ++counts.kept;
        continue;
      }
      program->SetEnable(1);
      // The uid and channel are taken over first, because the assignment overwrites the whole
      // stored record. The object keeps its place in the list, and everything else, including the
      // user's name, comes from the file.
      if (found != nullptr) {
        program->SetUid(found->uid);
        program->SetChannelNumber(found->GetChannel());
        *found = *program;
        ++counts.replaced;
        continue;
      }
      program->SetUid(nextUid++);
      program->SetChannelNumber(nextNumber++);
      list.Add(program.release());
      ++counts.added;
    }
  }
  return counts;
}

// What a list holds, program by program, as far as an import decides it.
std::vector<std::string> ListRows(const ProgramInfos& list) {
  std::vector<std::string> rows;
  for (int i = 0; i < list.GetCount(); ++i) {
    const BaseProgramInfo& p = *list.GetProgram(i);
    std::ostringstream row;
    // The braces widen the switch input to int, since a byte-sized value would be streamed as a
    // character.
    row << p.uid << " ch " << p.GetChannel().ToUtf8() << " " << p.GetDisplayName().ToUtf8() << " f "
        << p.GetFrequency(FALSE) << " sid " << p.serviceid << " in " << int{p.SwitchInput} << " type " << p.servicetype
        << " on " << p.enable << " sat " << p.GetSatelliteName().ToUtf8();
    rows.push_back(row.str());
  }
  return rows;
}

// The lookup by key gives what the scan over the list gave, in every mode, for duplicates by
// each compared field, none and all, within the file, between programs of the list and of
// another kind.
TEST(ProgramImportDuplicates, TheKeyedCheckFindsWhatTheListScanFound) {
  // A program of the list: frequency (kHz), offset, service id, switch input, service type.
  struct Stored {
    LONG khz, offset, sid;
    // Counted from 0, so 2 is the import's own port 3, and the rows with 0 or 255 belong to some
    // other input.
    int switchInput;
    LONG type;
  };
  // An imported service: frequency (kHz), service id, radio.
  struct Imported {
    int khz, sid;
    bool radio;
  };
  struct Case {
    const char* what;
    std::vector<Stored> list;
    std::vector<Imported> file;
  };
  // The import's input is port 3 of a 4-port switch: its programs' switch input is 2.
  const Case kCases[] = {
      {"none", {{11362000, 0, 100, 2, 2}, {11362000, 0, 101, 2, 2}}, {{12188000, 200, false}, {12188000, 201, false}}},
      {"all", {{11362000, 0, 100, 2, 2}, {12188000, 0, 101, 2, 2}}, {{11362000, 100, false}, {12188000, 101, false}}},
      {"by frequency only", {{11362000, 0, 100, 2, 2}}, {{11362000, 555, false}}},
      {"by service id only", {{11362000, 0, 100, 2, 2}}, {{11900000, 100, false}}},
      {"frequency and id on another input", {{11362000, 0, 100, 0, 2}, {11362000, 0, 100, 255, 2}}, {{11362000, 100, false}}},
      {"frequency as tuned, with its offset", {{11361000, 1000, 100, 2, 2}, {11362000, 1000, 101, 2, 2}},
       {{11362000, 100, false}, {11362000, 101, false}}},
      {"a high-definition program is television", {{11362000, 0, 100, 2, 7}}, {{11362000, 100, false}}},
      {"another kind is no duplicate", {{11362000, 0, 100, 2, 4}, {11362000, 0, 101, 2, 2}},
       {{11362000, 100, false}, {11362000, 101, true}}},
      {"the first of two in the list", {{11362000, 0, 100, 2, 2}, {11362000, 0, 100, 2, 7}}, {{11362000, 100, false}}},
      {"twice in the file, none in the list", {}, {{11362000, 100, false}, {11362000, 100, false}, {11362000, 100, true}}},
      {"twice in the file and in the list", {{11362000, 0, 100, 2, 2}},
       {{11362000, 100, false}, {12188000, 7, false}, {12188000, 7, false}, {11362000, 100, false}}},
      {"empty list, empty file", {}, {}},
  };
  for (const Case& c : kCases) {
    for (bool radio : {false, true}) {
      // Twelve cases, both kinds and four modes make 96 comparisons. In the radio runs most of the
      // files' services are skipped, which checks that counter too.
      for (int mode = 0; mode <= 3; ++mode) {
        SCOPED_TRACE(testing::Message() << c.what << ", " << (radio ? "radio" : "television") << ", mode " << mode);
        std::vector<OrbitabImportSatellite> satellites(1);
        satellites[0].name = u"Astra 19.2E";
        for (const Imported& service : c.file) {
          OrbitabImportRecord record;
          record.kind = kOrbitabService;
          record.serviceKind = service.radio ? kOrbitabRadio : kOrbitabTelevision;
          record.frequencyKHz = service.khz;
          // Polarisation and symbol rate are the same throughout, as neither takes part in the
          // duplicate check.
          record.polarisation = 2;
          record.symbolRate = 27500;
          record.serviceId = service.sid;
          record.name = CString(("S" + std::to_string(service.sid)).c_str());
          satellites[0].records.push_back(record);
        }
        ProgramInfos keyed, scanned;
        // Both lists are filled separately with equal programs, because an import changes the
        // objects in the list it is given.
        for (ProgramInfos* list : {&keyed, &scanned}) {
          for (size_t i = 0; i < c.list.size(); ++i) {
            const Stored& stored = c.list[i];
            auto program = std::make_unique<BaseProgramInfo>();
            program->SetUid(static_cast<LONG>(i) + 1);
            // Starts at 10 so that channel numbers differ from uids and positions; numbering that
            // only counted programs would then show up in the rows.
            program->SetChannelNumber(static_cast<LONG>(i) + 10);
            // Differs from the imported names such as "S100", so the rows show whether a program
            // was kept or overwritten.
            program->SetUserName(CString(("Mine " + std::to_string(i)).c_str()));
            program->SetFrequency(stored.khz);
            program->SetFrequencyOffset(stored.offset);
            program->SetServiceId(stored.sid);
            program->SetSwitchInput(stored.switchInput);
            program->SetServiceType(stored.type);
            list->Add(program.release());
          }
        }
        const ProgramImportSettings settings = Settings({7, 3, false}, mode, radio, nullptr);
        const ProgramImportCounts got = ImportSatellitePrograms(satellites, keyed, settings);
        const ProgramImportCounts want = ImportByListScan(satellites, scanned, settings);
        EXPECT_EQ(got.added, want.added);
        EXPECT_EQ(got.replaced, want.replaced);
        EXPECT_EQ(got.kept, want.kept);
        EXPECT_EQ(got.skipped, want.skipped);
        // The counters alone would not show which of two equal programs was replaced, or a wrong
        // uid or number; the rows do, and they compare the order as well.
        EXPECT_EQ(ListRows(keyed), ListRows(scanned));
      }
    }
  }
}

}  // namespace import_rules_test
