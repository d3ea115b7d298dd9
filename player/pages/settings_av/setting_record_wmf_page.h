// Page 107: the Windows Media profile of one recording format ("WMV", "WMA" and their HD copies):
// the device's system profiles and the user's custom ones, video or audio only, with a summary of
// the selected one; OK stores kind 10 (custom) or 8 (system) with the profile's id in the record.
#pragma once

#include <vector>

#include "interfaces/record_format_params.h"
#include "player/pages/settings_av/record_settings_page.h"
#include "player/pages/settings_av/wmf_profile_info.h"

class CWmfProfileManager;

class CSettingRecordWmfPage : public CRecordSettingsPage {
 public:
  static constexpr int kOkButton = 3844;
  static constexpr int kBackButton = 3845;
  static constexpr int kProfileCombo = 3847;
  static constexpr int kSummaryLabel = 3849;
  static constexpr int kEditButton = 4205;
  static constexpr int kDeleteButton = 4206;

  using CRecordSettingsPage::CRecordSettingsPage;

  // What the opening pages do: activate page 107, then the audio flag, the format name and a
  // reload for the mode. The list page, or null when it did not activate.
  static CSettingRecordWmfPage* OpenFor(CPageLinker* linker, bool audioOnly, const CString& name, int mode,
                                        BOOL radio);

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  void OnCtrl(UINT id) override;
  void OnCtrlSelChange(const UINT* id) override;

  void SetAudioOnly(bool audioOnly) { audioOnly_ = audioOnly; }
  void SetFormatName(const CString& name) { formatName_ = name; }
  void Reload(int mode, BOOL radio);
  void SelectProfileByName(const CString& name);
  BOOL WriteRecord();

  const std::vector<WmfProfileInfo>& Summaries() const { return summaries_; }
  const CString& SummaryText() const { return summary_; }
  bool AudioOnly() const { return audioOnly_; }
  const CString& FormatName() const { return formatName_; }
  int Mode() const { return mode_; }

 private:
  int SubtitleFor(int mode, BOOL radio) const;
  bool Matches(const WmfProfileInfo& info) const;
  bool IsCustom(const WmfProfileInfo& info) const;
  const WmfProfileInfo* Selected() const;
  void SelectionChanged();
  void UpdateSummary(const WmfProfileInfo& info);
  void DeleteSelected();
  void OpenEditor();

  bool audioOnly_ = true;
  std::vector<WmfProfileInfo> summaries_;
  RecordFormatParams record_{};
  int mode_ = 1;
  int subtitle_ = 115;
  CWmfProfileManager* profiles_ = nullptr;
  CString formatName_;
  CString summary_;
};
