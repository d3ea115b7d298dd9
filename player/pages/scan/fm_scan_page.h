// The FM scan page (52): the device sweeps the country's FM band itself and reports each
// station, which becomes a program of the device's FM list.
#pragma once

#include "player/pages/scan/freq_scan_page.h"

class CSettingFmFreqScanPage : public CFreqScanPage {
 public:
  CSettingFmFreqScanPage(int pageId, CPageLinker* linker);

  bool CanCreateProgramList() override { return true; }
  void OnScan() override {}
  void OnAllFreqScan() override;
  void OnStopAllFreqScan() override;
  void PlayFoundProgram(int row) override;
  bool CreateProgramList(const CString& fileName) override;
  // The found programs go to disk (replaced whole) as the scan ends, so a player killed later
  // keeps them.
  void OnScanFinished() override;

  static void ProcFmScanMsg(INT message, INT value1, INT value2, void* page);

 private:
  int stationCounter_ = 1;
};
