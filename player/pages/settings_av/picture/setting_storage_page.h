// CSettingStoragePage (page 34): the recording folder, an optional time limit for recordings
// (minutes) and an optional split size for recording files (MB, held within what the folder's
// file system can hold in one file). Written only by save-and-back (3294) or a confirmed Save.
#pragma once

#include "platform/mfc/cstring.h"
#include "player/pages/settings_av/picture/av_settings_page.h"

class CSettingStoragePage : public CAvSettingsPage {
 public:
  static constexpr int kMaxTimeLimit = 525600;  // a year of minutes
  static constexpr int kMinSplitSize = 10;

  CSettingStoragePage(int pageId, CPageLinker* linker) : CAvSettingsPage(pageId, linker) {}

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void BrowseFolder();
  void StoreSettings();
  void LoadDefaults();
  void OnTimeLimitToggled();
  void ValidateTimeLimit();
  void OnSplitToggled();
  void OnSplitChoiceChanged();
  void ValidateSplitSize();
  void ValidatePath();

  int GetDriveLimit() const { return driveLimit_; }
  int GetSplitSize() const { return splitSize_; }
  int GetTimeLimit() const { return timeLimit_; }
  const CString& GetFolder() const { return folder_; }

 private:
  // The drive limit taken again for the folder's volume (kept when it cannot be read); a split
  // size above it lowered to it.
  void TakeDriveLimit();

  int driveLimit_ = 4096;
  int splitSize_ = 0;
  int timeLimit_ = 0;
  CString folder_;
};
