// The named mutex across processes. The child role is this test program run again with a filter
// and CORVEXA_TEST_MUTEX_CHILD="<mode> <reply-fd> <name>".
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/mutex.h"
#include "platform/win32/sync.h"
#include "platform/win32/thread.h"
#include "platform/win32/utf.h"

// POSIX leaves the declaration of environ to the program, and Spawn reads it to pass the
// environment on.
extern char** environ;

namespace {

constexpr char kChildVariable[] = "CORVEXA_TEST_MUTEX_CHILD";

// The lock files go to a runtime folder of this run's own, which the children inherit.
const bool kPrivateRuntimeFolder = [] {
  // A child already has the parent's folder in its environment. A folder of its own would hide the
  // parent's lock files from it, and it would remove that folder on exit.
  if (std::getenv(kChildVariable) != nullptr) return true;
  // Static, so that the exit handler can use it without a capture, which a lambda passed to atexit
  // cannot have.
  static char folder[] = "/tmp/corvexa-mutex-run-XXXXXX";
  if (mkdtemp(folder) == nullptr) return false;
  setenv("XDG_RUNTIME_DIR", folder, 1);
  std::atexit([] {
    // Takes errors as a value, because an exception leaving an exit handler would end the program.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  });
  return true;
}();

// The process id separates runs. The name must contain no spaces, since the child reads its
// setting word by word.
std::u16string UniqueName(const char* what) {
  return Utf8ToUtf16(std::string("Global\\corvexa-test-") + what + "-" + std::to_string(getpid()));
}

struct Child {
  pid_t pid = -1;
  int replies = -1;  // read end of the child's reply pipe

  // Reads one reply letter; 0 when the child ended without answering.
  char Read() const {
    char c = 0;
    // Blocks until a letter arrives or the last write end of the pipe closes. The second case
    // gives 0, so a child that dies early fails the test and does not hang it.
    return read(replies, &c, 1) == 1 ? c : 0;
  }
  // Call it once for each child: it reaps the process and closes the pipe, after which Read has
  // nothing to read from.
  int Wait() {
    int status = 0;
    waitpid(pid, &status, 0);
    close(replies);
    return status;
  }
};

Child Spawn(const std::string& mode, const std::u16string& name) {
  int fds[2];
  EXPECT_EQ(pipe(fds), 0);
  // The child gets the write end as a plain number, which stays valid because the descriptor is
  // not marked close-on-exec and is inherited under the same number.
  const std::string setting = std::string(kChildVariable) + "=" + mode + " " + std::to_string(fds[1]) + " " +
                              Utf16ToUtf8(name);
  std::vector<std::string> environment{setting};
  for (char** e = environ; *e != nullptr; ++e) {
    // Leaves out any setting already present, so the child finds only the one built above.
    if (std::string(*e).rfind(kChildVariable, 0) != 0) environment.emplace_back(*e);
  }
  std::vector<char*> envp;
  // The pointers refer to the strings in the vector, so it must be complete by now: growing it
  // later could move the strings.
  for (auto& e : environment) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string exe = "/proc/self/exe";
  std::string filter = "--gtest_filter=NamedMutexChild.Run";
  char* argv[] = {exe.data(), filter.data(), nullptr};

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child only writes, so its copy of the read end is closed.
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // Keeps the child's own test report out of the parent's output.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  Child child;
  EXPECT_EQ(posix_spawn(&child.pid, exe.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  // Without this the parent would itself hold a write end open, and Read would wait for ever on a
  // child that died without answering.
  close(fds[1]);
  child.replies = fds[0];
  return child;
}

void Reply(int fd, char c) { [[maybe_unused]] ssize_t n = write(fd, &c, 1); }

}  // namespace

// The child's side. Modes:
//   hold    - take the mutex, reply 'H', then wait to be killed
//   release - take the mutex, reply 'H', release it cleanly and end
//   probe   - reply 'E' or 'N' (already existed or not), then 'A' acquired, 'B' abandoned, 'T' busy
TEST(NamedMutexChild, Run) {
  const char* setting = std::getenv(kChildVariable);
  // In an ordinary run the variable is absent and this test only reports a skip.
  if (setting == nullptr) GTEST_SKIP() << "runs only as the child of the named mutex tests";
  std::istringstream in(setting);
  std::string mode, name;
  int fd = -1;
  in >> mode >> fd >> name;
  const std::u16string wide = Utf8ToUtf16(name);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, wide.c_str());
  ASSERT_NE(mutex, nullptr);
  if (mode == "probe") {
    // The last error is read straight after the creation succeeded, before another call can
    // replace it.
    Reply(fd, GetLastError() == ERROR_ALREADY_EXISTS ? 'E' : 'N');
    const DWORD result = WaitForSingleObject(mutex, 0);
    Reply(fd, result == WAIT_OBJECT_0 ? 'A' : result == WAIT_ABANDONED ? 'B' : 'T');
    // An abandoned mutex is still acquired, so it must be released too. Only a timeout leaves
    // nothing to release.
    if (result != WAIT_TIMEOUT) ReleaseMutex(mutex);
  } else {
    ASSERT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0);
    Reply(fd, 'H');
    if (mode == "hold") {
      // pause returns after a handled signal, so the loop is what keeps the mutex held until the
      // process is killed.
      for (;;) pause();
    }
    ReleaseMutex(mutex);
  }
  CloseHandle(mutex);
}

TEST(NamedMutex, HolderKilledLeavesItAbandonedForNextOwner) {
  const std::u16string name = UniqueName("killed");
  Child holder = Spawn("hold", name);
  // The letter is sent after the child has taken the mutex, so from here on the child is known to
  // own it.
  ASSERT_EQ(holder.Read(), 'H');

  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_TIMEOUT);

  kill(holder.pid, SIGKILL);
  // Waits for the child to be gone, so the next wait meets a dead owner.
  holder.Wait();
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_ABANDONED);

