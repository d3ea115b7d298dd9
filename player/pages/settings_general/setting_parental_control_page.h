// CSettingParentalControlPage: the block limit of one rating system (US TV or the Australian
// list, MPAA, Canadian English and French, one dimension of the downloadable table), one class in
// 24 modes. Built with page id 122 and the mode; opens the sub-rating page 123 from mode 0.
#pragma once

#include <array>

#include "player/pages/settings_general/parental_tables.h"
#include "player/pages/settings_general/settings_host.h"
#include "player/ui/pages/vyl_page.h"

class CVylConfigure;

class CSettingParentalControlPage : public CVylPage {
 public:
  static constexpr int kModeCount = 24;
  static constexpr int kRowsPerGroup = 4;

  CSettingParentalControlPage(int pageId, CPageLinker* linker, int mode);
  ~CSettingParentalControlPage() override;

  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  int GetMode() const { return mode_; }
  int GetValueCount() const { return valueCount_; }
  bool IsCheckPresentation() const { return checkPresentation_; }
  DWORD GetUsTvLevel() const { return usTvLevel_; }

 private:
  CVylConfigure* Store() const;
  bool IsDownloadMode() const { return mode_ >= 4 && mode_ < kModeCount; }
  void FillDimension();
  void FillControls();
  void UpdateDescription();
  void UpdateEnabledStates();
  void OnFocusNotice(int id);
  void OnSelectionChange();
  void SaveValues();
  // When the level the sub-rating page worked on was not saved, the stored level holds again.
  void RestoreCurrentLevel(bool announce);
  void ShowInfo(int stringId);

  int mode_;
  int valueCount_ = 0;
  int dimensionIndex_ = -1;
  bool checkPresentation_ = false;
  BOOL parentalSwitch_ = FALSE;
  BOOL blockUnrated_ = FALSE;
  DWORD usTvLevel_ = 3;
  std::array<DWORD, settings_general::kMpaaCount> mpaa_{};
  std::array<DWORD, 3> canada_{};
  settings_general::DownloadDimRecord dimension_{};
  RatingRegionTable usTable_;
  RatingRegionTable canadaTable_;
  RatingRegionTable downloadTable_;
};
