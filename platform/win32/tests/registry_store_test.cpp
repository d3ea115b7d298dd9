// The store behind the registry calls: several processes, crashes, damaged files.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/tests/test_registry_fixture.h"
#include "platform/testing/file_bytes.h"

namespace {

// Joins prefix and number, so Name("a", 3) gives u"a3".
std::u16string Name(const char* prefix, int n) { return Utf8ToUtf16(prefix + std::to_string(n)); }

LONG StoreDword(HKEY key, const std::u16string& name, DWORD value) {
  return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// Opens a handle of its own for each read, so the result does not depend on a handle the test
// already holds. If the key cannot be opened, value stays as the caller set it.
LONG GetDword(HKEY root, const char16_t* path, const std::u16string& name, DWORD& value) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExW(root, path, 0, KEY_READ, &key);
  if (status != ERROR_SUCCESS) return status;
  DWORD size = 4;
  DWORD type = 0;
  status = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
  RegCloseKey(key);
  // A value that exists with another type or length counts as an error, so a success means that
  // four bytes of REG_DWORD were read.
  if (status == ERROR_SUCCESS && (type != REG_DWORD || size != 4)) return ERROR_INVALID_DATA;
  return status;
}

// Returns bare file names, in whatever order the directory lists them.
std::vector<std::string> FilesStartingWith(const std::string& folder, const std::string& prefix) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    if (name.rfind(prefix, 0) == 0) names.push_back(name);
  }
  return names;
}

// Overwrites bytes in place. Opening for both reading and writing neither truncates the file nor
// creates it, so everything outside the written range stays.
void WriteAt(const std::string& path, long offset, const std::string& bytes) {
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(offset);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

TEST_F(RegistryTest, TwoProcessesWritingTheSameKeyLoseNothing) {
  constexpr int kWrites = 150;
  RegCloseKey(Create(u"Software\\Shared"));  // the parent has the store open before forking
  // The pipe is a starting gate: each child blocks on it until the parent has forked both.
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  std::vector<pid_t> children;
  for (int child = 0; child < 2; ++child) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      char start;
      // The child gives up its copy of the writing end; while it held one, its own read could not
      // end if the parent went away.
      close(go[1]);
      // Takes one byte, leaving the other of the two the parent writes for the second child.
      if (read(go[0], &start, 1) != 1) _exit(3);
      // The names do not overlap (a0 to a149 and b0 to b149), so all 300 values must be there at
      // the end and a missing one means a lost write.
      const char* prefix = child == 0 ? "a" : "b";
      for (int i = 0; i < kWrites; ++i) {
        HKEY key = nullptr;  // open, write, close: what the configuration store does per setting
        // The key exists already, so this opens it, and both processes compete for the same key on
        // each round.
        if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr) != ERROR_SUCCESS)
          _exit(1);
        if (StoreDword(key, Name(prefix, i), static_cast<DWORD>(i)) != ERROR_SUCCESS) _exit(2);
        RegCloseKey(key);
      }
      _exit(0);
    }
    children.push_back(pid);
  }
  close(go[0]);
  ASSERT_EQ(write(go[1], "gg", 2), 2);  // both start together
  close(go[1]);
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // The child's exit status tells which step failed: 1 for the key, 2 for the value, 3 for the
    // start signal.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  }
  for (const char* prefix : {"a", "b"}) {
    for (int i = 0; i < kWrites; ++i) {
      // No child writes this number, so a read that succeeds without filling in the value cannot
      // pass.
      DWORD value = 0xFFFFFFFF;
      ASSERT_EQ(GetDword(HKEY_CURRENT_USER, u"Software\\Shared", Name(prefix, i), value), ERROR_SUCCESS)
          << prefix << i;
      EXPECT_EQ(value, static_cast<DWORD>(i));
    }
  }
}

