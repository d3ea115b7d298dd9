// Where a picture goes in the area it is drawn into when its shape is kept: the largest
// rectangle of the picture's display aspect inside the area, centred (bars left and right on a
// wider area, above and below on a taller one). And a rectangle of one picture moved onto a
// picture of another size.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/win32/types.h"

// `area` itself when the aspect or the area is empty.
RECT FitPictureRect(const RECT& area, LONG aspectX, LONG aspectY);

// `rect`, given on a `fromWidth` x `fromHeight` picture, as the same share of a `toWidth` x
// `toHeight` one (edges rounded to the nearest pixel, inside the new picture); `rect` itself when
// either size is empty.
RECT ScalePictureRect(const RECT& rect, LONG fromWidth, LONG fromHeight, LONG toWidth, LONG toHeight);

CORVEXA_EXPORT_END
