// Registration of the maker's recording filters in this process.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/unknown.h"

// Registers the class objects of the Video Encoder, Audio Encoder, Multiplexer, AAC encoder,
// H.264/AVC encoder and MP4 multiplexer under their class ids, once per process; later calls do nothing. Callers then create them with
// CoCreateInstance.
HRESULT RegisterRecordingFilters();

CORVEXA_EXPORT_END
