// Orbitab loaded by path as the import pages load it: every dtv-scan-tables DVB-S table, each
// shipped satellite file, an .sdx service list, and damaged input, through both export forms.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/orbitab.h"
#include "outside/orbitab/sat_list.h"
#include "platform/win32/debug.h"

namespace {

namespace fs = std::filesystem;

// The entry points as typed pointers, the W half for wide text and the other for narrow. SetUp
// fills them from the loaded module, so a call through x_ crosses the exported boundary, while
// calls to orbitab:: functions in the tests go straight to the C++ code.
struct Exports {
  ReadSatFileWFn readW;
  FreeSatListWFn freeW;
  GetOrbitabCountWFn countW;
  GetOrbitabWFn satelliteW;
  GetSatNameWFn nameW;
  GetSatPositionWFn positionW;
  GetSatProgCountWFn recordsW;
  GetSatProgInfoWFn recordW;
  ReadSatFileFn readA;
  FreeSatListFn freeA;
  GetOrbitabCountFn countA;
  GetOrbitabFn satelliteA;
  GetSatNameFn nameA;
  GetSatPositionFn positionA;
  GetSatProgCountFn recordsA;
  GetSatProgInfoFn recordA;
};

// One satellite as the wide exports give it.
struct Read {
  std::string name;
  int position = 0;
  std::vector<OrbitabProgramRecordW> records;
  // Copies of the record names, index for index with records, whose own name pointers are set to
  // null.
  std::vector<std::u16string> names;
};

// Loads the module and makes a scratch folder for each test. When an assertion in SetUp fails,
// GoogleTest skips the test body but still runs TearDown, so TearDown has to cope with a module
// that did not load.
class Orbitab : public ::testing::Test {
 protected:
  void SetUp() override {
    // RTLD_NOW makes an unresolved symbol fail here, with the text of dlerror, instead of in the
    // middle of a test. RTLD_LOCAL keeps the module's symbols out of the lookup of libraries
    // loaded later.
    module_ = dlopen(ORBITAB_MODULE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(module_, nullptr) << dlerror();
    // Looked up by name before the casts below, so a missing export is reported as such and does
    // not become a call through a null pointer.
    for (const char* name : kOrbitabWideExports) ASSERT_NE(dlsym(module_, name), nullptr) << name;
    for (const char* name : kOrbitabNarrowExports) ASSERT_NE(dlsym(module_, name), nullptr) << name;
    auto get = [&](const char* name) { return dlsym(module_, name); };
    x_.readW = reinterpret_cast<ReadSatFileWFn>(get("ReadSatFileW"));
    x_.freeW = reinterpret_cast<FreeSatListWFn>(get("FreeSatListW"));
    x_.countW = reinterpret_cast<GetOrbitabCountWFn>(get("GetOrbitabCountW"));
    x_.satelliteW = reinterpret_cast<GetOrbitabWFn>(get("GetOrbitabW"));
    x_.nameW = reinterpret_cast<GetSatNameWFn>(get("GetSatNameW"));
    x_.positionW = reinterpret_cast<GetSatPositionWFn>(get("GetSatPositionW"));
    x_.recordsW = reinterpret_cast<GetSatProgCountWFn>(get("GetSatProgCountW"));
    x_.recordW = reinterpret_cast<GetSatProgInfoWFn>(get("GetSatProgInfoW"));
    x_.readA = reinterpret_cast<ReadSatFileFn>(get("ReadSatFile"));
    x_.freeA = reinterpret_cast<FreeSatListFn>(get("FreeSatList"));
    x_.countA = reinterpret_cast<GetOrbitabCountFn>(get("GetOrbitabCount"));
    x_.satelliteA = reinterpret_cast<GetOrbitabFn>(get("GetOrbitab"));
    x_.nameA = reinterpret_cast<GetSatNameFn>(get("GetSatName"));
    x_.positionA = reinterpret_cast<GetSatPositionFn>(get("GetSatPosition"));
    x_.recordsA = reinterpret_cast<GetSatProgCountFn>(get("GetSatProgCount"));
    x_.recordA = reinterpret_cast<GetSatProgInfoFn>(get("GetSatProgInfo"));
    // The process id keeps test processes that run side by side from sharing, and deleting, each
    // other's files.
    folder_ = fs::temp_directory_path() / ("orbitab-" + std::to_string(getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override {
    if (module_) dlclose(module_);
    std::error_code ignored;
    // The overload with an error code does not throw, so a leftover file cannot turn a finished
    // test into a failure.
    fs::remove_all(folder_, ignored);
  }

  // Walks a file through the wide exports and copies everything out before the list is freed. The
  // result is empty both when the file is refused and when a list holds no satellites, so tests
  // that must tell these apart call x_.readW themselves.
  std::vector<Read> ReadWide(const fs::path& path) {
    std::vector<Read> out;
    OrbitabList list = x_.readW(orbitab::Utf16Of(path.string()).c_str());
    if (!list) return out;
    for (int i = 0; i < x_.countW(list); ++i) {
      OrbitabSatellite s = x_.satelliteW(list, i);
      Read r;
      r.name = orbitab::Utf8Of(x_.nameW(s));
      r.position = x_.positionW(s);
      for (int j = 0; j < x_.recordsW(s); ++j) {
        OrbitabProgramRecordW record;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function with
        // a result does not allow.
        EXPECT_EQ(x_.recordW(s, j, &record), 1);
        r.names.push_back(record.name);
        record.name = nullptr;  // the text dies with the list
        r.records.push_back(record);
      }
      out.push_back(std::move(r));
    }
    x_.freeW(list);
    return out;
  }

  // Creates or overwrites a file in the scratch folder. The stream is a temporary that closes at
  // the end of its statement, so the bytes are on file before the path is returned. The text may
  // hold null bytes, since its length comes from the string.
  fs::path Write(const std::string& name, const std::string& text) {
    fs::path path = folder_ / name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  void* module_ = nullptr;
  Exports x_{};
  fs::path folder_;
};

// The table's own transponders, read here without the library: frequency in kHz (MHz scaled),
// polarisation code, symbol rate in kS/s, FEC text; repeats of a frequency and polarisation
// dropped.
struct TableRow {
  int khz, polarisation, rate;
  std::string fec;
};
// Works in two passes: the lines are first gathered into one block of key and value pairs per
// section, then each block becomes a row. Keeping this apart from the library's own reader is what
// makes the comparison worth something, so do not replace it with a library call.
std::vector<TableRow> TableRows(const fs::path& path) {
  std::ifstream in(path);
  std::string line;
  std::vector<std::vector<std::pair<std::string, std::string>>> blocks;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, equals, value;
    if (line.rfind('[', 0) == 0) {  // any section: [CHANNEL], [MX1] …
      blocks.emplace_back();
    } else if (words >> key >> equals >> value && equals == "=" && !blocks.empty()) {
      // Reached for lines of the form "KEY = value" with blanks around the sign; just the first
      // word of the value is kept. Lines before the first section have no block to go to and are
      // dropped.
      blocks.back().emplace_back(key, value);
    }
  }
  std::vector<TableRow> rows;
  std::set<std::pair<int, int>> seen;
  for (const auto& block : blocks) {
    // A block without INNER_FEC counts as AUTO, the same as one that says so.
    TableRow row{0, 0, 0, "AUTO"};
    for (const auto& [key, value] : block) {
      // Values below 100000 are taken as MHz: 11362 becomes 11362000, while 11362000 stays as it
      // is.
      if (key == "FREQUENCY") row.khz = std::stoi(value) < 100000 ? std::stoi(value) * 1000 : std::stoi(value);
      // The codes run from 1 for horizontal to 3 for left; any other text falls through to 4.
      if (key == "POLARIZATION") row.polarisation = value == "HORIZONTAL" ? 1 : value == "VERTICAL" ? 2 : value == "LEFT" ? 3 : 4;
      if (key == "SYMBOL_RATE") row.rate = std::stoi(value) / 1000;
      if (key == "INNER_FEC") row.fec = value;
    }
    // The first block of a frequency and polarisation wins, even if a later one has another symbol
    // rate or FEC. The row count must follow this rule, because the tests compare rows with
    // library records by index.
    if (seen.insert({row.khz, row.polarisation}).second) rows.push_back(row);
  }
  return rows;
}

// Three readings of the same data must agree record by record: the library on the table, the
// library on the shipped satellite file, and TableRows on the table. The shipped file is found
// through the satellite name the library made from the table's file name, so a change to that
// naming breaks this lookup too.
TEST_F(Orbitab, EveryDvbSTableReadsAsItsSatelliteFileAndAsTheTableSays) {
  ASSERT_TRUE(fs::is_directory(DVB_S_TABLES)) << "dtv-scan-tables is not installed";
  // Indexed by the library's FEC code: code 3 stands for "3/4" and code 10 for "AUTO". Slot 0 is
  // empty because 0 is the code of an unknown text.
  static constexpr const char* kFec[] = {"", "1/2", "2/3", "3/4", "4/5", "5/6", "6/7", "7/8", "1/4", "1/3", "AUTO", "3/5", "8/9", "9/10"};
  int tables = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(DVB_S_TABLES)) {
    SCOPED_TRACE(entry.path().filename().string());
    ++tables;
    std::vector<Read> table = ReadWide(entry.path());
    ASSERT_EQ(table.size(), 1u);
    // The satellite file made of this table by the project's converter.
    std::vector<Read> shipped = ReadWide(fs::path(SATELLITE_FOLDER) / (table[0].name + ".xml"));
    ASSERT_EQ(shipped.size(), 1u) << table[0].name;
    EXPECT_EQ(shipped[0].name, table[0].name);
    EXPECT_EQ(shipped[0].position, table[0].position);
    std::vector<TableRow> rows = TableRows(entry.path());
    // Both sizes are asserted before the loop, which indexes all three lists with the same i.
    ASSERT_EQ(table[0].records.size(), rows.size());
    ASSERT_EQ(shipped[0].records.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      for (const OrbitabProgramRecordW& r : {table[0].records[i], shipped[0].records[i]}) {
        EXPECT_EQ(r.kind, kOrbitabTransponder);
        EXPECT_EQ(r.frequencyKHz, rows[i].khz);
        EXPECT_EQ(r.polarisation, rows[i].polarisation);
        EXPECT_EQ(r.symbolRate, rows[i].rate);
        // Keeps the lookup on the next line inside the 14 entries of kFec; it has to stay a fatal
        // assertion.
        ASSERT_TRUE(r.fec > 0 && r.fec < 14) << r.fec;
        EXPECT_EQ(kFec[r.fec], rows[i].fec) << rows[i].khz;
      }
    }
  }
  // Without this an empty folder would pass, as the loop would check nothing.
  EXPECT_GT(tables, 0);
}

// Checks the library against a search of the raw text, so the two share no XML parsing.
// Frequencies are compared in file order and as text, so a different spelling of the same number
// would fail as well.
TEST_F(Orbitab, EveryShippedSatelliteFileReadsBackAsWritten) {
  // The file's own elements, read with a plain scan of its text: name, then each transponder.
  for (const fs::directory_entry& entry : fs::directory_iterator(SATELLITE_FOLDER)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 2u);
    // Leaves out the first two bytes and takes the rest as UTF-16 units in the byte order of the
    // host. The size check above keeps the subtraction from wrapping around on a file shorter than
    // two bytes.
    std::u16string text(reinterpret_cast<const char16_t*>(bytes.data() + 2), (bytes.size() - 2) / 2);
    std::string utf8 = orbitab::Utf8Of(text);
    std::vector<Read> read = ReadWide(entry.path());
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].name + ".xml", entry.path().filename().string());
    size_t at = 0;
    size_t count = 0;
    while ((at = utf8.find("<Frequency>", at)) != std::string::npos) {
      // Steps over the 11 characters of "<Frequency>", so that at points to the first digit and
      // the next search does not find the same element again.
      at += 11;
      // Fails before the index runs past the records when the file has more elements than the
      // library returned. The check after the loop catches the opposite case.
      ASSERT_LT(count, read[0].records.size());
      EXPECT_EQ(std::to_string(read[0].records[count].frequencyKHz), utf8.substr(at, utf8.find('<', at) - at));
      ++count;
    }
    EXPECT_EQ(count, read[0].records.size());
  }
}

// Opens each file twice, once per export form, and compares the two lists by content, since their
// handles belong to separate lists. The service list holds Greek names, so the text comparison
// also covers letters outside ASCII.
TEST_F(Orbitab, BothExportFormsGiveTheSameSatellitesAndRecords) {
  fs::path sdx = Write("Mixed.sdx",
                       "[SERVICE]\nSATELLITE = Αστέρι 1\nPOSITION = 19.2E\nFREQUENCY = 11362000\n"
                       "POLARIZATION = HORIZONTAL\nSYMBOL_RATE = 22000000\nINNER_FEC = 3/4\nSERVICE_ID = 100\n"
                       "NETWORK_ID = 1\nTRANSPORT_STREAM_ID = 1000\nVIDEO_PID = 512\nAUDIO_PID = 513\nPCR_PID = 512\n"
                       "SCRAMBLED = 0\nNAME = Corvexa Ελλάδα\nSERVICE_TYPE = 1\n");
  std::vector<fs::path> files = {sdx, fs::path(SATELLITE_FOLDER) / "Astra 19.2E.xml",
                                 fs::path(DVB_S_TABLES) / "Hispasat-30.0W"};
  for (const fs::path& path : files) {
    SCOPED_TRACE(path.string());
    OrbitabList wide = x_.readW(orbitab::Utf16Of(path.string()).c_str());
    OrbitabList narrow = x_.readA(path.string().c_str());
    ASSERT_NE(wide, 0);
    ASSERT_NE(narrow, 0);
    ASSERT_EQ(x_.countW(wide), x_.countA(narrow));
    for (int i = 0; i < x_.countW(wide); ++i) {
      OrbitabSatellite w = x_.satelliteW(wide, i), a = x_.satelliteA(narrow, i);
      EXPECT_EQ(orbitab::Utf8Of(x_.nameW(w)), std::string(x_.nameA(a)));
      EXPECT_EQ(x_.positionW(w), x_.positionA(a));
      ASSERT_EQ(x_.recordsW(w), x_.recordsA(a));
      // An empty satellite would make the record loop below pass without comparing anything.
      ASSERT_GT(x_.recordsW(w), 0);
      for (int j = 0; j < x_.recordsW(w); ++j) {
        OrbitabProgramRecordW rw;
        OrbitabProgramRecordA ra;
        ASSERT_EQ(x_.recordW(w, j, &rw), 1);
        ASSERT_EQ(x_.recordA(a, j, &ra), 1);
        EXPECT_EQ(orbitab::Utf8Of(rw.name), std::string(ra.name));
        // The names were compared as text above, and their pointers differ by nature. With both
        // set to null, a single memcmp covers the remaining fields, which requires the two record
        // types to have the same layout.
        rw.name = nullptr;
        ra.name = nullptr;
        EXPECT_EQ(std::memcmp(&rw, &ra, sizeof rw), 0);
      }
      // Past the end: nothing filled.
      OrbitabProgramRecordW past;
      // The 7 is a marker: finding 0 afterwards shows that a refused call clears the record and
      // does not leave the old value in place.
      past.kind = 7;
      EXPECT_EQ(x_.recordW(w, x_.recordsW(w), &past), 0);
      EXPECT_EQ(past.kind, 0);
    }
    // The first index past the end gives a null satellite handle.
    EXPECT_EQ(x_.satelliteW(wide, x_.countW(wide)), 0);
    x_.freeW(wide);
    x_.freeA(narrow);
  }
}

// The services come in the order Astra, Thor, Astra. The third has to join the first satellite,
// not open a new one, so two satellites are expected in the order they were first met, with two
// records and one.
TEST_F(Orbitab, ServiceListsGroupServicesBySatelliteWithTheirKinds) {
  fs::path sdx = Write("Two.sdx",
                       "# two satellites\n"
                       "[SERVICE]\nSATELLITE = Astra 19.2E\nPOSITION = 19.2E\nFREQUENCY = 11362000\nPOLARIZATION = HORIZONTAL\n"
                       "SYMBOL_RATE = 22000000\nINNER_FEC = 2/3\nSERVICE_ID = 100\nNETWORK_ID = 1\nTRANSPORT_STREAM_ID = 1000\n"
                       "VIDEO_PID = 512\nAUDIO_PID = 513\nPCR_PID = 514\nSCRAMBLED = 1\nNAME = Eins\nSERVICE_TYPE = 25\n"
                       "[SERVICE]\nSATELLITE = Thor 1.0W\nPOSITION = 1.0W\nFREQUENCY = 10747000\nPOLARIZATION = VERTICAL\n"
                       "SYMBOL_RATE = 25000000\nSERVICE_ID = 7\nAUDIO_PID = 600\nNAME = Radio\nSERVICE_TYPE = 2\n"
                       "[SERVICE]\nSATELLITE = Astra 19.2E\nPOSITION = 19.2E\nFREQUENCY = 11362000\nPOLARIZATION = HORIZONTAL\n"
                       "SYMBOL_RATE = 22000000\nSERVICE_ID = 101\nNAME = Zwei\nSERVICE_TYPE = 1\n");
  std::vector<Read> read = ReadWide(sdx);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].name, "Astra 19.2E");
  EXPECT_EQ(read[0].position, 192);
  EXPECT_EQ(read[1].name, "Thor 1.0W");
  // West positions count on eastwards around the circle: 1.0 W is 3600 - 10 = 3590.
  EXPECT_EQ(read[1].position, 3590);
  // Two services of one transponder stay two records.
  ASSERT_EQ(read[0].records.size(), 2u);
  ASSERT_EQ(read[1].records.size(), 1u);
  const OrbitabProgramRecordW& eins = read[0].records[0];
  EXPECT_EQ(eins.kind, kOrbitabService);
  // Service type 25 counts as television just as type 1 does for the service "Zwei" below.
  EXPECT_EQ(eins.serviceKind, kOrbitabTelevision);
  EXPECT_EQ(eins.frequencyKHz, 11362000);
  EXPECT_EQ(eins.symbolRate, 22000);
  EXPECT_EQ(eins.fec, 2);
  EXPECT_EQ(eins.serviceId, 100);
  EXPECT_EQ(eins.networkId, 1);
  EXPECT_EQ(eins.transportStreamId, 1000);
  EXPECT_EQ(eins.videoPid, 512);
  EXPECT_EQ(eins.audioPid, 513);
  EXPECT_EQ(eins.pcrPid, 514);
  EXPECT_EQ(eins.scrambled, 1);
  EXPECT_EQ(read[0].names[0], u"Eins");
  // This section names no PIDs, and its service is still a television service.
  EXPECT_EQ(read[0].records[1].serviceKind, kOrbitabTelevision);
  EXPECT_EQ(read[1].records[0].serviceKind, kOrbitabRadio);
  EXPECT_EQ(read[1].records[0].polarisation, 2);
  // The Thor section has no INNER_FEC line, which reads as automatic.
  EXPECT_EQ(read[1].records[0].fec, kOrbitabFecAuto);
}

