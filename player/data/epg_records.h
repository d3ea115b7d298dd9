// The programme guide: one CEpgList per service on a transport, holding its events (CEpgEntry)
// in start order, each with its ATSC content advisories (CEpgAtscCAEntry).
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/mfc/archive.h"
#include "platform/mfc/cstring.h"
#include "platform/mfc/ctime.h"
#include "platform/mfc/object.h"
#include "platform/win32/types.h"

// The two advisory records the digital graph hands over, one at a time, by pointer. They are
// packed to two bytes because the graph reports them in arrays with exactly these strides.
#pragma pack(push, 2)
// Region-text form. Texts are UTF-16 and end at the first NUL within their slot.
struct AtscRegionTextAdvisory {
  LONG ratingRegion;  // an array of these ends at the first region below 1
  WCHAR text1[35];
  WCHAR text2[11];
  WCHAR text3[153];
  WCHAR description[84];
};
// Content-advisory form: (dimension, value) pairs instead of texts.
struct AtscContentAdvisory {
  LONG ratingRegion;
  LONG ratedDimensions;  // 0 to 50; the first that many pairs are used
  LONG pairs[50][2];     // dimension, value
  WCHAR description[85];
};
#pragma pack(pop)
static_assert(sizeof(AtscRegionTextAdvisory) == 570);
static_assert(offsetof(AtscRegionTextAdvisory, text1) == 4);
static_assert(offsetof(AtscRegionTextAdvisory, text2) == 74);
static_assert(offsetof(AtscRegionTextAdvisory, text3) == 96);
static_assert(offsetof(AtscRegionTextAdvisory, description) == 402);
static_assert(sizeof(AtscContentAdvisory) == 578);
static_assert(offsetof(AtscContentAdvisory, ratedDimensions) == 4);
static_assert(offsetof(AtscContentAdvisory, pairs) == 8);
static_assert(offsetof(AtscContentAdvisory, description) == 408);

inline constexpr int kMaxRatedDimensions = 50;

class CEpgList;

// One ATSC content advisory of a guide event.
class CEpgAtscCAEntry : public CObject {
  DECLARE_SERIAL(CEpgAtscCAEntry)

 public:
  struct RatingPair {
    LONG dimension = 0;
    LONG value = 0;
    friend bool operator==(const RatingPair&, const RatingPair&) = default;
  };

  CEpgAtscCAEntry() = default;
  explicit CEpgAtscCAEntry(const AtscRegionTextAdvisory& record);
  explicit CEpgAtscCAEntry(const AtscContentAdvisory& record);
  CEpgAtscCAEntry(const CEpgAtscCAEntry& other);
  CEpgAtscCAEntry& operator=(const CEpgAtscCAEntry& other);
  ~CEpgAtscCAEntry() override = default;

  void Serialize(CArchive& ar) override;

  LONG GetRatedDimensionCount() const { return static_cast<LONG>(pairs.size()); }
  bool operator==(const CEpgAtscCAEntry& other) const;

  LONG ratingRegion = 0;
  CString text1;
  CString text2;
  CString text3;
  CString description;
  // The stored dimension count is the size of this list.
  std::vector<RatingPair> pairs;
};

// One guide event.
class CEpgEntry : public CObject {
  DECLARE_SERIAL(CEpgEntry)

 public:
  CEpgEntry() = default;
  // Copies every field but the owner; a copy belongs to no list until one takes it.
  CEpgEntry(const CEpgEntry& other);
  CEpgEntry& operator=(const CEpgEntry& other);
  ~CEpgEntry() override = default;

  int AddAdvisory(const AtscRegionTextAdvisory& record);
  int AddAdvisory(const AtscContentAdvisory& record);
  int AddAdvisoryCopy(const CEpgAtscCAEntry& advisory);
  void RemoveAdvisories() { advisories_.clear(); }
  // Null when the event has none.
  const CEpgAtscCAEntry* GetFirstAdvisory() const { return advisories_.empty() ? nullptr : advisories_.front().get(); }
  const std::vector<std::unique_ptr<CEpgAtscCAEntry>>& GetAdvisories() const { return advisories_; }

  void SetUiState(int state) { uiState_ = state; }
  int GetUiState() const { return uiState_; }
  // The list that holds this entry; null for a copy.
  const CEpgList* GetOwner() const { return owner_; }

  void Serialize(CArchive& ar) override;

  // Equal stored content: the fields the cache keeps, advisories included.
  bool SameContent(const CEpgEntry& other) const;

  int code = -1;  // read by the detail page only; not stored in the cache
  LONG genre = 0;
  CString description;
  CString title;
  CTime end;
  CTime start;
  LONG rating = 0;

 private:
  friend class CEpgList;

  const CEpgList* owner_ = nullptr;
  std::vector<std::unique_ptr<CEpgAtscCAEntry>> advisories_;
  int uiState_ = -1;
};

// The guide of one service on one transport. Every operation takes the list's lock; readers get
// copies, so a writer on the guide thread never changes what a reader holds.
class CEpgList : public CObject {
  DECLARE_SERIAL(CEpgList)

 public:
  CEpgList() = default;
  CEpgList(const CEpgList&) = delete;
  CEpgList& operator=(const CEpgList&) = delete;
  ~CEpgList() override = default;

  // Merges a copy of the entry: overwrites the first stored event it overlaps, else goes in
  // start order. The caller keeps its entry.
  void AddEntry(const CEpgEntry& entry);
  // A copy of the entry at a zero-based position (with no owner), or null when out of range.
  std::unique_ptr<CEpgEntry> GetEntryAt(int index) const;
  int GetCount() const;
  // The pages mark stored entries; with copies handed out they do it through the list.
  // False when the index is out of range.
  bool SetUiStateAt(int index, int state);
  // Copies of every entry, taken under one hold of the lock.
  std::vector<CEpgEntry> Snapshot() const;
  // A new list with copies of the entries starting on that month and day (local time, any year).
  std::unique_ptr<CEpgList> CopyDay(int month, int day) const;
  void RemoveAll();

  // Loading appends in file order without merging and drops events that have already ended.
  void Serialize(CArchive& ar) override;

  LONG frequency = 0;  // transport key: the program's tuning frequency plus offset
  LONG serviceId = 0;

 private:
  void MergeLocked(const CEpgEntry& entry);
  std::unique_ptr<CEpgEntry> TakeCopy(const CEpgEntry& entry);
  bool FitsOrderAt(size_t index) const;

  mutable std::mutex lock_;
  std::vector<std::unique_ptr<CEpgEntry>> entries_;
  // True while every entry has a positive length and ends no later than the next one starts;
  // then the first entry a merge stops at can be found by binary search.
  bool orderly_ = true;
};

// While one of these lives on a thread, a CEpgList whose load breaks off part-way hands the
// entries read before the fault to it, so a loader can keep them although the archive drops the
// half-read object.
class EpgListLoadRescue {
 public:
  EpgListLoadRescue();
  ~EpgListLoadRescue();
  EpgListLoadRescue(const EpgListLoadRescue&) = delete;
  EpgListLoadRescue& operator=(const EpgListLoadRescue&) = delete;

  // The keys and the entries of the list whose load failed last, or null.
  std::unique_ptr<CEpgList> Take() { return std::move(partial_); }

 private:
  friend class CEpgList;
  std::unique_ptr<CEpgList> partial_;
  EpgListLoadRescue* previous_;
};
