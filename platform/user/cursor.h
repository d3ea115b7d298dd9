// The mouse cursor's display count and the stock cursors. The count starts at 0; the cursor
// shows while it is 0 or more. The presenter follows it on the real screen.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/user/user_types.h"

#define IDC_ARROW MAKEINTRESOURCEW(32512)

// Raises (TRUE) or lowers the display count by one and returns the new count.
INT ShowCursor(BOOL show);
// Whether the count is 0 or more.
bool IsCursorShown();
// The stock cursors (IDC_ARROW) of a null instance; null for anything else.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);

CORVEXA_EXPORT_END