// Of six sections, the first and last are good. The others each break one rule: a frequency that
// is no number, an unknown polarisation, a missing symbol rate, and a service id of 70000, which
// does not fit in 16 bits. Reading must go on after each of them and report it once.
TEST_F(Orbitab, DamagedSectionsAreSkippedAndLogged) {
  std::vector<std::u16string> logged;
  DebugOutputSink previous = SetDebugOutputSink([&](std::u16string_view text) { logged.emplace_back(text); });
  fs::path table = Write("Test-5.0E",
                         "[CHANNEL]\nFREQUENCY = 11000000\nPOLARIZATION = HORIZONTAL\nSYMBOL_RATE = 27500000\n"
                         "[CHANNEL]\nFREQUENCY = eleven\nPOLARIZATION = VERTICAL\nSYMBOL_RATE = 27500000\n"
                         "[CHANNEL]\nFREQUENCY = 11100000\nPOLARIZATION = DIAGONAL\nSYMBOL_RATE = 27500000\n"
                         "[CHANNEL]\nFREQUENCY = 11200000\nPOLARIZATION = VERTICAL\n"
                         "[SERVICE]\nFREQUENCY = 11300000\nPOLARIZATION = VERTICAL\nSYMBOL_RATE = 27500000\nSERVICE_ID = 70000\n"
                         "[CHANNEL]\nFREQUENCY = 11400000\nPOLARIZATION = VERTICAL\nSYMBOL_RATE = 30000000\n");
  std::vector<Read> read = ReadWide(table);
  // Put back before the first assertion. The sink writes to the local vector, and a failed ASSERT
  // returns at once, which would leave a sink that refers to a destroyed object.
  SetDebugOutputSink(previous);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].name, "Test 5.0E");
  EXPECT_EQ(read[0].position, 50);
  ASSERT_EQ(read[0].records.size(), 2u);
  EXPECT_EQ(read[0].records[0].frequencyKHz, 11000000);
  EXPECT_EQ(read[0].records[1].frequencyKHz, 11400000);
  // One line per damaged section, naming the file and the section.
  ASSERT_EQ(logged.size(), 4u);
  // Sections are numbered from 1, so the first damaged one is "section 2". The lines are expected
  // in file order.
  static constexpr const char* kSections[] = {"section 2", "section 3", "section 4", "section 5"};
  for (size_t i = 0; i < logged.size(); ++i) {
    std::string line = orbitab::Utf8Of(logged[i]);
    EXPECT_NE(line.find("Test-5.0E"), std::string::npos) << line;
    EXPECT_NE(line.find(kSections[i]), std::string::npos) << line;
  }
  // What is no satellite file at all gives no list.
  static constexpr const char* kNotLists[] = {"", "just some words\n", "<html><body/></html>", "\x01\x02\x00\x03"};
  for (const char* text : kNotLists) {
    // The last text has a null byte in it, where strlen would stop after two characters, so its
    // length of 4 is given by hand. Its first byte, 1, tells it apart from the others.
    fs::path path = Write("not-a-list", std::string(text, text[0] == 1 ? 4 : std::strlen(text)));
    EXPECT_EQ(x_.readW(orbitab::Utf16Of(path.string()).c_str()), 0) << text;
  }
  EXPECT_EQ(x_.readW(orbitab::Utf16Of((folder_ / "missing").string()).c_str()), 0);
  // A null path is refused by the narrow form and not followed.
  EXPECT_EQ(x_.readA(nullptr), 0);
}

