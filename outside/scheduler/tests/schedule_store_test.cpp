// The service's schedule file: whole after a kill at any moment of a store, a damaged file moved
// aside, a record with an unterminated text dropped.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "outside/scheduler/schedule_store.h"
#include "platform/testing/process_home.h"

namespace {

// The record starts value-initialised, so fields not set here are the same in each record the
// tests build.
ScheduleRecord recordNamed(const std::u16string& id, INT duration) {
  ScheduleRecord r{};
  PutScheduleText(r, ScheduleField::Id, id);
  PutScheduleText(r, ScheduleField::OwnerName, u"Zelk Lanthorn");
  PutScheduleInteger(r, ScheduleField::Duration, duration);
  return r;
}

// A store of `count` schedules whose every record says `count`.
ScheduleStore storeOf(const std::string& path, int count) {
  ScheduleStore s(path);
  // Ids run SI_a, SI_b and so on; a count of 7 ends at SI_g. Each duration repeats the count, so
  // records left over from another store would show.
  for (int i = 0; i < count; ++i) s.schedules.push_back({0, recordNamed(u"SI_" + std::u16string(1, u'a' + i), count)});
  // The count is repeated outside the records too, so a reader can tell whether the settings and
  // the records come from the same store.
  s.wakeUp = count;
  return s;
}

// Matches ".damaged-" anywhere in the name and returns the files in no fixed order, so callers
// rely on the count or on a single entry.
std::vector<std::filesystem::path> asideFiles(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> found;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (e.path().filename().string().find(".damaged-") != std::string::npos) found.push_back(e.path());
  return found;
}

TEST(ScheduleStore, SavesAndLoadsEveryValue) {
  // The home has to exist before the default-constructed store, whose path is expected to lie
  // inside it.
  const auto home = MakeProcessHome("schedstore");
  ScheduleStore a;  // the configuration folder's file
  EXPECT_EQ(a.Path(), (home / "schedules.dat").string());
  a.schedules.push_back({1234, recordNamed(u"SI_1", 30)});
  a.wakeUp = 1;
  a.sleepFirst = 2;
  a.sleepSecond = 3600;
  // The space and the double quotes check that the text comes back unchanged without any escaping
  // showing.
  a.beginPath = u"/opt/Zelk \"Lanthorn\"/player";
  ASSERT_TRUE(a.Save());
  ScheduleStore b;
  b.Load();
  ASSERT_EQ(b.schedules.size(), 1u);
  EXPECT_EQ(b.schedules[0].lastFiredRun, 1234);
  // Comparing the raw bytes also covers the fields of the record that this test never sets by
  // name.
  EXPECT_EQ(std::memcmp(&b.schedules[0].record, &a.schedules[0].record, sizeof(ScheduleRecord)), 0);
  EXPECT_EQ(b.wakeUp, 1);
  EXPECT_EQ(b.sleepFirst, 2);
  EXPECT_EQ(b.sleepSecond, 3600);
  EXPECT_EQ(b.beginPath, a.beginPath);
}

TEST(ScheduleStore, AKillDuringStoresLeavesTheOldOrTheNewFileWhole) {
  const auto home = MakeProcessHome("schedkill");
  const std::string path = (home / "schedules.dat").string();
  // A whole file is in place before the first kill, so a writer killed before finishing any store
  // still leaves 3 schedules to read.
  ASSERT_TRUE(storeOf(path, 3).Save());
  for (int round = 0; round < 25; ++round) {
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    // The child never leaves this loop, so it cannot run on into the rest of the test; only the
    // SIGKILL ends it.
    if (writer == 0) {
      // Alternates between a store of 3 and one of 7 schedules as fast as it can.
      for (int i = 0;; ++i) storeOf(path, i % 2 ? 7 : 3).Save();
    }
    // The delay grows from 500 microseconds in round 0 to 17300 in round 24 (500 + 700 * 24), so
    // the kills land at different moments of a store.
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 700 * round));
    ASSERT_EQ(kill(writer, SIGKILL), 0);
    int status = 0;
    // Waiting makes sure the writer is gone before the file is read, so nothing changes it during
    // the load.
    ASSERT_EQ(waitpid(writer, &status, 0), writer);
    ScheduleStore read(path);
    read.Load();
    ASSERT_TRUE(read.schedules.size() == 3 || read.schedules.size() == 7) << "round " << round;
    // The number of records must match what each one says: 7 records of which one says 3 would be
    // a mix of two stores.
    for (const StoredSchedule& s : read.schedules)
      EXPECT_EQ(ScheduleInteger(s.record, ScheduleField::Duration), static_cast<INT>(read.schedules.size()));
    EXPECT_EQ(read.wakeUp, static_cast<INT>(read.schedules.size()));
    EXPECT_TRUE(asideFiles(home).empty()) << "round " << round << ": a whole file was taken for damaged";
  }
}

