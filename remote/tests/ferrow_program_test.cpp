// The program: one receiver per user.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/testing/process_home.h"
#include "platform/win32/errors.h"
#include "platform/win32/mutex.h"

extern char** environ;

namespace {

TEST(FerrowProgram, SecondReceiverEndsAtOnce) {
  auto home = MakeProcessHome("ferrow-program");
  std::filesystem::create_directories(home / "run");
  setenv("XDG_RUNTIME_DIR", (home / "run").c_str(), 1);
  // This test holds the receiver's mutex, so the program is the second one and reads nothing.
  HANDLE first = CreateMutexW(nullptr, FALSE, u"Ferrow class");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));

  char program[] = FERROW_PROGRAM;
  char* argv[] = {program, nullptr};
  pid_t pid = 0;
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(posix_spawn(&pid, program, nullptr, nullptr, argv, environ), 0);
  // Bounded: a receiver that did not see the first one would run on.
  int status = -1;
  bool ended = false;
  while (!ended && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    ended = ::waitpid(pid, &status, WNOHANG) == pid;
    if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  ASSERT_TRUE(ended) << "the second receiver kept running";
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  CloseHandle(first);
}

}  // namespace
