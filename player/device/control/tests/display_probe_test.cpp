// The display probe on this system's renderers: their input pins offer no video accelerator, so
// the probe reports the VMR bits the flags ask for, and the control layer 27. The two-size walk is
// checked on a scripted probe: which sizes it asks, in which order, and the bits it adds.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/dshow/graph/stock_classes.h"
#include "platform/dshow/render/render_classes.h"
#include "player/device/control/display_probe.h"

using namespace KORVAN::CONTROL;

namespace {

void RegisterRenderers() {
  setenv("CORVEXA_HEADLESS", "1", 1);
  RegisterStockClassObjects();
  RegisterRendererClasses();
}

// Answers per size as scripted and remembers what it was asked.
class ScriptedProbe : public DisplayProbe {
 public:
  ScriptedProbe(INT highDefinition, INT standard) : highDefinition_(highDefinition), standard_(standard) {}
  INT ProbeDxvaSupport(INT width, INT height, INT flags) override {
    asked.push_back({width, height});
    flagsSeen.push_back(flags);
    return width == 1920 ? highDefinition_ : standard_;
  }
  std::vector<std::pair<INT, INT>> asked;
  std::vector<INT> flagsSeen;

 private:
  INT highDefinition_, standard_;
};

}  // namespace

TEST(DisplayProbeTest, RenderersWithoutAcceleratorAnswerTheVmrBits) {
  RegisterRenderers();
  RendererDisplayProbe probe;
  EXPECT_EQ(probe.ProbeDxvaSupport(1920, 1080, kDxvaOverlay | kDxvaVmr7 | kDxvaVmr9), kDxvaVmr7Bit | kDxvaVmr9Bit);
  EXPECT_EQ(ProbeDxvaAtTwoSizes(probe, kDxvaOverlay | kDxvaVmr7 | kDxvaVmr9), 27);
  EXPECT_EQ(ProbeDxvaAtTwoSizes(probe, kDxvaVmr7 | kDxvaVmr9), 27);
}

// Each renderer flag stands for its own bit only; the overlay mixer never answers one (it has no
// accelerator to ask), and flags naming no VMR answer nothing, so the two-size walk gives 0 and
// the control layer reads "not probed".
TEST(DisplayProbeTest, EachFlagAnswersItsOwnBitOnly) {
  RegisterRenderers();
  struct Case {
    INT flags;
    INT bits;   // at 1920x1080
    INT walk;   // ProbeDxvaAtTwoSizes
  };
  constexpr Case kCases[] = {
      {0, 0, 0},
      {kDxvaOverlay, 0, 0},
      {kDxvaVmr7, kDxvaVmr7Bit, kDxvaVmr7Bit | kDxvaProbed | kDxvaHighDefinition},
      {kDxvaVmr9, kDxvaVmr9Bit, kDxvaVmr9Bit | kDxvaProbed | kDxvaHighDefinition},
      {kDxvaOverlay | kDxvaVmr9, kDxvaVmr9Bit, kDxvaVmr9Bit | kDxvaProbed | kDxvaHighDefinition},
      {kDxvaOverlay | kDxvaVmr7, kDxvaVmr7Bit, kDxvaVmr7Bit | kDxvaProbed | kDxvaHighDefinition},
  };
  RendererDisplayProbe probe;
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "flags " << c.flags);
    const INT bits = probe.ProbeDxvaSupport(1920, 1080, c.flags);
    EXPECT_EQ(bits, c.bits);
    EXPECT_EQ(bits & kDxvaOverlayBit, 0);
    EXPECT_EQ(ProbeDxvaAtTwoSizes(probe, c.flags), c.walk);
  }
}

// The walk asks 1920x1080 first and stops there on an answer (high definition); only a silent
// first size makes it ask 768x576, whose answer is marked probed but not high definition.
TEST(DisplayProbeTest, TheTwoSizeWalkAsksStandardDefinitionOnlyAfterASilentFirstSize) {
  struct Case {
    INT highDefinition, standard;
    INT result;
    size_t asked;
  };
  constexpr Case kCases[] = {
      {kDxvaVmr9Bit, kDxvaVmr7Bit, kDxvaVmr9Bit | kDxvaProbed | kDxvaHighDefinition, 1},
      {0, kDxvaVmr7Bit, kDxvaVmr7Bit | kDxvaProbed, 2},
      {0, 0, 0, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.highDefinition << "/" << c.standard);
    ScriptedProbe probe(c.highDefinition, c.standard);
    EXPECT_EQ(ProbeDxvaAtTwoSizes(probe, kDxvaVmr7 | kDxvaVmr9), c.result);
    ASSERT_EQ(probe.asked.size(), c.asked);
    EXPECT_EQ(probe.asked[0], std::make_pair(INT{1920}, INT{1080}));
    if (c.asked > 1) EXPECT_EQ(probe.asked[1], std::make_pair(INT{768}, INT{576}));
    for (INT flags : probe.flagsSeen) EXPECT_EQ(flags, kDxvaVmr7 | kDxvaVmr9);
  }
}
