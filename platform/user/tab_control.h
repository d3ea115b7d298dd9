// The tab control ("SysTabControl32", TCM_* in user_types.h): one row of tabs, fixed or
// text-sized, with an up-down child ("msctls_updown32") that scrolls the row when the tabs do
// not fit. Both classes are registered on first use.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/user/user_types.h"

#define WC_TABCONTROL u"SysTabControl32"
#define UPDOWN_CLASS u"msctls_updown32"

#define UDM_SETRANGE32 (WM_USER + 111)
#define UDM_GETRANGE32 (WM_USER + 112)
#define UDM_SETPOS32 (WM_USER + 113)
#define UDM_GETPOS32 (WM_USER + 114)

void RegisterTabControl();

CORVEXA_EXPORT_END
