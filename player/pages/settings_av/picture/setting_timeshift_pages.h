// The time-shift quality pages: CSettingCfgTimeshiftPage (page 120, levels 0 and 1, "TimeshiftQuality")
// and CSettingHdCfgTimeshiftPage (page 126, levels 0 to 2 for the HD capture inputs,
// "HdmiTimeshiftQuality"). A level the device cannot record is disabled; the level stored is the
// one whose radio is checked. Global settings, written only by OK or a confirmed Save.
#pragma once

#include "player/pages/settings_av/picture/av_settings_page.h"
#include "player/pages/settings_av/picture/timeshift_quality_rules.h"

class CCfgTimeshiftPageBase : public CAvSettingsPage {
 public:
  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  void OnCtrl(UINT id) override;

  void ShowQualityChoices();
  void StoreQuality();

  int GetLevel() const { return level_; }
  const timeshift_quality::EnabledLevels& GetEnabledLevels() const { return enabled_; }

 protected:
  struct Ids {
    int defaultButton, okButton, cancelButton;
    int firstRadio;
    int levelCount;
  };
  CCfgTimeshiftPageBase(int pageId, CPageLinker* linker, bool hd);

  bool ReadStoredLevel(int* level) const;
  void CheckLevel(int level);
  int Subtitle() const;

  bool hd_;
  Ids ids_;
  int level_ = 0;
  timeshift_quality::EnabledLevels enabled_{true, true, true};
};

class CSettingCfgTimeshiftPage : public CCfgTimeshiftPageBase {
 public:
  CSettingCfgTimeshiftPage(int pageId, CPageLinker* linker) : CCfgTimeshiftPageBase(pageId, linker, false) {}
};

class CSettingHdCfgTimeshiftPage : public CCfgTimeshiftPageBase {
 public:
  CSettingHdCfgTimeshiftPage(int pageId, CPageLinker* linker) : CCfgTimeshiftPageBase(pageId, linker, true) {}
};
