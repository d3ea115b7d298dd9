/*
 * Keeps guide events in memory, merges new ones into their list and moves them to and from an
 * archive. AddEntry takes the list's lock and lets MergeLocked place the event; readers receive
 * copies made under the same lock, so they can keep them while the list changes. The flag orderly_
 * records that the events are sorted and free of overlaps, which lets a merge start from a binary
 * search. When loading a list fails, CEpgList::Serialize hands the entries read so far to the
 * current EpgListLoadRescue through a thread-local pointer, and the exception goes on.
 */
#include "player/data/epg_records.h"

#include <algorithm>
#include <new>
#include <system_error>

// As in MFC, the last argument is the schema number archived with the class. A change to what a
// Serialize writes needs a new number, or old files would be read with the wrong layout.
IMPLEMENT_SERIAL(CEpgAtscCAEntry, CObject, 1)
IMPLEMENT_SERIAL(CEpgEntry, CObject, 1)
IMPLEMENT_SERIAL(CEpgList, CObject, 2)

namespace {

// Fewest bytes an object of each class can take in an archive: a class back-reference tag, then
// the body with every text empty and without the Unicode marker, and times in the short form.
constexpr ULONGLONG kMinAdvisoryBytes = 2 + 4 + 4 * 1 + 4;
// Follows the order of CEpgEntry::Serialize: tag 2, advisory count 2, two empty texts of 1 each,
// then start, end, genre and rating of 4 each, 22 in all.
constexpr ULONGLONG kMinEntryBytes = 2 + 2 + 1 + 1 + 4 + 4 + 4 + 4;
constexpr ULONGLONG kPairBytes = 8;

// One pointer per thread, so loads running on two threads cannot pick up each other's broken-off
// list. It is null while no rescue is alive.
thread_local EpgListLoadRescue* tLoadRescue = nullptr;

// A text slot of a device record: up to the first NUL, never past the slot.
CString SlotText(const WCHAR* slot, size_t slotLength) {
  size_t length = 0;
  while (length < slotLength && slot[length] != u'\0') ++length;
  return CString(std::u16string(slot, length));
}

// Refuses a negative count before callers cast it to an unsigned type, where -1 would become an
// enormous number.
LONG ReadNonNegativeCount(CArchive& ar) {
  LONG count = 0;
  ar >> count;
  if (count < 0) throw CArchiveException(CArchiveException::badIndex);
  return count;
}

// Every way the stored events can overlap, as the guide has always tested it; an event that
// only touches another does not overlap it.
bool Overlaps(const CEpgEntry& added, const CEpgEntry& stored) {
  // Take a stored event from 10:00 to 11:00. One from 11:00 to 12:00 fails all three tests; one
  // from 9:00 to 12:00 has neither end inside the stored event and is caught by the third test
  // only.
  return (added.start >= stored.start && added.start < stored.end) ||
         (added.end > stored.start && added.end <= stored.end) ||
         (added.start <= stored.start && added.end >= stored.end);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CEpgAtscCAEntry

CEpgAtscCAEntry::CEpgAtscCAEntry(const AtscRegionTextAdvisory& record)
    : ratingRegion(record.ratingRegion),
      text1(SlotText(record.text1, std::size(record.text1))),
      text2(SlotText(record.text2, std::size(record.text2))),
      text3(SlotText(record.text3, std::size(record.text3))),
      description(SlotText(record.description, std::size(record.description))) {}

CEpgAtscCAEntry::CEpgAtscCAEntry(const AtscContentAdvisory& record)
    : ratingRegion(record.ratingRegion), description(SlotText(record.description, std::size(record.description))) {
  // The record has room for fifty pairs; a larger count would read past it.
  LONG count = std::clamp<LONG>(record.ratedDimensions, 0, kMaxRatedDimensions);
  // By now a count of 60 has become 50 and one of -3 has become 0, so the loop stays within the
  // record.
  pairs.reserve(static_cast<size_t>(count));
  for (LONG i = 0; i < count; ++i) {
    LONG dimension = record.pairs[i][0];
    LONG value = record.pairs[i][1];
    pairs.push_back({dimension, value});
  }
}

CEpgAtscCAEntry::CEpgAtscCAEntry(const CEpgAtscCAEntry& other)
    : CObject(),
      ratingRegion(other.ratingRegion),
      text1(other.text1),
      text2(other.text2),
      text3(other.text3),
      description(other.description),
      pairs(other.pairs) {}

// Copies field by field, as does the copy constructor. A new field has to be added in both, in
// operator== and in both halves of Serialize.
CEpgAtscCAEntry& CEpgAtscCAEntry::operator=(const CEpgAtscCAEntry& other) {
  ratingRegion = other.ratingRegion;
  text1 = other.text1;
  text2 = other.text2;
  text3 = other.text3;
  description = other.description;
  pairs = other.pairs;
  return *this;
}

// Pairs compare in order, so the same pairs in another sequence count as different.
bool CEpgAtscCAEntry::operator==(const CEpgAtscCAEntry& other) const {
  return ratingRegion == other.ratingRegion && text1 == other.text1 && text2 == other.text2 &&
         text3 == other.text3 && description == other.description && pairs == other.pairs;
}

void CEpgAtscCAEntry::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar << ratingRegion << text1 << text2 << text3 << description << GetRatedDimensionCount();
    for (const RatingPair& pair : pairs) ar << pair.dimension << pair.value;
    return;
  }
  ar >> ratingRegion >> text1 >> text2 >> text3 >> description;
  LONG count = ReadNonNegativeCount(ar);
  ar.RequireBytes(static_cast<ULONGLONG>(count) * kPairBytes);
  // Loaded pairs are appended to those already present; nothing is cleared first.
  pairs.reserve(pairs.size() + static_cast<size_t>(count));
  for (LONG i = 0; i < count; ++i) {
    RatingPair pair;
    ar >> pair.dimension >> pair.value;
    pairs.push_back(pair);
  }
}