// A long list whose carriers repeat (multistream entries): each frequency and polarisation once,
// in the order first met, per satellite file and per table.
TEST_F(Orbitab, RepeatedTranspondersOfALongListAreKeptOnceInFirstOrder) {
  constexpr int kCarriers = 3000;
  std::string xml = "<Satellite Name=\"Long 19.2E\"><Position Longitude=\"East\">19.2</Position><Programs>";
  std::string table;
  for (int round = 0; round < 2; ++round) {
    for (int k = 0; k < kCarriers; ++k) {
      for (const char* side : {"Horizontal", "Vertical"}) {
        // In kHz and 10 kHz apart, so neighbouring carriers are close but distinct: a comparison
        // with a tolerance would merge them and fail the count.
        const std::string frequency = std::to_string(10700000 + k * 10);
        xml += "<Program><Frequency>" + frequency + "</Frequency><Polarization>" + side +
               "</Polarization><SymbolRate>" + std::to_string(round == 0 ? 27500 : 22000) +
               "</SymbolRate><FEC>3/4</FEC></Program>";
        table += "[CHANNEL]\nFREQUENCY = " + frequency + "\nPOLARIZATION = " + (side[0] == 'H' ? "HORIZONTAL" : "VERTICAL") +
                 "\nSYMBOL_RATE = " + (round == 0 ? "27500000" : "22000000") + "\n";
      }
    }
  }
  xml += "</Programs></Satellite>";
  // The same entries as XML and as a table. The position 192 comes from the Position element in
  // the first and from the file name in the second.
  for (const fs::path& path : {Write("Long 19.2E.xml", xml), Write("Long-19.2E", table)}) {
    SCOPED_TRACE(path.filename().string());
    std::vector<Read> read = ReadWide(path);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].position, 192);
    ASSERT_EQ(read[0].records.size(), size_t{2} * kCarriers);
    for (int k = 0; k < kCarriers; ++k) {
      for (int side = 0; side < 2; ++side) {
        // Each carrier was written horizontal first, so it lies at 2k and its vertical partner at
        // 2k + 1; for k = 5 these are records 10 and 11. The polarisation code is side + 1.
        const OrbitabProgramRecordW& r = read[0].records[static_cast<size_t>(2 * k + side)];
        ASSERT_EQ(r.frequencyKHz, 10700000 + k * 10) << k;
        ASSERT_EQ(r.polarisation, side + 1) << k;
        ASSERT_EQ(r.symbolRate, 27500) << k;  // the first of the repeats
      }
    }
  }
}

