// The analog TV scan page (41): a program per channel of the country's analog plan, or a
// program per carrier of the device's own band sweep.
#pragma once

#include "player/pages/scan/freq_scan_page.h"

class CSettingAtvFreqScanPage : public CFreqScanPage {
 public:
  CSettingAtvFreqScanPage(int pageId, CPageLinker* linker);

  BOOL Activate() override;
  bool CanCreateProgramList() override;
  void OnScan() override;
  void OnAllFreqScan() override;
  void OnStopAllFreqScan() override;
  void PlayFoundProgram(int row) override;
  bool CreateProgramList(const CString& fileName) override;
  // The found programs go to disk (replaced whole) as the scan ends, so a player killed later
  // keeps them.
  void OnScanFinished() override;

  // The device sweep's events (on whatever thread the device calls back).
  static void OnAutoScanEvent(INT event, INT value, INT ignored, void* page);
  DWORD GetAnalogType() const { return analogType_; }

 private:
  DWORD analogType_ = 0;
  int nextChannel_ = 1;
};