// ---------------------------------------------------------------------------------------------
// CEpgEntry

CEpgEntry::CEpgEntry(const CEpgEntry& other) : CObject() { *this = other; }

// owner_ is deliberately outside the copy: MergeLocked assigns over a stored entry, which must go
// on belonging to its list. code and uiState_ are copied, so such a merge replaces them too.
CEpgEntry& CEpgEntry::operator=(const CEpgEntry& other) {
  // Without this test, self-assignment would clear the very advisories it is about to copy.
  if (this == &other) return *this;
  title = other.title;
  description = other.description;
  start = other.start;
  end = other.end;
  genre = other.genre;
  rating = other.rating;
  code = other.code;
  uiState_ = other.uiState_;
  advisories_.clear();
  advisories_.reserve(other.advisories_.size());
  for (const auto& advisory : other.advisories_) {
    // Out of memory: keep the advisories copied so far rather than lose the event.
    try {
      advisories_.push_back(std::make_unique<CEpgAtscCAEntry>(*advisory));
    } catch (const std::bad_alloc&) {
      break;
    }
  }
  return *this;
}

int CEpgEntry::AddAdvisory(const AtscRegionTextAdvisory& record) {
  advisories_.push_back(std::make_unique<CEpgAtscCAEntry>(record));
  return 1;
}

int CEpgEntry::AddAdvisory(const AtscContentAdvisory& record) {
  advisories_.push_back(std::make_unique<CEpgAtscCAEntry>(record));
  return 1;
}

int CEpgEntry::AddAdvisoryCopy(const CEpgAtscCAEntry& advisory) {
  advisories_.push_back(std::make_unique<CEpgAtscCAEntry>(advisory));
  return 1;
}

// Leaves out code, uiState_ and owner_, so entries differing only there count as the same. The
// sizes are compared first, which keeps the index loop below within both vectors.
bool CEpgEntry::SameContent(const CEpgEntry& other) const {
  if (title != other.title || description != other.description || start != other.start || end != other.end ||
      genre != other.genre || rating != other.rating || advisories_.size() != other.advisories_.size()) {
    return false;
  }
  for (size_t i = 0; i < advisories_.size(); ++i) {
    if (!(*advisories_[i] == *other.advisories_[i])) return false;
  }
  return true;
}

