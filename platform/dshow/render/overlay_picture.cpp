#include "platform/dshow/render/overlay_picture.h"

#include <algorithm>

#include "platform/dshow/core/codes.h"
#include "platform/dshow/core/uuids.h"

bool IsOverlayPictureType(const CMediaType* type) {
  return *type->Type() == MEDIATYPE_Video && *type->Subtype() == MEDIASUBTYPE_ARGB32;
}

void SetOverlayPictureType(CMediaType* type, LONG width, LONG height) {
  const LONG bytes = width * height * 4;
  type->InitMediaType();
  type->SetType(&MEDIATYPE_Video);
  type->SetSubtype(&MEDIASUBTYPE_ARGB32);
  type->SetFormatType(&FORMAT_VideoInfo);
  type->SetSampleSize(bytes);
  VIDEOINFOHEADER v{};
  v.rcSource = {0, 0, width, height};
  v.rcTarget = v.rcSource;
  v.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  v.bmiHeader.biWidth = width;
  v.bmiHeader.biHeight = -height;  // top-down rows
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = 32;
  v.bmiHeader.biSizeImage = bytes;
  type->SetFormat(reinterpret_cast<const BYTE*>(&v), sizeof v);
}

HRESULT DecideOverlayPictureBuffers(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request, LONG pictureBytes) {
  ALLOCATOR_PROPERTIES want = *request, actual{};
  want.cbBuffer = std::max(want.cbBuffer, pictureBytes);
  want.cBuffers = std::max<LONG>(want.cBuffers, 4);
  if (want.cbAlign <= 0) want.cbAlign = 1;
  HRESULT hr = allocator->SetProperties(&want, &actual);
  if (FAILED(hr)) return hr;
  return actual.cbBuffer >= pictureBytes ? S_OK : E_FAIL;
}
