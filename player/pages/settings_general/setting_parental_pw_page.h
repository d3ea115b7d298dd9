// CSettingParentalControlPWPage (page 121): the password in front of the parental settings. The
// first visit (or argument 1, the change from the rating-system menu) sets a new password twice;
// later visits ask for it. Success replaces the page by the rating-system menu (130).
#pragma once

#include "player/ui/pages/vyl_page.h"

class CVylConfigure;

class CSettingParentalControlPWPage : public CVylPage {
 public:
  CSettingParentalControlPWPage(int pageId, CPageLinker* linker) : CVylPage(pageId, linker) {}

  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT id) override;

 private:
  CVylConfigure* Store() const;
  bool IsChangeMode() const { return reinterpret_cast<intptr_t>(GetActivationArgument()) == 1; }
  // The stored password; empty when there is none (an empty stored text counts as none).
  CString StoredPassword(bool* present) const;
  bool Verify();
};
