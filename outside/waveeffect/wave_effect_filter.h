// CWaveEffectFilter, "Corvexa Wave Effect": passes 16-bit PCM through in place while applying
// the equaliser, volume and mute of its WaveEffectProcessor, keeps its spectrum, and shows each
// block to a registered data callback. It answers the dedicated interface and the property
// interface; with the DWORD "PropertyInterfaceOnly" set under HKCU\Software\Corvexa\Wave Effect
// when it is made, only the property interface (as the maker's older builds do).
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "interfaces/maker_filter_classes.h"
#include "interfaces/maker_filter_interfaces.h"
#include "outside/waveeffect/wave_effect_processor.h"
#include "platform/dshow/base/ctransinplacefilter.h"

inline constexpr char16_t kWaveEffectName[] = u"Corvexa Wave Effect";

class CWaveEffectFilter final : public CTransInPlaceFilter, public IWaveEffect, public IMakerProperties {
 public:
  CWaveEffectFilter(IUnknown* pUnk, HRESULT* phr);
  static CUnknown* CreateInstance(IUnknown* pUnk, HRESULT* phr);

  DECLARE_IUNKNOWN
  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

  HRESULT CheckInputType(const CMediaType* mtIn) override;
  HRESULT SetMediaType(PIN_DIRECTION direction, const CMediaType* mt) override;
  HRESULT Transform(IMediaSample* pSample) override;

  // IWaveEffect
  HRESULT GetSpectrum(LONG* values, LONG count) override;
  HRESULT SetAnalyser(VARIANT_BOOL on) override;
  HRESULT GetAnalyser(LONG* on) override;
  HRESULT SetEqualizer(VARIANT_BOOL enable, float* gains) override;
  HRESULT GetEqualizer(LONG* enabled, float* gains) override;
  HRESULT SetMute(VARIANT_BOOL mute) override;
  HRESULT GetMute(LONG* mute) override;
  HRESULT SetVolume(LONG volume) override;
  HRESULT GetVolume(LONG* volume) override;

  // IMakerProperties: the records of interfaces/maker_filter_records.h as 32-bit fields.
  HRESULT SetProperty(LONG number, LONG* record) override;
  HRESULT GetProperty(LONG number, LONG* record) override;
  HRESULT SetPropertyCallback(LONG number, MakerPropertyCallback callback, void* context) override;

 private:
  CCritSec m_effectLock;    // the processor, between the streaming thread and the settings
  CCritSec m_callbackLock;  // held across a callback, so a new registration waits for it
  WaveEffectProcessor m_processor;
  bool m_propertyOnly = false;
  MakerPropertyCallback m_callback = nullptr;
  void* m_callbackContext = nullptr;
};

// Makes the Wave Effect's class known to CoCreateInstance in this process (once).
HRESULT RegisterWaveEffectFilter();

CORVEXA_EXPORT_END
