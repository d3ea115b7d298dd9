// CRC-32/MPEG-2 (polynomial 0x04C11DB7, initial 0xFFFFFFFF, no reflection, no final xor): the
// CRC of PSI/SI sections. Over a whole section, CRC field included, it is 0.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <cstddef>

#include "platform/win32/types.h"

DWORD Crc32Mpeg2(const BYTE* data, size_t size);

CORVEXA_EXPORT_END
