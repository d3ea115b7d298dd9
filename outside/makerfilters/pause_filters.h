// Internal to outside/makerfilters: the maker's Pause Video filter (passes video through, or holds
// it: no picture goes on while pass-through is 0) and Pause Audio filter (passes audio through;
// it only answers its two interfaces).
#pragma once

#include <atomic>

#include "outside/makerfilters/maker_interfaces.h"
#include "platform/dshow/base/ctransinplacefilter.h"

class CPauseVideoFilter final : public CTransInPlaceFilter {
 public:
  explicit CPauseVideoFilter(HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT Transform(IMediaSample*) override { return m_pass.load() ? S_OK : S_FALSE; }

  // IPauseVideo.
  HRESULT Method4() { return S_OK; }
  HRESULT Method5() { return S_OK; }
  HRESULT SetPassThrough(BOOL pass);

 private:
  MakerInterfaces m_interfaces;
  std::atomic<bool> m_pass{true};
};

class CPauseAudioFilter final : public CTransInPlaceFilter {
 public:
  explicit CPauseAudioFilter(HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT Transform(IMediaSample*) override { return S_OK; }

 private:
  MakerInterfaces m_interfaces;
};
