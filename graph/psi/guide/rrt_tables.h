// The rating region tables of the digital graph: the built-in US and Canadian tables, the
// rating-table file "RRT.dat", the tables the broadcast carries, and the rendering of
// content advisories as text through them.
//
// Lists: the section list (one parsed RRT per region, in order of arrival) and the table list
// (what IRrtInfo hands out). Both are guarded by one lock, taken after the guide lock and never
// before it; the live read runs on the timer thread.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "graph/psi/guide/guide_host.h"
#include "graph/psi/psi_parse.h"
#include "interfaces/guide_records.h"

class CRRTTables {
 public:
  explicit CRRTTables(IDtvGuideHost& host) : host_(host) {}

  void SetNotifyRRTChange(HWND window, UINT message);

  // Rebuilds both lists (built-in tables, file, broadcast) and starts the 5 s poll once.
  BOOL LoadRRT();
  // One poll of the broadcast tables; returns at once while another poll of the process runs.
  void GetLiveRRT();
  // The host's timer dispatcher killed the poll timer.
  void RRTTimerStopped() { timerId_ = 0; }
  UINT RRTTimerId() const { return timerId_; }

  HRESULT GetRRTCount(LONG* count) const;
  HRESULT GetRRT(LONG index, RRTTable* table) const;
  HRESULT GetRRTByRegion(BYTE region, RRTTable* table) const;

  // A raw rating with its texts looked up in the section list; FALSE for an unknown region.
  BOOL RenderRatingBlock(const RatingRawBlock* raw, RatingTextBlock* text) const;
  // One text block per region entry of the advisories that the section list knows.
  void RenderAdvisories(const std::vector<ContentAdvisoryInfo>& advisories, std::vector<RatingTextBlock>& blocks) const;

  static HRESULT BuildRRTTable(const RRTInfo& section, RRTTable* table);
  static std::vector<RRTTable> DefaultTables();
  static RRTInfo SectionFromTable(const RRTTable& table);

  // The file: a sequence of RRTRegionRecord, every byte 0x0A stored as 0x0D 0x0A.
  static bool ReadRRTFile(const std::u16string& path, std::vector<RRTInfo>& records);
  static bool WriteRRTFile(const std::u16string& path, const std::vector<RRTInfo>& sections);
  static RRTInfo SectionFromFileRecord(const RRTRegionRecord& record);
  static void FileRecordFromSection(const RRTInfo& section, RRTRegionRecord& record);

 private:
  bool SaveRRT(const std::vector<RRTInfo>& sections);
  std::u16string StoragePath() const { return host_.RRTStoragePath(); }
  void Notify(BYTE region, int tag);
  const RRTInfo* FindSectionLocked(BYTE region, bool newestFirst) const;

  IDtvGuideHost& host_;
  CPSIParse parser_;
  mutable std::mutex lock_;
  std::vector<RRTInfo> sections_;
  std::vector<RRTTable> tables_;
  std::atomic<HWND> notifyWindow_{nullptr};
  std::atomic<UINT> notifyMessage_{0};
  std::atomic<UINT> timerId_{0};
};
