// Where named mutexes keep their lock files, and what the files may be: only our own, never
// followed through a link, never cut short.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/win32/mutex.h"
#include "platform/win32/runtime_folder.h"
#include "platform/win32/sync.h"
#include "platform/win32/utf.h"

namespace {

// A file that cannot be opened reads as an empty string, so a comparison with expected content
// also fails if the file is gone.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces the whole content. The temporary stream closes at the end of the statement, so the text
// is on file before the next call.
void WriteAll(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Sets or clears an environment variable for one test and puts it back afterwards.
class ScopedVariable {
 public:
  ScopedVariable(const char* name, const char* value) : name_(name) {
    // The old value is copied because the pointer from getenv may become invalid when the
    // environment changes.
    if (const char* old = std::getenv(name)) old_ = old;
    // A null value asks for the variable to be removed, which differs from setting it to empty
    // text.
    if (value) setenv(name, value, 1);
    else unsetenv(name);
  }
  ~ScopedVariable() {
    if (old_) setenv(name_, old_->c_str(), 1);
    else unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object. The callers pass string
  // literals.
  const char* name_;
  // Empty means the variable was not set before, and the destructor then removes it instead of
  // setting it to empty text.
  std::optional<std::string> old_;
};

// A configuration folder of its own and no runtime or temp folder in the environment, as under
// a plain login without a session manager.
class MutexFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/corvexa-mutexfiles-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    home_ = pattern;
    setenv("CORVEXA_HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    std::filesystem::remove_all(home_);
    unsetenv("CORVEXA_HOME");
  }

  // The process id keeps the names of test programs running at the same time apart.
  std::u16string Name(const char* what) const {
    return Utf8ToUtf16(std::string("Global\\files-") + what + "-" + std::to_string(getpid()));
  }

  // Members are built before SetUp and destroyed after TearDown, so both variables are absent for
  // the whole of a test and its cleanup.
  ScopedVariable runtime_{"XDG_RUNTIME_DIR", nullptr};
  ScopedVariable temp_{"TMPDIR", nullptr};
  std::string home_;
};

TEST_F(MutexFilesTest, WithoutRuntimeFolderLockFilesLiveInAPrivateFolderOfTheConfiguration) {
  const std::string path = NamedMutexPath(u"ZelkMutex");
  // Finding the text at position 0 with rfind is a test for a prefix.
  EXPECT_EQ(path.rfind(home_ + "/", 0), 0u) << path;
  HANDLE mutex = CreateMutexW(nullptr, TRUE, u"ZelkMutex");
  ASSERT_NE(mutex, nullptr);
  const std::string folder = std::filesystem::path(path).parent_path();
  struct stat st {};
  // lstat does not follow links, so a link to a folder would fail the directory check.
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // The mask keeps the set-id and sticky bits as well, so the mode must be exactly 0700 with none
  // of them set.
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

TEST_F(MutexFilesTest, APrivateFolderOpenToOthersIsClosedAgain) {
  const std::string folder = RuntimeFolder();
  ASSERT_FALSE(folder.empty());
  ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
  // The second call must return the same folder and also take back the access just given to
  // others, which the mode check below confirms.
  EXPECT_EQ(RuntimeFolder(), folder);
  struct stat st {};
  ASSERT_EQ(lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(MutexFilesTest, ARuntimeFolderThatIsNotPrivateIsPassedOver) {
  const std::string shared = home_ + "/shared";
  std::filesystem::create_directory(shared);
  // Mode 01777 is what a shared folder such as /tmp has: open to everyone, with the sticky bit
  // set.
  ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
  ScopedVariable runtime("XDG_RUNTIME_DIR", shared.c_str());
  EXPECT_NE(RuntimeFolder(), shared);
  // Only the mode changes between the two checks, which shows that the mode was the reason for
  // passing the folder over.
  ASSERT_EQ(chmod(shared.c_str(), 0700), 0);
  EXPECT_EQ(RuntimeFolder(), shared);
}

TEST_F(MutexFilesTest, ALinkInPlaceOfTheLockFileIsRefusedAndItsTargetUntouched) {
  const std::u16string name = Name("link");
  const std::string path = NamedMutexPath(name);
  // The folder may not exist before the first mutex is made, and the link has to be in place
  // before CreateMutexW runs.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string victim = home_ + "/victim.txt";
  WriteAll(victim, "precious data\n");
  // Both files that belong to a mutex are tried: the lock file and the one ending in .users.
  for (const std::string& link : {path, path + ".users"}) {
    ASSERT_EQ(symlink(victim.c_str(), link.c_str()), 0);
    HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    EXPECT_EQ(mutex, nullptr) << link;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << link;
    if (mutex) {
      ReleaseMutex(mutex);
      CloseHandle(mutex);
    }
    EXPECT_EQ(ReadAll(victim), "precious data\n") << link;
    // Removes the link and not its target, so the second round meets only the .users link.
    unlink(link.c_str());
  }
}

TEST_F(MutexFilesTest, ALockFileOfAnotherUserIsRefused) {
  // Giving a file to another user needs root, so other users skip this test.
  if (geteuid() != 0) GTEST_SKIP() << "needs to hand a file to another user";
  const std::u16string name = Name("foreign");
  const std::string path = NamedMutexPath(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  // As another user would leave it: open to all, marked held, so that we would wait for ever
  // or be told the mutex was abandoned.
  WriteAll(path, "held 1\n");
  ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  EXPECT_EQ(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  if (mutex) CloseHandle(mutex);
  // The refusal must come before any write, so the marker left by the other user is still there.
  EXPECT_EQ(ReadAll(path), "held 1\n");
}

TEST_F(MutexFilesTest, TakingAndReleasingNeverShortensTheLockFile) {
  const std::u16string name = Name("length");
  const std::string path = NamedMutexPath(name);
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  const std::string old(200, 'x');
  // The file starts with 204 bytes: the four-letter marker and 200 bytes of old content.
  WriteAll(path, "free" + old);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  // The markers held and free both have four letters, so each can overwrite the other in place and
  // the size stays at 204.
  EXPECT_EQ(std::filesystem::file_size(path), 4 + old.size());
  EXPECT_EQ(ReadAll(path).substr(0, 4), "held");
  EXPECT_TRUE(ReleaseMutex(mutex));
  EXPECT_EQ(std::filesystem::file_size(path), 4 + old.size());
  EXPECT_EQ(ReadAll(path).substr(0, 4), "free");
  // The next owner is not told of an abandonment by what was left behind the marker.
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(mutex));
  CloseHandle(mutex);
}

}  // namespace