  // Another process now sees it held by us, then free and clean once we release it.
  Child probe = Spawn("probe", name);
  EXPECT_EQ(probe.Read(), 'E');
  // The probe times out because this thread owns the mutex after the abandoned wait.
  EXPECT_EQ(probe.Read(), 'T');
  probe.Wait();
  ASSERT_TRUE(ReleaseMutex(mutex));
  Child second = Spawn("probe", name);
  EXPECT_EQ(second.Read(), 'E');
  // The answer is A and not B: the abandonment was reported once, to the owner that followed, and
  // the clean release ended it.
  EXPECT_EQ(second.Read(), 'A');
  second.Wait();
  CloseHandle(mutex);
  unlink(NamedMutexPath(name).c_str());
  unlink((NamedMutexPath(name) + ".users").c_str());
}

TEST(NamedMutex, WaiterBlockedOnOtherProcessGetsItWhenReleased) {
  const std::u16string name = UniqueName("released");
  // Owned from the start, so the child cannot take the mutex before the release below.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
  ASSERT_NE(mutex, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  Child child = Spawn("release", name);  // blocks until we release
  ASSERT_TRUE(ReleaseMutex(mutex));
  // Whether the child was already waiting or comes later, it must get the mutex. Its letter also
  // ensures that the wait below starts after the child became owner.
  ASSERT_EQ(child.Read(), 'H');
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0) << "released cleanly, so not abandoned";
  // The exit status is that of the child's test run, so 0 means its own checks passed too.
  EXPECT_EQ(WEXITSTATUS(child.Wait()), 0);
  ReleaseMutex(mutex);
  CloseHandle(mutex);

  // Nobody has it open any more: a new creator is told it is new.
  HANDLE fresh = CreateMutexW(nullptr, FALSE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(fresh);
  unlink(NamedMutexPath(name).c_str());
  unlink((NamedMutexPath(name) + ".users").c_str());
}

TEST(NamedMutex, SameNameInOneProcessIsOneObject) {
  const std::u16string name = UniqueName("inprocess");
  HANDLE first = CreateMutexW(nullptr, TRUE, name.c_str());
  // Asking for ownership of an existing mutex takes no second hold, so the single release further
  // down is enough to free it.
  HANDLE second = CreateMutexW(nullptr, TRUE, name.c_str());
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  DWORD otherResult = 0;
  // A separate thread is needed because a Windows mutex lets its owner take it again, so a wait
  // from this thread would succeed.
  std::thread other([&] { otherResult = WaitForSingleObject(second, 0); });
  other.join();
  EXPECT_EQ(otherResult, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(second));  // same object, same owner
  std::thread taker([&] {
    otherResult = WaitForSingleObject(second, 0);
    ReleaseMutex(second);
  });
  taker.join();
  EXPECT_EQ(otherResult, WAIT_OBJECT_0);
  CloseHandle(first);
  CloseHandle(second);
  unlink(NamedMutexPath(name).c_str());
  unlink((NamedMutexPath(name) + ".users").c_str());
}

TEST(NamedMutex, ThreadEndingWhileOwningLeavesItAbandonedForOtherProcesses) {
  const std::u16string name = UniqueName("threadend");
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  std::thread owner([&] { EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0); });
  // The thread ends without releasing, and the join makes sure it is gone before the probe looks.
  owner.join();
  Child probe = Spawn("probe", name);
  EXPECT_EQ(probe.Read(), 'E');
  EXPECT_EQ(probe.Read(), 'B');
  probe.Wait();
  EXPECT_EQ(WaitForSingleObject(mutex, INFINITE), WAIT_OBJECT_0) << "the probe released it cleanly";
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  unlink(NamedMutexPath(name).c_str());
  unlink((NamedMutexPath(name) + ".users").c_str());
}

TEST(NamedMutex, LockFileNameDropsPrefixAndKeepsNamesDistinct) {
  const std::string plain = NamedMutexPath(u"ZelkMutex");
  EXPECT_EQ(NamedMutexPath(u"Global\\ZelkMutex"), plain);
  EXPECT_EQ(plain.substr(plain.find_last_of('/') + 1), "corvexa-mutex-ZelkMutex");
  // Names differing only in case are different mutexes and need different files.
  EXPECT_NE(NamedMutexPath(u"zelkmutex"), plain);
  const std::string odd = NamedMutexPath(u"a/b c");
  // The slash becomes %2F and the space %20, so the name stays one path component and cannot lead
  // into another folder.
  EXPECT_EQ(odd.substr(odd.find_last_of('/') + 1), "corvexa-mutex-a%2Fb%20c");
}
