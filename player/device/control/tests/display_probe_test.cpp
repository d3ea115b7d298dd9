// The display probe on this system's renderers: their input pins offer no video accelerator, so
// the probe reports the VMR bits of the first size and the control layer 27.
#include <gtest/gtest.h>

#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "player/device/control/display_probe.h"

using namespace KORVAN::CONTROL;

TEST(DisplayProbeTest, RenderersWithoutAcceleratorAnswerTheVmrBits) {
  setenv("CORVEXA_HEADLESS", "1", 1);
  RegisterStockClassObjects();
  RegisterRendererClasses();
  RendererDisplayProbe probe;
  EXPECT_EQ(probe.ProbeDxvaSupport(1920, 1080, kDxvaOverlay | kDxvaVmr7 | kDxvaVmr9), kDxvaVmr7Bit | kDxvaVmr9Bit);
  EXPECT_EQ(ProbeDxvaAtTwoSizes(probe, kDxvaOverlay | kDxvaVmr7 | kDxvaVmr9), 27);
  EXPECT_EQ(ProbeDxvaAtTwoSizes(probe, kDxvaVmr7 | kDxvaVmr9), 27);
}
