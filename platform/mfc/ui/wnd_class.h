// The framework's generic window classes, for windows created without a class of their own
// (controls whose creator uses the framework's creation, as the guide grid and the tree do).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/user/user_types.h"

// The name of a window class with these class styles and the framework's window procedure,
// registered on first use; one class per style set for the whole process.
LPCWSTR AfxRegisterWndClass(UINT classStyle);

CORVEXA_EXPORT_END
