/*
 * Starts child processes and lets callers wait for their exit codes. LaunchProgram spawns the
 * child, enters it in a shared table and starts a detached thread that blocks in waitpid, stores
 * the exit code and wakes the waiters. WaitLaunchedProgram sleeps on that table until the code is
 * there. The mutex of the condition guards the table.
 */
#include "platform/win32/launcher.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>

#include "platform/win32/clock.h"
#include "platform/win32/utf.h"

extern char** environ;

namespace {

// An entry stays after the child has ended, until a successful wait takes it out.
struct Children {
  ClockCondition ended;
  std::map<pid_t, int> running;  // pid -> -1 while it runs, else its exit code
};

// Never destroyed: reaper threads may outlive static destruction.
Children& children() {
  static Children* c = new Children;
  return *c;
}

bool isExecutableFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

BOOL LaunchProgram(const std::vector<std::string>& arguments, DWORD* processId) {
  if (processId) *processId = 0;
  if (arguments.empty() || arguments[0].empty()) {
    std::fprintf(stderr, "launcher: no program to start\n");
    return FALSE;
  }
  const std::string& program = arguments[0];
  const bool onPath = program.find('/') == std::string::npos;
  if (!onPath && !isExecutableFile(program)) {
    std::fprintf(stderr, "launcher: %s is no executable file\n", program.c_str());
    return FALSE;
  }
  // posix_spawn wants pointers to non-const char. They point into these strings, so the vector
  // must not change before the spawn.
  std::vector<std::string> copies(arguments);
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  Children& c = children();
  pid_t pid = 0;
  int rc = 0;
  {
    // Registered before the reaper can see it end.
    std::lock_guard lock(c.ended.Mutex());
    rc = onPath ? posix_spawnp(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ)
                : posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc == 0) c.running[pid] = -1;
  }
  if (rc != 0) {
    // posix_spawn returns its error number, so rc is printed and not errno.
    std::fprintf(stderr, "launcher: cannot start %s: %s\n", program.c_str(), std::strerror(rc));
    return FALSE;
  }
  std::thread([pid] {
    int status = 0;
    pid_t r;
    do {
      r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    // A child ended by signal 9 gives 137; 255 stands for a failed waitpid.
    int code = r < 0 ? 255 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    Children& c = children();
    {
      std::lock_guard lock(c.ended.Mutex());
      c.running[pid] = code;
    }
    c.ended.NotifyAll();
  }).detach();
  if (processId) *processId = static_cast<DWORD>(pid);
  return TRUE;
}

BOOL LaunchProgram(const std::vector<std::u16string>& arguments, DWORD* processId) {
  std::vector<std::string> narrow;
  narrow.reserve(arguments.size());
  for (const std::u16string& a : arguments) narrow.push_back(Utf16ToUtf8(a));
  return LaunchProgram(narrow, processId);
}

BOOL WaitLaunchedProgram(DWORD processId, DWORD ms, INT* exitCode) {
  Children& c = children();
  const pid_t pid = static_cast<pid_t>(processId);
  std::unique_lock lock(c.ended.Mutex());
  auto it = c.running.find(pid);
  if (it == c.running.end()) return FALSE;
  if (!c.ended.WaitUntil(lock, ClockDeadline(ms), [&] { return it->second >= 0; })) return FALSE;
  if (exitCode) *exitCode = it->second;
  // The exit code can be collected once; a later wait for the same id finds no entry and returns
  // FALSE.
  c.running.erase(it);
  return TRUE;
}
