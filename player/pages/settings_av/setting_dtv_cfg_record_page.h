// Page 49: the recording format of the device's digital TV source, copied to every other ATSC
// device when the device has ATSC.
#pragma once

#include <array>

#include "player/pages/settings_av/record_settings_page.h"

class CSettingDtvCfgRecordPage : public CRecordSettingsPage {
 public:
  static constexpr int kResetButton = 3266;
  static constexpr int kOkButton = 3267;
  static constexpr int kCancelButton = 3268;
  static constexpr int kFormatCombo = 3270;
  static constexpr int kDetailsButton = 3850;
  static constexpr int kNoteLabel = 3871;

  using CRecordSettingsPage::CRecordSettingsPage;

  void OnEnter() override { remembered_ = -1; }
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  INT SourceType() const { return sourceType_; }
  // The name of a combo position; empty when no preset sits there.
  CString NameAt(int index) const;

 private:
  void UpdateDetails();
  void Write();

  CString device_;
  INT sourceType_ = 5;
  std::array<bool, 5> offered_{};  // "H.264", "iPod", "iPhone", "iPad", "AppleTV"
  int remembered_ = -1;
};