// A position that is no number of degrees (nan, inf) is said so, and the satellite is not put at
// 0.0 E; plain ones still read, in any locale (a point is the decimal mark).
TEST_F(Orbitab, ASatelliteFilesPositionThatIsNoNumberIsRefusedInWords) {
  struct Case {
    const char* degrees;
    int tenths;  // -1: refused
  };
  // The last two cases are the counterpart of the refusals: "19.2" gives 192, and a real zero with
  // blanks around it is accepted as 0.
  static constexpr Case kCases[] = {{"nan", -1}, {"NaN", -1}, {"-nan", -1}, {"inf", -1},
                                    {"-inf", -1}, {"infinity", -1}, {"19.2", 192}, {" 0.0 ", 0}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.degrees);
    std::vector<std::u16string> logged;
    DebugOutputSink previous = SetDebugOutputSink([&](std::u16string_view text) { logged.emplace_back(text); });
    const fs::path path = Write("Odd.xml", std::string("<Satellite Name=\"Odd\"><Position Longitude=\"East\">") +
                                               c.degrees +
                                               "</Position><Programs><Program><Frequency>11000000</Frequency>"
                                               "<Polarization>Vertical</Polarization><SymbolRate>27500</SymbolRate>"
                                               "<FEC>3/4</FEC></Program></Programs></Satellite>");
    // Calls the C++ function and not an export, because the problems are part of SatList and the
    // exports used here give no access to them.
    std::unique_ptr<orbitab::SatList> list = orbitab::ReadSatList(path);
    // Restored ahead of the assertions, since the sink refers to the vector of this loop pass.
    SetDebugOutputSink(previous);
    // A refused position is not a refused file: the list exists, with no satellites and one
    // problem.
    ASSERT_NE(list, nullptr);
    if (c.tenths < 0) {
      EXPECT_TRUE(list->satellites.empty());
      ASSERT_EQ(list->problems.size(), 1u);
      EXPECT_NE(list->problems[0].find("Odd.xml"), std::string::npos) << list->problems[0];
      // The message quotes the value exactly as the file spells it, so "NaN" and "nan" give
      // different lines.
      EXPECT_NE(list->problems[0].find(std::string("\"") + c.degrees + "\" is no number of degrees"), std::string::npos)
          << list->problems[0];
      ASSERT_EQ(logged.size(), 1u);
      // The logged text has to contain the problem line but may carry more around it.
      EXPECT_NE(orbitab::Utf8Of(logged[0]).find(list->problems[0]), std::string::npos);
    } else {
      ASSERT_EQ(list->satellites.size(), 1u);
      EXPECT_EQ(list->satellites[0].position, c.tenths);
      EXPECT_TRUE(list->problems.empty());
    }
  }
}

