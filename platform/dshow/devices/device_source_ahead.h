// A source listed ahead of a category's other sources, for a caller that must stand in for the
// first device of a category (a test's filter where the stock one would be found first).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/devices/device_enum.h"

// As RegisterDeviceSource, but its devices come before those of every other source of the
// category (the latest such source first); RevokeDeviceSource takes it away.
DWORD RegisterDeviceSourceAhead(REFGUID category, DeviceSource source);

CORVEXA_EXPORT_END