void CEpgEntry::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    ar.WriteCount(advisories_.size());
    for (const auto& advisory : advisories_) ar << advisory.get();
    ar << title << description << start << end << genre << rating;
    return;
  }
  DWORD_PTR count = ar.ReadCount();
  ar.RequireBytes(static_cast<ULONGLONG>(count) * kMinAdvisoryBytes);
  for (DWORD_PTR i = 0; i < count; ++i) {
    // The class is named in the call, which is what the static_cast below relies on.
    // CEpgList::Serialize passes null instead and has to test with dynamic_cast.
    CObject* object = ar.ReadOwnedObject(RUNTIME_CLASS(CEpgAtscCAEntry));
    if (object) advisories_.emplace_back(static_cast<CEpgAtscCAEntry*>(object));
  }
  ar >> title >> description >> start >> end >> genre >> rating;
}

// ---------------------------------------------------------------------------------------------
// CEpgList

std::unique_ptr<CEpgEntry> CEpgList::TakeCopy(const CEpgEntry& entry) {
  auto copy = std::make_unique<CEpgEntry>(entry);
  copy->owner_ = this;
  return copy;
}

// Looks only at the entry and its two neighbours, which is enough when the rest of the list was in
// order before. Events may touch, one ending at 11:00 and the next starting then, but an empty or
// reversed event fails.
bool CEpgList::FitsOrderAt(size_t index) const {
  const CEpgEntry& entry = *entries_[index];
  if (!(entry.start < entry.end)) return false;
  if (index > 0 && entries_[index - 1]->end > entry.start) return false;
  if (index + 1 < entries_.size() && entry.end > entries_[index + 1]->start) return false;
  return true;
}

// The caller must hold lock_. With 10-11, 11-12 and 12-13 stored, adding 11-12:30 skips the first
// entry and overwrites the second. The third stays, although it now overlaps, so FitsOrderAt fails
// and orderly_ turns false. Later merges then walk from the front.
void CEpgList::MergeLocked(const CEpgEntry& entry) {
  size_t index = 0;
  if (orderly_ && entry.start < entry.end) {
    // In an orderly list every entry that ends by the new start neither overlaps the new event
    // nor follows it, and those entries form a prefix; the walk would pass them all.
    auto first = std::partition_point(entries_.begin(), entries_.end(),
                                      [&](const std::unique_ptr<CEpgEntry>& stored) { return stored->end <= entry.start; });
    index = static_cast<size_t>(first - entries_.begin());
  }
  for (; index < entries_.size(); ++index) {
    CEpgEntry& stored = *entries_[index];
    if (Overlaps(entry, stored)) {
      stored = entry;  // only the first overlapping event changes
      // Once false, the flag stays false through later merges, because a check of the neighbours
      // cannot vouch for the rest of the list.
      orderly_ = orderly_ && FitsOrderAt(index);
      return;
    }
    if (entry.end <= stored.start) {
      entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(index), TakeCopy(entry));
      orderly_ = orderly_ && FitsOrderAt(index);
      return;
    }
  }
  // Reached when the list is empty or no entry walked overlaps the event or starts at or after its
  // end.
  entries_.push_back(TakeCopy(entry));
  orderly_ = orderly_ && FitsOrderAt(entries_.size() - 1);
}

void CEpgList::AddEntry(const CEpgEntry& entry) {
  // Locking is deferred so that a failure to lock can be caught by itself; the event is then
  // dropped and the list stays as it was.
  std::unique_lock<std::mutex> hold(lock_, std::defer_lock);
  try {
    hold.lock();
  } catch (const std::system_error&) {
    return;
  }
  MergeLocked(entry);
}

// An index taken from an earlier GetCount may be out of range by now, as the lock is released
// between the calls; the result is then null. Snapshot gives a consistent view of the whole list.
std::unique_ptr<CEpgEntry> CEpgList::GetEntryAt(int index) const {
  std::lock_guard<std::mutex> hold(lock_);
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return nullptr;
  return std::make_unique<CEpgEntry>(*entries_[static_cast<size_t>(index)]);
}

