// The kept outcome of each schedule's last run: its file byte by byte, what a damaged or newer
// file becomes, the last run begun of once, daily and weekly schedules, and what the list says.
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "interfaces/schedule_record.h"
#include "platform/testing/scoped_time_zone.h"
#include "player/pages/tv/schedule/schedule_program.h"
#include "player/pages/tv/schedule/schedule_run_log.h"

namespace schedule_run_log_test {

using namespace KORVAN::SCHEDULE;
namespace fs = std::filesystem;

namespace {

// Exercises ScheduleRunLog on real files in a temporary folder, then the two questions asked about
// a schedule: when its last run began and what became of it. Expected files are assembled from
// EntryBytes and Append rather than by the log's own writer, so a change of format cannot pass
// unnoticed. The time tests build a ScheduleRecord with Record and compare instants from this
// function. It uses mktime, which reads the process's zone, so a ScopedTimeZone must be in force;
// a tm_isdst of -1 lets the library decide whether summer time applies.
LONGLONG Local(int year, int month, int day, int hour, int minute) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return static_cast<LONGLONG>(std::mktime(&t));
}

// A stored schedule as the service hands it: id, recurrence, weekdays (Monday first), start.
ScheduleRecord Record(const char16_t* id, INT recurrence, const int* start, std::initializer_list<int> days = {}) {
  // Zeroed first, so whatever is not set below, such as the next start, is zero in the record.
  ScheduleRecord r{};
  PutScheduleText(r, ScheduleField::Id, id);
  PutScheduleInteger(r, ScheduleField::Recurrence, recurrence);
  INT weekdays[7] = {};
  // Each day is used directly as an index, so it must lie between 0, Monday, and 6, Sunday.
  for (int d : days) weekdays[d] = 1;
  PutScheduleIntegers(r, ScheduleField::Weekdays, weekdays, 7);
  // The callers' arrays hold five integers, year to minute; the record needs a sixth for the
  // seconds.
  const INT six[6] = {start[0], start[1], start[2], start[3], start[4], 0};
  PutScheduleIntegers(r, ScheduleField::StartTime, six, 6);
  PutScheduleInteger(r, ScheduleField::Duration, 30);
  return r;
}

// Reads in binary so that the bytes compare exactly. A missing file gives an empty string, not an
// error.
std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Writes the value's bytes as they lie in memory, so the width follows from T. Callers name the
// type for that reason: a DWORD adds 4 bytes and a LONGLONG 8, where a bare literal 1 would have
// the width of int.
template <class T>
void Append(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

// One entry as version 1 lays it out, built here by hand: the id in 256 UTF-16 units, zero
// after it; the time taken up (64-bit); the outcome (32-bit).
std::string EntryBytes(const std::u16string& id, LONGLONG at, INT outcome) {
  // An id may fill all 256 units, which leaves no terminating zero and gives the tests a damaged
  // entry; a longer one would write past the string. The full entry is 512 + 8 + 4 = 524 bytes.
  std::string units(512, '\0');
  for (size_t i = 0; i < id.size(); ++i) {
    units[2 * i] = static_cast<char>(id[i] & 0xFF);
    units[2 * i + 1] = static_cast<char>(id[i] >> 8);
  }
  Append<LONGLONG>(units, at);
  Append<INT>(units, outcome);
  return units;
}

// Gives each test an empty folder, named after the process id so that test processes running side
// by side do not share files. The log file itself is not created, so a test decides what Load
// finds.
class RunLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("schedule-run-log-" + std::to_string(::getpid()));
    // Clears what an earlier run with the same process id may have left behind; a missing folder
    // is no error here.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    path_ = (folder_ / "schedule_runs.dat").string();
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
  std::string path_;
};

}  // namespace

