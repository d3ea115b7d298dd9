// Page 165: after a switch port's LNB page or a positioner scan, whether to set up another input
// (back to the satellite choice) or go on to the scan.
#pragma once

#include <memory>

#include "player/pages/scan/dish/dish_page.h"
#include "player/pages/scan/wizard/wizard_rules.h"

class CFont;

class CSettingWizardContinueNextPage : public CDishPage {
 public:
  CSettingWizardContinueNextPage(int pageId, CPageLinker* linker, int sourceType);
  ~CSettingWizardContinueNextPage() override;

  void SetParam(int param) override;
  BOOL Activate() override;
  void Deactivate() override;
  void OnCtrl(UINT controlId) override;

  const wizard::DvbsStep& Received() const { return received_; }

 private:
  int sourceType_;
  wizard::DvbsStep received_;
  std::unique_ptr<CFont> promptFont_;  // the prompt's own, from activation to deactivation
};
