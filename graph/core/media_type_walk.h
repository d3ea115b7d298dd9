// Internal to graph/core: one walk over a pin's media types, for the audio device and encoder
// lists and the stock catalogue's format set-up.
#pragma once

#include <functional>

#include "platform/dshow/core/filter_interfaces.h"

// Each media type of the pin in order until `visit` answers true; an enumeration failure comes
// back, otherwise S_OK.
HRESULT VisitMediaTypes(IPin* pin, const std::function<bool(AM_MEDIA_TYPE*)>& visit);

// Whether the pin's first media type passes `test` (false for a pin with none).
bool FirstMediaTypeIs(IPin* pin, const std::function<bool(const AM_MEDIA_TYPE*)>& test);

// The type's wave format; null for another format or a format block too short for one.
const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE* type);
