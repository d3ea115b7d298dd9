// Video processing: the video scaler, image mixer, zooming, video enhancement and GPU scaling
// filters.
#include "graph/core/maker/maker_ops_b.h"
#include "platform/com/combase.h"

namespace maker_ops {

namespace {

// Empty member: E_FAIL; otherwise the call on the private interface, or the query's failure.
template <class I, class Call>
HRESULT OnInterface(IUnknown* filter, Call call) {
  if (!filter) return E_FAIL;
  ComPtr<I> i;
  // The ComPtr holds the private interface only for this one call: it is released on return, after
  // the filter's result has been taken. Nothing is cached, so each operation queries the filter
  // again.
  HRESULT hr = QueryPrivate(filter, i);
  if (FAILED(hr)) return hr;
  // The filter's own HRESULT comes back unchanged, so a caller can't tell from the code alone
  // whether the query or the operation failed.
  return call(i.Get());
}

// The GPU scaling filter reports only whether its interface was found.
template <class Call>
HRESULT OnScaling(IUnknown* filter, Call call) {
  if (!filter) return E_FAIL;
  ComPtr<IGpuScaling> scaling;
  HRESULT hr = QueryPrivate(filter, scaling);
  // When the query fails the lambda never runs, so a getter's out value stays as the caller left
  // it. When it runs, whatever the filter answers is dropped.
  if (SUCCEEDED(hr)) call(scaling.Get());
  return hr;
}

}  // namespace

HRESULT SetVideoScalerSize(IUnknown* scaler, LONG width, LONG height) {
  return OnInterface<IVideoScaler>(scaler, [&](auto* i) { return i->SetSize(width, height); });
}

HRESULT GetVideoScalerSize(IUnknown* scaler, LONG* width, LONG* height) {
  // A null out gives E_FAIL here, while the other getters in this file give E_POINTER.
  if (!width || !height) return E_FAIL;
  return OnInterface<IVideoScaler>(scaler, [&](auto* i) { return i->GetSize(width, height); });
}

HRESULT ImageMixerOsdOperation(IUnknown* mixer, int position, LONG_PTR a, LONG_PTR b, LONG_PTR c) {
  // The range is checked before the mixer, so position 2 with an empty mixer gives E_INVALIDARG
  // and not E_FAIL. This check also leaves 14 as the one value that can reach the default branch
  // below.
  if (position < 3 || position > 14) return E_INVALIDARG;
  return OnInterface<IImageMixer>(mixer, [&](IImageMixer* i) -> HRESULT {
    // The position decides how many of the three values are used: 3 and 13 take `a`, 5 and 8 take
    // all three, 14 takes none and the rest take `a` and `b`. Values the operation doesn't take
    // are ignored without an error.
    switch (position) {
      case 3: return i->OsdOperation3(a);
      case 4: return i->OsdOperation4(a, b);
      case 5: return i->OsdOperation5(a, b, c);
      case 6: return i->OsdOperation6(a, b);
      case 7: return i->OsdOperation7(a, b);
      case 8: return i->OsdOperation8(a, b, c);
      case 9: return i->OsdOperation9(a, b);
      case 10: return i->OsdOperation10(a, b);
      case 11: return i->OsdOperation11(a, b);
      case 12: return i->OsdOperation12(a, b);
      case 13: return i->OsdOperation13(a);
      default: return i->OsdOperation14();
    }
  });
}

HRESULT GetImageMixerAspectMode(IUnknown* mixer, LONG* mode) {
  // The out pointer is checked first, so a null `mode` gives E_POINTER even when the mixer is
  // empty too.
  if (!mode) return E_POINTER;
  return OnInterface<IImageMixer>(mixer, [&](auto* i) { return i->GetAspectMode(mode); });
}

HRESULT SetImageMixerAspectMode(IUnknown* mixer, LONG mode) {
  return OnInterface<IImageMixer>(mixer, [&](auto* i) { return i->SetAspectMode(mode); });
}

// The zoom records and outs are never handed to the filter null.
HRESULT SetZoomingParam(IUnknown* zooming, ZoomParam* param) {
  if (!param) return E_POINTER;
  return OnInterface<IZooming>(zooming, [&](auto* i) { return i->SetZoomParam(param); });
}

HRESULT GetZoomingParam(IUnknown* zooming, ZoomParam* param) {
  if (!param) return E_POINTER;
  return OnInterface<IZooming>(zooming, [&](auto* i) { return i->GetZoomParam(param); });
}

HRESULT GetZoomingCapability(IUnknown* zooming, LONG* capability) {
  if (!capability) return E_POINTER;
  return OnInterface<IZooming>(zooming, [&](auto* i) { return i->GetCapability(capability); });
}

HRESULT GetZoomingSourceRect(IUnknown* zooming, RECT* rect) {
  if (!rect) return E_POINTER;
  return OnInterface<IZooming>(zooming, [&](auto* i) { return i->GetSourceRect(rect); });
}

HRESULT SetVideoEnhancementLevel(IUnknown* enhancement, LONG level) {
  // The value is passed on as given, with no range check here, and the same holds for the type and
  // mode setters below.
  return OnInterface<IVideoEnhancement>(enhancement, [&](auto* i) { return i->SetLevel(level); });
}

HRESULT GetVideoEnhancementLevel(IUnknown* enhancement, LONG* level) {
  if (!level) return E_POINTER;
  return OnInterface<IVideoEnhancement>(enhancement, [&](auto* i) { return i->GetLevel(level); });
}

HRESULT SetVideoEnhancementType(IUnknown* enhancement, LONG type) {
  return OnInterface<IVideoEnhancement>(enhancement, [&](auto* i) { return i->SetType(type); });
}

HRESULT GetVideoEnhancementType(IUnknown* enhancement, LONG* type) {
  if (!type) return E_POINTER;
  return OnInterface<IVideoEnhancement>(enhancement, [&](auto* i) { return i->GetType(type); });
}

HRESULT SetVideoEnhancementMode(IUnknown* enhancement, LONG mode) {
  return OnInterface<IVideoEnhancement>(enhancement, [&](auto* i) { return i->SetMode(mode); });
}

HRESULT GetVideoEnhancementMode(IUnknown* enhancement, LONG* mode) {
  if (!mode) return E_POINTER;
  return OnInterface<IVideoEnhancement>(enhancement, [&](auto* i) { return i->GetMode(mode); });
}

HRESULT SetScalingSize(IUnknown* scaling, const ScalingGeometry& g) {
  return OnScaling(scaling, [&](IGpuScaling* i) {
    // The order is input size, output size, then the two aspect pairs. All eight are plain
    // numbers, so a swapped pair would still compile.
    i->SetGeometry(g.inputWidth, g.inputHeight, g.outputWidth, g.outputHeight, g.firstAspectX, g.firstAspectY,
                   g.lAspectX, g.lAspectY);
  });
}

HRESULT GetScalingSize(IUnknown* scaling, ScalingGeometry* geometry) {
  if (!geometry) return E_POINTER;
  return OnScaling(scaling, [&](IGpuScaling* i) { i->GetGeometry(geometry); });
}

HRESULT SetScalingAlgorithm(IUnknown* scaling, ScalingAlgorithm algorithm) {
  return OnScaling(scaling, [&](IGpuScaling* i) { i->SetAlgorithm(algorithm); });
}

HRESULT GetScalingAlgorithm(IUnknown* scaling, ScalingAlgorithm* algorithm) {
  if (!algorithm) return E_POINTER;
  return OnScaling(scaling, [&](IGpuScaling* i) { i->GetAlgorithm(algorithm); });
}

LONG ScalingComputeLevel(DWORD capability) {
  // Bits 24 to 27 are the gate and bits 8 to 23 the level. For 0x01050000 the gate is 1, the shift
  // gives 0x00010500 and the mask leaves 0x0500, which is 1280. For 0x00050000 the gate is empty,
  // so the answer is 0. The result is at most 0xFFFF and so never negative.
  return (capability & 0x0F000000u) ? static_cast<LONG>((capability >> 8) & 0xFFFFu) : 0;
}

HRESULT GetScalingCapability(IUnknown* scaling, LONG* level) {
  if (!level) return E_POINTER;
  *level = 0;
  // Without a filter, one is made for the question alone and released at once.
  ComPtr<IBaseFilter> made;
  if (!scaling) {
    // A failed creation and a success that yields no object both end as E_FAIL, and the creation's
    // own code is not passed on. The level is already 0 by then.
    if (FAILED(CoCreateInstance(CLSID_CorvexaVideoScalingSZ, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                                reinterpret_cast<void**>(made.GetAddressOf()))) ||
        !made)
      return E_FAIL;
    // `scaling` only borrows the pointer; `made` owns the filter. `made` is declared outside this
    // block so that the filter outlives the query and call below.
    scaling = made.Get();
  }
  return OnScaling(scaling, [&](IGpuScaling* i) {
    // The word starts at 0, so if the filter writes nothing the computed level is 0 as well.
    DWORD word = 0;
    i->GetCapability(&word);
    *level = ScalingComputeLevel(word);
  });
}

}  // namespace maker_ops
