// The satellite scan pages (68 television, 79 radio): both scans run in a scan model chosen by
// the dish's connection type; while a positioner turns the dish the page counts down and borrows
// the progress bar; in the first-run wizard with a positioner each position is scanned into its
// satellite's own lists.
#pragma once

#include <memory>

#include "player/pages/scan/freq_scan_page.h"
#include "player/pages/scan/sat_scan/dvbs_scan_model.h"

class CMotorAnimateWnd;
namespace KORVAN::DEVICE {
class DiSEqCController;
}

class CSettingDvbsFreqScanPage : public CFreqScanPage, public IDvbsScanHost {
 public:
  CSettingDvbsFreqScanPage(int pageId, CPageLinker* linker, bool radio = false);
  ~CSettingDvbsFreqScanPage() override;

  // The wizard's (motor position, connection type), packed as position + type * 65536.
  void SetParam(int param) override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;
  void OnScanFinished() override;
  bool CanCreateProgramList() override { return true; }
  bool CreateProgramList(const CString& fileName) override;
  void OnScan() override;
  void OnAllFreqScan() override;
  void OnStopAllFreqScan() override;
  void PlayFoundProgram(int row) override;

  void OnSize(UINT type, int cx, int cy) override;
  // The positioner selection hands each chosen position after it opened this page.
  BOOL AddScanPosition(int position);
  CDvbsBaseScan* GetScanModel() const { return model_.get(); }
  CMotorAnimateWnd* GetMotorWnd() const { return motorWnd_.get(); }
  // What the motor messages show (for the tests).
  void OnMotorProgress(int remaining, int total, int position, bool arrived);

  // IDvbsScanHost
  IScanDevice* ScanDevice() override { return Device(); }
  INT DeviceIndex() override;
  BOOL SatelliteAutoScanW(INT device, BlindScanCallbackW callback, INT action, INT p1, INT p2, INT p3, INT p4, INT p5,
                          INT p6, void* context) override;
  void Post(UINT message, WPARAM wParam, LPARAM lParam) override { CFreqScanPage::Post(message, wParam, lParam); }
  CVylConfigure* Configure() override { return CFreqScanPage::Configure(); }
  CString DeviceName() override;
  KORVAN::PROGRAM::ProgramCollector* Collector() override { return CFreqScanPage::Collector(); }
  KORVAN::DEVICE::DiSEqCController* DiseqcController() override;
  bool IsWizardRunning() override;
  std::recursive_mutex& ListLock() override { return listLock_; }
  ScanReplacement& ScanLists() override { return ListReplacement(); }
  void SaveScanList(KORVAN::PROGRAM::ProgramInfos* list) override { CFreqScanPage::SaveScanList(list); }

 private:
  void CreateScanModel();
  bool InitAnimateWindow();
  void PlacePositionerLabels();
  void ShowMotorAnimation(bool show);
  // The wizard's Back and Next leave the scan: its picture stops and the status follows.
  void StopScanPicture();
  bool PrepareMotorWizardLists();
  CString MotorSatelliteFile(int position, bool withoutFolder);
  int WizardParam() const { return motorPosition_ + wizardConnectType_ * 65536; }

  std::unique_ptr<CDvbsBaseScan> model_;
  std::unique_ptr<KORVAN::DEVICE::DiSEqCController> controller_;
  std::unique_ptr<CMotorAnimateWnd> motorWnd_;
  RECT motorRect_{};
  int savedLow_ = 0, savedHigh_ = 100, savedPos_ = 0;
  int motorPosition_ = 0;
  int wizardConnectType_ = 0;
};

class CSettingDvbsRadioFreqScanPage : public CSettingDvbsFreqScanPage {
 public:
  CSettingDvbsRadioFreqScanPage(int pageId, CPageLinker* linker) : CSettingDvbsFreqScanPage(pageId, linker, true) {}
};
