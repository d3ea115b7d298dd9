// ISamplePicture: a sample that carries a decoded I420 picture by reference, in the planes its
// producer made it in, so a reader that takes planes (the video renderer) converts straight from
// them and nobody copies the picture into the sample. A reader that asks the sample for its bytes
// (GetPointer) gets them packed into its buffer at that moment, rows without padding, as if the
// producer had written them; from then on the buffer is the picture and the reference is gone.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <memory>

#include "platform/dshow/core/streaming_interfaces.h"

// Y, U, V; the chroma planes are half the size rounded up.
struct SamplePlanes {
  const BYTE* data[3] = {};
  int stride[3] = {};
  int width = 0;
  int height = 0;
};

// Bytes of the picture packed without padding, as GetPointer gives it; 0 for no picture.
inline LONG PackedPictureBytes(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  const LONG chroma = static_cast<LONG>((width + 1) / 2) * ((height + 1) / 2);
  return static_cast<LONG>(width) * height + 2 * chroma;
}

DS_GUID(IID_ISamplePicture, 0x6C1F3A52, 0x9D47, 0x4E0B, 0xA8, 0x13, 0x5E, 0x27, 0xC4, 0x90, 0x1B, 0x6D);

struct ISamplePicture : IUnknown {
  // The sample's data is now `planes`, kept alive by `owner` until the sample goes back to its
  // allocator or is packed; its actual length becomes the packed size, which must fit its buffer.
  virtual HRESULT SetPicture(const SamplePlanes& planes, std::shared_ptr<const void> owner) = 0;
  // The planes and a reference that keeps them alive for as long as the caller holds it;
  // S_FALSE when the sample's bytes are in its buffer only.
  virtual HRESULT GetPicture(SamplePlanes* planes, std::shared_ptr<const void>* owner) = 0;

 protected:
  ~ISamplePicture() = default;
};

COM_INTERFACE(ISamplePicture, IID_ISamplePicture);

CORVEXA_EXPORT_END