TEST_F(RunLogTest, TheFileIsVersionOneByteForByteAndReadsBack) {
  ScheduleRunLog log(path_);
  log.Note(u"SI_20001612202600", 1781640000, ScheduleRunOutcome::kStarted);
  log.Note(u"SI_21001612202600", 1781643600, ScheduleRunOutcome::kStarted);
  // A later run of the same schedule takes the earlier one's place.
  log.Note(u"SI_20001612202600", 1781726400, ScheduleRunOutcome::kFailed);
  ASSERT_TRUE(log.Save());

  // The header is 12 bytes: the four letters, the version and the number of entries. That number
  // is 2 although three runs were noted, as one took another's place.
  std::string expected("ZSRL", 4);
  Append<DWORD>(expected, 1);
  Append<DWORD>(expected, 2);
  expected += EntryBytes(u"SI_20001612202600", 1781726400, 2);
  expected += EntryBytes(u"SI_21001612202600", 1781643600, 1);
  EXPECT_EQ(ReadAll(path_), expected);

  // A file already written so is read as it was written.
  WriteAll(path_, expected);
  ScheduleRunLog read(path_);
  read.Load();
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[0].id, u"SI_20001612202600");
  EXPECT_EQ(read.entries[0].handledAt, 1781726400);
  EXPECT_EQ(read.entries[0].outcome, ScheduleRunOutcome::kFailed);
  EXPECT_EQ(read.entries[1].id, u"SI_21001612202600");
  EXPECT_EQ(read.entries[1].handledAt, 1781643600);
  EXPECT_EQ(read.entries[1].outcome, ScheduleRunOutcome::kStarted);
  EXPECT_EQ(ScheduleRunLogBytes(read), expected);

  // Recording one more run keeps the others.
  ASSERT_TRUE(ScheduleRunLog::Record(CString(u"SI_22001612202600"), 1781647200, ScheduleRunOutcome::kFailed, path_));
  // Compares from byte 12 because the count in the header has gone from 2 to 3. The two old
  // entries, 1048 bytes, must be unchanged, and the new one brings the file to 12 + 3 * 524 = 1584
  // bytes.
  EXPECT_EQ(ReadAll(path_).substr(12, 2 * 524), expected.substr(12));
  EXPECT_EQ(ReadAll(path_).size(), 12u + 3 * 524);
}

TEST_F(RunLogTest, AFileItCannotReadIsSetAsideWhole) {
  std::string newer("ZSRL", 4);
  Append<DWORD>(newer, 2);
  Append<DWORD>(newer, 0);
  std::string truncated("ZSRL", 4);
  Append<DWORD>(truncated, 1);
  Append<DWORD>(truncated, 1);
  // The header promises one entry of 524 bytes, but 100 follow.
  truncated += EntryBytes(u"SI_1", 5, 1).substr(0, 100);
  const std::pair<const char*, std::string> files[] = {
      {"a newer version", newer}, {"cut short", truncated}, {"not this file", "hello"}};
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    WriteAll(path_, bytes);
    ScheduleRunLog log(path_);
    log.Load();
    EXPECT_TRUE(log.entries.empty());
    // Loading has to move the file away. Left in place, it would be replaced by the next Save, and
    // the runs in a newer version's file would be lost.
    EXPECT_FALSE(fs::exists(path_)) << "not left to be overwritten";
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      // Searching backwards from position 0 can match at the very start and nowhere else, so this
      // skips names that do not begin with the prefix.
      if (entry.path().filename().string().rfind("schedule_runs.dat.unread-", 0) != 0) continue;
      ++aside;
      EXPECT_EQ(ReadAll(entry.path()), bytes);
      // Removed so that the count in the next round covers that round's file alone.
      fs::remove(entry.path());
    }
    EXPECT_EQ(aside, 1);
  }
  // An entry whose id does not end in its field, or whose outcome is unknown, is skipped alone.
  std::string mixed("ZSRL", 4);
  Append<DWORD>(mixed, 1);
  Append<DWORD>(mixed, 3);
  // Here the file is whole, with three full entries as its header says, so it is read and not set
  // aside. The first id has no terminating zero and outcome 9 is neither 1 nor 2, which leaves the
  // third entry.
  mixed += EntryBytes(std::u16string(256, u'x'), 5, 1);
  mixed += EntryBytes(u"SI_7", 6, 9);
  mixed += EntryBytes(u"SI_8", 7, 2);
  WriteAll(path_, mixed);
  ScheduleRunLog log(path_);
  log.Load();
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0].id, u"SI_8");
}

// The times are year, month, day, hour and minute in local time. A lone {0} for expected leaves
// the year 0, which the test turns into -1, the answer for a schedule that has not run yet.
struct LastRunCase {
  const char* name;
  INT recurrence;
  int start[5];
  std::initializer_list<int> days;
  int now[5];
  int expected[5];  // year 0: no run begun
};

