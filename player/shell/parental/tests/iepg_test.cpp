// IEPG requests: the file read as a table of cases, its start taken as UTC against `date` on both
// sides of daylight-saving changes, and the import against the scheduler service in process.
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "outside/scheduler/schedule_service.h"
#include "platform/com/com.h"
#include "platform/testing/process_home.h"
#include "platform/testing/scoped_time_zone.h"
#include "platform/user/window.h"
#include "platform/win32/clock.h"
#include "platform/win32/registry.h"
#include "player/base/vyl_configure.h"
#include "player/data/program_collector.h"
#include "player/data/program_infos.h"
#include "player/pages/tv/schedule/schedule_monitor.h"
#include "player/shell/parental/iepg_import.h"
#include "player/shell/parental/iepg_request.h"

namespace iepg_test {

namespace {

namespace fs = std::filesystem;
using parental::IepgOutcome;
using parental::IepgRequest;

constexpr const char16_t* kProductKey = u"Software\\Corvexa TECHNOLOGIES, Inc.\\Zelk Lanthorn";
constexpr const char16_t* kIepgKey = u"SOFTWARE\\Corvexa TECHNOLOGIES, Inc.\\Common\\IEPG";

// Wraps the fields in the root element and a single Record; a case that needs two records writes
// its XML out in full.
std::string Request(const std::string& inner) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZelkIEPG><Record>" + inner + "</Record></ZelkIEPG>\n";
}

// The parts are text, not numbers, so that a case can pass "x" or a number too large for its
// field.
std::string StartTime(const char* year, const char* month, const char* day, const char* hour, const char* minutes) {
  return std::string("<StartTime><Year>") + year + "</Year><Month>" + month + "</Month><Day>" + day + "</Day><Hour>" +
         hour + "</Hour><Minutes>" + minutes + "</Minutes></StartTime>";
}

// The stream is a temporary and closes at the end of the statement, so the file is complete before
// the caller has it parsed. Truncating lets a loop reuse one path for all its cases.
void WriteText(const fs::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Covers what the parser leaves in the request as well as its result. Fields read before a failure
// keep their values and the ones after it stay 0, so the expected numbers also fix the point at
// which reading stopped.
TEST(IepgParseTest, FieldsOfTheFirstRecord) {
  struct Case {
    const char* what;
    std::string xml;
    HRESULT result;
    int mode, rf, major, minor, duration, year, month, day, hour, minutes;
    const char16_t* channel;
  };
  const std::string noon = StartTime("2026", "7", "14", "12", "0");
  // Mode is 1 for analog, 2 for digital and 0 for other text or none, and the match is
  // case-sensitive. With month "x", mode 1, duration 5 and year 2026 are kept while month, day and
  // hour stay 0. A month of 300 does not fit a byte and ends the read in the same way. An
  // RFChannel of 40000 exceeds 32767 and fails before Mode is reached, so the mode is still 0.
  const Case kCases[] = {
      {"analog", Request("<RFChannel>12</RFChannel><Mode>analog</Mode><Duration>30</Duration>" + noon +
                         "<Title>News</Title>"),
       S_OK, 1, 12, 0, 0, 30, 2026, 7, 14, 12, 0, u"12"},
      {"digital", Request("<Mode>digital</Mode><MajorChannel>7</MajorChannel><MinorChannel>1</MinorChannel>"
                          "<Duration>45</Duration>" + noon + "<Title>Film</Title>"),
       S_OK, 2, 0, 7, 1, 45, 2026, 7, 14, 12, 0, u"7.1"},
      {"digital without MajorChannel", Request("<Mode>digital</Mode><MinorChannel>3</MinorChannel>" + noon +
                                               "<Title>t</Title>"),
       S_OK, 2, 0, 0, 3, 0, 2026, 7, 14, 12, 0, u"0.3"},
      {"analog ignores the digital numbers", Request("<RFChannel>4</RFChannel><Mode>analog</Mode>"
                                                     "<MajorChannel>x</MajorChannel><Title>t</Title>"),
       S_OK, 1, 4, 0, 0, 0, 0, 0, 0, 0, 0, u"4"},
      {"Analog is no mode", Request("<RFChannel>4</RFChannel><Mode>Analog</Mode><Title>t</Title>"), S_OK, 0, 4, 0,
       0, 0, 0, 0, 0, 0, 0, u""},
      {"no Mode", Request("<RFChannel>4</RFChannel><Title>t</Title>"), S_OK, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, u""},
      {"no Title", Request("<RFChannel>12</RFChannel><Mode>analog</Mode>" + noon), E_FAIL, 1, 12, 0, 0, 0, 2026, 7,
       14, 12, 0, u"12"},
      {"Month x stops the read", Request("<Mode>analog</Mode><Duration>5</Duration>" +
                                         StartTime("2026", "x", "14", "12", "0") + "<Title>t</Title>"),
       E_FAIL, 1, 0, 0, 0, 5, 2026, 0, 0, 0, 0, u"0"},
      {"Month past a byte", Request("<Mode>analog</Mode>" + StartTime("2026", "300", "1", "1", "0") + "<Title>t</Title>"),
       E_FAIL, 1, 0, 0, 0, 0, 2026, 0, 0, 0, 0, u"0"},
      {"RFChannel past 16 bits", Request("<RFChannel>40000</RFChannel><Mode>analog</Mode><Title>t</Title>"), E_FAIL,
       0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u""},
      {"only the first Record", "<ZelkIEPG><Record><RFChannel>3</RFChannel></Record><Record><Title>t</Title>"
                                "</Record></ZelkIEPG>",
       E_FAIL, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, u""},
      {"not XML", "ZelkIEPG", E_FAIL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, u""},
  };
  ScratchHome home("iepg-parse");
  const fs::path path = fs::path(home.Path()) / "1.iepg";
  for (const Case& c : kCases) {
    WriteText(path, c.xml);
    // A new request for every case, so a field that was not read shows its initial 0 and not the
    // value of the case before.
    IepgRequest r;
    EXPECT_EQ(parental::ParseIepgFile(&r, CString(path.u16string())), c.result) << c.what;
    EXPECT_EQ(r.mode, c.mode) << c.what;
    EXPECT_EQ(r.rfChannel, c.rf) << c.what;
    EXPECT_EQ(r.majorChannel, c.major) << c.what;
    EXPECT_EQ(r.minorChannel, c.minor) << c.what;
    EXPECT_EQ(r.duration, c.duration) << c.what;
    EXPECT_EQ(r.year, c.year) << c.what;
    EXPECT_EQ(r.month, c.month) << c.what;
    EXPECT_EQ(r.day, c.day) << c.what;
    EXPECT_EQ(r.hour, c.hour) << c.what;
    EXPECT_EQ(r.minutes, c.minutes) << c.what;
    // The channel text depends on the mode alone: the RF number for analog, major and minor joined
    // by a dot for digital, empty for mode 0. It is checked after failed reads too, where it
    // reflects whatever was filled in.
    EXPECT_EQ(parental::IepgChannelText(r), CString(c.channel)) << c.what;
  }
  // The path still names an existing file, so the error comes from the null request.
  EXPECT_EQ(parental::ParseIepgFile(nullptr, CString(path.u16string())), E_INVALIDARG);
}

TEST(IepgStartTest, FieldsOutOfRangeGiveNoStart) {
  struct Case {
    int year, month, day, hour, minutes;
    bool valid;
  };
  // The February cases cover the Gregorian leap rule: 2028 and 2000 have a 29th, while 2100,
  // divisible by 100 but not by 400, has none. Hour 24 and minute 60 lie just past their ranges
  // and 23:59 on 31 December is the last valid minute of a year.
  constexpr Case kCases[] = {
      {2026, 13, 1, 12, 0, false}, {2026, 0, 1, 12, 0, false},   {2026, 1, 32, 12, 0, false},
      {2026, 4, 31, 12, 0, false}, {2026, 1, 0, 12, 0, false},   {2026, 2, 29, 12, 0, false},
      {2028, 2, 29, 12, 0, true},  {2100, 2, 29, 12, 0, false},  {2000, 2, 29, 12, 0, true},
      {2026, 1, 1, 24, 0, false},  {2026, 1, 1, 23, 60, false},  {2026, 12, 31, 23, 59, true},
  };
  for (const Case& c : kCases) {
    IepgRequest r;
    // The casts only match the widths of the fields; every value in the table fits, so an invalid
    // 13 or 60 arrives unchanged.
    r.year = static_cast<int16_t>(c.year);
    r.month = static_cast<uint8_t>(c.month);
    r.day = static_cast<uint8_t>(c.day);
    r.hour = static_cast<uint8_t>(c.hour);
    r.minutes = static_cast<uint8_t>(c.minutes);
    EXPECT_EQ(parental::IepgStartInstant(r).has_value(), c.valid) << c.year << "-" << c.month << "-" << c.day << " "
                                                                  << c.hour << ":" << c.minutes;
  }
}

// What `date` makes of a UTC time in a zone: "YYYY MM DD HH MM".
std::string DateOracle(const char* zone, const std::string& utc) {
  // TZ is set for the child process alone, and the UTC inside the quotes makes date read the time
  // as UTC before it prints local time. The -d option is that of GNU date.
  const std::string command = std::string("TZ=") + zone + " date -d '" + utc + " UTC' '+%Y %m %d %H %M'";
  FILE* pipe = popen(command.c_str(), "r");
  // An empty text cannot equal the formatted time, so a missing or failing date command makes the
  // test fail instead of passing unnoticed.
  if (!pipe) return "";
  char line[64] = {};
  const bool read = fgets(line, sizeof line, pipe) != nullptr;
  pclose(pipe);
  std::string text = read ? line : "";
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// 12:00 in the file is 12:00 UTC: in local time on either side of a change the schedule starts
// at the same instant as `date` shows it, never an hour off.
TEST(IepgStartTest, NoonUtcAcrossDaylightSavingChangesAgreesWithDate) {
  struct Case {
    const char* zone;
    int year, month, day;
  };
  // The clocks change in Berlin on 29 March and 25 October 2026 and in New York on 8 March and 1
  // November, so the dates stand a day before and a day after each change. Noon UTC is 13:00 in
  // Berlin on 28 March and 14:00 on 30 March. The July date adds one far from a change.
  constexpr Case kCases[] = {
      {"Europe/Berlin", 2026, 3, 28},    {"Europe/Berlin", 2026, 3, 30},    {"Europe/Berlin", 2026, 10, 24},
      {"Europe/Berlin", 2026, 10, 26},   {"America/New_York", 2026, 3, 7},  {"America/New_York", 2026, 3, 9},
      {"America/New_York", 2026, 10, 31}, {"America/New_York", 2026, 11, 2}, {"Europe/Berlin", 2026, 7, 14},
  };
  for (const Case& c : kCases) {
    // The zone must be in force before IepgStartInstant and localtime_r run. A start built from
    // local time would then differ from noon UTC by the zone's offset and fail the comparison.
    ScopedTimeZone zone(c.zone);
    IepgRequest r;
    r.year = static_cast<int16_t>(c.year);
    r.month = static_cast<uint8_t>(c.month);
    r.day = static_cast<uint8_t>(c.day);
    r.hour = 12;
    const auto start = parental::IepgStartInstant(r);
    ASSERT_TRUE(start.has_value());
    const time_t instant = static_cast<time_t>(*start);
    std::tm local{};
    ASSERT_NE(localtime_r(&instant, &local), nullptr);
    char mine[64];
    // Same layout as the format given to date, so the two can be compared as strings. tm_year
    // counts from 1900 and tm_mon from 0.
    std::snprintf(mine, sizeof mine, "%04d %02d %02d %02d %02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min);
    char utc[64];
    std::snprintf(utc, sizeof utc, "%04d-%02d-%02d 12:00", c.year, c.month, c.day);
    EXPECT_EQ(std::string(mine), DateOracle(c.zone, utc)) << c.zone << " " << utc;
  }
}

TEST(IepgScheduleTextTest, SchedulerAnswersPickTheirTexts) {
  // Codes 3 to 9 map to 1012 plus the code, so 5 gives 1017. The codes on either side, and -1,
  // have no text and give 0.
  constexpr int kIds[][2] = {{3, 1015}, {4, 1016}, {5, 1017}, {6, 1018}, {7, 1019}, {8, 1020},
                             {9, 1021}, {0, 0},    {1, 0},    {2, 0},    {10, 0},   {-1, 0}};
  for (const auto& [code, id] : kIds) EXPECT_EQ(parental::ScheduleErrorTextId(code), id) << code;
}

// The import over a real store, program list and scheduler service (its class registered here).
class IepgImportTest : public ::testing::Test {
 protected:
  // Builds the whole surroundings of an import: registry keys first, then the store that reads
  // them, then the scheduler and the program lists. A failed ASSERT leaves SetUp at once, and the
  // test body is then not run.
  void SetUp() override {
    static int n = 0;
    // The counter gives each test a home folder of its own, so files from one import cannot be
    // found by the next.
    home_ = MakeProcessHome("iepg-import" + std::to_string(++n));
    RegDeleteTreeW(HKEY_CURRENT_USER, kProductKey);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kProductKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    dataFolder_ = home_ / "iepg";
    fs::create_directories(dataFolder_);
    // The tests pass bare file names to ImportIepgFile, so this value is what leads it to the
    // folder that Drop writes into.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kIepgKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string data = (dataFolder_.u16string() + u"/");
    // The size of a REG_SZ value is in bytes and includes the terminator, hence the one added
    // before multiplying by the character size.
    ASSERT_EQ(RegSetValueExW(key, u"Data Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(char16_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_TRUE(store_.Init());
    userFolder_ = home_ / "user";
    fs::create_directories(userFolder_);
    // The program list files are named under this folder, and the collector below is given the
    // same one.
    ASSERT_EQ(store_.SetUserPath(CString(userFolder_.u16string())), ERROR_SUCCESS);

    RegisterScheduleServiceMarshaller();
    hub_ = MakeComObject<ScheduleHub>();
    ScheduleHub::SetCurrent(hub_.Get());
    hub_->Start();
    auto factory = MakeComObject<ComClassFactory<ScheduleService>>();
    // Registered before the monitor is initialised, so that the scheduler class can be found
    // within this process. The cookie is kept because TearDown needs it to revoke the class.
    ASSERT_EQ(CoRegisterClassObject(CLSID_ZelkScheduleService, factory.Get(), CLSCTX_INPROC_SERVER,
                                    REGCLS_MULTIPLEUSE, &cookie_),
              S_OK);
    monitor_ = std::make_unique<KORVAN::SCHEDULE::ScheduleMonitor>(nullptr);
    ASSERT_TRUE(monitor_->InitScheduleServ());
    collector_ = std::make_unique<KORVAN::PROGRAM::ProgramCollector>(CString((home_ / "native").u16string()),
                                                                     CString(userFolder_.u16string()));
  }
  // Takes things down against the order of SetUp: the monitor lets go of the service before its
  // class is revoked and the hub stopped. GoogleTest calls this even after SetUp failed, so the
  // cookie and the hub may still be unset and are checked.
  void TearDown() override {
    monitor_.reset();
    if (cookie_) CoRevokeClassObject(cookie_);
    if (hub_) hub_->Stop();
    ScheduleHub::SetCurrent(nullptr);
  }

  // A device key with its country code.
  void AddDevice(const CString& name, DWORD country) {
    CVylRegKey* key = store_.CreateDeviceKey(name);
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(store_.SetCountryCode(key, country), ERROR_SUCCESS);
    store_.CloseDeviceKey(key);
  }
  // The device's list of `inputType` with one program of `channel`.
  void AddProgram(const CString& device, int inputType, const CString& channel, LONG uid) {
    // The device must have been added with AddDevice before, because the key is only opened here.
    // The list takes its file name from the store for this device and input type.
    CVylRegKey* key = store_.OpenDeviceKey(device);
    ASSERT_NE(key, nullptr);
    CString file;
    ASSERT_EQ(store_.GetProgramListFileName(key, inputType, file, 0), ERROR_SUCCESS);
    store_.CloseDeviceKey(key);
    auto* list = new KORVAN::PROGRAM::ProgramInfos(file);
    auto* program = new KORVAN::PROGRAM::BaseProgramInfo();
    program->SetChannelNumber(channel);
    program->enable = 1;
    program->uid = uid;
    program->tuning.frequency = 189000 + uid;  // kHz, a VHF carrier
    list->Add(program);
    ASSERT_EQ(collector_->AddProgramInfos(list), 1);
  }
  parental::IepgImportContext Context(int current = 0) {
    parental::IepgImportContext c;
    c.store = &store_;
    c.collector = collector_.get();
    c.monitor = monitor_.get();
    c.windows = windows_;
    c.current = current;
    // Refusal codes and log lines are collected separately, since some outcomes write to the log
    // without a refusal being reported.
    c.reportRefusal = [this](int code) { refusals_.push_back(code); };
    c.logError = [this](const CString& line) { errors_.push_back(line); };
    return c;
  }
  // Returns the full path so that a test can check afterwards whether the import deleted the file.
  fs::path Drop(const std::string& name, const std::string& xml) {
    const fs::path path = dataFolder_ / name;
    WriteText(path, xml);
    return path;
  }

  // Zone and clock are declared ahead of the other members, so they are constructed first and
  // destroyed last. The store, the scheduler and the monitor therefore live entirely under the
  // fixed time and zone.
  ScopedTimeZone zone_{"Europe/Berlin"};
  VirtualClock clock_{1781784000000LL};  // 2026-06-18 12:00 UTC
  fs::path home_, dataFolder_, userFolder_;
  CVylConfigure store_;
  ComPtr<ScheduleHub> hub_;
  DWORD cookie_ = 0;
  std::unique_ptr<KORVAN::SCHEDULE::ScheduleMonitor> monitor_;
  std::unique_ptr<KORVAN::PROGRAM::ProgramCollector> collector_;
  std::vector<std::pair<CString, int>> windows_;
  std::vector<int> refusals_;
  std::vector<CString> errors_;
};

// 19:30 UTC on the virtual clock's day, seven and a half hours after its time, so the start still
// lies ahead. As an instant it is 1781811000, the number used in the tests below.
const std::string kTonight = StartTime("2026", "6", "18", "19", "30");

TEST_F(IepgImportTest, RequestForTonightBecomesOneTimeScheduleAndTheFileGoes) {
  AddDevice(u"Card#A#0", 1);
  windows_ = {{u"Card#A#0", 0}};
  // The import has to match "7.1", put together from MajorChannel and MinorChannel, with this
  // program's channel number; uid 41 then identifies it in the schedule.
  AddProgram(u"Card#A#0", 8, u"7.1", 41);
  const fs::path file = Drop("3.iepg", Request("<Mode>digital</Mode><MajorChannel>7</MajorChannel>"
                                               "<MinorChannel>1</MinorChannel><Duration>60</Duration>" +
                                               kTonight + "<Title>Evening film</Title>"));
  auto context = Context();
  // Starts at -1 so that the 0 expected below must have been written by the import.
  int code = -1;
  EXPECT_EQ(parental::ImportIepgFile(u"3.iepg", context, &code), IepgOutcome::scheduled);
  EXPECT_EQ(code, 0);
  EXPECT_FALSE(fs::exists(file));
  const auto listed = monitor_->GetSchedules();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]->GetName(), CString(u"Evening film"));
  EXPECT_EQ(listed[0]->GetProgramUid(), 41);
  EXPECT_EQ(listed[0]->GetDeviceName(), CString(u"Card#A#0"));
  EXPECT_EQ(listed[0]->GetDuration(), 60);
  // The schedule's channel name holds the path of the program list file, not the channel number.
  EXPECT_EQ(listed[0]->GetChannelName(), CString((userFolder_ / "PI_1_8_0.xml").u16string()));
  // 19:30 UTC is 21:30 in Berlin's summer: the stored local fields carry the same instant.
  EXPECT_EQ(listed[0]->GetStartTime(), 1781811000LL);
  EXPECT_TRUE(refusals_.empty());
}

// Each request has one flaw that stops it at a different stage: reading the file, the mode, the
// start time or the search for the program. The file is deleted in every case. Only the last two
// stages write a line to the log, which is why the first three cases expect no errors.
TEST_F(IepgImportTest, UnusableRequestsScheduleNothingAndAreDeleted) {
  AddDevice(u"Card#A#0", 1);
  windows_ = {{u"Card#A#0", 0}};
  // Channel 12 exists, so the analog cases that ask for it fail for their own flaw and not for
  // want of a program. The device has no digital list, which the last case relies on.
  AddProgram(u"Card#A#0", 1, u"12", 5);
  struct Case {
    const char* what;
    std::string xml;
    IepgOutcome outcome;
    size_t errors;
  };
  const Case kCases[] = {
      {"no title", Request("<RFChannel>12</RFChannel><Mode>analog</Mode>" + kTonight), IepgOutcome::unreadable, 0},
      {"Month x", Request("<RFChannel>12</RFChannel><Mode>analog</Mode>" + StartTime("2026", "x", "18", "19", "0") +
                          "<Title>t</Title>"),
       IepgOutcome::unreadable, 0},
      {"Analog", Request("<RFChannel>12</RFChannel><Mode>Analog</Mode>" + kTonight + "<Title>t</Title>"),
       IepgOutcome::badMode, 0},
      {"Month 13", Request("<RFChannel>12</RFChannel><Mode>analog</Mode><Duration>5</Duration>" +
                           StartTime("2026", "13", "18", "19", "0") + "<Title>t</Title>"),
       IepgOutcome::badStart, 1},
      {"Day 32", Request("<RFChannel>12</RFChannel><Mode>analog</Mode><Duration>5</Duration>" +
                         StartTime("2026", "6", "32", "19", "0") + "<Title>t</Title>"),
       IepgOutcome::badStart, 1},
      {"Hour 24", Request("<RFChannel>12</RFChannel><Mode>analog</Mode><Duration>5</Duration>" +
                          StartTime("2026", "6", "18", "24", "0") + "<Title>t</Title>"),
       IepgOutcome::badStart, 1},
      {"unknown channel", Request("<RFChannel>13</RFChannel><Mode>analog</Mode><Duration>5</Duration>" + kTonight +
                                  "<Title>t</Title>"),
       IepgOutcome::noProgram, 1},
      {"digital without its list", Request("<Mode>digital</Mode><MinorChannel>1</MinorChannel><Duration>5</Duration>" +
                                           kTonight + "<Title>t</Title>"),
       IepgOutcome::noProgram, 1},
  };
  for (const Case& c : kCases) {
    // All cases share the fixture, so lines logged by the previous one must go before they are
    // counted.
    errors_.clear();
    const fs::path file = Drop("9.iepg", c.xml);
    auto context = Context();
    EXPECT_EQ(parental::ImportIepgFile(u"9.iepg", context), c.outcome) << c.what;
    EXPECT_FALSE(fs::exists(file)) << c.what;
    EXPECT_EQ(errors_.size(), c.errors) << c.what;
  }
  EXPECT_TRUE(monitor_->GetSchedules().empty());
  // None of these requests got as far as the scheduler, so there is no refusal code to report.
  EXPECT_TRUE(refusals_.empty());
}

// Two tuners of one card (same part before the second "#", same country): a request that
// conflicts on the current one goes to the other; another card or country is never taken.
TEST_F(IepgImportTest, ConflictOnTheCurrentTunerTakesTheOtherTunerOfTheCard) {
  // Of the three devices besides the current one, only the last shares both its card part and its
  // country. It also comes last in windows_, so taking simply the next window would give a wrong
  // device.
  AddDevice(u"Card#A#0", 1);
  AddDevice(u"Other#B#0", 1);
  AddDevice(u"Card#A#2", 2);
  AddDevice(u"Card#A#1", 1);
  windows_ = {{u"Card#A#0", 0}, {u"Other#B#0", 1}, {u"Card#A#2", 2}, {u"Card#A#1", 3}};
  // Only the current device has a program list, yet the schedule ends up on another tuner: the
  // program is looked up on the current device.
  AddProgram(u"Card#A#0", 1, u"12", 5);
  // The current tuner and the other card are busy tonight.
  for (const auto& [name, device] : {std::pair<const char16_t*, int>{u"Card#A#0", 0}, {u"Other#B#0", 1},
                                     {u"Card#A#2", 2}}) {
    CString id;
    KORVAN::SCHEDULE::ScheduleProgram busy(id);
    busy.SetKind(1);
    busy.SetDevice(name, device, 1, 1, 0, 1, 0);
    busy.SetChannel(u"/u/PI_1_1_0.xml", 9, 1, 0, 0, 0);
    // Starts ten minutes before the request and lasts 120 minutes, from 19:20 to 21:20 UTC, so it
    // covers the requested half hour from 19:30.
    busy.SetTiming(KORVAN::SCHEDULE::kOnce, 1781811000LL - 600, 120);
    busy.SetOutput(u"/rec", u"", 0, u"MPEG2");
    busy.SetOwner(u"/p", KORVAN::SCHEDULE::kPlayerOwnerName);
    ASSERT_EQ(monitor_->AddSchedule(busy), 0);
  }
  Drop("4.iepg", Request("<RFChannel>12</RFChannel><Mode>analog</Mode><Duration>30</Duration>" + kTonight +
                         "<Title>Match</Title>"));
  auto context = Context(0);
  EXPECT_EQ(parental::ImportIepgFile(u"4.iepg", context), IepgOutcome::scheduled);
  const auto listed = monitor_->GetSchedules();
  // The three busy schedules and the one imported.
  ASSERT_EQ(listed.size(), 4u);
  // The checks in the loop run only for a schedule named "Match"; the count makes the test fail if
  // there is none or more than one.
  int placed = 0;
  for (const auto* schedule : listed) {
    if (schedule->GetName() == CString(u"Match")) {
      EXPECT_EQ(schedule->GetDeviceName(), CString(u"Card#A#1"));
      EXPECT_EQ(schedule->GetDeviceNumber(), 3);
      ++placed;
    }
  }
  EXPECT_EQ(placed, 1);
}

// With no free tuner the request stays on the current one and the scheduler's refusal is shown
// and logged; so is a duration past a day.
TEST_F(IepgImportTest, RefusalsAreReportedByTheirCode) {
  AddDevice(u"Card#A#0", 1);
  windows_ = {{u"Card#A#0", 0}};
  AddProgram(u"Card#A#0", 1, u"12", 5);
  // Durations are in minutes and a day has 1440, so 1500 is refused however free the tuner is.
  Drop("5.iepg", Request("<RFChannel>12</RFChannel><Mode>analog</Mode><Duration>1500</Duration>" + kTonight +
                         "<Title>Long</Title>"));
  auto context = Context();
  int code = 0;
  EXPECT_EQ(parental::ImportIepgFile(u"5.iepg", context, &code), IepgOutcome::refused);
  // The same code 5 has to arrive three ways: through the out parameter, through the refusal
  // callback, where it selects text 1017, and in the logged line.
  EXPECT_EQ(code, 5);
  ASSERT_EQ(refusals_.size(), 1u);
  EXPECT_EQ(parental::ScheduleErrorTextId(refusals_[0]), 1017);
  ASSERT_EQ(errors_.size(), 1u);
  EXPECT_EQ(errors_[0], CString(u"AddSchedule 5"));
  // A refused request is used up like a scheduled one, so its file is gone as well.
  EXPECT_FALSE(fs::exists(dataFolder_ / "5.iepg"));
}

TEST_F(IepgImportTest, WithoutTheDataPathNothingIsTouched) {
  // Removes the key that SetUp wrote, so the import has no folder to look in.
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, kIepgKey);
  windows_ = {{u"Card#A#0", 0}};
  // The request lacks nearly all its fields. Had the file been read, the outcome would be a
  // different one and the file deleted, so both checks show that the folder is settled first.
  const fs::path file = Drop("6.iepg", Request("<Title>t</Title>"));
  auto context = Context();
  EXPECT_EQ(parental::ImportIepgFile(u"6.iepg", context), IepgOutcome::noDataPath);
  EXPECT_TRUE(fs::exists(file));
}

}  // namespace

}  // namespace iepg_test
