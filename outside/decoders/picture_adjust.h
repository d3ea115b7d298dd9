// What the Video Decoder and the H.264 decoder do to a decoded I420 picture before they send
// it: the ProcAmp's brightness, contrast, hue and saturation, and deinterlacing.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/render/av_decoder.h"

// Ranges as GetRange reports them: brightness -100..100 (added to luma), contrast and
// saturation 0..200 percent, hue -180..180 degrees.
struct ProcAmpSettings {
  LONG brightness = 0;
  LONG contrast = 100;
  LONG hue = 0;
  LONG saturation = 100;
  bool IsNeutral() const { return brightness == 0 && contrast == 100 && hue == 0 && saturation == 100; }
};

// Deinterlace modes: 0 off, 1 line doubling (the top field fills the picture), 2 field blend,
// 3 field blend on pictures the stream marks interlaced only.
inline constexpr LONG kDeinterlaceOff = 0;
inline constexpr LONG kDeinterlaceLineDouble = 1;
inline constexpr LONG kDeinterlaceBlend = 2;
inline constexpr LONG kDeinterlaceAuto = 3;

void ApplyProcAmp(const ProcAmpSettings& settings, DecodedPicture& picture);
void Deinterlace(LONG mode, DecodedPicture& picture);

CORVEXA_EXPORT_END
