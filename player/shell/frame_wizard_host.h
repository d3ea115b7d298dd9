// What the first-run wizard's pages ask of the main window: the waiting devices' cards, the
// current device's card and the device paired with it. CMainFrame derives from it; its own
// TakeNextWizardDevice answers the interface's.
#pragma once

#include "player/pages/scan/wizard/wizard_host.h"

class CMainFrame;

class CFrameWizardHost : public IWizardHost {
 public:
  std::vector<KORVAN::DEVICE::CardInfo> GetWaitingWizardCards() override;
  bool GetCurrentCard(KORVAN::DEVICE::CardInfo* card) override;
  CString GetPartnerDeviceName() override;

 private:
  CMainFrame& Frame();
};
