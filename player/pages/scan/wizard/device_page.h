// Page 95: the device the wizard sets up next (taken from the run's list on the first visit and
// kept through Back and Next) and up to five devices still waiting; with none left, only Finish.
#pragma once

#include "player/pages/scan/dish/dish_page.h"

class CSettingWizardDevicePage : public CDishPage {
 public:
  CSettingWizardDevicePage(int pageId, CPageLinker* linker) : CDishPage(pageId, linker) {}

  BOOL Activate() override;
  void Deactivate() override;

  int Device() const { return device_; }
  static constexpr int kWaitingLabels[5] = {3828, 3829, 3830, 3831, 5018};

 private:
  int device_ = -1;
  bool taken_ = false;
};
