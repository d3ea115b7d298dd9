// Pages 167 (television) and 170 (radio): the positioner's stored positions whose satellite file
// loads, each ticked at first; "scan ticked ones" opens the satellite scan page and hands it the
// ticked positions, "scan all positions" opens it with none (it then scans every position).
#pragma once

#include <memory>
#include <vector>

#include "player/ui/pages/vyl_page.h"

class CCheckList;
class CFont;
class CSatelliteInfo;

class CSettingDvbsMotorSelectSatellitePage : public CVylPage {
 public:
  struct PositionEntry {
    int position = 0;
    std::unique_ptr<CSatelliteInfo> satellite;
    bool ticked = true;
  };

  CSettingDvbsMotorSelectSatellitePage(int pageId, CPageLinker* linker, bool radio);
  ~CSettingDvbsMotorSelectSatellitePage() override;

  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnSize(UINT type, int cx, int cy) override;

  BOOL InitSatelliteList();
  void FillPositionList();
  void UpdateEntryCheck(int row);

  CCheckList* GetPositionList() const { return list_.get(); }
  const std::vector<PositionEntry>& Entries() const { return entries_; }

 private:
  void SetCounter(int row);
  void OpenScanPage(bool handTicked);

  const bool radio_;
  std::unique_ptr<CFont> font_;
  std::unique_ptr<CCheckList> list_;
  RECT listRect_{435, 380, 1000, 860};
  std::vector<PositionEntry> entries_;
};
