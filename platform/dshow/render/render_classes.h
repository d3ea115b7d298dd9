// The stock renderers' class table and their registration in this process: the five video
// renderer faces, the two audio renderer faces, the two line-21 decoders and the MPEG Audio
// Decoder. Later calls do nothing.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/com/unknown.h"

HRESULT RegisterRendererClasses();

CORVEXA_EXPORT_END
