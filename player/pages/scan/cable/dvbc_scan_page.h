// The cable scan pages (162 television, 163 radio): a program scan over the region and provider's
// cable plan, and an all-frequency scan set on page 171, stepped through a grid of frequencies and
// symbol rates or handed to the device's own blind scan. The page's list keeps its kind of
// service; the other kind goes to the device's other cable list.
#pragma once

#include <atomic>

#include "interfaces/dvbc_blind_scan.h"
#include "player/pages/scan/cable/dvbc_rules.h"
#include "player/pages/scan/freq_scan_page.h"

class CSettingDvbcFreqScanPage : public CFreqScanPage {
 public:
  // What one lock-and-parse of a frequency asked and found.
  struct ParsingRequest {
    KORVAN::PROGRAM::BaseProgramInfo* program = nullptr;
    INT parseWaitMs = 1000;
    INT unused1 = 10000000;
    INT unused2 = 10;
    INT spare = 0;
    DWORD signalWait = 0;  // 100-ns units spent waiting for the signal
    INT programCount = 0;
    INT programOk = 0;
  };

  CSettingDvbcFreqScanPage(int pageId, CPageLinker* linker);

  void Deactivate() override;
  void OnCtrl(UINT controlId) override;
  bool CanCreateProgramList() override { return true; }
  bool CreateProgramList(const CString& fileName) override;
  void OnScan() override;
  void OnAllFreqScan() override;
  void OnStopAllFreqScan() override;
  void PlayFoundProgram(int row) override;

  // 1 when the device locked and parsed at least one program.
  BOOL ParsingDigitalSingleFrequency(ParsingRequest& request);
  // 1 when a program scan may start (a region or a provider is set).
  BOOL CheckRegionProvider();
  // The device blind scan's report (on the device's thread).
  static void BlindScanMsgProcW(INT message, INT progress, DvbcBlindScanProgram program, void* context);

  DvbcInfo* GetDvbcInfo() { return &info_; }
  KORVAN::PROGRAM::ProgramInfos* GetOtherPrograms() const { return otherPrograms_; }
  bool IsSteppedScan() const { return stepped_.load(); }

 private:
  bool PrepareOtherList();
  void CollectPrograms(INT count, int& ownCounter, int& otherCounter);
  void KeepBlindProgram(const DvbcBlindScanProgram& program);
  void SteppedScan();
  void BlindScan();
  void Finish(bool saveOther);
  // Says why the settings cannot be scanned; false when they can.
  bool RefuseRange(const DvbcInfo& info);

  DvbcInfo info_;
  CString region_, provider_;
  KORVAN::PROGRAM::ProgramInfos* otherPrograms_ = nullptr;
  std::atomic<bool> blindFinished_{false};
  std::atomic<bool> stepped_{false};
  std::atomic<int> ownCounter_{1}, otherCounter_{1};
  // Steps of the bar the blind scan's reports already posted (the device thread never reads the bar).
  std::atomic<int> blindSteps_{0};
  int scanDevice_ = -1;  // the device id the blind scan was started on
};
