// Page 171: the range of a cable all-frequency scan (one frequency and symbol rate, or ranges of
// both), its step and modulation. It edits the scan page's record and hands the scan page its
// all-frequency button again on confirm; the scan then starts.
#pragma once

#include "player/pages/scan/cable/dvbc_rules.h"
#include "player/ui/pages/vyl_page.h"

class CSettingDVBCFreqScanSettingPage : public CVylPage {
 public:
  CSettingDVBCFreqScanSettingPage(int pageId, CPageLinker* linker);

  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;

  BOOL SetDvbcInfo(DvbcInfo* info);
  BOOL OnDvbcDataChange();
  // False (the record unchanged) when neither mode is on or the values cannot be scanned.
  bool SaveDvbcInfo();
  void OnModeClicked(UINT id);

 private:
  bool Checked(int id) const;
  void SetChecked(int id, bool on);
  void SetText(int id, INT value);
  INT ReadNumber(int id) const;
  void RepaintEnds();

  DvbcInfo* info_ = nullptr;
};
