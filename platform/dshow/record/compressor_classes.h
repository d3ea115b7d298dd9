// The compressor categories of the system device enumerator (audio: the installed ACM-style
// compressors by name; video: the MPEG-4 Part 2 compressor), the ACM Wrapper by class id, and
// the "LAME Audio Encoder" registered by name with the filter mapper.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/unknown.h"

// Once per process; later calls do nothing.
HRESULT RegisterCompressorClasses();

CORVEXA_EXPORT_END
