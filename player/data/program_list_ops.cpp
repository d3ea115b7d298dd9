// Operations of a program list on its records and header: finders, neighbour stepping, editing,
// changed-flag housekeeping, deleting the file and cloning.
#include <stdexcept>

#include "platform/win32/file.h"
#include "player/base/text_utils.h"
#include "player/data/program_infos.h"

namespace KORVAN::PROGRAM {

namespace {

// The texts callers tell the failures apart by.
constexpr const char* kNotFound = "ProgramInfos::Find : Object Not Found";
// Thrown when the first record matching a uid, or a frequency and service id, exists but is
// disabled, so a caller can tell that from a missing one.
constexpr const char* kDisabled = "Disable Object";
constexpr const char* kNoProgram = "No Any Program Information";

bool IsTelevision(LONG servicetype) { return servicetype == 1 || servicetype == 2 || servicetype == 7; }
bool IsRadio(LONG servicetype) { return servicetype == 3 || servicetype == 4; }

// Class 1 television, 2 radio, any other value every service type.
bool Qualifies(const BaseProgramInfo& record, BOOL showScrambled, INT serviceClass) {
  // A record counts as scrambled only when isscramble is exactly 1; other values pass whatever
  // showScrambled says.
  if (record.enable == 0) return false;
  if (!showScrambled && record.isscramble == 1) return false;
  if (serviceClass == 1) return IsTelevision(record.servicetype);
  if (serviceClass == 2) return IsRadio(record.servicetype);
  return true;
}

}  // namespace

// Returns the first enabled record with this channel text that fits the class; disabled ones are
// skipped, so a later record with the same text can still answer. Class 0 accepts every service
// type here, while a value other than 0, 1 or 2 matches nothing and ends in the throw, unlike in
// Qualifies. The list keeps ownership of the record.
BaseProgramInfo* ProgramInfos::Find(const CString& channel, INT serviceClass, BOOL showScrambled) const {
  for (const auto& record : m_records) {
    if (record->ch != channel || record->enable == 0) continue;
    // The first enabled record of the number decides about scrambling for all of them.
    if (!showScrambled && record->isscramble == 1) throw std::invalid_argument(kNotFound);
    if (serviceClass == 0) return record.get();
    if (serviceClass == 1 && IsTelevision(record->servicetype)) return record.get();
    if (serviceClass == 2 && IsRadio(record->servicetype)) return record.get();
  }
  throw std::invalid_argument(kNotFound);
}

namespace {

// Lets the first match decide alone: if it is disabled, or scrambled and not wanted, this throws
// without looking for a later duplicate, unlike the lookup by channel.
template <typename Records, typename Match>
BaseProgramInfo* FindFirst(const Records& records, BOOL showScrambled, Match match) {
  for (const auto& record : records) {
    if (!match(*record)) continue;
    // Tested before scrambling, so a record that is both disabled and scrambled reports kDisabled.
    if (record->enable == 0) throw std::invalid_argument(kDisabled);
    if (!showScrambled && record->isscramble == 1) throw std::invalid_argument(kNotFound);
    return record.get();
  }
  throw std::invalid_argument(kNotFound);
}

}  // namespace

BaseProgramInfo* ProgramInfos::Find(LONG uid, BOOL showScrambled) const {
  return FindFirst(m_records, showScrambled, [uid](const BaseProgramInfo& r) { return r.uid == uid; });
}

BaseProgramInfo* ProgramInfos::Find(LONG frequency, LONG serviceId, BOOL showScrambled) const {
  return FindFirst(m_records, showScrambled, [frequency, serviceId](const BaseProgramInfo& r) {
    return r.GetFrequency(TRUE) == frequency && r.serviceid == serviceId;
  });
}

// Walks the list as a ring from the record with this uid, up meaning towards higher positions.
// With 4 records and the start at position 2, up tries 3, 0, 1 and down tries 1, 0, 3.
BaseProgramInfo* ProgramInfos::GetNeighbour(BOOL up, LONG uid, BOOL showScrambled, INT serviceClass) const {
  const int n = GetCount();
  auto qualifies = [&](int i) { return Qualifies(*m_records[static_cast<size_t>(i)], showScrambled, serviceClass); };
  int s = -1;
  for (int i = 0; i < n; ++i) {
    if (m_records[static_cast<size_t>(i)]->uid == uid) {
      s = i;
      break;
    }
  }
  if (s >= 0 && up) {
    for (int i = s + 1;; ++i) {
      if (i == s) break;
      if (i == n) {
        i = 0;
        // Wrapping from the first record means nothing after it qualified.
        if (s == 0) throw std::invalid_argument(kNoProgram);
      }
      if (qualifies(i)) return GetProgram(i);
    }
  } else if (s >= 0) {
    for (int i = s == 0 ? n - 1 : s - 1; i != s; i = i == 0 ? n - 1 : i - 1) {
      if (qualifies(i)) return GetProgram(i);
    }
  }
  // Reached for a uid not in the list, which gets the first qualifying record, or after a full
  // round without a hit, when only the starting record itself can still qualify.
  for (int i = 0; i < n; ++i) {
    if (qualifies(i)) return GetProgram(i);
  }
  throw std::invalid_argument(kNoProgram);
}

// Takes ownership of the record. A position outside the list appends: with 3 records, both -1 and
// 3 put it last.
void ProgramInfos::Insert(int position, BaseProgramInfo* record) {
  auto where = position >= 0 && position < GetCount() ? m_records.begin() + position : m_records.end();
  m_records.emplace(where, record);
  changed = 1;
}

void ProgramInfos::RemoveAt(int position) {
  if (position < 0 || position >= GetCount()) return;
  m_records.erase(m_records.begin() + position);
  changed = 1;
}

// Matches by address, not content. The record is destroyed with its entry, so the caller's pointer
// must not be used afterwards.
void ProgramInfos::Remove(BaseProgramInfo* record) {
  for (auto it = m_records.begin(); it != m_records.end(); ++it) {
    if (it->get() == record) {
      m_records.erase(it);
      changed = 1;
      return;
    }
  }
}

void ProgramInfos::RemoveAll() {
  m_records.clear();
  changed = 1;
}

void ProgramInfos::ClearModified() {
  changed = 0;
  for (auto& record : m_records) record->changed = 0;
}

// The records stay in memory; only their changed flags and the file on disk are dealt with here.
BOOL ProgramInfos::DeleteFile() {
  ClearModified();
  return DeleteFileW(m_filePath.GetString());
}

// Like the other two text setters, marks the list changed even when the text is the same as
// before.
void ProgramInfos::SetUser(const CString& text) {
  user = text;
  changed = 1;
}

void ProgramInfos::SetType(const CString& text) {
  type = text;
  changed = 1;
}

void ProgramInfos::SetSubtype(const CString& text) {
  subtype = text;
  changed = 1;
}

INT ProgramInfos::GetCountryCode() const { return KORVAN::UTIL::TextToInt(country); }

ProgramInfos* ProgramInfos::CloneAs(const CString& listName) const {
  // A new list under a generated name, so the clone never overwrites this list's file.
  auto clone = std::make_unique<ProgramInfos>();
  clone->name = listName;
  clone->user = user;
  clone->device = device;
  clone->type = type;
  clone->subtype = subtype;
  clone->country = country;
  clone->region = region;
  clone->tvout = tvout;
  clone->join = join;
  for (const auto& record : m_records) {
    auto copy = std::make_unique<BaseProgramInfo>();
    BaseProgramInfo::CopyBasicFieldsTo(*record, copy.get());
    clone->m_records.push_back(std::move(copy));
  }
  clone->changed = 1;
  // The caller owns the clone; until this point the unique_ptr frees it if copying a record
  // throws.
  return clone.release();
}

}  // namespace KORVAN::PROGRAM
