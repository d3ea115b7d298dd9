// The ATSC scan pages: television services (62) and audio-only services (63) over the country's
// air or cable plan, once per modulation of the device's ATSC signal type.
#pragma once

#include "player/pages/scan/freq_scan_page.h"

class CSettingAtscFreqScanPage : public CFreqScanPage {
 public:
  CSettingAtscFreqScanPage(int pageId, CPageLinker* linker, bool radio = false);

  BOOL Activate() override;
  bool CanCreateProgramList() override;
  void OnScan() override;
  void OnAllFreqScan() override {}
  void PlayFoundProgram(int row) override;
  bool CreateProgramList(const CString& fileName) override;
  // The found programs go to disk (replaced whole) as the scan ends, so a player killed later
  // keeps them.
  void OnScanFinished() override;

  DWORD GetAtscType() const { return atscType_; }

 protected:
  DWORD atscType_ = 0;
};

class CSettingAtscRadioFreqScanPage : public CSettingAtscFreqScanPage {
 public:
  CSettingAtscRadioFreqScanPage(int pageId, CPageLinker* linker) : CSettingAtscFreqScanPage(pageId, linker, true) {}
  void PlayFoundProgram(int) override {}
};