// A save cut short by a kill leaves its temporary file; the next save removes those of processes
// that have ended and keeps everything else: a running writer's, other files' and other names.
TEST(ScheduleStore, TheNextSaveRemovesTemporariesOfEndedSaves) {
  namespace fs = std::filesystem;
  const auto home = MakeProcessHome("schedleft");
  const std::string path = (home / "schedules.dat").string();
  // A child that exits at once supplies the id of an ended process. It must also be waited for,
  // because an unreaped child still occupies its process id.
  const pid_t ended = fork();
  ASSERT_GE(ended, 0);
  if (ended == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(ended, &status, 0), ended);
  const std::string dead = std::to_string(ended), alive = std::to_string(getpid());
  struct Case {
    std::string name;
    bool removed;
  };
  // The names to be removed have the form "schedules.dat.tmp<pid>-<number>" with an ended pid.
  // Each of the others departs from that in one respect, such as a live pid, a missing number or
  // an extra letter before the pid.
  const Case cases[] = {
      {"schedules.dat.tmp" + dead + "-0", true},
      {"schedules.dat.tmp" + dead + "-17", true},
      {"schedules.dat.tmp" + alive + "-3", false},  // may still be writing
      {"Playback.dat.tmp" + dead + "-0", false},   // another file's
      {"schedules.dat.tmp" + dead, false},
      {"schedules.dat.tmpx" + dead + "-0", false},
      {"schedules.dat.damaged-5", false},
  };
  for (const Case& c : cases) std::ofstream(home / c.name) << "partial";
  fs::create_directory(home / ("schedules.dat.tmp" + dead + "-9"));  // not a file: kept
  // The file names above are only leftovers; this save is what triggers the cleaning.
  ASSERT_TRUE(storeOf(path, 2).Save());
  for (const Case& c : cases) EXPECT_EQ(fs::exists(home / c.name), !c.removed) << c.name;
  EXPECT_TRUE(fs::is_directory(home / ("schedules.dat.tmp" + dead + "-9")));
  // Loading again shows that the cleaning left the newly saved file itself in place.
  ScheduleStore read(path);
  read.Load();
  EXPECT_EQ(read.schedules.size(), 2u);
}

TEST(ScheduleStore, ADamagedFileIsMovedAsideAndAnUnendedTextDropped) {
  const auto home = MakeProcessHome("scheddamage");
  const std::string path = (home / "schedules.dat").string();
  // The bytes are built in memory, so each damaged variant starts from a valid image of two
  // schedules.
  const std::string whole = ScheduleStoreBytes(storeOf(path, 2));
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::string otherVersion = whole;
  // Changing this single byte makes the file count as another version while its length and all
  // other bytes stay valid.
  otherVersion[4] = 9;
  const Case cases[] = {
      {"not ours", "hello, this is no schedule file"},
      {"cut short", whole.substr(0, whole.size() - 100)},
      {"another version", otherVersion},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    // Files set aside by the previous case are deleted first, so the count of one below belongs to
    // this case alone.
    for (const auto& f : asideFiles(home)) std::filesystem::remove(f);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    ScheduleStore s(path);
    s.Load();
    EXPECT_TRUE(s.schedules.empty()) << c.what;
    EXPECT_FALSE(std::filesystem::exists(path)) << c.what;
    // This has to be a fatal check, since the next line takes the first entry of the list.
    ASSERT_EQ(asideFiles(home).size(), 1u) << c.what;
    std::ifstream kept(asideFiles(home)[0], std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>()), c.bytes)
        << c.what << ": the damaged bytes are kept for a look";
  }

  // The second record's owner name runs to the end of its field.
  std::string bad = whole;
  // The entries begin after 24 + 512 = 536 bytes, and each is 8 bytes followed by a record. The
  // sum skips the first entry and the 8 bytes before the second record.
  const size_t second = 24 + 512 + (8 + sizeof(ScheduleRecord)) + 8;
  // Writing every other byte makes all 256 UTF-16 units of the 512-byte field non-zero, so no
  // terminator is left in it.
  for (size_t i = 0; i < 512; i += 2) bad[second + 4788 + i] = 'x';
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bad;
  ScheduleStore s(path);
  s.Load();
  ASSERT_EQ(s.schedules.size(), 1u);
  // The first record survives, which shows that one bad text costs its own record and not the
  // whole file.
  EXPECT_EQ(ScheduleText(s.schedules[0].record, ScheduleField::Id), u"SI_a");
}

}  // namespace
