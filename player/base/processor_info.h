// Processor probe: how many processors (cores) the machine has and whether more than one
// hardware thread runs on each.
#pragma once

#include <string>

#include "platform/win32/types.h"

namespace KORVAN::UTIL {

// Result codes of GetCpuTopology.
enum CpuTopologyResult : INT {
  kCpuTopologyRestricted = 0,     // the process may not use every processor (count 1)
  kCpuTopologyNotCapable = 1,     // no thread topology known
  kCpuTopologyHtActive = 2,       // several threads per core: count = cores
  kCpuTopologySingleThread = 3,   // one thread per core
  kCpuTopologyHtInactive = 4,     // simultaneous multithreading switched off
};

// What the system tells about its processors.
struct CpuFacts {
  INT processorCount = 1;      // online logical processors
  INT threadsPerCore = 0;      // 0 when the topology cannot be read
  bool smtSwitchedOff = false;  // the kernel's SMT control says off
  bool affinityReadable = true;
  bool affinityRestricted = false;  // the process may use fewer processors than are online
  bool smtCapable = false;  // the kernel's SMT control exists (on or off): cores can run several threads
};

// sysconf and /sys/devices/system/cpu (the root is replaceable for tests).
CpuFacts ReadCpuFacts(const std::string& sysCpuRoot = "/sys/devices/system/cpu");
// The probe's decision on given facts. The affinity counts only on processors that can run
// several threads per core (hyper-threading); elsewhere a restricted process still reports
// every processor.
INT ClassifyCpuTopology(const CpuFacts& facts, INT* logicalPerPackage, INT* processorCount);

// Where GetCpuTopology takes its facts from: ReadCpuFacts unless a test installs its own
// (nullptr puts the system's back).
using CpuFactsReader = CpuFacts (*)();
void SetCpuFactsReader(CpuFactsReader reader);

// Out: logical processors per core (hardware threads) and processor count (cores when
// several threads share a core). Result: see CpuTopologyResult.
INT GetCpuTopology(INT* logicalPerPackage, INT* processorCount);

}  // namespace KORVAN::UTIL
