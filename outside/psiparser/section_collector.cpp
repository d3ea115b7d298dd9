/*
 * Builds a store of the current PSI, DVB and ATSC tables from transport packets or whole sections
 * and answers queries on it. Packets pass through an assembler per PID, and both inputs meet in
 * Accept, which filters, checks and stores. A stored PAT or MGT widens the set of PIDs collected,
 * so a PMT that arrives before a PAT has named its PID is dropped. The state is guarded by lock_,
 * and the listener is called after that lock is released. Queries return shared pointers that
 * outlive a reset.
 */
#include "outside/psiparser/section_collector.h"

#include <cstring>

#include "platform/mpegts/crc32.h"

namespace {

// The 12-bit length counts the bytes after the third one: 0xB0 0x0D gives 13, so the section is 16
// bytes. The caller must have three bytes to read.
size_t SectionTotal(const BYTE* s) { return 3 + (((s[1] & 0x0F) << 8) | s[2]); }
WORD Extension(const BYTE* s) { return static_cast<WORD>((s[3] << 8) | s[4]); }

bool IsEitTable(BYTE t) { return t >= 0x4E && t <= 0x6F; }

}  // namespace

SectionCollector::SectionCollector() = default;

void SectionCollector::PushPackets(const BYTE* data, size_t size) {
  std::unique_lock guard(lock_);
  const ULONG before = stats_.ListTables;
  auto packet = [this](const BYTE* p) { PushPacket(p); };
  reader_.Push(data, size, packet);
  reader_.Flush(packet);
  TellListeners(guard, before);
}

// Enter with lock_ held through guard. The counter is compared under it and the lock then
// released, since a listener that queries the collector would otherwise deadlock. However many
// list tables one push stored, the listener runs once.
void SectionCollector::TellListeners(std::unique_lock<std::mutex>& guard, ULONG listTablesBefore) {
  const bool stored = stats_.ListTables != listTablesBefore;
  guard.unlock();
  if (!stored) return;
  std::lock_guard listening(listenerLock_);
  if (listener_) listener_();
}

void SectionCollector::SetListTableListener(std::function<void()> listener) {
  std::lock_guard listening(listenerLock_);
  listener_ = std::move(listener);
}

void SectionCollector::PushPacket(const BYTE* packet) {
  TsPacketView v = ReadTsPacket(packet);
  if (v.transportError) return;
  WORD pid = static_cast<WORD>(v.pid);
  // A watched PID need not carry tables, so this must come before the Wanted test.
  if (v.scrambling != 0 && scrambleWatch_.count(pid)) scrambled_.insert(pid);
  if (!Wanted(pid)) return;
  SectionAssembler& a = assemblies_[pid];
  // The assembler's counters run on, so only their growth during this packet is added: from 5 to 7
  // adds 2.
  ULONG discontinuities = a.Discontinuities(), malformed = a.Malformed();
  a.Push(v);
  stats_.Discontinuities += a.Discontinuities() - discontinuities;
  stats_.Malformed += a.Malformed() - malformed;
  while (TsSection s = a.Next()) Accept(pid, s.data, s.size);
}

void SectionCollector::PushSection(WORD pid, const BYTE* section, size_t size) {
  std::unique_lock guard(lock_);
  if (!section || size < 3 || SectionTotal(section) > size) {
    ++stats_.Malformed;
    return;
  }
  const ULONG before = stats_.ListTables;
  Accept(pid, section, SectionTotal(section));
  TellListeners(guard, before);
}

bool SectionCollector::Wanted(WORD pid) const {
  return pid == kPatPid || pid == kNitPid || pid == kSdtPid || pid == kEitPid || pid == kPsipBasePid ||
         pmtPids_.count(pid) || psipPids_.count(pid);
}

bool SectionCollector::TableAllowed(WORD pid, BYTE t) const {
  switch (pid) {
    case kPatPid: return t == 0x00;
    case kNitPid: return t == 0x40 || t == 0x41;
    case kSdtPid: return t == 0x42 || t == 0x46;
    case kEitPid: return IsEitTable(t);
    case kPsipBasePid: return t == 0xC7 || t == 0xC8 || t == 0xC9 || t == 0xCA || t == 0xCD;
    default: break;
  }
  // The type from the MGT picks the table: 0x0101 allows 0xCB, while 0x0201 and 0x0004 allow 0xCC.
  if (auto it = psipPids_.find(pid); it != psipPids_.end()) return t == (it->second >= 0x0200 || it->second == 0x0004 ? 0xCC : 0xCB);
  return pmtPids_.count(pid) && t == 0x02;
}

