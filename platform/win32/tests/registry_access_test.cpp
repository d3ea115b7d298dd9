// Stores that may be read but not written, processes that only show the store, and enumeration
// that continues where it stood, with writes between the calls.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "platform/win32/tests/test_registry_fixture.h"

namespace {

// Stores the value as REG_DWORD with a length of 4, the size of a DWORD. The status comes back
// unchecked, because callers expect success in one place and ERROR_ACCESS_DENIED in another.
LONG SetDword(HKEY key, const std::u16string& name, DWORD value) {
  return RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
}

// Reads in binary so the bytes arrive unchanged. A file that cannot be opened gives an empty
// string, not an error.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every file of the folder with its bytes: what must stay as it was.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
  std::map<std::string, std::string> files;
  // A missing folder gives an empty map; directory_iterator would throw on it.
  if (!std::filesystem::exists(folder)) return files;
  // The map sorts by file name, so two snapshots compare equal whatever order the directory lists
  // its entries in. Subfolders are recorded by name but not entered.
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    files[entry.path().filename().string()] = entry.is_regular_file() ? ReadFile(entry.path()) : "(folder)";
  return files;
}

// Runs `check` in a child process, as another user when we are root (else with the files made
// read-only), and returns its exit status: 0 when every step held, else the failing step.
int InChild(const std::function<int()>& check, bool otherUser) {
  // Empties the stdio buffers before the fork, so the child holds no copy of pending output that
  // it could print a second time.
  fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // The group goes first: once the user id is no longer root, the process may not change its
    // group. Status 100 keeps a failed switch apart from the step numbers that the check returns.
    if (otherUser && geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(100);
    // _exit skips exit handlers and destructors, so the child does not tear down the test state it
    // shares with the parent. An exit status keeps just 8 bits, so a check has to return 0 to 255.
    _exit(check());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // A child ended by a signal has no exit status and is reported as 200, so a crash cannot pass
  // for success.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

// What someone who may not write the store can still do with it.
int ReadButNotWrite() {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shown", 0, KEY_READ, &key) != ERROR_SUCCESS) return 1;
  DWORD value = 0;
  DWORD size = 4;
  if (RegQueryValueExW(key, u"Answer", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      value != 42)
    return 2;
  // The buffer holds 16 characters, enough for "Answer" and its terminator.
  WCHAR name[16];
  DWORD chars = 16;
  if (RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) return 3;
  RegCloseKey(key);
  // Opening with KEY_ALL_ACCESS is expected to succeed even here; the refusal comes from the calls
  // that write, checked in steps 5 and 6.
  if (RegOpenKeyExW(HKEY_CURRENT_USER, u"Software\\Shown", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS) return 4;
  if (SetDword(key, u"Answer", 7) != ERROR_ACCESS_DENIED) return 5;
  if (RegDeleteValueW(key, u"Answer") != ERROR_ACCESS_DENIED) return 6;
  RegCloseKey(key);
  // Creating opens what is there and refuses only what would have to be made.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Shown", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return 7;
  RegCloseKey(key);
  // Same call as in step 7, but this key does not exist and would have to be written, so it must
  // be refused.
  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\New", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_ACCESS_DENIED)
    return 8;
  // A hive with no file yet reads as empty.
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &key) != ERROR_FILE_NOT_FOUND) return 9;
  return 0;
}

}  // namespace

TEST_F(RegistryTest, AStoreThatMayNotBeWrittenIsStillRead) {
  HKEY key = Create(u"Software\\Shown");
  ASSERT_EQ(SetDword(key, u"Answer", 42), ERROR_SUCCESS);
  RegCloseKey(key);
  // The stores are closed before the permissions change and before the fork, so the child has to
  // open the files itself under the new modes instead of using a connection the parent already
  // had.
  RegistryCloseStores();
  // Readable by all, writable by nobody else: as another user's store, or a read-only mount.
  ASSERT_EQ(chmod(folder_.c_str(), geteuid() == 0 ? 0755 : 0555), 0);
  // Takes the write bit from each file too, since the mode of the folder does not stop writes to
  // files already in it.
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) chmod(entry.path().c_str(), 0444);
  const auto before = Snapshot(folder_);

  EXPECT_EQ(InChild(ReadButNotWrite, true), 0);
  EXPECT_EQ(Snapshot(folder_), before) << "nothing created, converted or set aside";
  // Gives the owner full access again; without write permission on the folder, an ordinary user
  // could not delete the files in it.
  chmod(folder_.c_str(), 0700);
}

TEST_F(RegistryTest, AProcessThatOnlyShowsTheStoreCreatesNothing) {
  // This path is not created here, so if it exists at the end, the registry calls made it.
  const std::string home = folder_ + "/not-yet";
  // Set before the fork, because the child takes its environment from the parent.
  setenv("CORVEXA_HOME", home.c_str(), 1);
  EXPECT_EQ(InChild(
                [] {
                  // Comes before the other registry calls in the child, so that the first access
                  // to the store already happens in read-only mode.
                  RegistryReadOnly();
                  std::string listing;
                  if (RegistryDumpTree(HKEY_CURRENT_USER, nullptr, listing) != ERROR_SUCCESS) return 1;
                  // An empty hive still prints its root line, and nothing may follow it.
                  if (listing != "HKEY_CURRENT_USER\n") return 2;
                  HKEY key = nullptr;
                  if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                      nullptr) != ERROR_ACCESS_DENIED)
                    return 3;
                  return 0;
                },
                false),
            0);
  // Checked in the parent after the child has ended, so it also covers what the child might have
  // created on its way out.
  EXPECT_FALSE(std::filesystem::exists(home));
}

