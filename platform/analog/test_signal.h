// What the virtual analog card sends: a moving test picture with a frame counter in packed 4:2:2
// (YUY2 or UYVY), a sine tone in PCM, and black with silence when there is no signal.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstdint>

#include "platform/dshow/core/media_types.h"

// The tuner shows colour bars, composite a grey ramp, the first S-Video a checkerboard, the second
// grey stripes: a viewer sees at once which input is routed.
enum class PictureKind { Bars, Ramp, Checkerboard, Stripes, NoSignal };

// Draws frame `frame` (the counter printed top left) into a picture of `stride` bytes per row.
void DrawTestPicture(BYTE* picture, const GUID& subtype, int width, int height, int stride, PictureKind kind,
                     uint64_t frame);

// Fills `frames` sample frames of 8- or 16-bit PCM with a tone of `hz` (0: silence) starting at
// sample `firstSample`, so consecutive buffers join without a click.
void FillTone(BYTE* samples, uint64_t frames, const WAVEFORMATEX& format, double hz, uint64_t firstSample);

CORVEXA_EXPORT_END
