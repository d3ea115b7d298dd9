// The picture the caption, subtitle and teletext decoders hand the renderer's overlay streams:
// top-down ARGB32 of a fixed size per decoder.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/dshow/core/cmediatype.h"
#include "platform/dshow/core/filter_interfaces.h"

class CBaseOutputPin;

bool IsOverlayPictureType(const CMediaType* type);
// The type with its VIDEOINFOHEADER for a width x height picture.
void SetOverlayPictureType(CMediaType* type, LONG width, LONG height);
// At least four buffers of one picture each.
HRESULT DecideOverlayPictureBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, LONG pictureBytes);
// Delivers a picture drawn as R, G, B, A bytes (libzvbi's order) as the overlay's B, G, R, A,
// stamped with start when given. A buffer too small for the picture is skipped (S_OK).
HRESULT DeliverRgbaOverlayPicture(CBaseOutputPin* pin, const BYTE* rgba, LONG pictureBytes,
                                  const REFERENCE_TIME* start);

CORVEXA_EXPORT_END
