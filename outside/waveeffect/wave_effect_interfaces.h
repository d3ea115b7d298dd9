// Internal to the Wave Effect until the shared table of the maker's private interfaces holds
// these: the class, the dedicated interface and the property interface with its records.
#pragma once

#include "platform/com/oleauto.h"
#include "platform/com/unknown.h"
#include "platform/win32/errors.h"
#include "platform/win32/types.h"

DEFINE_GUID(CLSID_CorvexaWaveEffect, 0x33626086, 0x819A, 0x4B00, 0xBA, 0x8A, 0x02, 0x02, 0x2B, 0xAB, 0x70, 0x66);
inline constexpr char16_t kWaveEffectName[] = u"Corvexa Wave Effect";

DEFINE_GUID(IID_IWaveEffect, 0xC478DB13, 0x8A47, 0x42A2, 0x9A, 0x11, 0x91, 0xA7, 0x96, 0xCE, 0xCC, 0x7E);
DEFINE_GUID(IID_IWaveEffectProperties, 0x48DD8D62, 0x4EA2, 0x4A69, 0xAF, 0xB3, 0xA1, 0x1F, 0x52, 0x20, 0x06, 0x13);

struct IWaveEffect : IUnknown {
  virtual HRESULT GetSpectrum(LONG* values, LONG count) = 0;             // 3
  virtual HRESULT SetAnalyser(VARIANT_BOOL on) = 0;                      // 4
  virtual HRESULT GetAnalyser(LONG* on) = 0;                             // 5: -1 on
  virtual HRESULT SetEqualizer(VARIANT_BOOL enable, float* gains) = 0;   // 6
  virtual HRESULT GetEqualizer(LONG* enabled, float* gains) = 0;         // 7: -1 enabled
  virtual HRESULT SetMute(VARIANT_BOOL mute) = 0;                        // 8
  virtual HRESULT GetMute(LONG* mute) = 0;                               // 9: -1 muted
  virtual HRESULT Reserved10() { return E_NOTIMPL; }
  virtual HRESULT SetVolume(LONG volume) = 0;                            // 11
  virtual HRESULT GetVolume(LONG* volume) = 0;                           // 12

 protected:
  ~IWaveEffect() = default;
};
COM_INTERFACE(IWaveEffect, IID_IWaveEffect);

inline constexpr LONG kWaveEffectAnalyserProperty = 0;
inline constexpr LONG kWaveEffectEqualizerProperty = 1;
inline constexpr LONG kWaveEffectVolumeProperty = 3;
inline constexpr LONG kWaveEffectCallbackProperty = 7;

struct WaveEffectAnalyserRecord {
  LONG state;        // 1 on, 0 off
  LONG values[258];  // the first 128 are the spectrum
};
static_assert(sizeof(WaveEffectAnalyserRecord) == 1036);

struct WaveEffectEqualizerRecord {
  LONG enable;
  LONG reserved;
  float gains[10];
};
static_assert(sizeof(WaveEffectEqualizerRecord) == 48);

struct WaveEffectVolumeRecord {
  LONG volumeSet;  // 1 once a volume was set
  LONG mute;
  LONG volume;
};
static_assert(sizeof(WaveEffectVolumeRecord) == 12);

// Called on the streaming thread with each block of PCM as it leaves the filter.
using WaveEffectDataCallback = INT (*)(INT channels, INT bitsPerSample, INT sampleRate, BYTE* data, INT size,
                                       INT reserved1, INT reserved2, void* context);

struct IWaveEffectProperties : IUnknown {
  virtual HRESULT SetProperty(LONG number, void* record) = 0;                                    // 3
  virtual HRESULT GetProperty(LONG number, void* record) = 0;                                    // 4
  virtual HRESULT RegisterCallback(LONG number, WaveEffectDataCallback callback, void* context) = 0;  // 5

 protected:
  ~IWaveEffectProperties() = default;
};
COM_INTERFACE(IWaveEffectProperties, IID_IWaveEffectProperties);
