// CSettingParentalControlAdvPage (page 123): the levels at which the five content sub-ratings
// (FV, D, L, S, V) block a programme, for the US TV level the rating page chose.
#pragma once

#include <array>

#include "player/pages/settings_general/parental_tables.h"
#include "player/ui/pages/vyl_page.h"

class CVylConfigure;

class CSettingParentalControlAdvPage : public CVylPage {
 public:
  CSettingParentalControlAdvPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}
  ~CSettingParentalControlAdvPage() override = default;

  void OnEnter() override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT id) override;

  const std::array<DWORD, settings_general::kSubRatingCount>& GetSelections() const { return selections_; }

 private:
  CVylConfigure* Store() const;
  // The level being edited; 3 when it cannot be read.
  int CurrentLevel() const;

  std::array<DWORD, settings_general::kSubRatingCount> selections_{};
};
