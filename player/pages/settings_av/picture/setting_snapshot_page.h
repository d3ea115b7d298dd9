// CSettingSnapshotPage (page 35): how the video window takes snapshots: picture format, pictures
// per command, the interval between them and the folder they go to. Written only by save-and-back
// (3246) or a confirmed Save.
#pragma once

#include "platform/mfc/cstring.h"
#include "player/pages/settings_av/picture/av_settings_page.h"

class CSettingSnapshotPage : public CAvSettingsPage {
 public:
  CSettingSnapshotPage(int pageId, CPageLinker* linker) : CAvSettingsPage(pageId, linker) {}

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void ValidateCount();
  void ValidateInterval();
  void ValidatePath();
  void StoreSettings();
  void LoadDefaults();
  void BrowseFolder();

  int GetFormat() const { return format_; }
  int GetCount() const { return count_; }
  int GetIntervalMs() const { return intervalMs_; }
  const CString& GetFolder() const { return folder_; }

 private:
  struct Values {
    int format = 2;
    int count = 1;
    int intervalMs = 1000;
    CString folder;
  };
  // The stored values; one missing or outside the page's range is its default.
  Values ReadStored() const;
  int SelectedFormat() const;

  int format_ = 2;
  int count_ = 1;
  int intervalMs_ = 1000;
  CString folder_;
};
