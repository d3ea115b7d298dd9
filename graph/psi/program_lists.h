// CDtvProgramLists: the DVB-T, DVB-S and ATSC program lists of the tuned transport stream,
// built from the PSI parser filter's tables. A run builds fresh lists and swaps them in under
// the lock, so getters on other threads always see whole lists.
#pragma once

#include <atomic>
#include <mutex>
#include <vector>

#include "graph/psi/program_host.h"
#include "interfaces/program_records.h"

class CDtvProgramLists {
 public:
  static constexpr int kScrambleAsks = 6;      // scrambling check: asks, 50 ms apart
  static constexpr DWORD kScrambleWaitMs = 50;

  explicit CDtvProgramLists(IDtvProgramHost& host) : host_(host) {}

  void ParseDTVProgram();

  // The flag IsParsingProgramOK reports: set at the end of every run.
  bool Ready() const { return ready_.load(); }
  void SetReady(bool ready) { ready_.store(ready); }

  std::vector<DVBTProgramInfoWEx> DVBT() const;
  std::vector<DVBSProgramInfoWEx> DVBS() const;
  std::vector<ATSCProgramInfoWEx2> ATSC() const;
  size_t DVBTCount() const;
  size_t DVBSCount() const;
  size_t ATSCCount() const;
  // False when the index is outside the list.
  bool DVBTAt(LONG index, DVBTProgramInfoWEx& out) const;
  bool DVBSAt(LONG index, DVBSProgramInfoWEx& out) const;
  bool ATSCAt(LONG index, ATSCProgramInfoWEx2& out) const;
  // Empties the three lists (a retune's program-data clear).
  void Clear();

 private:
  IDtvProgramHost& host_;
  mutable std::mutex lock_;
  std::vector<DVBTProgramInfoWEx> dvbt_;
  std::vector<DVBSProgramInfoWEx> dvbs_;
  std::vector<ATSCProgramInfoWEx2> atsc_;
  std::atomic<bool> ready_{false};
};
