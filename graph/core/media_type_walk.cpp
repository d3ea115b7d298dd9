/*
 * Walks a pin's media types one at a time and frees each as soon as the visitor has seen it, so a
 * visitor must copy whatever it wants to keep.
 */
#include "graph/core/media_type_walk.h"

#include "platform/com/comptr.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"

HRESULT VisitMediaTypes(IPin* pin, const std::function<bool(AM_MEDIA_TYPE*)>& visit) {
  ComPtr<IEnumMediaTypes> types;
  HRESULT hr = pin->EnumMediaTypes(&types);
  if (FAILED(hr)) return hr;
  if (!types) return E_FAIL;
  AM_MEDIA_TYPE* type = nullptr;
  while (types->Next(1, &type, nullptr) == S_OK && type) {
    bool stop = visit(type);
    DeleteMediaType(type);
    type = nullptr;
    if (stop) break;
  }
  return S_OK;
}

bool FirstMediaTypeIs(IPin* pin, const std::function<bool(const AM_MEDIA_TYPE*)>& test) {
  bool result = false;
  VisitMediaTypes(pin, [&](AM_MEDIA_TYPE* type) {
    result = test(type);
    return true;
  });
  return result;
}

const WAVEFORMATEX* WaveFormatOf(const AM_MEDIA_TYPE* type) {
  // The size is checked before the cast, so callers can read all WAVEFORMATEX fields; the result
  // points into the type's own block and dies with it.
  if (!type || type->formattype != FORMAT_WaveFormatEx || !type->pbFormat || type->cbFormat < sizeof(WAVEFORMATEX))
    return nullptr;
  return reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
}
