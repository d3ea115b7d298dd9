// Pages 112 (FM radio) and 113 (digital radio): the recording format of the device's radio
// recordings, the plain audio format or Windows Media audio, stored by name in "FMRecord" or
// "DigitalRadioRecord"; the Windows Media profile itself is picked on the profile list page.
#pragma once

#include "player/pages/settings_av/record_settings_page.h"

class CSettingRadioCfgRecordPage : public CRecordSettingsPage {
 public:
  static constexpr int kSaveButton = 3857;
  static constexpr int kBackButton = 3858;
  static constexpr int kFormatCombo = 3860;
  static constexpr int kProfileButton = 3861;

  CSettingRadioCfgRecordPage(int pageId, CPageLinker* linker, bool digitalRadio);

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnEnter() override { kept_ = -1; }
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void StoreChoice();
  void OpenWmaProfiles();

  INT SourceType() const { return sourceType_; }

 private:
  int Subtitle() const { return digitalRadio_ ? 152 : 118; }
  // The name the current selection stands for on this page.
  CString ChosenName() const;
  void UpdateProfileButton();

  CString device_;
  INT sourceType_ = 4;
  int kept_ = -1;
  bool digitalRadio_;
};
