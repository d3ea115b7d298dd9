// Debugger output. Text goes to a sink that tests can replace; by default it is written to stderr.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <functional>
#include <string_view>

#include "platform/win32/types.h"

using DebugOutputSink = std::function<void(std::u16string_view)>;

void OutputDebugStringW(LPCWSTR text);
// Narrow text is UTF-8.
void OutputDebugStringA(LPCSTR text);
// Installs a sink (null restores stderr) and returns the previous one.
DebugOutputSink SetDebugOutputSink(DebugOutputSink sink);

CORVEXA_EXPORT_END
