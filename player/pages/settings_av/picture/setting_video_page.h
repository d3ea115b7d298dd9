// CSettingVideoPage (page 56): the folder of the user's videos, the one the video library
// browses. Typed, reset to the system's videos folder or chosen on the folder chooser; written
// only by OK or a confirmed Save.
#pragma once

#include "platform/mfc/cstring.h"
#include "player/pages/settings_av/picture/av_settings_page.h"

class CSettingVideoPage : public CAvSettingsPage {
 public:
  CSettingVideoPage(int pageId, CPageLinker* linker) : CAvSettingsPage(pageId, linker) {}

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void SetDefaultFolder();
  void StorePath();
  void BrowseFolder();
  void CommitPathEdit();

  const CString& GetFolder() const { return folder_; }

 private:
  CString folder_;
};