void SectionCollector::Accept(WORD pid, const BYTE* s, size_t size) {
  // Every table we keep has the long syntax and a CRC.
  if (size < 3 + 5 + 4 || !(s[1] & 0x80)) {
    ++stats_.Malformed;
    return;
  }
  BYTE tableId = s[0];
  if (!TableAllowed(pid, tableId)) return;
  // A DVB EIT header runs to last_table_id (byte 13); the table state reads it.
  if (IsEitTable(tableId) && size < 14 + 4) {
    ++stats_.Malformed;
    return;
  }
  Key key{pid, tableId, Extension(s), 0, s[6]};
  if (tableId == 0xCC) {
    if (size < 3 + 5 + 1 + 4 + 4) {
      ++stats_.Malformed;
      return;
    }
    key.Extra = (DWORD(s[9]) << 24) | (DWORD(s[10]) << 16) | (DWORD(s[11]) << 8) | s[12];
  }
  // Tables repeat all the time: a copy of what we hold (checked when stored) is done.
  auto it = tableId == 0xCD ? sections_.end() : sections_.find(key);
  // The comparison comes before the CRC, so a repeat costs no checksum, raises no counter and does
  // not wake the listener.
  if (it != sections_.end() && it->second->size() == size && std::memcmp(it->second->data(), s, size) == 0) return;
  if (Crc32Mpeg2(s, size) != 0) {
    ++stats_.CrcErrors;
    return;
  }
  // Returning here also keeps an announced version from evicting the current one below.
  if (!(s[5] & 0x01)) return;  // not yet applicable

  auto bytes = std::make_shared<const std::vector<BYTE>>(s, s + size);
  if (tableId == 0xCD) {  // the system time changes every second: keep the last one
    stt_ = bytes;
    return;
  }
  // ETTs with the same extension but different ids carry versions of their own, and
  // DropOtherVersions would let them evict each other. Byte 5 holds the version in bits 1 to 5:
  // 0xC5 gives 2.
  if (tableId != 0xCC) DropOtherVersions(key, (s[5] >> 1) & 0x1F);
  sections_[key] = bytes;
  if (pid == kEitPid) IndexEit(tableId, key.Extension, key.SectionNumber, bytes);
  if (tableId == 0xCC) ettsById_[key.Extra] = bytes;
  ++stats_.Sections;
  switch (tableId) {
    // These raise the count that wakes the listener; EIT, ETT, RRT and tables 0x41 and 0x46 do
    // not.
    case 0x00: case 0x02: case 0x40: case 0x42: case 0xC7: case 0xC8: case 0xC9: ++stats_.ListTables; break;
    default: break;
  }
  if (tableId == 0x00) LearnFromPAT(s, size);
  if (tableId == 0xC7) LearnFromMGT(s, size);
}

// A new version of a table replaces all of it: sections the new version no longer has
// must not linger beside it.
void SectionCollector::DropOtherVersions(const Key& key, BYTE version) {
  // The walk relies on Key sorting by PID, table id and extension first. If sections 0 to 2 of
  // version 4 are held and section 0 of version 5 arrives, all three go, and the table is
  // incomplete until the rest follows.
  for (auto it = sections_.lower_bound(Key{key.Pid, key.TableId, key.Extension, 0, 0});
       it != sections_.end() && it->first.Pid == key.Pid && it->first.TableId == key.TableId &&
       it->first.Extension == key.Extension;) {
    if ((((*it->second)[5] >> 1) & 0x1F) != version) {
      if (key.Pid == kEitPid) UnindexEit(it->first.TableId, it->first.Extension, it->first.SectionNumber);
      it = sections_.erase(it);
    } else {
      ++it;
    }
  }
}

void SectionCollector::IndexEit(BYTE tableId, WORD serviceId, BYTE sectionNumber, const SectionBytes& bytes) {
  eitIndex_[EitIndexKey(tableId, serviceId, sectionNumber)] = bytes;
  auto [numbers, added] = eitNumbers_.try_emplace(EitTableKey(tableId, serviceId));
  numbers->second.set(sectionNumber);
  if (added) lastEitTable_ = ~DWORD{0};  // it may have been remembered as absent
}

