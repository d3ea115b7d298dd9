/*
 * Gathers processor counts, thread siblings, the SMT switch and the affinity, then reduces them to
 * one result code and two numbers. The facts come from an installed reader or from the system, and
 * the decision works on them alone, so it can be run on made-up facts. The atomic reader pointer
 * is the only shared state.
 */
#include "player/base/processor_info.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "platform/win32/thread.h"

namespace KORVAN::UTIL {

namespace {

constexpr int kMaxCpuNumber = 1 << 20;

// An empty file fails, but an empty first line succeeds with empty text, which ParseCpuList then
// refuses.
bool ReadFirstLine(const std::string& path, std::string* line) {
  std::ifstream in(path);
  if (!in || !std::getline(in, *line)) return false;
  while (!line->empty() && (line->back() == '\n' || line->back() == ' ' || line->back() == '\r')) line->pop_back();
  return true;
}

// A kernel CPU list such as "0-3,8,10-11": how many processors, and the first one.
bool ParseCpuList(const std::string& list, INT* count, INT* first) {
  std::stringstream items(list);
  std::string item;
  INT total = 0;
  INT lowest = -1;
  // "0-3,8,10-11" adds 4, 1 and 2, giving 7 processors with 0 as the lowest.
  while (std::getline(items, item, ',')) {
    if (item.empty()) continue;
    int from = 0;
    int to = 0;
    const size_t dash = item.find('-');
    try {
      from = std::stoi(item.substr(0, dash));
      to = dash == std::string::npos ? from : std::stoi(item.substr(dash + 1));
    } catch (const std::exception&) {
      // std::stoi throws on text without digits and on numbers too large for an int. "-1" ends
      // here too, as nothing stands before its dash.
      return false;
    }
    // Far above any kernel's processor numbers: a larger one is a damaged list, and the sum
    // below stays well inside an int.
    if (from < 0 || to < from || to >= kMaxCpuNumber) return false;
    total += to - from + 1;
    if (total > kMaxCpuNumber) return false;
    if (lowest < 0 || from < lowest) lowest = from;
  }
  // The outputs are written only after the whole list has passed, so a refused list leaves the
  // caller's values alone.
  if (total == 0) return false;
  *count = total;
  if (first != nullptr) *first = lowest;
  return true;
}

}  // namespace

CpuFacts ReadCpuFacts(const std::string& sysCpuRoot) {
  CpuFacts facts;
  std::string line;
  INT online = 0;
  INT firstCpu = 0;
  if (ReadFirstLine(sysCpuRoot + "/online", &line) && ParseCpuList(line, &online, &firstCpu)) {
    facts.processorCount = online;
  } else {
    const DWORD count = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    facts.processorCount = count > 0 ? static_cast<INT>(count) : 1;
  }

  INT siblings = 0;
  // The siblings of the first online processor stand for every core: "0,4" means two threads per
  // core. Without a readable online list, processor 0 is used.
  if (ReadFirstLine(sysCpuRoot + "/cpu" + std::to_string(firstCpu) + "/topology/thread_siblings_list", &line) &&
      ParseCpuList(line, &siblings, nullptr)) {
    facts.threadsPerCore = siblings;
  }
  if (ReadFirstLine(sysCpuRoot + "/smt/control", &line)) {
    // Other words in the control file leave both flags false.
    facts.smtSwitchedOff = line == "off" || line == "forceoff";
    facts.smtCapable = line == "on" || facts.smtSwitchedOff;
  }

  DWORD allowed = 0;
  if (!GetProcessAffinityProcessorCount(&allowed)) {
    facts.affinityReadable = false;
  } else {
    facts.affinityRestricted = static_cast<INT>(allowed) < facts.processorCount;
  }
  return facts;
}

INT ClassifyCpuTopology(const CpuFacts& facts, INT* logicalPerPackage, INT* processorCount) {
  INT logical = 1;
  INT count = facts.processorCount > 0 ? facts.processorCount : 1;
  INT result = kCpuTopologyNotCapable;
  const INT threads = facts.threadsPerCore;
  const bool capable = threads > 1 || facts.smtCapable || facts.smtSwitchedOff;
  if (threads >= 1 && capable) {
    logical = threads;
    // Tested before the SMT cases, so a limited or unreadable affinity decides the result whatever
    // the switch says.
    if (!facts.affinityReadable || facts.affinityRestricted) {
      count = 1;
      result = kCpuTopologyRestricted;
    } else if (facts.smtSwitchedOff) {
      result = kCpuTopologyHtInactive;
    } else if (threads == 1) {
      result = kCpuTopologySingleThread;
    } else {
      // 8 logical processors with 2 threads each give 4 cores; 1 with 2 threads would give 0 and
      // is raised to 1.
      count = count / threads > 0 ? count / threads : 1;
      result = kCpuTopologyHtActive;
    }
  }
  if (logicalPerPackage != nullptr) *logicalPerPackage = logical;
  if (processorCount != nullptr) *processorCount = count;
  return result;
}

namespace {
std::atomic<CpuFactsReader> g_factsReader{nullptr};
}  // namespace

void SetCpuFactsReader(CpuFactsReader reader) { g_factsReader = reader; }

INT GetCpuTopology(INT* logicalPerPackage, INT* processorCount) {
  // Loaded once, so the pointer tested is the pointer called even if another thread swaps it.
  const CpuFactsReader reader = g_factsReader.load();
  return ClassifyCpuTopology(reader != nullptr ? reader() : ReadCpuFacts(), logicalPerPackage, processorCount);
}

}  // namespace KORVAN::UTIL
