// Where a picture goes in the area it is drawn into when its shape is kept: the largest
// rectangle of the picture's display aspect inside the area, centred (bars left and right on a
// wider area, above and below on a taller one).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/win32/types.h"

// `area` itself when the aspect or the area is empty.
RECT FitPictureRect(const RECT& area, LONG aspectX, LONG aspectY);

CORVEXA_EXPORT_END
