// Telling the windows of a change of the display that the screen already holds.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/user/user_types.h"

// Every top-level window hears WM_DISPLAYCHANGE (32 bits per pixel, the screen's size as it is
// now): after the display took a new size.
void AnnounceDisplayChange();

CORVEXA_EXPORT_END
