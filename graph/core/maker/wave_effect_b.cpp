// The audio effect filter: each operation on the dedicated interface when the filter answers
// it, else on the property interface with its records.
#include <algorithm>

#include "graph/core/maker/maker_ops_b.h"

namespace maker_ops {

namespace {

// The cast goes through void*, so the compiler can't check that a record fits its property. Each
// caller must pair the property id with the matching record type itself.
LONG* AsFields(void* record) { return static_cast<LONG*>(record); }

// The dedicated road when the filter answers it, else the property road, else the property
// query's failure. Empty member: E_FAIL.
template <class Dedicated, class Property>
HRESULT EitherRoad(IUnknown* filter, Dedicated dedicated, Property property) {
  if (!filter) return E_FAIL;
  ComPtr<IWaveEffect> effect;
  // Only the query chooses the road. Once the filter answers IWaveEffect, a failure of the
  // dedicated call is returned as it is and the property road is not tried.
  if (SUCCEEDED(QueryPrivate(filter, effect))) return dedicated(effect.Get());
  ComPtr<IMakerProperties> properties;
  HRESULT hr = QueryPrivate(filter, properties);
  if (FAILED(hr)) return hr;
  return property(properties.Get());
}

// Property 3 read, changed and written back, so the fields not changed keep the filter's values.
template <class Change>
HRESULT UpdateVolumeRecord(IMakerProperties* p, Change change) {
  WaveEffectVolumeRecord record{};
  p->GetProperty(kWaveEffectVolumeProperty, AsFields(&record));
  change(record);
  // Mute and volume travel in this one record, so writing one means writing both.
  // SetWaveEffectMute, for example, sends back the volume it has just read.
  return p->SetProperty(kWaveEffectVolumeProperty, AsFields(&record));
}

}  // namespace

HRESULT GetWaveEffectSpectrum(IUnknown* effect, LONG* values, LONG count) {
  if (!values) return E_POINTER;
  if (!effect) return E_FAIL;
  // The checks run in a fixed order: null `values` gives E_POINTER, then an empty filter E_FAIL,
  // then a negative count E_INVALIDARG. `values` must have room for `count` entries.
  if (count < 0) return E_INVALIDARG;
  return EitherRoad(
      effect, [&](IWaveEffect* e) { return e->GetSpectrum(values, count); },
      [&](IMakerProperties* p) {
        WaveEffectAnalyserRecord record{};
        HRESULT hr = p->GetProperty(kWaveEffectAnalyserProperty, AsFields(&record));
        if (count == 0) return hr;  // no step to sample with: nothing is written
        // Every step-th band; a count above 128 gives step 0, so band 0 throughout.
        const LONG step = kWaveEffectSpectrumValues / count;
        // With 128 bands, a count of 32 gives step 4 and reads bands 0, 4, up to 124. A count of
        // 50 gives step 2 and stops at band 98, because the division rounds down. Each band is
        // multiplied by 10 on the way out. The loop doesn't look at `hr`, so entries are written
        // even when the read failed.
        for (LONG i = 0; i < count && step * i < kWaveEffectSpectrumValues; ++i) values[i] = 10 * record.values[step * i];
        return hr;
      });
}

HRESULT SetWaveEffectSpectrumState(IUnknown* effect, LONG on) {
  if (on == 0) return E_POINTER;
  return EitherRoad(
      effect, [](IWaveEffect* e) { return e->SetAnalyser(VARIANT_TRUE); },
      [](IMakerProperties* p) {
        WaveEffectAnalyserRecord record{};
        // The caller's number is not passed on: any non-zero `on` becomes 1 here and VARIANT_TRUE
        // on the dedicated road.
        record.state = 1;
        return p->SetProperty(kWaveEffectAnalyserProperty, AsFields(&record));
      });
}

HRESULT GetWaveEffectSpectrumState(IUnknown* effect, LONG* on) {
  if (!on) return E_POINTER;
  return EitherRoad(
      effect,
      [&](IWaveEffect* e) {
        LONG value = 0;
        HRESULT hr = e->GetAnalyser(&value);
        // VARIANT_TRUE is -1, so exactly -1 is turned into 1 and any other value, even 1, into 0.
        // On failure `on` is left untouched.
        if (SUCCEEDED(hr)) *on = value == -1 ? 1 : 0;
        return hr;
      },
      [&](IMakerProperties* p) {
        WaveEffectAnalyserRecord record{};
        HRESULT hr = p->GetProperty(kWaveEffectAnalyserProperty, AsFields(&record));
        // The property road hands over the stored state as it is, without reducing it to 0 or 1.
        if (SUCCEEDED(hr)) *on = record.state;
        return hr;
      });
}

HRESULT SetWaveEffectEqualizer(IUnknown* effect, LONG enable, float* gains) {
  // EitherRoad checks this too, but only later; testing it here makes an empty filter give E_FAIL
  // even when the gains are missing as well.
  if (!effect) return E_FAIL;
  if (enable && !gains) return E_POINTER;  // the bands are read when enabling
  return EitherRoad(
      effect, [&](IWaveEffect* e) { return e->SetEqualizer(enable ? VARIANT_TRUE : VARIANT_FALSE, gains); },
      [&](IMakerProperties* p) {
        WaveEffectEqualizerRecord record{};
        record.enable = enable;
        // When enabling, `gains` must hold kWaveEffectBands values. When disabling it may be null,
        // and the record goes out with its gains at zero.
        if (enable) std::copy(gains, gains + kWaveEffectBands, record.gains);
        return p->SetProperty(kWaveEffectEqualizerProperty, AsFields(&record));
      });
}

HRESULT GetWaveEffectEqualizer(IUnknown* effect, LONG* enable, float* gains) {
  if (!enable || !gains) return E_POINTER;
  return EitherRoad(
      effect,
      [&](IWaveEffect* e) {
        LONG value = 0;
        // The filter writes straight into the caller's `gains` here, while the property road
        // copies them only after a successful read.
        HRESULT hr = e->GetEqualizer(&value, gains);
        if (SUCCEEDED(hr)) *enable = value == -1 ? 1 : 0;
        return hr;
      },
      [&](IMakerProperties* p) {
        WaveEffectEqualizerRecord record{};
        HRESULT hr = p->GetProperty(kWaveEffectEqualizerProperty, AsFields(&record));
        if (SUCCEEDED(hr)) {
          *enable = record.enable;
          // The caller's array needs room for all kWaveEffectBands values, since no length is
          // passed in.
          std::copy(record.gains, record.gains + kWaveEffectBands, gains);
        }
        return hr;
      });
}

HRESULT SetWaveEffectMute(IUnknown* effect, LONG mute) {
  return EitherRoad(
      effect, [&](IWaveEffect* e) { return e->SetMute(mute ? VARIANT_TRUE : VARIANT_FALSE); },
      [&](IMakerProperties* p) { return UpdateVolumeRecord(p, [&](WaveEffectVolumeRecord& r) { r.mute = mute; }); });
}

HRESULT GetWaveEffectMute(IUnknown* effect, LONG* mute) {
  if (!mute) return E_POINTER;
  return EitherRoad(
      effect,
      [&](IWaveEffect* e) {
        LONG value = 0;
        HRESULT hr = e->GetMute(&value);
        if (SUCCEEDED(hr)) *mute = value == -1 ? 1 : 0;
        return hr;
      },
      [&](IMakerProperties* p) {
        WaveEffectVolumeRecord record{};
        HRESULT hr = p->GetProperty(kWaveEffectVolumeProperty, AsFields(&record));
        if (SUCCEEDED(hr)) *mute = record.mute;
        return hr;
      });
}

HRESULT SetWaveEffectVolume(IUnknown* effect, LONG volume) {
  return EitherRoad(
      effect, [&](IWaveEffect* e) { return e->SetVolume(volume); },
      [&](IMakerProperties* p) {
        return UpdateVolumeRecord(p, [&](WaveEffectVolumeRecord& r) {
          // The flag is raised together with the volume. A mute update leaves it as it was read.
          r.volumeSet = 1;
          r.volume = volume;
        });
      });
}

HRESULT GetWaveEffectVolume(IUnknown* effect, LONG* volume) {
  if (!volume) return E_POINTER;
  return EitherRoad(
      effect, [&](IWaveEffect* e) { return e->GetVolume(volume); },
      [&](IMakerProperties* p) {
        WaveEffectVolumeRecord record{};
        HRESULT hr = p->GetProperty(kWaveEffectVolumeProperty, AsFields(&record));
        if (SUCCEEDED(hr)) *volume = record.volume;
        return hr;
      });
}

HRESULT SetWaveEffectDataCallback(IUnknown* effect, MakerPropertyCallback callback, void* context) {
  if (!effect) return E_FAIL;
  ComPtr<IMakerProperties> properties;
  // There is no dedicated road for the callback, so a filter that answers only IWaveEffect gives
  // the query's failure. Callback and context are passed on unchecked, null included, and no copy
  // of them is kept here.
  HRESULT hr = QueryPrivate(effect, properties);
  if (FAILED(hr)) return hr;
  return properties->SetPropertyCallback(kWaveEffectCallbackProperty, callback, context);
}

}  // namespace maker_ops
