// Internal to outside/makerfilters: CImageMixerFilter, the maker's Image Mixer. The video passes
// in place; every shown OSD item the player appended is laid over each frame (OsdMixer). The OSD
// operations by position: 3 count, 4 place, 6 append (record, index out), 8 update
// (index, picture, place), 9 show (index, flag), 11 and 12 the design size, 13 clear, 14 clear
// all; 15 and 16 the aspect mode it keeps.
#pragma once

#include <atomic>

#include "outside/makerfilters/maker_interfaces.h"
#include "outside/makerfilters/osd_mixer.h"
#include "platform/dshow/base/ctransinplacefilter.h"

class CImageMixerFilter final : public CTransInPlaceFilter {
 public:
  explicit CImageMixerFilter(HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT Transform(IMediaSample* sample) override;

  // IImageMixer.
  HRESULT OsdOperation3(LONG_PTR a);
  HRESULT OsdOperation4(LONG_PTR a, LONG_PTR b);
  HRESULT OsdOperation5(LONG_PTR a, LONG_PTR b, LONG_PTR c);
  HRESULT OsdOperation6(LONG_PTR a, LONG_PTR b);
  HRESULT OsdOperation7(LONG_PTR a, LONG_PTR b);
  HRESULT OsdOperation8(LONG_PTR a, LONG_PTR b, LONG_PTR c);
  HRESULT OsdOperation9(LONG_PTR a, LONG_PTR b);
  HRESULT OsdOperation10(LONG_PTR a, LONG_PTR b);
  HRESULT OsdOperation11(LONG_PTR a, LONG_PTR b);
  HRESULT OsdOperation12(LONG_PTR a, LONG_PTR b);
  HRESULT OsdOperation13(LONG_PTR a);
  HRESULT OsdOperation14();
  HRESULT GetAspectMode(LONG* mode);
  HRESULT SetAspectMode(LONG mode);

  OsdMixer& Mixer() { return m_mixer; }

 private:
  MakerInterfaces m_interfaces;
  OsdMixer m_mixer;
  std::atomic<LONG> m_aspectMode{0};
};