void SectionCollector::UnindexEit(BYTE tableId, WORD serviceId, BYTE sectionNumber) {
  eitIndex_.erase(EitIndexKey(tableId, serviceId, sectionNumber));
  // The bit is cleared but the entry stays, because DVBEIT may hold a pointer to it in
  // lastEitNumbers_.
  if (auto it = eitNumbers_.find(EitTableKey(tableId, serviceId)); it != eitNumbers_.end()) it->second.reset(sectionNumber);
}

void SectionCollector::LearnFromPAT(const BYTE* s, size_t size) {
  // Accept has made sure of at least 12 bytes, so size - 4 cannot wrap. A 16-byte PAT has one
  // entry, at offset 8. The PIDs add up until Reset, those of a replaced PAT included.
  for (size_t i = 8; i + 4 <= size - 4; i += 4) {
    WORD program = static_cast<WORD>((s[i] << 8) | s[i + 1]);
    WORD pid = static_cast<WORD>(((s[i + 2] & 0x1F) << 8) | s[i + 3]);
    if (program != 0) pmtPids_.insert(pid);
  }
}

void SectionCollector::LearnFromMGT(const BYTE* s, size_t size) {
  size_t end = size - 4;
  if (end < 11) return;
  int tables = (s[9] << 8) | s[10];
  size_t i = 11;
  // The second test stops a table count that is larger than the section. An entry takes 11 bytes
  // plus its descriptors: with 5 descriptor bytes, the entry at 11 is followed by one at 27.
  for (int n = 0; n < tables && i + 11 <= end; ++n) {
    WORD type = static_cast<WORD>((s[i] << 8) | s[i + 1]);
    WORD pid = static_cast<WORD>(((s[i + 2] & 0x1F) << 8) | s[i + 3]);
    size_t descriptors = ((s[i + 9] & 0x0F) << 8) | s[i + 10];
    bool eit = type >= 0x0100 && type <= 0x017F;
    bool ett = (type >= 0x0200 && type <= 0x027F) || type == 0x0004;
    if ((eit || ett) && pid != kPsipBasePid) psipPids_[pid] = type;
    i += 11 + descriptors;
  }
}

// The statistics, the scramble check and the listener survive a reset.
void SectionCollector::Reset() {
  std::lock_guard guard(lock_);
  reader_.Reset();
  assemblies_.clear();
  sections_.clear();
  eitIndex_.clear();
  eitNumbers_.clear();
  lastEitTable_ = ~DWORD{0};
  // This points into eitNumbers_, which was just cleared, so the two must be reset together.
  lastEitNumbers_ = nullptr;
  pmtPids_.clear();
  psipPids_.clear();
  ettsById_.clear();
  stt_.reset();
}

// The learned PMT PIDs stay, so the next repeat of a PMT is stored as new without waiting for
// another PAT, and it wakes the listener.
void SectionCollector::ResetPMTSections() {
  std::lock_guard guard(lock_);
  for (auto it = sections_.begin(); it != sections_.end();)
    it = it->first.TableId == 0x02 ? sections_.erase(it) : std::next(it);
}

void SectionCollector::StartScrambleCheck(const std::vector<WORD>& pids) {
  std::lock_guard guard(lock_);
  scrambleWatch_.insert(pids.begin(), pids.end());
  // Old verdicts are dropped so that the answer rests on packets from now on; PIDs of an earlier
  // check stay watched.
  for (WORD pid : pids) scrambled_.erase(pid);
}

bool SectionCollector::IsScrambled(WORD pid) const {
  std::lock_guard guard(lock_);
  return scrambled_.count(pid) != 0;
}

void SectionCollector::StopScrambleCheck() {
  std::lock_guard guard(lock_);
  scrambleWatch_.clear();
  scrambled_.clear();
}

SectionBytes SectionCollector::Find(const Key& key) const {
  auto it = sections_.find(key);
  return it == sections_.end() ? nullptr : it->second;
}

std::vector<SectionBytes> SectionCollector::Collect(WORD pid, BYTE first, BYTE last) const {
  std::vector<SectionBytes> out;
  for (auto it = sections_.lower_bound(Key{pid, first, 0, 0, 0}); it != sections_.end() && it->first.Pid == pid; ++it)
    if (it->first.TableId >= first && it->first.TableId <= last) out.push_back(it->second);
  return out;
}

SectionBytes SectionCollector::PAT() const {
  std::lock_guard guard(lock_);
  auto all = Collect(kPatPid, 0x00, 0x00);
  return all.empty() ? nullptr : all.front();
}

