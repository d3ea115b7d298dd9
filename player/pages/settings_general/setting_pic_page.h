// CSettingPicPage (page 57): the picture slideshow's settings: the order pictures are shown in,
// how long each stays, the transition effect (the installed plug-ins' effects by name), the
// picture folder, sub-folders and hiding the video. Values are written only by Save and Back's
// counterpart, OK (3278), or after the question of the home control.
#pragma once

#include "platform/mfc/cstring.h"
#include "player/ui/pages/vyl_page.h"

class CVylConfigure;

class CSettingPicPage : public CVylPage {
 public:
  static constexpr DWORD kDefaultDisplayTime = 3000;

  CSettingPicPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}

  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  void OnCtrl(UINT id) override;
  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  void CollectPicSettings();
  void SavePicSettings();
  void ValidateDisplayTime();
  void ValidatePicPath();

  DWORD GetDisplayMode() const { return displayMode_; }
  DWORD GetDisplayTime() const { return displayTime_; }
  const CString& GetEffect() const { return effect_; }
  const CString& GetPicPath() const { return picPath_; }
  BOOL GetSubFolder() const { return subFolder_; }
  BOOL GetHideVideo() const { return hideVideo_; }

 private:
  struct Values {
    DWORD displayMode = 0;
    DWORD displayTime = kDefaultDisplayTime;
    CString effect = u"None";
    CString picPath;
    BOOL subFolder = FALSE;
    BOOL hideVideo = FALSE;
  };
  CVylConfigure* Store() const;
  // The stored values, each missing one its default (a missing folder: `folder`).
  Values ReadStored(const CString& folder) const;
  void ShowDisplayTime();
  void ShowFolderText();
  int ShowBox(int textId, const CString& text, int captionId, UINT type);

  DWORD displayMode_ = 0;
  DWORD displayTime_ = kDefaultDisplayTime;
  CString effect_ = u"None";
  CString picPath_;
  BOOL subFolder_ = FALSE;
  BOOL hideVideo_ = FALSE;
};
