// Page 103: the LNB of the input being set up; Next stores it and sends the wizard on to the
// scan, the positioner or, while switch ports remain, the continue page.
#pragma once

#include "player/pages/scan/dish/lnb_info.h"
#include "player/pages/scan/wizard/wizard_dvbs_page.h"
#include "player/pages/scan/wizard/wizard_rules.h"

class CSettingWizardDvbsLNBPage : public CWizardDvbsPage {
 public:
  CSettingWizardDvbsLNBPage(int pageId, CPageLinker* linker);

  void SetParam(int param) override;
  BOOL Activate() override;
  void Deactivate() override;
  BOOL OnMessage(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void OnCtrl(UINT controlId) override;

  const LnbInfo& Record() const { return lnb_; }
  int ConnectType() const { return connectType_; }
  int Subtitle() const { return subtitle_; }

 protected:
  int FirstCtrl() const override { return 3655; }
  int LastCtrl() const override { return 3668; }

 private:
  void OnBandChange();
  // The record as the fields show it.
  LnbInfo Shown() const;
  // False when the typed values are refused (the page says why and stays).
  bool SaveLnb();

  LnbInfo lnb_;
  wizard::DvbsStep received_;
  int connectType_ = 0;
  int input_ = 0;
  wizard::DvbsStep outgoing_;
};
