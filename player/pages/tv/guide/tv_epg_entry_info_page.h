// CTvEpgEntryInfoPage (page 67): one guide event in full (channel, day and time, title, category,
// schedule state, rating, description), from which a recording or a watch of it is scheduled.
#pragma once

#include <memory>

#include "platform/mfc/ctime.h"
#include "player/ui/pages/vyl_page.h"

class CEpgEntry;
class CFileListLabel;

class CTvEpgEntryInfoPage : public CVylPage {
 public:
  CTvEpgEntryInfoPage(int pageId, CPageLinker* linker);
  ~CTvEpgEntryInfoPage() override;

  void CalcLayout() override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnDraw(CDC* dc, const RECT* paint) override;
  void OnSize(UINT type, int cx, int cy) override;
  // Row i (design units, 0 channel ... 5 description): its label, and its value one line lower.
  RECT GetRowRect(int row) const;
  // The page's framed panel (design units).
  const RECT& GetFrameRect() const { return frameRect_; }
  void OnCtrl(UINT id) override;

  // Takes the event's values; its UI state holds its program's uid, looked up in the current
  // program list (the event is the caller's copy).
  void SetEntry(const CEpgEntry& entry);
  // Clears the search results one (false) or two (true) pages below the active page.
  void ClearResultsBelow(bool twoBelow);

  // The six rows' values as drawn: channel, title, category, mode, rating, description (empty).
  CString GetValueText(int row) const;
  // The event's day and time, drawn across from the channel label; empty without an event.
  CString GetWhenText() const;
  int GetProgramUid() const { return programUid_; }
  const CString& GetAdvisoryText() const { return advisory_; }
  // Schedules a recording (true) or a watch of the event on the new-schedule page.
  bool ScheduleEvent(bool record);

 private:
  static constexpr int kTextRow = 38;
  // The description's text, under its row label.
  void PlaceDescription();
  void FillDescription();
  // The mode from the scheduler's schedules when the guide data gives none: a schedule saved on
  // the form shows here on the way back.
  void UpdatePlannedMode();
  CString labels_[6];
  CString modeTexts_[3];
  CString ageFormat_;
  CString channelName_;
  CString title_;
  int mode_ = 0;
  int guideMode_ = -1;  // the event's own mode value; -1 when the guide data gives none
  int category_ = 0;
  int rating_ = 0;
  CString description_;
  CString advisory_;
  CTime start_;
  CTime end_;
  int programUid_ = 0;
  bool hasProgram_ = false;
  std::unique_ptr<CFont> font_;
  std::unique_ptr<CBitmap> frameImage_;
  CFileListLabel* descriptionLabel_ = nullptr;
  RECT frameRect_{432, 300, 1248, 970};
  RECT textRect_{444, 311, 1236, 926};
};
