// The core of the PSI parser filter: assembles table sections from 188-byte transport
// packets per PID (or takes whole sections from a demultiplexer), drops sections whose
// CRC-32 fails, keeps the newest version of each section, and watches chosen PIDs for
// scrambled packets. It follows the PAT to the PMT PIDs and the ATSC MGT to the EIT and
// ETT PIDs. Thread-safe: packets arrive on a streaming thread, queries on others.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <bitset>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <unordered_map>
#include <vector>

#include "platform/mpegts/packet_sync.h"
#include "platform/mpegts/section_assembler.h"
#include "platform/win32/types.h"

using SectionBytes = std::shared_ptr<const std::vector<BYTE>>;

struct SectionCollectorStats {
  ULONG Sections = 0;       // accepted and stored (new or changed)
  ULONG CrcErrors = 0;
  ULONG Malformed = 0;      // lying lengths, too short, wrong table on a PID
  ULONG Discontinuities = 0;
  ULONG ListTables = 0;     // of Sections, those of PAT, PMT, NIT, SDT, MGT and VCT
};

class SectionCollector {
 public:
  static constexpr WORD kPatPid = 0x0000, kNitPid = 0x0010, kSdtPid = 0x0011, kEitPid = 0x0012, kPsipBasePid = 0x1FFB;

  SectionCollector();

  // Any run of bytes of a transport stream; packets may be split across calls. A call that
  // ends on a packet boundary (a sample of whole packets) hands its last packet on at once.
  void PushPackets(const BYTE* data, size_t size);
  // One complete section (table_id to CRC_32) that arrived on `pid`.
  void PushSection(WORD pid, const BYTE* section, size_t size);

  // Called (on the pushing thread, outside the collector's lock) after a push stored a PAT, PMT,
  // NIT, SDT, MGT or VCT section new to the collector. Setting another one waits for a call of
  // the previous one in flight; empty stops the calls.
  void SetListTableListener(std::function<void()> listener);

  void Reset();              // everything collected and learnt
  void ResetPMTSections();

  void StartScrambleCheck(const std::vector<WORD>& pids);
  bool IsScrambled(WORD pid) const;
  void StopScrambleCheck();

  SectionBytes PAT() const;
  SectionBytes PMT(WORD pmtPid, WORD programNumber) const;
  SectionBytes NIT(BYTE tableId, BYTE sectionNumber) const;
  std::vector<SectionBytes> SDTs(BYTE tableId) const;
  int EITTableState(BYTE tableId) const;
  SectionBytes DVBEIT(BYTE tableId, BYTE sectionNumber, WORD serviceId) const;
  SectionBytes MGT() const;
  std::vector<SectionBytes> VCTs() const;
  SectionBytes STT() const;
  std::vector<SectionBytes> ATSCEITs(WORD tableType) const;
  SectionBytes ETT(DWORD etmId) const;
  std::vector<SectionBytes> RRTs() const;

  SectionCollectorStats Stats() const;

 private:
  struct Key {
    WORD Pid;
    BYTE TableId;
    WORD Extension;
    DWORD Extra;  // ETM_id of an ETT, else 0
    BYTE SectionNumber;
    auto operator<=>(const Key&) const = default;
  };
  void PushPacket(const BYTE* packet);
  // Tells the listener when the push (under lock_ until `guard` is let go) stored a list table.
  void TellListeners(std::unique_lock<std::mutex>& guard, ULONG listTablesBefore);
  void Accept(WORD pid, const BYTE* section, size_t size);
  bool Wanted(WORD pid) const;
  bool TableAllowed(WORD pid, BYTE tableId) const;
  void DropOtherVersions(const Key& key, BYTE version);
  void LearnFromPAT(const BYTE* s, size_t size);
  void LearnFromMGT(const BYTE* s, size_t size);
  SectionBytes Find(const Key& key) const;
  std::vector<SectionBytes> Collect(WORD pid, BYTE tableFirst, BYTE tableLast) const;

  mutable std::mutex lock_;
  TsPacketReader reader_{kTsPacketSize, true};  // samples start on a packet
  std::map<WORD, SectionAssembler> assemblies_;
  std::map<Key, SectionBytes> sections_;
  // The EIT sections of sections_ again, by table, service and number: a guide collection asks
  // for every possible section of every service, and most of them are not there.
  static DWORD EitIndexKey(BYTE tableId, WORD serviceId, BYTE sectionNumber) {
    return (DWORD{tableId} << 24) | (DWORD{serviceId} << 8) | sectionNumber;
  }
  static DWORD EitTableKey(BYTE tableId, WORD serviceId) { return (DWORD{tableId} << 16) | serviceId; }
  void IndexEit(BYTE tableId, WORD serviceId, BYTE sectionNumber, const SectionBytes& bytes);
  void UnindexEit(BYTE tableId, WORD serviceId, BYTE sectionNumber);
  std::unordered_map<DWORD, SectionBytes> eitIndex_;
  // The section numbers held per table and service. Entries stay until Reset, so the last one
  // asked for (a collection asks 256 times running) is kept at hand without a hash.
  std::unordered_map<DWORD, std::bitset<256>> eitNumbers_;
  mutable DWORD lastEitTable_ = ~DWORD{0};
  mutable const std::bitset<256>* lastEitNumbers_ = nullptr;
  std::set<WORD> pmtPids_;
  std::map<WORD, WORD> psipPids_;  // PID to MGT table_type of its EIT or ETT table
  std::map<DWORD, SectionBytes> ettsById_;  // ETTs by ETM_id: the guide asks once per event
  SectionBytes stt_;
  std::set<WORD> scrambleWatch_, scrambled_;
  SectionCollectorStats stats_;
  std::mutex listenerLock_;  // held while the listener runs; taken after lock_ is let go
  std::function<void()> listener_;
};

CORVEXA_EXPORT_END
