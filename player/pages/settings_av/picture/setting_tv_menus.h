// The TV and radio settings menus: CSettingTvPage (page 38: analog, digital, HD input, region,
// parental-control and caption settings), CSettingRadioMainPage (page 108: FM and digital radio
// settings) and CSettingRadioPage (page 51: the FM and digital radio scans). Each hides the
// buttons that do not fit the current device, closes the gaps and opens its targets.
#pragma once

#include "platform/win32/types.h"
#include "player/pages/settings_av/picture/av_settings_page.h"
#include "player/ui/pages/menu_base.h"

namespace KORVAN::DEVICE {
class CardInfo;
}

bool Is525LineStandard(DWORD standard);

class CSettingTvPage : public CMenuBase {
 public:
  CSettingTvPage(int pageId, CPageLinker* linker);
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;

  void ArrangeItems();
  bool ShowsParental() const { return parentalShown_; }
  bool ShowsCaption() const { return captionShown_; }

 private:
  bool parentalShown_ = false;
  bool captionShown_ = false;
  bool analogShown_ = false;
  bool digitalShown_ = false;
  bool hdShown_ = false;
};

class CSettingRadioMainPage : public CAvSettingsPage {
 public:
  CSettingRadioMainPage(int pageId, CPageLinker* linker) : CAvSettingsPage(pageId, linker) {}
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
};

class CSettingRadioPage : public CMenuBase {
 public:
  CSettingRadioPage(int pageId, CPageLinker* linker);
  BOOL Activate() override;
  void OnCtrl(UINT id) override;
  // The radio scan page the digital button opens on the current card: 54, 116, 63, 79, or 0.
  int DigitalScanPage() const;
};
