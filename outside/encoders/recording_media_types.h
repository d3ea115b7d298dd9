// Wave format tags of the recording chains (their subtypes are in the media-graph layer).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/core/uuids.h"

inline constexpr WORD kWaveFormatPcm = 0x0001;
inline constexpr WORD kWaveFormatMpeg = 0x0050;
inline constexpr WORD kWaveFormatMp3 = 0x0055;
inline constexpr WORD kWaveFormatAc3 = 0x2000;

CORVEXA_EXPORT_END
