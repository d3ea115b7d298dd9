// Page 96: the kind of switch in front of the DVB-S device (none, A, B, A + B, DiSEqC). Built by
// id only: no page of the wizard puts it in the sequence.
#pragma once

#include "player/pages/scan/wizard/wizard_dvbs_page.h"

class CSettingWizardDvbsSwitchTypePage : public CWizardDvbsPage {
 public:
  CSettingWizardDvbsSwitchTypePage(int pageId, CPageLinker* linker) : CWizardDvbsPage(pageId, linker, 106, 120) {}

  BOOL Activate() override;
  void OnCtrl(UINT controlId) override;

 protected:
  int FirstCtrl() const override { return 3565; }
  int LastCtrl() const override { return 3613; }

 private:
  int switchType_ = 0;
};

// Page 98: two choices that lead on to pages 99, 101 or 103 (by id only, like page 96).
class CSettingWizardDvbsUserOptionPage : public CWizardDvbsPage {
 public:
  CSettingWizardDvbsUserOptionPage(int pageId, CPageLinker* linker) : CWizardDvbsPage(pageId, linker, 106, 120) {}

  void SetParam(int param) override;
  BOOL Activate() override;
  void OnCtrl(UINT controlId) override;

 protected:
  int FirstCtrl() const override { return 3636; }
  int LastCtrl() const override { return 3637; }

 private:
  int received_[2] = {0, 0};
  int mode_ = 0;
  int option_ = 0;
};
