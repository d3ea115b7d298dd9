// The mouse cursor: the system shapes by their ids, one current cursor per process (there is
// no pointer picture of our own; a presenter may show the shape the handle names).
#pragma once

#include "platform/user/user_types.h"

CORVEXA_EXPORT_BEGIN
// A system cursor (instance null, IDC_*): its handle; null for anything else.
HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
// Sets the current cursor and answers the one before.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
CORVEXA_EXPORT_END
