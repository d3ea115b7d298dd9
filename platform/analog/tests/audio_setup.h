// The graph library's audio format set-up on a capture pin, as its callers run it: match,
// verify, fall back by channels and rate, else rewrite the first PCM type.
#pragma once

#include <cstring>

#include "platform/analog/analog_interfaces.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"

namespace {

// Rewriting leaves the first type's alignment as the pin offered it.
HRESULT SetAudioPinFormat(IPin* pin, WORD channels, DWORD rate, WORD bits) {
  auto firstType = [&](WAVEFORMATEX* out) {
    ComPtr<IEnumMediaTypes> types;
    pin->EnumMediaTypes(&types);
    AM_MEDIA_TYPE* mt = nullptr;
    if (types->Next(1, &mt, nullptr) != S_OK) return false;
    const bool pcm = mt->formattype == FORMAT_WaveFormatEx;
    if (pcm) std::memcpy(out, mt->pbFormat, sizeof(WAVEFORMATEX));
    DeleteMediaType(mt);
    return pcm;
  };
  ComPtr<IAMStreamConfig> config;
  pin->QueryInterface(IID_PPV_ARGS(&config));
  for (int pass = 0; pass < 2; ++pass) {
    ComPtr<IEnumMediaTypes> types;
    pin->EnumMediaTypes(&types);
    AM_MEDIA_TYPE* mt = nullptr;
    while (types->Next(1, &mt, nullptr) == S_OK) {
      auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
      const bool match = wfx->nChannels == channels && wfx->nSamplesPerSec == rate && (pass == 1 || wfx->wBitsPerSample == bits);
      if (match) config->SetFormat(mt);
      DeleteMediaType(mt);
      if (match) break;
    }
    WAVEFORMATEX now{};
    if (firstType(&now) && now.nChannels == channels && now.nSamplesPerSec == rate && (pass == 1 || now.wBitsPerSample == bits))
      return S_OK;
  }
  AM_MEDIA_TYPE* mt = nullptr;
  ComPtr<IEnumMediaTypes> types;
  pin->EnumMediaTypes(&types);
  if (types->Next(1, &mt, nullptr) != S_OK) return E_FAIL;
  auto* wfx = reinterpret_cast<WAVEFORMATEX*>(mt->pbFormat);
  wfx->nChannels = channels;
  wfx->nSamplesPerSec = rate;
  wfx->wBitsPerSample = bits;
  wfx->nAvgBytesPerSec = rate * bits * channels / 8;
  const HRESULT set = config->SetFormat(mt);
  DeleteMediaType(mt);
  WAVEFORMATEX now{};
  return SUCCEEDED(set) && firstType(&now) && now.nChannels == channels && now.nSamplesPerSec == rate ? S_OK : E_FAIL;
}

}  // namespace