TEST_F(RegistryTest, AProcessThatOnlyShowsTheStoreLeavesADamagedOneWhereItIs) {
  RegCloseKey(Create(u"Software\\Kept"));
  // Closing first keeps an open connection from writing over the damage or hiding it behind pages
  // already read.
  RegistryCloseStores();
  const std::string hive = RegistryHiveFile(HKEY_CURRENT_USER);
  {
    // Opening for both reading and writing keeps the rest of the file; output alone would truncate
    // it. The 26 bytes cover the 16-byte signature at the start of an SQLite file. The block
    // closes the stream, so the bytes are on file before the snapshot is taken.
    std::fstream file(hive, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(0);
    file.write("not a database, not at all", 26);
  }
  const auto before = Snapshot(folder_);
  EXPECT_EQ(InChild(
                [] {
                  RegistryReadOnly();
                  HKEY key = nullptr;
                  // The damage must be reported as ERROR_BADDB, not as a missing key, while the
                  // snapshot below shows that the file was neither moved nor replaced.
                  return RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key) == ERROR_BADDB ? 0 : 1;
                },
                false),
            0);
  EXPECT_EQ(Snapshot(folder_), before);
}

// The reference for every index: a fresh handle, which has no position to continue from.
std::u16string ValueAt(const char16_t* path, DWORD index, LONG& status) {
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
  WCHAR name[64];
  // Goes in as the capacity of the buffer and comes back as the length of the name without its
  // terminator, which is why the string below is built from it.
  DWORD chars = 64;
  status = RegEnumValueW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::u16string(name, chars) : std::u16string();
}

// The same reference for subkeys: it opens a handle, reads one index and closes it again, so no
// position carries over between calls.
std::u16string KeyAt(const char16_t* path, DWORD index, LONG& status) {
  HKEY key = nullptr;
  RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &key);
  WCHAR name[64];
  DWORD chars = 64;
  status = RegEnumKeyExW(key, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
  RegCloseKey(key);
  return status == ERROR_SUCCESS ? std::u16string(name, chars) : std::u16string();
}

TEST_F(RegistryTest, EnumerationGivesWhatAFreshHandleGivesWithWritesBetweenCalls) {
  const char16_t* const path = u"Software\\Walk";
  // One kind of write between two enumeration calls. The name appears in failure messages, and the
  // change receives the writable handle, not the one being walked.
  struct Case {
    const char* name;
    std::function<void(HKEY)> change;  // run after index 3 was read
  };
  // Waits for the child to end, so its write is complete before the walk goes on.
  auto inChild = [](std::function<void()> write) {
    const pid_t pid = fork();
    if (pid == 0) {
      write();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
  };
  const Case cases[] = {
      {"nothing", [](HKEY) {}},
      {"an earlier one deleted", [](HKEY key) { RegDeleteValueW(key, u"v1"); RegDeleteKeyW(key, u"k1"); }},
      {"the current one deleted", [](HKEY key) { RegDeleteValueW(key, u"v3"); RegDeleteKeyW(key, u"k3"); }},
      {"a later one deleted", [](HKEY key) { RegDeleteValueW(key, u"v4"); RegDeleteKeyW(key, u"k4"); }},
      {"one added",
       [](HKEY key) {
         // Adds one value and one subkey, so index 10 now exists for both and index 11 is the
         // first past the end.
         SetDword(key, u"v0a", 1);
         HKEY child = nullptr;
         RegCreateKeyExW(key, u"k0a", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr);
         RegCloseKey(child);
       }},
      {"the last deleted and one added",
       [](HKEY key) {
         // One goes and one comes, so the number of values stays at ten: a walker that looked just
         // at the count would miss this change.
         RegDeleteValueW(key, u"v9");
         SetDword(key, u"v10", 1);
       }},
      {"one overwritten", [](HKEY key) { SetDword(key, u"v2", 99); }},
      {"another process deletes",
       [&](HKEY) {
         // The child opens a handle of its own and deletes through that, so nothing in the walking
         // process is told about the write directly.
         inChild([&] {
           HKEY key = nullptr;
           RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_ALL_ACCESS, &key);
           RegDeleteValueW(key, u"v0");
           RegDeleteKeyW(key, u"k0");
         });
       }},
  };
  for (const Case& c : cases) {
    // Clears what the previous case left. On the first pass there is nothing to delete, so the
    // status is ignored.
    RegDeleteTreeW(HKEY_CURRENT_USER, path);
    HKEY key = Create(path);
    // Each case starts from v0 to v9 with the values 0 to 9, and from subkeys k0 to k9.
    for (int i = 0; i < 10; ++i) {
      const std::u16string n = Utf8ToUtf16(std::to_string(i));
      SetDword(key, u"v" + n, static_cast<DWORD>(i));
      HKEY child = Create(std::u16string(path) + u"\\k" + n);
      RegCloseKey(child);
    }
    // A second handle to the same key does the walking, while the changes go through the first or
    // through another process.
    HKEY walker = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, path, 0, KEY_READ, &walker), ERROR_SUCCESS);
    // Walks forward, asks for index 4 twice, runs past the end and jumps back to 2 and 3. With ten
    // entries, indexes 10 and 11 must fail; with one deleted, 9 fails as well.
    std::vector<DWORD> order = {0, 1, 2, 3, 4, 4, 5, 6, 7, 8, 9, 10, 11, 2, 3};
    for (size_t step = 0; step < order.size(); ++step) {
      // Steps 0 to 3 have read indexes 0 to 3 by now, so the walker has a position in both lists
      // when the change comes.
      if (step == 4) c.change(key);
      const DWORD index = order[step];
      WCHAR name[64];
      DWORD chars = 64;
      LONG expectedStatus = 0;
      // The reference is read right before the walker's call with no write in between, so both
      // must see the same store.
      std::u16string expected = ValueAt(path, index, expectedStatus);
      LONG status = RegEnumValueW(walker, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
      EXPECT_EQ(status, expectedStatus) << c.name << ", value index " << index;
      if (status == ERROR_SUCCESS) {
        EXPECT_EQ(std::u16string(name, chars), expected) << c.name << ", value index " << index;
      }

      expected = KeyAt(path, index, expectedStatus);
      // Has to be reset, because the value call replaced the capacity with a length.
      chars = 64;
      // Values and subkeys are walked in turn on one handle, so a position kept for one must not
      // disturb the other.
      status = RegEnumKeyExW(walker, index, name, &chars, nullptr, nullptr, nullptr, nullptr);
      EXPECT_EQ(status, expectedStatus) << c.name << ", key index " << index;
      if (status == ERROR_SUCCESS) {
        EXPECT_EQ(std::u16string(name, chars), expected) << c.name << ", key index " << index;
      }
    }
    RegCloseKey(walker);
    RegCloseKey(key);
  }
}

