// The display-acceleration probe: which renderers take a DXVA MPEG-2 connection. Behind an
// interface so the control layer can be tested with scripted answers.
#pragma once

#include "platform/win32/types.h"

namespace KORVAN::CONTROL {

// Renderer selection flags and result bits.
enum DxvaRenderer : INT { kDxvaOverlay = 1, kDxvaVmr7 = 2, kDxvaVmr9 = 4 };
enum DxvaResult : INT { kDxvaProbed = 1, kDxvaHighDefinition = 2, kDxvaOverlayBit = 4, kDxvaVmr7Bit = 8, kDxvaVmr9Bit = 16 };

class DisplayProbe {
 public:
  virtual ~DisplayProbe() = default;
  // Bits 2 to 4 for the renderers of `flags` at that size.
  virtual INT ProbeDxvaSupport(INT width, INT height, INT flags) = 0;
};

// 1920x1080 first (bits 0 and 1 with its answer), then 768x576 (bit 0).
INT ProbeDxvaAtTwoSizes(DisplayProbe& probe, INT flags);

// The probe on this system's renderers: a graph with the video renderer, whose input pin offers
// no video accelerator, so the renderer flags are all it can answer.
class RendererDisplayProbe : public DisplayProbe {
 public:
  INT ProbeDxvaSupport(INT width, INT height, INT flags) override;
};

}  // namespace KORVAN::CONTROL
