// Private to graph/core's tests: PCM wave formats and a one-pin filter whose output pin offers
// them, for the format set-up of the audio device and the stock catalogue.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "platform/analog/analog_interfaces.h"
#include "platform/dshow/base/cbasefilter.h"
#include "platform/dshow/base/cbaseoutputpin.h"
#include "platform/dshow/core/uuids.h"

namespace {

// Gives a test a filter with one audio output pin whose wave formats sit in a public vector. The
// media type enumeration and the stream capabilities both read that vector, so a test fills it
// first and then runs the code under test against the pin. SetFormat logs each wave it is handed
// and puts an accepted one in front, where position 0 shows it next. Two flags vary the script:
// one hides IAMStreamConfig, the other admits formats that were not offered.
DS_GUID(CLSID_ScriptedAudio, 0x6A1B0C11, 0x3333, 0x4333, 0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x78);

// Two channels of 16 bits give a block of 4 bytes, and at 48000 Hz 192000 bytes a second. cbSize
// stays zero, which matters because SetFormat compares whole structures.
inline WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
  WAVEFORMATEX w{};
  w.wFormatTag = 1;
  w.nChannels = channels;
  w.nSamplesPerSec = rate;
  w.wBitsPerSample = bits;
  w.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  w.nAvgBytesPerSec = rate * w.nBlockAlign;
  return w;
}

// An output pin offering wave types; SetFormat puts the set type first, when the script lets it.
class ScriptedAudioPin final : public CBaseOutputPin, public IAMStreamConfig {
 public:
  ScriptedAudioPin(CBaseFilter* filter, CCritSec* lock, HRESULT* hr) : CBaseOutputPin("audio", filter, lock, hr, u"Audio") {}
  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override {
    if (riid == IID_IAMStreamConfig && withConfig) return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    return CBaseOutputPin::NonDelegatingQueryInterface(riid, ppv);
  }
  HRESULT CheckMediaType(const CMediaType*) override { return S_OK; }
  HRESULT GetMediaType(int position, CMediaType* type) override {
    if (position < 0) return E_INVALIDARG;
    // With two formats, positions 0 and 1 answer and 2 ends the list. The end is a success code,
    // so a caller has to compare with S_OK.
    if (position >= static_cast<int>(formats.size())) return VFW_S_NO_MORE_ITEMS;
    type->InitMediaType();
    type->SetType(&MEDIATYPE_Audio);
    type->SetSubtype(&MEDIASUBTYPE_PCM);
    type->SetFormatType(&FORMAT_WaveFormatEx);
    type->SetFormat(reinterpret_cast<const BYTE*>(&formats[position]), sizeof(WAVEFORMATEX));
    return S_OK;
  }
  HRESULT DecideBufferSize(IMemAllocator*, ALLOCATOR_PROPERTIES*) override { return E_NOTIMPL; }

  HRESULT SetFormat(AM_MEDIA_TYPE* type) override {
    const auto* wave = reinterpret_cast<const WAVEFORMATEX*>(type->pbFormat);
    // Logged before the check, so refused formats appear in setCalls too.
    setCalls.push_back(*wave);
    if (!acceptsAny) {
      bool offered = false;
      // A difference in any field, even the derived byte rate, makes the wave count as not
      // offered.
      for (const auto& f : formats) offered |= std::memcmp(&f, wave, sizeof f) == 0;
      if (!offered) return E_FAIL;
    }
    // The older entry stays: setting B on {A, B} leaves {B, A, B}, and the capability count grows
    // from 2 to 3.
    formats.insert(formats.begin(), *wave);
    return S_OK;
  }
  HRESULT GetFormat(AM_MEDIA_TYPE**) override { return E_NOTIMPL; }
  HRESULT GetNumberOfCapabilities(int32_t* count, int32_t* size) override {
    *count = static_cast<int32_t>(formats.size());
    *size = sizeof(AUDIO_STREAM_CONFIG_CAPS);
    return S_OK;
  }
  HRESULT GetStreamCaps(int32_t index, AM_MEDIA_TYPE** type, BYTE*) override {
    CMediaType media;
    GetMediaType(index, &media);
    *type = CreateMediaType(&media);
    return S_OK;
  }

  std::vector<WAVEFORMATEX> formats;
  std::vector<WAVEFORMATEX> setCalls;
  bool withConfig = true;
  bool acceptsAny = false;  // a pin that takes rewritten formats
};

class ScriptedAudioFilter final : public CBaseFilter {
 public:
  ScriptedAudioFilter() : CBaseFilter("scripted audio", nullptr, &lock_, CLSID_ScriptedAudio) {
    HRESULT hr = S_OK;
    pin_ = std::make_unique<ScriptedAudioPin>(this, &lock_, &hr);
  }
  int GetPinCount() override { return 1; }
  CBasePin* GetPin(int n) override { return n == 0 ? pin_.get() : nullptr; }
  ScriptedAudioPin* Pin() { return pin_.get(); }

 private:
  // Declared before the pin, so it is built before the pin receives its address and destroyed
  // after the pin.
  CCritSec lock_;
  std::unique_ptr<ScriptedAudioPin> pin_;
};

}  // namespace
