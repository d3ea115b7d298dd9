// The six small menus that lead to the pages of one kind of input: capture inputs (173), analog
// TV (39), HD inputs (124), digital TV (46), FM radio (109) and digital radio (110). Each hides or
// moves the buttons the current device cannot use and opens the page of a pressed button.
#pragma once

#include "platform/win32/types.h"
#include "player/ui/pages/menu_base.h"

namespace settings_menus {

// The page a digital menu's signal (3118), scan (3119) or radio scan (3855) button opens for the
// device's "DigitalSourceType" and "ConnectType" (2: a motorised dish); -1 for a source type the
// menus do not know.
int DigitalSourcePage(int button, DWORD sourceType, DWORD connectType);

// Whether a TV standard bit set is a 525-line one (NTSC M, NTSC M Japan, NTSC 4.43, PAL M,
// PAL 60).
bool Is525LineStandard(DWORD standard);

}  // namespace settings_menus

class CSettingCapturePage : public CMenuBase {
 public:
  CSettingCapturePage(int pageId, CPageLinker* linker) : CMenuBase(pageId, linker) {}
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;

 private:
  bool Uses525Lines();
};

class CSettingAtvPage : public CMenuBase {
 public:
  CSettingAtvPage(int pageId, CPageLinker* linker) : CMenuBase(pageId, linker) {}
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
};

class CSettingHDPage : public CMenuBase {
 public:
  CSettingHDPage(int pageId, CPageLinker* linker) : CMenuBase(pageId, linker) {}
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
};

class CSettingDtvPage : public CMenuBase {
 public:
  CSettingDtvPage(int pageId, CPageLinker* linker) : CMenuBase(pageId, linker) {}
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
};

class CSettingCfgFMPage : public CVylPage {
 public:
  CSettingCfgFMPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
};

class CSettingCfgDigitalRadioPage : public CVylPage {
 public:
  CSettingCfgDigitalRadioPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;
};
