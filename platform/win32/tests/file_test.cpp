/*
 * Runs the Win32 file calls against a real POSIX file system and checks each effect from the other
 * side: what a Win32 call does is read back with POSIX or standard library calls, and files
 * prepared natively are looked at through Win32 calls. The fixture gives each of its tests a
 * temporary folder of its own and two spellings of a path in it, UTF-16 for the calls under test
 * and native for the checks. Where a call is refused, its last error is read straight afterwards,
 * before another call can change it. The plain tests at the end cover name patterns and system
 * paths and need no folder.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/file.h"
#include "platform/win32/utf.h"

namespace {

// A new folder for each test means a listing of root_ shows just what that test made, which is how
// several tests prove that no temporary file was left behind.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable string;
    // root_ takes the finished name only once the folder exists.
    std::string pattern = (std::filesystem::temp_directory_path() / "corvexa-file-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(root_); }

  // The relative part is passed on as written, backslashes, "./" and trailing slashes included, so
  // the call under test has to deal with them itself.
  std::u16string Path(const std::string& relative) const { return Utf8ToUtf16(root_ + "/" + relative); }
  std::string Native(const std::string& relative) const { return root_ + "/" + relative; }
  void Write(const std::string& relative, const std::string& content) const {
    std::ofstream(Native(relative), std::ios::binary) << content;
  }
  // A file that cannot be opened reads as an empty string, so tests that care about absence ask
  // the file system instead.
  std::string Read(const std::string& relative) const {
    std::ifstream in(Native(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string root_;
};

}  // namespace

TEST_F(FileTest, CreateDispositionsFollowTheOriginalRules) {
  struct Case {
    const char* label;
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;
    const char* contentAfter;  // null: file absent afterwards
  };
  // CREATE_ALWAYS and OPEN_ALWAYS on a present file succeed and still report ERROR_ALREADY_EXISTS.
  // A caller therefore judges success by the handle and uses the last error only to learn whether
  // the file was there before.
  const Case cases[] = {
      {"create new, absent", CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {"create new, present", CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {"create always, absent", CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"create always, present", CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {"open existing, absent", OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"open existing, present", OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {"open always, absent", OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {"open always, present", OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {"truncate existing, absent", TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {"truncate existing, present", TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
  };
  for (const Case& c : cases) {
    // Clears what the previous row left. The result is ignored because the file may well be
    // absent, as it is on the first row.
    unlink(Native("f.bin").c_str());
    if (c.exists) Write("f.bin", "old");
    HANDLE file = CreateFileW(Path("f.bin").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.label;
    // Successful rows expect ERROR_SUCCESS, so the call must also reset an older code: "create
    // new, present" leaves ERROR_FILE_EXISTS, and "create always, absent" right after it must
    // report no error. The code is read before CloseHandle, which could change it.
    EXPECT_EQ(GetLastError(), c.error) << c.label;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (c.contentAfter == nullptr) {
      EXPECT_FALSE(std::filesystem::exists(Native("f.bin"))) << c.label;
    } else {
      EXPECT_EQ(Read("f.bin"), c.contentAfter) << c.label;
    }
  }
  // CREATE_ALWAYS makes a file but not its parent folder, and a missing parent gives the path
  // error, not the file error.
  EXPECT_EQ(CreateFileW(Path("missing/f.bin").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // An empty relative path yields root_ with a trailing slash, so this tries to open the test
  // folder itself.
  EXPECT_EQ(CreateFileW(Path("").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << "a folder is not a file";
}

TEST_F(FileTest, ReadWriteSeekAndTruncate) {
  HANDLE file = CreateFileW(Path("data.bin").c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  ASSERT_TRUE(WriteFile(file, "0123456789", 10, &done, nullptr));
  EXPECT_EQ(done, 10u);
  // Writing 10 bytes left the position at 10, so moving back 4 gives 6 and the next read starts at
  // "6789".
  EXPECT_EQ(SetFilePointer(file, -4, nullptr, FILE_CURRENT), 6u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(std::string(buffer, done), "6789");
  ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr)) << "end of file is success with 0 bytes";
  EXPECT_EQ(done, 0u);

  // The file has 10 bytes, so 11 back from its end would be position -1.
  EXPECT_EQ(SetFilePointer(file, -11, nullptr, FILE_END), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  EXPECT_EQ(SetFilePointer(file, 3, nullptr, FILE_BEGIN), 3u);
  // The file is cut at the current position, so it now holds 3 bytes. The 99 put into the high
  // part beforehand shows that GetFileSize writes it even when it is zero.
  ASSERT_TRUE(SetEndOfFile(file));
  DWORD high = 99;
  EXPECT_EQ(GetFileSize(file, &high), 3u);
  EXPECT_EQ(high, 0u);

  // Past 4 GiB: the high part carries the rest (a sparse file, so no disk is used).
  LARGE_INTEGER far;
  far.QuadPart = (5LL << 30) + 7;
  LARGE_INTEGER at;
  ASSERT_TRUE(SetFilePointerEx(file, far, &at, FILE_BEGIN));
  EXPECT_EQ(at.QuadPart, far.QuadPart);
  ASSERT_TRUE(SetEndOfFile(file));
  // The size is 5 GiB + 7. One whole 4 GiB goes into the high part, and the remaining 1 GiB + 7 =
  // 1073741831 is the low part returned here.
  EXPECT_EQ(GetFileSize(file, &high), 7u + (1u << 30));
  EXPECT_EQ(high, 1u);
  LARGE_INTEGER size;
  ASSERT_TRUE(GetFileSizeEx(file, &size));
  EXPECT_EQ(size.QuadPart, far.QuadPart);
  // Without a pointer for the high part the new position could only be returned cut to 32 bits, so
  // the move is refused instead.
  EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER) << "past 4 GiB needs a high part";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  LARGE_INTEGER zero{};
  ASSERT_TRUE(SetFilePointerEx(file, zero, &at, FILE_CURRENT));
  EXPECT_EQ(at.QuadPart, far.QuadPart) << "a refused move leaves the position alone";
  LONG highMove = 0;
  // The same move with a high part works. highMove goes in as the upper half of the distance, 0,
  // and comes back as the upper half of the new position, 1.
  EXPECT_EQ(SetFilePointer(file, 0, &highMove, FILE_END), 7u + (1u << 30));
  EXPECT_EQ(highMove, 1);
  ASSERT_TRUE(FlushFileBuffers(file));

  FILETIME created{}, written{};
  ASSERT_TRUE(GetFileTime(file, &created, nullptr, &written));
  struct stat st{};
  stat(Native("data.bin").c_str(), &st);
  // Both sides are brought to milliseconds, so the nanoseconds of the native time are divided by
  // 1000000 and the finer digits drop out.
  EXPECT_EQ(FileTimeToUnixMs(written), st.st_mtim.tv_sec * 1000 + st.st_mtim.tv_nsec / 1000000);
  FILETIME byName{};
  // The time asked for by name must equal the one asked for by handle in both halves, with no
  // rounding between the two ways.
  ASSERT_TRUE(GetFileLastWriteTime(Path("data.bin").c_str(), &byName));
  EXPECT_EQ(byName.dwLowDateTime, written.dwLowDateTime);
  EXPECT_EQ(byName.dwHighDateTime, written.dwHighDateTime);
  CloseHandle(file);
}

TEST_F(FileTest, WriteToFullDiskReportsDiskFull) {
  // Linux fails writes to this device with ENOSPC, so the full-disk code can be tested without
  // filling a disk.
  HANDLE full = CreateFileW(u"/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (full == INVALID_HANDLE_VALUE) GTEST_SKIP() << "no /dev/full here";
  DWORD done = 0;
  EXPECT_FALSE(WriteFile(full, "x", 1, &done, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
  CloseHandle(full);
}

TEST_F(FileTest, BackslashesInInputAreFolderSeparators) {
  ASSERT_TRUE(CreateDirectoryW(Path("sub").c_str(), nullptr));
  std::u16string path = Path("sub\\file.txt");
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  // A backslash is a legal character in a Linux file name, so without translation the call would
  // make one file named "sub\file.txt" in the root. Looking for it inside sub rules that out.
  EXPECT_TRUE(std::filesystem::exists(Native("sub/file.txt")));
  EXPECT_EQ(NativePath(u"a\\b/c"), "a/b/c");
}

TEST_F(FileTest, MoveRefusesExistingTargetUnlessReplaceIsAsked) {
  Write("a.txt", "A");
  Write("b.txt", "B");
  // A plain POSIX rename would silently replace b.txt, so the refusal has to be made on purpose.
  // The content is read afterwards because the error code alone would not show that the target
  // survived.
  EXPECT_FALSE(MoveFileW(Path("a.txt").c_str(), Path("b.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Read("b.txt"), "B");
  ASSERT_TRUE(MoveFileExW(Path("a.txt").c_str(), Path("b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(Read("b.txt"), "A");
  EXPECT_FALSE(std::filesystem::exists(Native("a.txt")));
  ASSERT_TRUE(MoveFileW(Path("b.txt").c_str(), Path("c.txt").c_str()));
  EXPECT_EQ(Read("c.txt"), "A");
  // The target does not exist here, so the error can only be about the missing source.
  EXPECT_FALSE(MoveFileW(Path("gone.txt").c_str(), Path("d.txt").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(FileTest, WriteFileReplacingSwapsWholeFilesAndKeepsPermissions) {
  Write("list.xml", "old contents");
  // chmod sets the mode exactly, whatever the umask, and 0640 differs from the usual 0644, so a
  // file written anew with default permissions would be noticed.
  ASSERT_EQ(chmod(Native("list.xml").c_str(), 0640), 0);
  // Unlike the Win32 calls, this one takes a native path and returns an errno value directly, with
  // 0 for success.
  EXPECT_EQ(WriteFileReplacing(Native("list.xml"), "new"), 0);
  EXPECT_EQ(Read("list.xml"), "new");
  struct stat st{};
  ASSERT_EQ(stat(Native("list.xml").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u) << "the rewritten file keeps the old one's permissions";

  // The length is given because the content starts with a zero byte; taken as a C string it would
  // be empty.
  EXPECT_EQ(WriteFileReplacing(Native("fresh.bin"), std::string_view("\0\1", 2)), 0);
  EXPECT_EQ(Read("fresh.bin"), std::string("\0\1", 2));

  // A folder in the way and a missing folder: errors, nothing harmed, no temporary left.
  ASSERT_EQ(mkdir(Native("busy").c_str(), 0755), 0);
  EXPECT_EQ(WriteFileReplacing(Native("busy"), "x"), EISDIR);
  EXPECT_EQ(WriteFileReplacing(Native("missing/x.xml"), "x"), ENOENT);
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root_)) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order, so the names are sorted before the exact comparison,
  // which would also show a leftover temporary.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"busy", "fresh.bin", "list.xml"}));
}

// A link the user made stays a link, and a pipe or a device named as the file (a tool's output
// given as a FIFO or /dev/stdout) gets the bytes: renamed over, either was replaced by a file.
TEST_F(FileTest, WriteFileReplacingKeepsLinksAndWritesThroughPipes) {
  Write("real.xml", "old");
  ASSERT_EQ(symlink(Native("real.xml").c_str(), Native("link.xml").c_str()), 0);
  EXPECT_EQ(WriteFileReplacing(Native("link.xml"), "new"), 0);
  struct stat st{};
  // lstat describes the link itself; stat would follow it and report a regular file even if the
  // link were intact.
  ASSERT_EQ(lstat(Native("link.xml").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
  EXPECT_EQ(Read("real.xml"), "new");

  ASSERT_EQ(mkfifo(Native("pipe.xml").c_str(), 0600), 0);
  // Read and write: the pipe has a reader, so the write neither blocks nor fails.
  const int fd = open(Native("pipe.xml").c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(WriteFileReplacing(Native("pipe.xml"), "through"), 0);
  char got[16] = {};
  // "through" is 7 bytes. The buffer starts zeroed, so what was read is also a terminated string
  // for the comparison below.
  EXPECT_EQ(read(fd, got, sizeof got), 7);
  close(fd);
  EXPECT_EQ(std::string(got), "through");
  ASSERT_EQ(lstat(Native("pipe.xml").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "the pipe was replaced";
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(root_)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"link.xml", "pipe.xml", "real.xml"})) << "no temporary left";
}

TEST_F(FileTest, CopyKeepsLastWriteTimeAndNeverHarmsTheSource) {
  Write("src.txt", "payload");
  // The first entry is the access time and the second the last write time. A date far in the past
  // cannot be mistaken for the moment of the copy.
  const timespec times[2] = {{1000000000, 0}, {1234567890, 0}};
  utimensat(AT_FDCWD, Native("src.txt").c_str(), times, 0);
  Write("dst.txt", "old");
  // The last argument TRUE means fail if the target exists; the same copy with FALSE further down
  // replaces it.
  EXPECT_FALSE(CopyFileW(Path("src.txt").c_str(), Path("dst.txt").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_EXISTS));
  EXPECT_EQ(Read("dst.txt"), "old");
  ASSERT_TRUE(CopyFileW(Path("src.txt").c_str(), Path("dst.txt").c_str(), FALSE));
  EXPECT_EQ(Read("dst.txt"), "payload");
  struct stat st{};
  stat(Native("dst.txt").c_str(), &st);
  EXPECT_EQ(st.st_mtim.tv_sec, 1234567890);

  // Copying a file onto itself must not truncate it.
  EXPECT_FALSE(CopyFileW(Path("src.txt").c_str(), Path("./src.txt").c_str(), FALSE));
  // The target was spelled "./src.txt", so comparing the two path strings would not reveal that
  // they name one file. Opening the target for truncation would have emptied the source before it
  // was read.
  EXPECT_EQ(Read("src.txt"), "payload");
  EXPECT_FALSE(CopyFileW(Path("none.txt").c_str(), Path("x.txt").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Nothing left behind from the copies.
  std::set<std::string> names;
  for (auto& entry : std::filesystem::directory_iterator(root_)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"src.txt", "dst.txt"}));
}

TEST_F(FileTest, DeleteAndAttributesReportWin32Codes) {
  Write("file.txt", "x");
  ASSERT_TRUE(CreateDirectoryW(Path("folder").c_str(), nullptr));
  EXPECT_EQ(GetFileAttributesW(Path("folder").c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(Path("folder/").c_str()) & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesW(Path("file.txt").c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_EQ(GetFileAttributesW(Path("nothing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // The two codes tell where the path breaks: the last name missing in an existing folder is
  // ERROR_FILE_NOT_FOUND, while a missing parent folder is ERROR_PATH_NOT_FOUND.
  EXPECT_EQ(GetFileAttributesW(Path("nowhere/nothing").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_TRUE(PathFileExistsW(Path("file.txt").c_str()));
  EXPECT_FALSE(PathFileExistsW(Path("nothing").c_str()));

  // The folder is empty, so the refusal is about its being a folder, not about its contents.
  EXPECT_FALSE(DeleteFileW(Path("folder").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(DeleteFileW(Path("nothing").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(DeleteFileW(Path("file.txt").c_str()));
  EXPECT_FALSE(PathFileExistsW(Path("file.txt").c_str()));
}

TEST_F(FileTest, AppendAccessWritesAtTheEndWhoeverWroteLast) {
  EXPECT_EQ(CreateFileW(Path("missing.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                        nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(std::filesystem::exists(Native("missing.log")));  // nothing is created

  Write("errors.log", "one\n");
  // Two handles are open on the same file so that each has to write behind what the other added.
  HANDLE first = CreateFileW(Path("errors.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             0, nullptr);
  HANDLE second = CreateFileW(Path("errors.log").c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(first, INVALID_HANDLE_VALUE);
  ASSERT_NE(second, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(first, "two\n", 4, &written, nullptr));
  ASSERT_TRUE(WriteFile(second, "three\n", 6, &written, nullptr));
  ASSERT_TRUE(WriteFile(first, "four\n", 5, &written, nullptr));
  EXPECT_EQ(written, 5u);
  CloseHandle(first);
  CloseHandle(second);
  // The writes land at offsets 4, 8 and 14. Had each handle kept a position of its own from
  // opening, "three" would have overwritten "two".
  EXPECT_EQ(Read("errors.log"), "one\ntwo\nthree\nfour\n");
}

TEST_F(FileTest, AttributesExGiveSizeAndTimesOfFilesAndFolders) {
  Write("five.bin", "12345");
  Write(".hidden", "");
  ASSERT_TRUE(CreateDirectoryW(Path("folder").c_str(), nullptr));
  // The write time has a fraction of 123456700 ns, a multiple of 100, so it fits the 100 ns units
  // of FILETIME without loss.
  const timespec times[2] = {{1000, 0}, {1700000000, 123456700}};
  ASSERT_EQ(utimensat(AT_FDCWD, Native("five.bin").c_str(), times, 0), 0);

  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(Path("five.bin").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes, GetFileAttributesW(Path("five.bin").c_str()));
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  // 100 ns units since 1601: the Unix epoch is 116444736000000000.
  const ULONGLONG written = (static_cast<ULONGLONG>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                            data.ftLastWriteTime.dwLowDateTime;
  // Epoch offset, then 1700000000 seconds at 10000000 units each, then 123456700 ns / 100 =
  // 1234567 units.
  EXPECT_EQ(written, 116444736000000000ull + 1700000000ull * 10000000ull + 1234567ull);
  FILETIME byName{};
  ASSERT_TRUE(GetFileLastWriteTime(Path("five.bin").c_str(), &byName));
  EXPECT_EQ(byName.dwLowDateTime, data.ftLastWriteTime.dwLowDateTime);

  // data still holds the 5 from the file above, so the size of 0 checked below must have been
  // written by this call.
  ASSERT_TRUE(GetFileAttributesExW(Path("folder/").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(data.nFileSizeLow, 0u);
  // The native file has no hidden flag; the leading dot in its name stands for it.
  ASSERT_TRUE(GetFileAttributesExW(Path(".hidden").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_HIDDEN, FILE_ATTRIBUTE_HIDDEN);

  data.nFileSizeLow = 77;
  EXPECT_FALSE(GetFileAttributesExW(Path("nothing").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(data.nFileSizeLow, 77u);  // untouched on failure
  // The file exists, so the error can only come from the null output pointer.
  EXPECT_FALSE(GetFileAttributesExW(Path("five.bin").c_str(), GetFileExInfoStandard, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(FileTest, LinkAttributesTellLinksAndSpecialFilesFromFiles) {
  Write("file.txt", "x");
  ASSERT_TRUE(CreateDirectoryW(Path("folder").c_str(), nullptr));
  ASSERT_EQ(symlink(Native("file.txt").c_str(), Native("link").c_str()), 0);
  ASSERT_EQ(symlink(Native("nothing").c_str(), Native("dangling").c_str()), 0);
  ASSERT_EQ(mkfifo(Native("fifo").c_str(), 0600), 0);
  struct Case {
    const char* name;
    DWORD attributes;
  } const cases[] = {
      {"file.txt", FILE_ATTRIBUTE_ARCHIVE},
      {"folder", FILE_ATTRIBUTE_DIRECTORY},
      {"link", FILE_ATTRIBUTE_REPARSE_POINT},
      {"dangling", FILE_ATTRIBUTE_REPARSE_POINT},
      {"fifo", FILE_ATTRIBUTE_DEVICE},
      {"nothing", INVALID_FILE_ATTRIBUTES},
  };
  // The attributes are compared whole, not masked, so an extra flag fails the row. "nothing" has
  // to stay the last row, because the last error checked after the loop is the one it leaves.
  for (const Case& c : cases) EXPECT_EQ(GetLinkAttributesW(Path(c.name).c_str()), c.attributes) << c.name;
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesW(Path("link").c_str()), FILE_ATTRIBUTE_ARCHIVE);  // the plain call follows
}

TEST_F(FileTest, FolderChainAndRemoveDirectory) {
  EXPECT_EQ(CreateFolderChain(Path("a/b/c").c_str()), ERROR_SUCCESS);
  EXPECT_TRUE(std::filesystem::is_directory(Native("a/b/c")));
  // The whole chain exists by now, and backslashes and a trailing separator must lead to the same
  // folders. The code is the return value here, not the last error.
  EXPECT_EQ(CreateFolderChain(Path("a\\b\\c\\").c_str()), ERROR_ALREADY_EXISTS);
  Write("a/file", "x");
  // A regular file in the middle of the chain cannot be passed through, which is reported
  // differently from a chain that already exists.
  EXPECT_EQ(CreateFolderChain(Path("a/file/d").c_str()), ERROR_FILE_EXISTS);

  EXPECT_FALSE(CreateDirectoryW(Path("a/b").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // CreateDirectoryW makes one level only; with x missing, y is refused rather than both being
  // created.
  EXPECT_FALSE(CreateDirectoryW(Path("x/y").c_str(), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // a/b still contains c, so it must stay. Removing a folder never takes its contents along.
  EXPECT_FALSE(RemoveDirectoryW(Path("a/b").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
  EXPECT_FALSE(RemoveDirectoryW(Path("a/file").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIRECTORY));
  EXPECT_TRUE(RemoveDirectoryW(Path("a/b/c").c_str()));
  EXPECT_FALSE(std::filesystem::exists(Native("a/b/c")));
}

TEST_F(FileTest, FindFirstFileMatchesNamesCaseInsensitively) {
  Write("Epg.DAT", "12345");
  Write("epg.dat.bak", "");
  Write("PI_1.xml", "");
  Write("pi_2.XML", "");
  Write("pi_10.xml", "");
  Write("\xC3\x84rger.txt", "");  // "Ärger.txt"
  ASSERT_TRUE(CreateDirectoryW(Path("Sub").c_str(), nullptr));

  auto find = [&](const std::u16string& pattern, DWORD* error = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATAW data{};
    HANDLE handle = FindFirstFileW(pattern.c_str(), &data);
    // Copied at once because the calls below change it. It tells something only when no handle
    // came back; a search that found names ends with ERROR_NO_MORE_FILES instead.
    if (error != nullptr) *error = GetLastError();
    if (handle == INVALID_HANDLE_VALUE) return names;
    // FindFirstFileW has already filled data with the first match, so the name is stored before
    // the next one is asked for.
    do {
      names.push_back(Utf16ToUtf8(data.cFileName));
    } while (FindNextFileW(handle, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(handle));
    return names;
  };
  struct Case {
    const char* pattern;
    std::vector<std::string> names;
  };
  // "?" stands for exactly one character, which is why "pi_?.XmL" leaves out pi_10.xml. "*.*"
  // means every name, even Sub with no dot in it, and brings the "." and ".." entries along. A
  // pattern without wildcards still ignores case.
  const Case cases[] = {
      {"*.xml", {"PI_1.xml", "pi_10.xml", "pi_2.XML"}},
      {"EPG.dat", {"Epg.DAT"}},
      {"pi_?.XmL", {"PI_1.xml", "pi_2.XML"}},
      {"epg*", {"Epg.DAT", "epg.dat.bak"}},
      {"*.BAK", {"epg.dat.bak"}},
      {"sub", {"Sub"}},
      {"\xC3\xA4*", {"\xC3\x84rger.txt"}},  // "ä*" finds "Ärger.txt"
      {"*.*",
       {".", "..", "\xC3\x84rger.txt", "Epg.DAT", "epg.dat.bak", "PI_1.xml", "pi_10.xml", "pi_2.XML", "Sub"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> found = find(Path(c.pattern));
    std::vector<std::string> expected = c.names;
    // Only membership is part of the contract; sort both the same way for the comparison.
    std::sort(found.begin(), found.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(found, expected) << c.pattern;
  }

  WIN32_FIND_DATAW data{};
  HANDLE handle = FindFirstFileW(Path("EPG.DAT").c_str(), &data);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  // Size and attributes arrive with the match itself: 5 is the length of "12345" in Epg.DAT, found
  // here under another spelling.
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  FindClose(handle);
  handle = FindFirstFileW(Path("sub").c_str(), &data);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(handle);

  DWORD error = 0;
  // An existing folder with no matching name and a folder that does not exist both give an empty
  // list, so only the error code separates them.
  EXPECT_TRUE(find(Path("nomatch*"), &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_TRUE(find(Path("missing/*.*"), &error).empty());
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

TEST(FilePattern, WildcardsMatchWholeNames) {
  struct Case {
    const char16_t* pattern;
    const char16_t* name;
    bool matches;
  };
  // The whole name has to be used up: "a*b*c" fails on "aXXbYY" for want of a final c, and "*.ts"
  // does not accept "x.tsx". A star may match nothing, so "**" fits the empty name. Case is
  // ignored beyond ASCII too, as the Cyrillic row shows.
  const Case cases[] = {
      {u"*", u"anything", true},    {u"*.*", u"noext", true},      {u"a*b*c", u"aXXbYYc", true},
      {u"a*b*c", u"aXXbYY", false}, {u"?.ts", u"1.ts", true},      {u"?.ts", u"12.ts", false},
      {u"*.ts", u"x.TS", true},     {u"*.ts", u"x.tsx", false},    {u"A", u"a", true},
      {u"*a", u"", false},          {u"**", u"", true},            {u"\u0416*", u"\u0436\u0443\u043A", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MatchFileNamePattern(c.pattern, c.name), c.matches)
        << Utf16ToUtf8(c.pattern) << " vs " << Utf16ToUtf8(c.name);
  }
}

TEST(SystemPaths, TempPathFollowsTmpdirWithTrailingSlash) {
  const char* old = std::getenv("TMPDIR");
  // The text is copied because setenv may invalidate the pointer from getenv; afterwards old
  // serves only to tell whether the variable was set at all, so it can be restored or removed.
  const std::string saved = old != nullptr ? old : "";
  setenv("TMPDIR", "/var/tmp", 1);
  WCHAR buffer[MAX_PATH];
  // On success the count leaves out the terminator: "/var/tmp/" is 9 characters, with the final
  // slash added by the call.
  EXPECT_EQ(GetTempPathW(MAX_PATH, buffer), 9u);
  EXPECT_EQ(std::u16string(buffer), u"/var/tmp/");
  EXPECT_EQ(GetTempPathW(5, buffer), 10u) << "too small: the size needed, with the terminator";
  if (old != nullptr) {
    setenv("TMPDIR", saved.c_str(), 1);
  } else {
    unsetenv("TMPDIR");
  }
}

TEST(SystemPaths, ModuleFileNameIsTheExecutable) {
  WCHAR buffer[4096];
  const DWORD length = GetModuleFileNameW(nullptr, buffer, 4096);
  ASSERT_GT(length, 0u);
  EXPECT_EQ(Utf16ToUtf8(std::u16string_view(buffer, length)), std::filesystem::read_symlink("/proc/self/exe").string());
  WCHAR small[4];
  // A buffer that is too small gets a cut name, 3 characters and a terminator, and the return
  // value is the buffer size. The array starts uninitialized, so the zero in its last place comes
  // from the call.
  EXPECT_EQ(GetModuleFileNameW(nullptr, small, 4), 4u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(small[3], 0);
}

TEST(SystemPaths, DiskSpaceAndVolumeComeFromTheMountHoldingThePath) {
  ULARGE_INTEGER available, total, totalFree;
  ASSERT_TRUE(GetDiskFreeSpaceExW(u"/tmp", &available, &total, &totalFree));
  struct statvfs vfs{};
  ASSERT_EQ(statvfs("/tmp", &vfs), 0);
  // statvfs counts blocks in units of f_frsize. Only the total is compared exactly, since free
  // space can change between the two calls.
  EXPECT_EQ(total.QuadPart, static_cast<ULONGLONG>(vfs.f_blocks) * vfs.f_frsize);
  EXPECT_LE(available.QuadPart, totalFree.QuadPart);
  EXPECT_FALSE(GetDiskFreeSpaceExW(u"/no/such/folder", &available, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));

  WCHAR fsName[16];
  DWORD maxComponent = 0;
  ASSERT_TRUE(GetVolumeInformationW(u"/proc", nullptr, 0, nullptr, &maxComponent, nullptr, fsName, 16));
  EXPECT_EQ(std::u16string(fsName), u"NTFS") << "procfs is no FAT, so it counts as a large-file system";
  EXPECT_EQ(FileSystemNameOf(u"/proc/self"), u"NTFS");
  EXPECT_GT(maxComponent, 0u);
  // An empty name is the answer for a path that cannot be looked up, so it must not be taken for a
  // file system type.
  EXPECT_TRUE(FileSystemNameOf(u"/no/such/folder").empty());
}
