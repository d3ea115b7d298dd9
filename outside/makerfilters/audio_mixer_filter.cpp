/*
 * Silences 16-bit PCM audio, or copies one stereo side over the other, inside the sample's own
 * buffer. CheckInputType admits only mono or stereo at 16 bits, and Transform relies on that when
 * it steps through stereo frames of four bytes. The channel and mute settings are atomics, so
 * IAudioMixer calls can change them while samples flow; a change shows from the next Transform
 * that loads them.
 */
#include "outside/makerfilters/audio_mixer_filter.h"

#include <cstring>

#include "interfaces/maker_filter_classes.h"
#include "platform/dshow/base/ctransforminputpin.h"
#include "platform/dshow/core/media_types.h"
#include "platform/dshow/core/uuids.h"

CAudioMixerFilter::CAudioMixerFilter(HRESULT* phr)
    : CTransInPlaceFilter("CAudioMixerFilter", nullptr, CLSID_CorvexaAudioMixer, phr),
      m_interfaces(CLSID_CorvexaAudioMixer) {
  m_interfaces.AddForwarder<IAudioMixer>(GetOwner(), this);
}

HRESULT CAudioMixerFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (m_interfaces.Answers(riid)) return m_interfaces.Query(riid, ppv);
  return CTransInPlaceFilter::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT CAudioMixerFilter::CheckInputType(const CMediaType* type) {
  if (*type->Type() != MEDIATYPE_Audio || *type->Subtype() != MEDIASUBTYPE_PCM) return VFW_E_TYPE_NOT_ACCEPTED;
  // 16 bytes reach through wBitsPerSample, the last field read here, so a format block without
  // cbSize passes.
  if (*type->FormatType() != FORMAT_WaveFormatEx || type->FormatLength() < 16) return VFW_E_TYPE_NOT_ACCEPTED;
  auto* format = reinterpret_cast<const WAVEFORMATEX*>(type->Format());
  if (format->wBitsPerSample != 16 || format->nChannels < 1 || format->nChannels > 2) return VFW_E_TYPE_NOT_ACCEPTED;
  return S_OK;
}

HRESULT CAudioMixerFilter::Transform(IMediaSample* sample) {
  BYTE* data = nullptr;
  if (FAILED(sample->GetPointer(&data)) || !data) return S_OK;
  LONG length = sample->GetActualDataLength();
  if (length <= 0) return S_OK;
  // Tested before the channel, so mono and channel 2 are silenced too; zero is silence in signed
  // 16-bit PCM.
  if (m_mute.load()) {
    std::memset(data, 0, static_cast<size_t>(length));
    return S_OK;
  }
  auto* format = reinterpret_cast<const WAVEFORMATEX*>(m_pInput->CurrentMediaType().Format());
  LONG channel = m_channel.load();
  if (format->nChannels != 2 || channel == 2) return S_OK;
  // Each frame is left then right; copy the kept side over the other.
  size_t frames = static_cast<size_t>(length) / 4;
  // Bytes short of a whole frame stay as they are: a length of 10 gives 2 frames and leaves the
  // last 2 bytes. With channel 1 the pair (100, -50) becomes (-50, -50).
  for (size_t i = 0; i < frames; ++i) {
    int16_t pair[2];
    std::memcpy(pair, data + i * 4, 4);
    int16_t kept = pair[channel == 0 ? 0 : 1];
    pair[0] = pair[1] = kept;
    std::memcpy(data + i * 4, pair, 4);
  }
  return S_OK;
}

HRESULT CAudioMixerFilter::SetChannel(LONG code) {
  if (code < 0 || code > 2) return E_INVALIDARG;
  m_channel = code;
  return S_OK;
}

HRESULT CAudioMixerFilter::GetChannel(LONG* code) {
  if (!code) return E_POINTER;
  *code = m_channel.load();
  return S_OK;
}

HRESULT CAudioMixerFilter::SetMute(VARIANT_BOOL mute) {
  // Any nonzero value mutes, and GetMute reports it as VARIANT_TRUE: 1 set here reads back as -1.
  m_mute = mute != VARIANT_FALSE;
  return S_OK;
}

HRESULT CAudioMixerFilter::GetMute(VARIANT_BOOL* mute) {
  if (!mute) return E_POINTER;
  *mute = m_mute.load() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}