// A FIFO chosen in the file dialog is not waited on (a writer stands ready, so a reader that
// opens it reads a list instead of hanging), nor is a file past the bound read.
TEST_F(Orbitab, AFifoOrAHugeFileIsNoList) {
  const fs::path fifo = folder_ / "Fifo-19.2E";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // Opening a FIFO for writing blocks until a reader opens it, hence the thread. It has to be
  // joined on the way out of the test, as destroying a running std::thread ends the program; for
  // that reason nothing between here and the join is a fatal assertion.
  std::thread writer([&] {
    const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    const std::string text = "[CHANNEL]\nFREQUENCY = 11000000\nPOLARIZATION = VERTICAL\nSYMBOL_RATE = 27500000\n";
    EXPECT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    close(fd);
  });
  const OrbitabList fromFifo = x_.readA(fifo.c_str());
  // Lets the writer go when the reader above never opened the FIFO.
  const int release = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // The reading end opened above stays open until the writer is done. Closed earlier, it could
  // leave the writer without a reader, and its write would raise SIGPIPE.
  writer.join();
  if (release >= 0) close(release);
  EXPECT_EQ(fromFifo, 0);
  if (fromFifo) x_.freeA(fromFifo);

  // A table that would read well, but for 65 MB of blank lines after it.
  const std::string channel = "[CHANNEL]\nFREQUENCY = 11000000\nPOLARIZATION = VERTICAL\nSYMBOL_RATE = 27500000\n";
  // 65 << 20 is 68157440 bytes, just past the bound of 64 MB. The size_t and the good table at the
  // front leave size as the one reason for refusal.
  const fs::path huge = Write("Huge-19.2E", channel + std::string(size_t{65} << 20, '\n'));
  const OrbitabList fromHuge = x_.readA(huge.c_str());
  EXPECT_EQ(fromHuge, 0);
  if (fromHuge) x_.freeA(fromHuge);
  // Cut back to the table alone, the same file must read, which proves that its length was what
  // refused it.
  fs::resize_file(huge, channel.size());
  EXPECT_EQ(ReadWide(huge).size(), 1u);
}

