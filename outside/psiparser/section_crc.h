// The section CRC lives with the transport-stream core; this name stays for older includes.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/mpegts/crc32.h"

CORVEXA_EXPORT_END
