// Internal to outside/makerfilters: CDownScaleFilter, the maker's DownScale filter on libswscale:
// the picture at its own size (mode 0, or a mode it does not know), at 320x240 (mode 4), or at
// the size set through IDownScaleSize (modes 3 and 5; 640x480 until one is set), in the input's
// pixel format. The output size is fixed when the output connects.
#pragma once

#include <mutex>

#include "outside/makerfilters/maker_interfaces.h"
#include "outside/makerfilters/video_frames.h"
#include "platform/dshow/base/ctransformfilter.h"

class CDownScaleFilter final : public CTransformFilter {
 public:
  explicit CDownScaleFilter(HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT CheckTransform(const CMediaType* in, const CMediaType* out) override;
  HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* properties) override;
  HRESULT GetMediaType(int position, CMediaType* type) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* type) override;
  HRESULT Transform(IMediaSample* in, IMediaSample* out) override;

  // IDownScaleMode, IDownScaleSize.
  HRESULT SetMode(LONG mode);
  HRESULT GetMode(LONG* mode);
  HRESULT SetSize(LONG width, LONG height);
  HRESULT GetSize(LONG* width, LONG* height);

 private:
  // The output size for an input of this size, in the current mode.
  void targetSize(LONG inWidth, LONG inHeight, LONG* width, LONG* height);

  MakerInterfaces m_interfaces;
  std::mutex m_settings;
  LONG m_mode = 0;
  LONG m_width = 640;
  LONG m_height = 480;
  VideoPicture m_in;
  VideoPicture m_out;
  PictureConverter m_converter;
};
