// What the positioner page asks of the main window: the current device's DiSEqC sender, its
// DVB-S preview, a preview tune and the signal. CMainFrame derives from it.
#pragma once

#include "player/pages/scan/dish/dish_host.h"

class CMainFrame;

class CFrameDishHost : public IDishHost {
 public:
  KORVAN::DEVICE::DiSEqCController* GetDishController() override;
  void StartDishPreview() override;
  bool TuneDish(const KORVAN::PROGRAM::BaseProgramInfo& program) override;
  bool GetDishSignal(INT* strength, INT* quality) override;

 private:
  CMainFrame& Frame();
};
