// The stock recording writers made creatable through CoCreateInstance in this process.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/unknown.h"

// Registers "AVI Mux", "WAV Dest" and "WM ASF Writer" once per process; later calls do nothing.
HRESULT RegisterRecordClassObjects();

CORVEXA_EXPORT_END
