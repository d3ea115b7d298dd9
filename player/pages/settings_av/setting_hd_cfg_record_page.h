// Page 125: the recording format of the HD capture inputs (component, HDMI, D-Sub), stored in
// "HDMIRecord" by its plain name.
#pragma once

#include <vector>

#include "player/pages/settings_av/record_settings_page.h"

class CSettingHDCfgRecordPage : public CRecordSettingsPage {
 public:
  static constexpr int kOkButton = 4104;
  static constexpr int kCancelButton = 4105;
  static constexpr int kFormatCombo = 4107;
  static constexpr int kDetailsButton = 4108;

  using CRecordSettingsPage::CRecordSettingsPage;

  void OnEnter() override { remembered_ = -1; }
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
  void OnCtrlSelChange(const UINT* id) override;

  const std::vector<CString>& FormatNames() const { return names_; }

 private:
  void UpdateDetails();
  void Write();
  void OpenDetails();

  std::vector<CString> names_;
  int remembered_ = -1;
};
