// Internal to outside/makerfilters: CAudioMixerFilter, the maker's Audio Mixer Filter on 16-bit
// PCM: channel 0 plays the left channel on both sides, 1 the right, 2 both as they are; mute
// silences the samples. Mono passes as it is unless muted.
#pragma once

#include <atomic>

#include "outside/makerfilters/maker_interfaces.h"
#include "platform/dshow/base/ctransinplacefilter.h"

class CAudioMixerFilter final : public CTransInPlaceFilter {
 public:
  explicit CAudioMixerFilter(HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT CheckInputType(const CMediaType* type) override;
  HRESULT Transform(IMediaSample* sample) override;

  // IAudioMixer.
  HRESULT SetChannel(LONG code);
  HRESULT GetChannel(LONG* code);
  HRESULT SetMute(VARIANT_BOOL mute);
  HRESULT GetMute(VARIANT_BOOL* mute);

 private:
  MakerInterfaces m_interfaces;
  std::atomic<LONG> m_channel{2};
  std::atomic<bool> m_mute{false};
};