TEST_F(RegistryTest, WriteSurvivesChildKilledRightAfterIt) {
  // Through this pipe the child reports that its writes have returned; the parent must not kill it
  // earlier.
  int done[2];
  ASSERT_EQ(pipe(done), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(done[0]);
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Crash", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
      _exit(1);
    std::vector<BYTE> block(1080, 0x5A);
    if (StoreDword(key, u"TmpNumber", 77) != ERROR_SUCCESS) _exit(2);
    if (RegSetValueExW(key, u"Format", 0, REG_BINARY, block.data(), 1080) != ERROR_SUCCESS) _exit(2);
    // Sent after both writes have reported success, which is the moment from which the data has to
    // survive.
    if (write(done[1], "w", 1) != 1) _exit(3);
    // The loop is needed because pause returns once a signal handler has run.
    for (;;) pause();  // killed here, handle still open, nothing flushed
  }
  // With the parent's writing end closed, a child that exits early makes the read below return 0
  // and fail the test instead of blocking it.
  close(done[1]);
  char written;
  ASSERT_EQ(read(done[0], &written, 1), 1);
  close(done[0]);
  // SIGKILL cannot be caught, so the child runs no cleanup and closes nothing itself.
  kill(pid, SIGKILL);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // Confirms that the signal ended the child; a normal exit would mean that one of its steps had
  // failed.
  ASSERT_TRUE(WIFSIGNALED(status));

  // Makes the parent open the files again, so it reads what the killed process left behind.
  RegistryCloseStores();
  DWORD value = 0;
  ASSERT_EQ(GetDword(HKEY_CURRENT_USER, u"Software\\Crash", u"TmpNumber", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 77u);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Crash", 0, KEY_READ, &key), ERROR_SUCCESS);
  DWORD size = 0;
  // Without a data buffer the call reports just the length, which is enough to see that the block
  // was stored at its full size.
  EXPECT_EQ(RegQueryValueExW(key, u"Format", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 1080u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, ChildSeesParentWritesAndParentSeesChildWrites) {
  HKEY key = Create(u"Software\\Both");
  ASSERT_EQ(StoreDword(key, u"FromParent", 1), ERROR_SUCCESS);
  // Forks while the key is open, so parent and child both go on with the same handle value.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The inherited handle still names the same key in the same file.
    DWORD value = 0;
    DWORD size = 4;
    if (RegQueryValueExW(key, u"FromParent", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != 0 ||
        value != 1)
      _exit(1);
    // Writes through the inherited handle too; status 1 means the read failed, 2 the write.
    _exit(StoreDword(key, u"FromChild", 2) == ERROR_SUCCESS ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  DWORD value = 0;
  EXPECT_EQ(GetDword(HKEY_CURRENT_USER, u"Software\\Both", u"FromChild", value), ERROR_SUCCESS);
  EXPECT_EQ(value, 2u);
  // A handle that stayed open all along sees it too: nothing is served from a stale copy.
  DWORD size = 4;
  // Back to 0, because the variable already holds 2 from the read above and the check would pass
  // without a new read.
  value = 0;
  EXPECT_EQ(RegQueryValueExW(key, u"FromChild", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size), 0);
  EXPECT_EQ(value, 2u);
  RegCloseKey(key);
}

TEST_F(RegistryTest, DamagedFileIsSetAsideAndAFreshStoreStarts) {
  const std::string path = folder_ + "/HKCU.db";
  // Each case damages the closed file in its own way; the loop below then expects the same outcome
  // from all of them.
  struct Case {
    const char* name;
    void (*damage)(const std::string& path);
  } cases[] = {
      {"not a database at all",
       [](const std::string& p) {
         // Replaces the whole content, so neither a header nor a page of the old store is left.
         std::ofstream(p, std::ios::binary | std::ios::trunc) << std::string(5000, 'x') << "this is not a database";
       }},
      {"header overwritten", [](const std::string& p) { WriteAt(p, 0, "garbage garbage!"); }},
      {"b-tree page overwritten",
       [](const std::string& p) {
         // Page 2 onwards holds our tables; scribble over their page headers.
         for (long page = 1; page < 6; ++page) WriteAt(p, page * 4096, std::string(64, '\xA5'));
       }},
      {"another program's database",
       [](const std::string& p) {
         // Removed first so that SQLite starts a new file. The result is a valid database with a
         // table called keys but not the store's contents, so a check of the file format alone
         // would accept it.
         std::filesystem::remove(p);
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         sqlite3_exec(db, "CREATE TABLE keys(x); INSERT INTO keys VALUES(1)", nullptr, nullptr, nullptr);
         sqlite3_close(db);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A store with something in it, closed cleanly so everything is in the main file.
    HKEY key = Create(u"Software\\Old");
    // At 4096 bytes a page, 20000 bytes take more than four pages, so the file is long enough for
    // the case that writes at offsets 4096 to 20480.
    std::vector<BYTE> block(20000, 0x11);  // spreads over several pages
    ASSERT_EQ(RegSetValueExW(key, u"Big", 0, REG_BINARY, block.data(), static_cast<DWORD>(block.size())), 0);
    RegCloseKey(key);
    // The damage has to be done to a closed store; an open connection could still answer from
    // pages it had read before.
    RegistryCloseStores();
    // Removes what earlier cases set aside, so the file found below belongs to this case.
    for (const auto& name : FilesStartingWith(folder_, "HKCU.db.damaged")) std::filesystem::remove(folder_ + "/" + name);

    c.damage(path);
    // Taken after the damage and before the next registry call, as the reference for the file that
    // gets set aside.
    const std::string damagedBytes = ReadBytes(path);

    // Captures stderr around this one call, so the messages checked below must come from the call
    // that meets the damage.
    testing::internal::CaptureStderr();
    HKEY fresh = nullptr;
    const LONG first = RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                       &fresh, nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(first, ERROR_BADDB) << "the call that meets the damage fails";
    EXPECT_NE(log.find("HKCU.db is damaged"), std::string::npos) << log;
    EXPECT_NE(log.find("moved it to"), std::string::npos) << log;

    const auto aside = FilesStartingWith(folder_, "HKCU.db.damaged-");
    ASSERT_FALSE(aside.empty());
    EXPECT_TRUE(ReadBytes(folder_ + "/" + aside.front()) == damagedBytes) << "set aside untouched, never deleted";

    // The next calls work on a fresh, empty store.
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &fresh,
                              nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(StoreDword(fresh, u"v", 9), ERROR_SUCCESS);
    RegCloseKey(fresh);
    // The old key must be gone: the fresh store starts empty and takes over nothing from the
    // damaged file.
    HKEY old = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Old", 0, KEY_READ, &old), ERROR_FILE_NOT_FOUND);
    // Empties the store for the next case, which creates its own key and then damages the file
    // again.
    RegDeleteTreeW(HKEY_CURRENT_USER, u"Software");
  }
}

TEST_F(RegistryTest, OtherHivesSurviveDamageToOne) {
  // The two hives are kept in separate files, so damage to HKCU.db must not reach the key created
  // here.
  RegCloseKey(Create(u"Software\\Machine", HKEY_LOCAL_MACHINE));
  RegCloseKey(Create(u"Software\\User"));
  RegistryCloseStores();
  // Truncates the user hive and fills it with 8192 zero bytes and four more, which leaves no
  // SQLite header.
  std::ofstream(folder_ + "/HKCU.db", std::ios::binary | std::ios::trunc) << std::string(8192, '\0') + "junk";
  testing::internal::CaptureStderr();
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\User", 0, KEY_READ, &key), ERROR_BADDB);
  // Ends the capture and drops the text; it just keeps the expected damage message out of the test
  // output.
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software\\Machine", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST_F(RegistryTest, HandlesIntoAReplacedFileGoStale) {
  HKEY key = Create(u"Software\\Before");
  ASSERT_EQ(StoreDword(key, u"v", 1), ERROR_SUCCESS);
  // Another process set the file aside (as after damage) and a fresh store took its place.
  const std::string path = folder_ + "/HKCU.db";
  // Moves the database together with its side files, as they belong together. This form of rename
  // throws if a file is missing, so all three have to exist, and the key is still open at this
  // point.
  for (const char* suffix : {"", "-wal", "-shm"})
    std::filesystem::rename(path + suffix, path + ".moved" + suffix);
  // The write must neither follow the moved file nor create the key in the new one; the handle is
  // refused instead.
  EXPECT_EQ(StoreDword(key, u"v", 2), ERROR_KEY_DELETED) << "its key is not in the new file";
  RegCloseKey(key);
  HKEY again = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Before", 0, KEY_READ, &again), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(std::filesystem::exists(path)) << "a fresh store started";
}

// In SQLite's write-ahead mode, committed data can stay in the -wal file for a while; after a
// flush it has to be in the main file.
TEST_F(RegistryTest, FlushPutsCommittedDataIntoTheMainFile) {
  HKEY key = Create(u"Software\\Flush");
  ASSERT_EQ(StoreDword(key, u"v", 0xCAFEF00D), ERROR_SUCCESS);
  ASSERT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  // Read while the key is still open, so the data cannot have got there through closing the
  // handle.
  const std::string bytes = ReadBytes(folder_ + "/HKCU.db");
  const DWORD marker = 0xCAFEF00D;
  // Looks for the four bytes as they lie in memory, which works because the value is stored as the
  // raw bytes it was given.
  EXPECT_NE(bytes.find(std::string(reinterpret_cast<const char*>(&marker), 4)), std::string::npos);
  RegCloseKey(key);
}
