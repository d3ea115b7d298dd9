// What the positioner page asks of the main window beyond IPageFrame: the current device's
// DiSEqC sender, a preview tune of a transponder and the signal it gives. The main window
// implements it beside IPageFrame; without it the page sends and tunes nothing.
#pragma once

#include "platform/win32/types.h"

class CVylPage;
namespace KORVAN::DEVICE {
class DiSEqCController;
}
namespace KORVAN::PROGRAM {
class BaseProgramInfo;
}

class IDishHost {
 public:
  virtual ~IDishHost() = default;

  // Null when the current device has none.
  virtual KORVAN::DEVICE::DiSEqCController* GetDishController() = 0;
  // The current device on its DVB-S input, previewing; called as the page opens.
  virtual void StartDishPreview() = 0;
  // Tunes the current device to the record for preview; false when the device refused.
  virtual bool TuneDish(const KORVAN::PROGRAM::BaseProgramInfo& program) = 0;
  // The current device's signal: false when none is present or it cannot be read.
  virtual bool GetDishSignal(INT* strength, INT* quality) = 0;
};

// The host of the page's frame; null when the frame offers none.
IDishHost* DishHostOf(const CVylPage& page);
