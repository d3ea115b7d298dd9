// CSettingTvMorePage (page 50): the current device's country and the video standard of each of
// its external inputs (S-Video, composite, component, HDMI). Applying writes the device's key and
// its paired device's, and re-tunes a running preview so the change shows at once. Also the first
// page of each device's run of the first-run wizard, where it proposes the user's own country.
#pragma once

#include <array>

#include "platform/mfc/cstring.h"
#include "player/pages/settings_av/picture/av_settings_page.h"

class CSettingTvMorePage : public CAvSettingsPage {
 public:
  // The format rows in layout order: S-Video, composite, component, HDMI.
  static constexpr int kRowCount = 4;

  CSettingTvMorePage(int pageId, CPageLinker* linker) : CAvSettingsPage(pageId, linker) {}

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override;
  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void Save() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

  void LayoutFormatRow(int row, int* position);
  void OnCountryChanged();
  void ReadSelections();
  void ApplySettings();
  void OnMouseWheel(int delta);

  int GetCountry() const { return country_; }
  DWORD GetFormat(int row) const { return formats_[static_cast<size_t>(row)]; }

 private:
  // Whether a row takes part: a stored standard, and for HDMI a combo box in the layout.
  bool RowShown(int row) const;
  DWORD CardStandards() const;
  CString UserNation() const;

  CString keyName_;
  int country_ = 1;
  std::array<DWORD, kRowCount> formats_{};
};
