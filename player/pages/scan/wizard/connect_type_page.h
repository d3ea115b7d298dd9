// Page 166: how the DVB-S device's dish is connected (one LNB, a positioner or a switch). Every
// entry starts the device's DVB-S set-up afresh; Next stores the choice and hands page 97 the
// input to set up first.
#pragma once

#include "player/pages/scan/wizard/wizard_dvbs_page.h"
#include "player/pages/scan/wizard/wizard_rules.h"

class CSettingWizardDvbsConnectTypePage : public CWizardDvbsPage {
 public:
  CSettingWizardDvbsConnectTypePage(int pageId, CPageLinker* linker) : CWizardDvbsPage(pageId, linker, 120, 120) {}

  void OnKeyDown(UINT key, UINT repeat, UINT flags) override { CVylPage::OnKeyDown(key, repeat, flags); }
  BOOL Activate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;

  int ChosenType() const { return chosen_; }
  const wizard::DvbsStep& Outgoing() const { return outgoing_; }
  void OnSave();

 protected:
  int FirstCtrl() const override { return 4120; }
  int LastCtrl() const override { return 3613; }

 private:
  void UpdateControls();
  int ComboType() const;

  int chosen_ = 0;
  wizard::DvbsStep outgoing_;
};