TEST(OrbitabPositions, TextsGiveTenthsEastWithTheMeridianAsZero) {
  struct Case {
    const char* text;
    int tenths;
  };
  // West is 3600 minus the tenths, so "0.8 W" is 3592, and a full circle comes back to 0 for both
  // "0W" and "360E". Blanks around the text and small letters are accepted. Digits after the first
  // decimal are dropped, so "19.25E" is 192. A comma, a sign, a bare point or a value beyond 360
  // gives -1.
  static constexpr Case kCases[] = {
      {"19.2E", 192},  {"1.0W", 3590},    {"30W", 3300},       {"0W", 0},          {"360E", 0},
      {"0.8 W", 3592}, {"180E", 1800},    {"13E", 130},        {"400E", -1},       {"19.2", -1},
      {"E", -1},       {"", -1},          {" 19.2e ", 192},    {"\t5w\n", 3550},    {"19.25E", 192},
      {"1234E", 1230}, {"19.E", -1},      {".5E", -1},         {"19,2E", -1},      {"19.2EW", -1},
      {"19.2 E x", -1}, {"-19.2E", -1},   {"19.2X", -1},       {"360.1E", -1},     {"0.0E", 0}};
  for (const Case& c : kCases) EXPECT_EQ(orbitab::PositionOfText(c.text), c.tenths) << c.text;
}

