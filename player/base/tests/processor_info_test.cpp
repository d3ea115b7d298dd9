/*
 * Tests how the processor layout is read and judged. ReadCpuFacts gathers raw facts from a folder
 * laid out like Linux's sysfs processor tree and from the affinity of the running process;
 * ClassifyCpuTopology turns them into a verdict, the threads per core and a count. The judgement
 * is tested with hand-made facts and the reading with FakeSysCpu folders, while GetCpuTopology is
 * compared with lscpu on the real machine. Affinity does not come from the folder, so testing it
 * means binding the process itself.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "player/base/processor_info.h"

namespace {

using namespace KORVAN::UTIL;

// The expected logical value is the threads per core, with 1 standing in for unknown. The count is
// processors divided by threads, such as 16 / 4 = 4, or 1 when the verdict is restricted.
struct ClassifyCase {
  const char* name;
  CpuFacts facts;
  INT result;
  INT logical;
  INT count;
};

TEST(ProcessorInfoTest, ClassifiesFactsAsTheProbeReportsThem) {
  // Facts: processors, threads per core, SMT off, masks readable, restricted, SMT capable.
  const ClassifyCase cases[] = {
      {"topology unknown", {8, 0, false, true, false, false}, kCpuTopologyNotCapable, 1, 8},
      {"two threads per core", {8, 2, false, true, false, true}, kCpuTopologyHtActive, 2, 4},
      {"four threads per core", {16, 4, false, true, false, true}, kCpuTopologyHtActive, 4, 4},
      {"one thread per core, SMT capable", {8, 1, false, true, false, true}, kCpuTopologySingleThread, 1, 8},
      {"one thread per core, no SMT", {8, 1, false, true, false, false}, kCpuTopologyNotCapable, 1, 8},
      {"threads switched off", {4, 1, true, true, false, true}, kCpuTopologyHtInactive, 1, 4},
      {"process restricted", {8, 2, false, true, true, true}, kCpuTopologyRestricted, 2, 1},
      {"masks unreadable", {8, 2, false, false, false, true}, kCpuTopologyRestricted, 2, 1},
      {"restricted, threads switched off", {4, 1, true, true, true, true}, kCpuTopologyRestricted, 1, 1},
      // The restriction is looked at only where cores can run several threads.
      {"restricted, no SMT", {8, 1, false, true, true, false}, kCpuTopologyNotCapable, 1, 8},
      {"masks unreadable, no SMT", {8, 1, false, false, false, false}, kCpuTopologyNotCapable, 1, 8},
      {"restricted, topology unknown", {8, 0, false, true, true, false}, kCpuTopologyNotCapable, 1, 8},
      {"single processor", {1, 1, false, true, false, false}, kCpuTopologyNotCapable, 1, 1},
  };
  for (const ClassifyCase& c : cases) {
    // No row expects -1, so an output left unwritten is noticed.
    INT logical = -1;
    INT count = -1;
    EXPECT_EQ(ClassifyCpuTopology(c.facts, &logical, &count), c.result) << c.name;
    EXPECT_EQ(logical, c.logical) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
}

// A throwaway processor folder, removed with the object. It holds just what a test writes, so
// leaving out a file stands for a kernel that does not offer it.
class FakeSysCpu {
 public:
  FakeSysCpu() {
    // The process id separates parallel runs, the counter separates objects within one run.
    root_ = std::filesystem::temp_directory_path() / ("cpu-" + std::to_string(getpid()) + "-" + std::to_string(next_++));
    std::filesystem::create_directories(root_);
  }
  ~FakeSysCpu() { std::filesystem::remove_all(root_); }
  void Write(const std::string& relative, const std::string& text) {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    // The line break imitates sysfs, whose files end in one; the reader has to cope with it.
    std::ofstream(path) << text << "\n";
  }
  std::string Root() const { return root_.string(); }

 private:
  static inline int next_ = 0;
  std::filesystem::path root_;
};

TEST(ProcessorInfoTest, ReadsCountAndThreadsFromSysfsLists) {
  struct Case {
    const char* online;
    const char* firstCpu;
    const char* siblings;
    const char* smt;
    INT count;
    INT threads;
    bool off;
    bool capable;
  };
  // Lists mix ranges and single numbers: "0-3,8-11" is 4 + 4 = 8 processors and "0,4" is two
  // threads. In the "2-5" row just cpu2 has a sibling list, so the reader must go to the first
  // online processor, not to cpu0. Without a control file the SMT flags stay false, even with two
  // siblings.
  const Case cases[] = {
      {"0-7", "cpu0", "0,4", "on", 8, 2, false, true},
      {"0-3,8-11", "cpu0", "0-1", nullptr, 8, 2, false, false},
      {"2-5", "cpu2", "2", "off", 4, 1, true, true},
      {"0-15", "cpu0", "0-3", "forceoff", 16, 4, true, true},
      {"0", "cpu0", "0", "notsupported", 1, 1, false, false},
      {"0-3", "cpu0", "0", "notimplemented", 4, 1, false, false},
  };
  for (const Case& c : cases) {
    // A new folder for each row, or the control file of one row would still be there for a row
    // that has none.
    FakeSysCpu sys;
    sys.Write("online", c.online);
    sys.Write(std::string(c.firstCpu) + "/topology/thread_siblings_list", c.siblings);
    if (c.smt != nullptr) sys.Write("smt/control", c.smt);
    const CpuFacts facts = ReadCpuFacts(sys.Root());
    EXPECT_EQ(facts.processorCount, c.count) << c.online;
    EXPECT_EQ(facts.threadsPerCore, c.threads) << c.online;
    EXPECT_EQ(facts.smtSwitchedOff, c.off) << c.online;
    EXPECT_EQ(facts.smtCapable, c.capable) << c.online;
  }
}

TEST(ProcessorInfoTest, MissingTopologyLeavesThreadsUnknown) {
  FakeSysCpu sys;
  sys.Write("online", "0-1");
  const CpuFacts facts = ReadCpuFacts(sys.Root());
  EXPECT_EQ(facts.processorCount, 2);
  EXPECT_EQ(facts.threadsPerCore, 0);
  INT logical = 0;
  INT count = 0;
  // Zero threads means unknown: the verdict falls back to not capable and all processors are
  // counted.
  EXPECT_EQ(ClassifyCpuTopology(facts, &logical, &count), kCpuTopologyNotCapable);
  EXPECT_EQ(count, 2);
}

TEST(ProcessorInfoTest, DamagedListsAreIgnored) {
  FakeSysCpu sys;
  sys.Write("online", "garbage");
  // A range running backwards is damaged too and leaves the threads unknown.
  sys.Write("cpu0/topology/thread_siblings_list", "5-2");
  const CpuFacts facts = ReadCpuFacts(sys.Root());
  // The fallback depends on the machine running the test, so no exact number can be expected; the
  // loop below uses this value for comparison.
  EXPECT_GE(facts.processorCount, 1);  // from sysconf
  EXPECT_EQ(facts.threadsPerCore, 0);

  // Ranges whose count does not fit a processor count are refused, not summed past the limit.
  for (const char* list : {"0-2147483647", "0-2147483646,0-2147483646", "-1", "3-"}) {
    sys.Write("online", list);
    sys.Write("cpu0/topology/thread_siblings_list", list);
    const CpuFacts damaged = ReadCpuFacts(sys.Root());
    EXPECT_EQ(damaged.processorCount, facts.processorCount) << list;
    EXPECT_EQ(damaged.threadsPerCore, 0) << list;
  }
}

// lscpu's parsable listing of the online processors: CPU, core and socket of each.
bool ReadLscpu(int* cpus, int* cores) {
  // LC_ALL=C keeps the output untranslated. popen starts a shell and so succeeds even without
  // lscpu; that case shows in the exit status from pclose.
  FILE* pipe = popen("LC_ALL=C lscpu -p=CPU,CORE,SOCKET 2>/dev/null", "r");
  if (pipe == nullptr) return false;
  // The threads of a core share one entry, so the size of the set is the number of cores. The
  // socket belongs to the key because core numbers may repeat between sockets.
  std::set<std::pair<std::string, std::string>> coreIds;
  int count = 0;
  char line[256];
  while (std::fgets(line, sizeof(line), pipe) != nullptr) {
    if (line[0] == '#') continue;
    std::stringstream fields(line);
    std::string cpu, core, socket;
    if (!std::getline(fields, cpu, ',') || !std::getline(fields, core, ',') || !std::getline(fields, socket)) continue;
    ++count;
    coreIds.emplace(core, socket);
  }
  const int status = pclose(pipe);
  // Refusing a count of zero also ensures at least one core, which the caller divides by. The
  // outputs stay untouched on failure.
  if (status != 0 || count == 0) return false;
  *cpus = count;
  *cores = static_cast<int>(coreIds.size());
  return true;
}

TEST(ProcessorInfoTest, AgreesWithLscpu) {
  int cpus = 0;
  int cores = 0;
  if (!ReadLscpu(&cpus, &cores)) GTEST_SKIP() << "lscpu not available";
  const CpuFacts facts = ReadCpuFacts();
  EXPECT_EQ(facts.processorCount, cpus);
  EXPECT_EQ(facts.threadsPerCore, cpus / cores);

  INT logical = 0;
  INT count = 0;
  const INT result = GetCpuTopology(&logical, &count);
  cpu_set_t mask;
  CPU_ZERO(&mask);
  ASSERT_EQ(sched_getaffinity(0, sizeof(mask), &mask), 0);
  if (cpus == cores && !facts.smtCapable) {  // cores without a second thread: never restricted
    EXPECT_EQ(result, kCpuTopologyNotCapable);
    EXPECT_EQ(logical, 1);
    EXPECT_EQ(count, cpus);
    return;
  }
  EXPECT_EQ(logical, cpus / cores);
  // Fewer allowed processors than online ones is what the probe should report as restricted, for
  // instance in a container or under taskset.
  if (CPU_COUNT(&mask) < cpus) {
    EXPECT_EQ(result, kCpuTopologyRestricted);
    EXPECT_EQ(count, 1);
  } else if (cpus / cores > 1) {
    EXPECT_EQ(result, kCpuTopologyHtActive);
    EXPECT_EQ(count, cores);
  } else {
    // The lscpu listing shows one thread per core but not whether the others were switched off, so
    // both verdicts are accepted.
    EXPECT_TRUE(result == kCpuTopologySingleThread || result == kCpuTopologyHtInactive) << result;
    EXPECT_EQ(count, cpus);
  }
}

// The process bound to one processor, as under "taskset -c 0": the restriction is real, read
// from the kernel; the processors are described by a fake system folder.
class BoundToOneProcessor {
 public:
  BoundToOneProcessor() {
    CPU_ZERO(&saved_);
    sched_getaffinity(0, sizeof(saved_), &saved_);
    cpu_set_t one;
    CPU_ZERO(&one);
    // Takes the lowest processor the process may already use; processor 0 may be outside its
    // allowed set.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &saved_)) {
        CPU_SET(cpu, &one);
        break;
      }
    }
    // Recorded instead of asserted, so that the test can skip where binding is not permitted.
    bound_ = sched_setaffinity(0, sizeof(one), &one) == 0;
  }
  // Without this the tests that follow would run bound to one processor and see a restriction as
  // well.
  ~BoundToOneProcessor() { sched_setaffinity(0, sizeof(saved_), &saved_); }
  bool bound() const { return bound_; }

 private:
  cpu_set_t saved_;
  bool bound_ = false;
};

TEST(ProcessorInfoTest, ABoundProcessCountsAsRestrictedOnlyWhereCoresRunSeveralThreads) {
  struct Case {
    const char* name;
    const char* siblings;
    const char* smt;
    INT result;
    INT count;
  };
  // The sibling list "0" appears three times with different results: "off" shows that the cores
  // could run more threads, so the restriction counts, while "notsupported" or no control file
  // leaves all 8 processors.
  const Case cases[] = {
      {"one thread per core, no SMT", "0", "notsupported", kCpuTopologyNotCapable, 8},
      {"one thread per core, no SMT control", "0", nullptr, kCpuTopologyNotCapable, 8},
      {"two threads per core", "0,4", "on", kCpuTopologyRestricted, 1},
      {"SMT switched off", "0", "off", kCpuTopologyRestricted, 1},
  };
  // Must be bound before ReadCpuFacts runs and stay so through the loop, as the facts take the
  // affinity at that moment.
  BoundToOneProcessor bound;
  if (!bound.bound()) GTEST_SKIP() << "cannot bind the process";
  for (const Case& c : cases) {
    FakeSysCpu sys;
    sys.Write("online", "0-7");
    sys.Write("cpu0/topology/thread_siblings_list", c.siblings);
    if (c.smt != nullptr) sys.Write("smt/control", c.smt);
    const CpuFacts facts = ReadCpuFacts(sys.Root());
    EXPECT_TRUE(facts.affinityRestricted) << c.name;
    INT logical = 0;
    INT count = 0;
    EXPECT_EQ(ClassifyCpuTopology(facts, &logical, &count), c.result) << c.name;
    EXPECT_EQ(count, c.count) << c.name;
  }
}

}  // namespace