// A call that fails for lack of room must not use up the entry. The expected names also fix the
// order as that of creation: sorted by name, index 1 would be "last".
TEST_F(RegistryTest, EnumerationAfterASmallBufferGivesTheSameValueAgain) {
  HKEY key = Create(u"Software\\Sizes");
  SetDword(key, u"short", 1);
  SetDword(key, u"a much longer name", 2);
  SetDword(key, u"last", 3);
  WCHAR name[64];
  DWORD chars = 64;
  ASSERT_EQ(RegEnumValueW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // "a much longer name" has 18 characters, so room for 4 must give ERROR_MORE_DATA.
  chars = 4;
  ASSERT_EQ(RegEnumValueW(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  chars = 64;
  ASSERT_EQ(RegEnumValueW(key, 1, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, chars), u"a much longer name");
  chars = 64;
  ASSERT_EQ(RegEnumValueW(key, 2, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(std::u16string(name, chars), u"last");
  RegCloseKey(key);
}

// The folder the user made before the first start, and stores a loose umask or an older version
// left readable, are the user's alone once a process opens the store; the owner's bits stay.
TEST_F(RegistryTest, AFolderMadeBeforeTheFirstStartAndItsStoresAreClosedToOthers) {
  // Returns the permission bits, or -1 when the path does not exist. lstat reports on a symbolic
  // link itself, not on its target.
  auto mode = [](const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
  };
  const std::string store = folder_ + "/HKCU.db";
  ASSERT_EQ(chmod(folder_.c_str(), 0755), 0);
  // With umask 022, a file created in the usual way ends up as 0644, so the 0600 expected below
  // has to come from the store itself. The old mask is kept to be put back at the end.
  const mode_t umaskBefore = ::umask(022);
  RegCloseKey(Create(u"Software\\Parental"));
  EXPECT_EQ(mode(folder_), 0700) << "at the first start";
  EXPECT_EQ(mode(store), 0600);
  // SQLite may or may not have these side files at this moment, so a missing one (-1) is skipped.
  // The mask 077 picks the bits of group and others.
  for (const char* suffix : {"-wal", "-shm"})
    if (mode(store + suffix) >= 0) EXPECT_EQ(mode(store + suffix) & 077, 0) << suffix;

  // Opened up again between two starts: closed again at the next.
  RegistryCloseStores();
  ASSERT_EQ(chmod(folder_.c_str(), 0775), 0);
  // Group and others get access to both again: 0775 must return to 0700, and 0664 to 0600.
  ASSERT_EQ(chmod(store.c_str(), 0664), 0);
  RegCloseKey(Create(u"Software\\Parental"));
  EXPECT_EQ(mode(folder_), 0700);
  EXPECT_EQ(mode(store), 0600);
  ::umask(umaskBefore);
}