TEST(OrbitabPositions, ATableFileNameGivesItsSatelliteAndPosition) {
  struct Case {
    const char* file;
    const char* name;  // null: not a satellite's name
    int tenths;
  };
  // One "-" or "_" before the position becomes a space, so "A--19E" keeps its first dash, and a
  // space already there stays, which gives "Thor  1W" two of them. The name needs at least one
  // character and takes as few as it can: "19.2E" splits into "1" and "9.2E", position 92. A small
  // "e" is refused here, unlike in PositionOfText.
  static constexpr Case kCases[] = {
      {"Astra19.2E", "Astra 19.2E", 192},     {"Astra-19.2E", "Astra 19.2E", 192},
      {"Hotbird_13.0E", "Hotbird 13.0E", 130}, {"Test-5.0E", "Test 5.0E", 50},
      {"Sat1-30W", "Sat1 30W", 3300},          {"Thor 1W", "Thor  1W", 3590},
      {"123E", "1 23E", 230},                  {"A--19E", "A- 19E", 190},
      {"Astra19.2e", nullptr, 0},              {"Astra 19.2", nullptr, 0},
      {"19.2E", "1 9.2E", 92},                 {"E", nullptr, 0},
      {"Astra.E", nullptr, 0},                 {"Big-400E", nullptr, 0},
      {"Line\nBreak19E", nullptr, 0},
  };
  for (const Case& c : kCases) {
    std::string name;
    // Starts at a value that no accepted row expects, so a call that returns true without setting
    // the position fails.
    int position = -1;
    const bool read = orbitab::SatelliteOfTableName(c.file, name, position);
    EXPECT_EQ(read, c.name != nullptr && c.tenths >= 0) << c.file;
    // After a refusal the contents of name are not checked, so callers should not rely on them.
    if (c.name == nullptr) continue;
    EXPECT_EQ(name, c.name) << c.file;
    if (read) {
      EXPECT_EQ(position, c.tenths) << c.file;
    }
  }
}

}  // namespace