SectionBytes SectionCollector::PMT(WORD pmtPid, WORD programNumber) const {
  std::lock_guard guard(lock_);
  return Find(Key{pmtPid, 0x02, programNumber, 0, 0});
}

// The key also holds the extension, which the caller does not give, so the sections are searched
// by number; if several match, the lowest extension wins.
SectionBytes SectionCollector::NIT(BYTE tableId, BYTE sectionNumber) const {
  std::lock_guard guard(lock_);
  for (const SectionBytes& s : Collect(kNitPid, tableId, tableId))
    if ((*s)[6] == sectionNumber) return s;
  return nullptr;
}

std::vector<SectionBytes> SectionCollector::SDTs(BYTE tableId) const {
  std::lock_guard guard(lock_);
  return Collect(kSdtPid, tableId, tableId);
}

// A table is whole when, for every service, each segment up to last_section_number has its
// sections up to the segment's last section (an empty segment still sends one section).
int SectionCollector::EITTableState(BYTE tableId) const {
  std::lock_guard guard(lock_);
  std::map<WORD, std::map<BYTE, SectionBytes>> services;
  for (const SectionBytes& s : Collect(kEitPid, tableId, tableId)) services[Extension(s->data())][(*s)[6]] = s;
  if (services.empty()) return 0;
  for (const auto& [service, sections] : services) {
    const BYTE* any = sections.begin()->second->data();
    int last = any[7];
    for (int segment = 0; segment <= last; segment += 8) {
      auto first = sections.lower_bound(static_cast<BYTE>(segment));
      // With sections 0 and 16 held, the search for segment 8 finds 16, which lies past it, so
      // that segment is missing.
      if (first == sections.end() || first->first >= segment + 8) return 1;
      int segmentLast = (*first->second)[12];
      // An end outside the segment is not usable: if section 8 names 20, the segment is taken to
      // end at 8.
      if (segmentLast < segment || segmentLast >= segment + 8) segmentLast = first->first;
      for (int n = segment; n <= segmentLast; ++n)
        if (!sections.count(static_cast<BYTE>(n))) return 1;
    }
  }
  return 2;
}

SectionBytes SectionCollector::DVBEIT(BYTE tableId, BYTE sectionNumber, WORD serviceId) const {
  std::lock_guard guard(lock_);
  // The last table looked up is remembered, a missing one too, so asking for many section numbers
  // of one service searches eitNumbers_ once.
  if (DWORD table = EitTableKey(tableId, serviceId); table != lastEitTable_) {
    auto numbers = eitNumbers_.find(table);
    lastEitNumbers_ = numbers == eitNumbers_.end() ? nullptr : &numbers->second;
    lastEitTable_ = table;
  }
  if (!lastEitNumbers_ || !lastEitNumbers_->test(sectionNumber)) return nullptr;
  auto it = eitIndex_.find(EitIndexKey(tableId, serviceId, sectionNumber));
  return it == eitIndex_.end() ? nullptr : it->second;
}

SectionBytes SectionCollector::MGT() const {
  std::lock_guard guard(lock_);
  auto all = Collect(kPsipBasePid, 0xC7, 0xC7);
  return all.empty() ? nullptr : all.front();
}

std::vector<SectionBytes> SectionCollector::VCTs() const {
  std::lock_guard guard(lock_);
  return Collect(kPsipBasePid, 0xC8, 0xC9);
}

SectionBytes SectionCollector::STT() const {
  std::lock_guard guard(lock_);
  return stt_;
}

std::vector<SectionBytes> SectionCollector::ATSCEITs(WORD tableType) const {
  std::lock_guard guard(lock_);
  std::vector<SectionBytes> out;
  for (const auto& [pid, type] : psipPids_)
    if (type == tableType) {
      auto part = Collect(pid, 0xCB, 0xCB);
      out.insert(out.end(), part.begin(), part.end());
    }
  return out;
}

// An ETT stays here until one with the same id replaces it or Reset clears the map.
SectionBytes SectionCollector::ETT(DWORD etmId) const {
  std::lock_guard guard(lock_);
  auto it = ettsById_.find(etmId);
  return it == ettsById_.end() ? nullptr : it->second;
}

std::vector<SectionBytes> SectionCollector::RRTs() const {
  std::lock_guard guard(lock_);
  return Collect(kPsipBasePid, 0xCA, 0xCA);
}

SectionCollectorStats SectionCollector::Stats() const {
  std::lock_guard guard(lock_);
  return stats_;
}
