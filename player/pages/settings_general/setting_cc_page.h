// CSettingCCPage (page 155): which closed captions the current device decodes, CC1 or CC2 for
// analog sources, a line-21 channel or a digital service 1 to 6 for ATSC sources. Stored at once
// and handed to the device when it supports captions and has them on.
#pragma once

#include "player/ui/pages/vyl_page.h"

class CVylConfigure;

class CSettingCCPage : public CVylPage {
 public:
  CSettingCCPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  DWORD GetAnalogMode() const { return analogMode_; }
  DWORD GetServiceType() const { return serviceType_; }
  DWORD GetLine21Flag() const { return line21_; }

 private:
  CVylConfigure* Store() const;
  void Collect();
  void Apply();
  void UpdateAppearanceButton();
  // Whether the current window shows nothing to move the focus to.
  bool VideoUnreachable() const;

  DWORD analogMode_ = 1;
  DWORD serviceType_ = 0;
  DWORD line21_ = 0;
  BOOL saveCaptions_ = FALSE;
  CString fileName_;
  CString folder_;
};
