// The layer's own classes (graph manager, mapper, clock, stock filters and the stream-buffer
// engine's configuration, sink and source) made creatable through CoCreateInstance in this
// process.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/unknown.h"

// Registers the class objects once per process; later calls do nothing.
HRESULT RegisterStockClassObjects();

CORVEXA_EXPORT_END
