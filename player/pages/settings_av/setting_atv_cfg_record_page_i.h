// Page 42: the recording format of the current device's analog video side, chosen among the
// formats the device reports, stored in "AnalogTvRecord" and copied to the devices of its model.
#pragma once

#include <vector>

#include "player/pages/settings_av/record_settings_page.h"

class CSettingAtvCfgRecordPageI : public CRecordSettingsPage {
 public:
  static constexpr int kFormatCombo = 3395;
  static constexpr int kDetailsButton = 3396;
  static constexpr int kCancelButton = 3397;
  static constexpr int kOkButton = 3399;

  using CRecordSettingsPage::CRecordSettingsPage;

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  // The format name of each combo item, in item order.
  const std::vector<CString>& FormatNames() const { return names_; }
  const CString& RememberedName() const { return remembered_; }
  // What the name before a device name's second "#" is; empty with fewer than two.
  static CString ModelPrefix(const CString& deviceName);

 private:
  CString SelectedName() const;
  void UpdateDetailsButton();
  void OpenDetails();
  void Write();

  std::vector<CString> names_;
  CString remembered_;
};
