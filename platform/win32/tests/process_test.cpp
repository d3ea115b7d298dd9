// Process and processor facts: whether a process id is alive, processors online, and the
// processors this process may run on.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/sysinfo.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win32/thread.h"

TEST(ProcessFacts, RunningProcessesAreTheLiveOnes) {
  EXPECT_TRUE(IsProcessRunning(GetCurrentProcessId()));
  EXPECT_TRUE(IsProcessRunning(1));  // init, whoever runs it (a denied probe still means alive)

  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(0);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_FALSE(IsProcessRunning(static_cast<DWORD>(child)));  // gone and reaped

  // Ids no process has: kill() would read them as process groups.
  for (DWORD id : {0u, 0x80000000u, 0xFFFFFFFFu}) EXPECT_FALSE(IsProcessRunning(id)) << id;
}

TEST(ProcessFacts, ProcessorCountsFollowTheSystemAndTheAffinity) {
  EXPECT_EQ(GetActiveProcessorCount(ALL_PROCESSOR_GROUPS), static_cast<DWORD>(get_nprocs()));
  EXPECT_EQ(GetActiveProcessorCount(0), GetActiveProcessorCount(ALL_PROCESSOR_GROUPS));
  EXPECT_EQ(GetActiveProcessorCount(1), 0u);  // there is one group

  DWORD allowed = 0;
  ASSERT_TRUE(GetProcessAffinityProcessorCount(&allowed));
  EXPECT_GE(allowed, 1u);
  EXPECT_LE(allowed, static_cast<DWORD>(get_nprocs_conf()));
  EXPECT_FALSE(GetProcessAffinityProcessorCount(nullptr));

  // Bound to one processor, a process is allowed exactly one.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) != 0) _exit(2);
    int first = 0;
    while (!CPU_ISSET(first, &mask)) ++first;
    CPU_ZERO(&mask);
    CPU_SET(first, &mask);
    if (sched_setaffinity(0, sizeof mask, &mask) != 0) _exit(3);
    DWORD count = 0;
    _exit(GetProcessAffinityProcessorCount(&count) && count == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