int CEpgList::GetCount() const {
  std::lock_guard<std::mutex> hold(lock_);
  return static_cast<int>(entries_.size());
}

// Changes the stored entry itself; setting the state on a copy from GetEntryAt would not reach the
// list.
bool CEpgList::SetUiStateAt(int index, int state) {
  std::lock_guard<std::mutex> hold(lock_);
  if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return false;
  entries_[static_cast<size_t>(index)]->SetUiState(state);
  return true;
}

std::vector<CEpgEntry> CEpgList::Snapshot() const {
  std::lock_guard<std::mutex> hold(lock_);
  std::vector<CEpgEntry> copies;
  copies.reserve(entries_.size());
  for (const auto& entry : entries_) copies.push_back(*entry);
  return copies;
}

std::unique_ptr<CEpgList> CEpgList::CopyDay(int month, int day) const {
  std::unique_ptr<CEpgList> copy(new (std::nothrow) CEpgList);
  if (!copy) return nullptr;
  copy->serviceId = serviceId;
  std::lock_guard<std::mutex> hold(lock_);
  for (const auto& entry : entries_) {
    struct tm fields {};
    if (!entry->start.GetLocalTm(&fields)) continue;
    // tm_mon counts from 0, so March (2) matches month 3. An event belongs to the day it starts
    // on, even if it runs past midnight. AddEntry locks the copy's own mutex, not the one held
    // here, so the two do not deadlock.
    if (fields.tm_mon + 1 == month && fields.tm_mday == day) copy->AddEntry(*entry);
  }
  return copy;
}

void CEpgList::RemoveAll() {
  std::lock_guard<std::mutex> hold(lock_);
  entries_.clear();
  // An empty list is trivially in order, so the binary search may be used again.
  orderly_ = true;
}

void CEpgList::Serialize(CArchive& ar) {
  // Held although the owner serialises while no guide thread runs: it costs nothing and keeps a
  // late writer from changing the list under the archive.
  std::lock_guard<std::mutex> hold(lock_);
  if (ar.IsStoring()) {
    ar << serviceId << frequency << static_cast<LONG>(entries_.size());
    for (const auto& entry : entries_) ar << entry.get();
    return;
  }
  ar >> serviceId >> frequency;
  // Taken once, so that all entries of the list are judged against the same moment.
  const CTime now = CTime::GetCurrentTime();
  try {
    LONG count = ReadNonNegativeCount(ar);
    ar.RequireBytes(static_cast<ULONGLONG>(count) * kMinEntryBytes);
    for (LONG i = 0; i < count; ++i) {
      std::unique_ptr<CObject> object(ar.ReadOwnedObject(nullptr));
      auto* entry = dynamic_cast<CEpgEntry*>(object.get());
      // Events already over are dropped, so the cache never grows with the past.
      if (!entry || entry->end < now) continue;
      object.release();
      // The owner is not archived and has to be set anew. The file's order is not taken for
      // granted either: each entry kept is checked against the one before it.
      entry->owner_ = this;
      entries_.emplace_back(entry);
      orderly_ = orderly_ && FitsOrderAt(entries_.size() - 1);
    }
  } catch (...) {
    // When loading throws, the caller of ReadOwnedObject gets no object back, so the entries can
    // survive only by moving to a new list held by the rescue.
    if (tLoadRescue) {
      auto partial = std::make_unique<CEpgList>();
      partial->serviceId = serviceId;
      partial->frequency = frequency;
      partial->entries_ = std::move(entries_);
      partial->orderly_ = orderly_;
      // The entries still name the abandoned list as their owner and must be pointed at the one
      // that now holds them.
      for (auto& entry : partial->entries_) entry->owner_ = partial.get();
      entries_.clear();
      tLoadRescue->partial_ = std::move(partial);
    }
    throw;
  }
}

// ---------------------------------------------------------------------------------------------
// EpgListLoadRescue

EpgListLoadRescue::EpgListLoadRescue() : previous_(tLoadRescue) { tLoadRescue = this; }

// Puts back the rescue that was active before, so nested ones work as long as they end in reverse
// order, as local variables do.
EpgListLoadRescue::~EpgListLoadRescue() { tLoadRescue = previous_; }