// The daily case over the clock change shows why days are not counted as 86400 seconds. From 27
// March at 20:00, two such days lead to 29 March at 21:00 summer time, while the run began at
// 20:00. In the weekly cases the search goes back to the nearest flagged day whose time has
// passed, so Thursday at 19:00 still gives Monday.
TEST(ScheduleRunTimes, TheLastRunBegunFallsWhereTheServiceStartsIt) {
  const ScopedTimeZone zone("Europe/Berlin");
  // 2 March 2026 is a Monday; the clocks go forward on 29 March.
  const LastRunCase cases[] = {
      {"once, before its start", 0, {2026, 3, 10, 20, 0}, {}, {2026, 3, 10, 19, 0}, {0}},
      {"once, after its start", 0, {2026, 3, 10, 20, 0}, {}, {2026, 3, 11, 9, 0}, {2026, 3, 10, 20, 0}},
      {"daily, before today's time", 1, {2026, 3, 10, 20, 0}, {}, {2026, 3, 12, 19, 0}, {2026, 3, 11, 20, 0}},
      {"daily, after today's time", 1, {2026, 3, 10, 20, 0}, {}, {2026, 3, 12, 20, 30}, {2026, 3, 12, 20, 0}},
      {"daily, before its first day", 1, {2026, 3, 10, 20, 0}, {}, {2026, 3, 10, 19, 0}, {0}},
      {"daily, over the change of the clocks", 1, {2026, 3, 27, 20, 0}, {}, {2026, 3, 29, 21, 0}, {2026, 3, 29, 20, 0}},
      {"weekly Monday and Thursday, on a Wednesday", 2, {2026, 3, 2, 20, 0}, {0, 3}, {2026, 3, 11, 21, 0}, {2026, 3, 9, 20, 0}},
      {"weekly, on its Thursday before the time", 2, {2026, 3, 2, 20, 0}, {0, 3}, {2026, 3, 12, 19, 0}, {2026, 3, 9, 20, 0}},
      {"weekly, on its Thursday after the time", 2, {2026, 3, 2, 20, 0}, {0, 3}, {2026, 3, 12, 20, 30}, {2026, 3, 12, 20, 0}},
      {"weekly Sunday only, a week on", 2, {2026, 3, 1, 8, 0}, {6}, {2026, 3, 15, 7, 0}, {2026, 3, 8, 8, 0}},
  };
  for (const LastRunCase& c : cases) {
    SCOPED_TRACE(c.name);
    const ScheduleRecord r = Record(u"SI_1", c.recurrence, c.start, c.days);
    const LONGLONG now = Local(c.now[0], c.now[1], c.now[2], c.now[3], c.now[4]);
    const LONGLONG expected =
        c.expected[0] == 0 ? -1 : Local(c.expected[0], c.expected[1], c.expected[2], c.expected[3], c.expected[4]);
    EXPECT_EQ(LastStartedScheduleRun(r, now), expected);
  }
}

// Both offsets count from the run on 12 March at 20:00. A noted offset of 2 is a run taken up two
// seconds late; -86400 + 2 is the same for the day before.
struct StateCase {
  const char* name;
  INT recurrence;
  LONGLONG nowAfterRun;  // seconds after today's run
  const char16_t* notedId;  // null: nothing noted
  LONGLONG notedAfterRun;
  ScheduleRunOutcome outcome;
  ScheduleRunState expected;
};

// A run without a note is not called missed at once: after 60 seconds the state is still none,
// after 600 it is missed. A note counts if it has this schedule's id and belongs to the latest
// run, so yesterday's does not cover today's. A noted failure shows after one minute, without the
// wait.
TEST(ScheduleRunStates, WhatTheListSaysOfALastRun) {
  const ScopedTimeZone zone("Europe/Berlin");
  const int start[5] = {2026, 3, 10, 20, 0};
  const LONGLONG run = Local(2026, 3, 12, 20, 0);
  const auto started = ScheduleRunOutcome::kStarted;
  const auto failed = ScheduleRunOutcome::kFailed;
  const StateCase cases[] = {
      {"not begun", 0, -3600, nullptr, 0, started, ScheduleRunState::kNone},
      {"begun a minute ago, nothing noted yet", 1, 60, nullptr, 0, started, ScheduleRunState::kNone},
      {"begun ten minutes ago, never taken up", 1, 600, nullptr, 0, started, ScheduleRunState::kMissed},
      {"recording", 1, 600, u"SI_1", 2, started, ScheduleRunState::kNone},
      {"its recording could not start", 1, 60, u"SI_1", 2, failed, ScheduleRunState::kFailed},
      {"yesterday's run recorded, today's never taken up", 1, 600, u"SI_1", -86400 + 2, started, ScheduleRunState::kMissed},
      {"another schedule's run noted", 1, 600, u"SI_2", 2, started, ScheduleRunState::kMissed},
      {"a once schedule long past, recorded", 0, 86400 * 30, u"SI_1", 2, started, ScheduleRunState::kNone},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A once schedule has to start on 12 March itself for the offsets to fit its single run. The
    // daily one starts two days earlier, so that it has a run the day before as well.
    const int onceStart[5] = {2026, 3, 12, 20, 0};
    const ScheduleRecord r = Record(u"SI_1", c.recurrence, c.recurrence == 0 ? onceStart : start);
    // The path need not exist: the test neither loads nor saves, and StateOf works from the
    // entries noted in memory.
    ScheduleRunLog log("/nonexistent/never-written");
    if (c.notedId != nullptr) log.Note(c.notedId, run + c.notedAfterRun, c.outcome);
    EXPECT_EQ(log.StateOf(r, run + c.nowAfterRun), c.expected);
  }
}

}  // namespace schedule_run_log_test
