// CMSFilters: aspect ratio and colour of the mixing and enhanced renderers, the Overlay Mixer's
// pin configuration and the Line 21 Decoder's captions. Each call asks for the interface anew.
#include "graph/core/msfilters.h"
#include "platform/dshow/core/evr_interfaces.h"
#include "platform/dshow/core/line21_interfaces.h"
#include "platform/dshow/core/mixer_interfaces.h"
#include "platform/dshow/core/vmr_interfaces.h"

namespace {

// Takes the interface id from the type of the out pointer, so the two cannot disagree. object must
// not be null, which callers check first, and the ComPtr that receives the result owns the
// reference.
template <class Interface>
HRESULT QueryOn(IUnknown* object, Interface** out) {
  return object->QueryInterface(IidOf<Interface>(), reinterpret_cast<void**>(out));
}

}  // namespace

HRESULT CMSFilters::SetVMRAspectRatioMode(DWORD mode) {
  const auto& vmr = Field(MSFilter::VMR);
  if (!vmr) return E_POINTER;
  // VMR-7 and VMR-9 offer this control under different interfaces, so the flag must describe the
  // filter now in the slot; CreateVMR sets both. Unlike the process amplifier calls, this takes
  // any nonzero flag as VMR-9.
  if (m_vmr9) {
    ComPtr<IVMRAspectRatioControl9> control;
    HRESULT hr = QueryOn(vmr.Get(), &control);
    return FAILED(hr) ? hr : control->SetAspectRatioMode(mode);
  }
  ComPtr<IVMRAspectRatioControl> control;
  HRESULT hr = QueryOn(vmr.Get(), &control);
  return FAILED(hr) ? hr : control->SetAspectRatioMode(mode);
}

HRESULT CMSFilters::GetVMRAspectRatioMode(DWORD* mode) {
  const auto& vmr = Field(MSFilter::VMR);
  if (!vmr || !mode) return E_POINTER;
  if (m_vmr9) {
    ComPtr<IVMRAspectRatioControl9> control;
    // A missing interface is reported as E_FAIL here, whereas the setter passes the query's own
    // error on.
    return FAILED(QueryOn(vmr.Get(), &control)) ? E_FAIL : control->GetAspectRatioMode(mode);
  }
  ComPtr<IVMRAspectRatioControl> control;
  return FAILED(QueryOn(vmr.Get(), &control)) ? E_FAIL : control->GetAspectRatioMode(mode);
}

namespace {
// The process amplifier exists on VMR-9 only, and only a selector of exactly 1 says VMR-9 here.
template <class Call>
HRESULT WithMixerControl(IBaseFilter* vmr, int32_t vmr9, const void* argument, Call call) {
  // A missing filter or argument gives E_POINTER before the version is considered; with a VMR-7 in
  // the slot and a non-null argument the answer is E_FAIL.
  if (!argument || !vmr) return E_POINTER;
  if (vmr9 != 1) return E_FAIL;
  ComPtr<IVMRMixerControl9> control;
  if (FAILED(QueryOn(vmr, &control))) return E_FAIL;
  return call(control.Get());
}
}  // namespace

HRESULT CMSFilters::SetVMRProcAmp(VMR9ProcAmpControl* values) {
  // The leading 0 is the stream id, so the settings apply to the mixer's first input stream.
  return WithMixerControl(Field(MSFilter::VMR).Get(), m_vmr9, values,
                          [&](IVMRMixerControl9* control) { return control->SetProcAmpControl(0, values); });
}

HRESULT CMSFilters::GetVMRProcAmp(VMR9ProcAmpControl* values) {
  return WithMixerControl(Field(MSFilter::VMR).Get(), m_vmr9, values,
                          [&](IVMRMixerControl9* control) { return control->GetProcAmpControl(0, values); });
}

HRESULT CMSFilters::GetVMRProcAmpRange(VMR9ProcAmpControlRange* range) {
  // range is read as well as written: the caller sets its dwSize and dwProperty first, and the
  // mixer fills in the limits for that property.
  return WithMixerControl(Field(MSFilter::VMR).Get(), m_vmr9, range,
                          [&](IVMRMixerControl9* control) { return control->GetProcAmpControlRange(0, range); });
}

namespace {
// Interface comes first and has a default, so callers name it just for IMixerPinConfig2, while
// Call is deduced from the lambda.
template <class Interface = IMixerPinConfig, class Call>
HRESULT WithPinConfig(IBaseFilter* mixer, IPin* pin, Call call) {
  // The configuration sits on the mixer's input pin, not on the filter. mixer is used for nothing
  // but this null test, so it is up to the caller to pass a pin of that mixer.
  if (!mixer || !pin) return E_POINTER;
  ComPtr<Interface> config;
  HRESULT hr = QueryOn(pin, &config);
  return FAILED(hr) ? hr : call(config.Get());
}
}  // namespace

HRESULT CMSFilters::SetOverlayRelativePosition(IPin* pin, DWORD left, DWORD top, DWORD right, DWORD bottom) {
  return WithPinConfig(Field(MSFilter::OverlayMixer).Get(), pin,
                       [&](IMixerPinConfig* c) { return c->SetRelativePosition(left, top, right, bottom); });
}

HRESULT CMSFilters::GetOverlayRelativePosition(IPin* pin, DWORD* left, DWORD* top, DWORD* right, DWORD* bottom) {
  return WithPinConfig(Field(MSFilter::OverlayMixer).Get(), pin, [&](IMixerPinConfig* c) {
    // Locals take the answer so that callers may pass null for edges they do not need, and the
    // outputs stay untouched when the call fails.
    DWORD l = 0, t = 0, r = 0, b = 0;
    HRESULT hr = c->GetRelativePosition(&l, &t, &r, &b);
    if (SUCCEEDED(hr)) {
      if (left) *left = l;
      if (top) *top = t;
      if (right) *right = r;
      if (bottom) *bottom = b;
    }
    return hr;
  });
}

HRESULT CMSFilters::SetOverlayZOrder(IPin* pin, DWORD zOrder) {
  return WithPinConfig(Field(MSFilter::OverlayMixer).Get(), pin,
                       [&](IMixerPinConfig* c) { return c->SetZOrder(zOrder); });
}

HRESULT CMSFilters::GetOverlayZOrder(IPin* pin, DWORD* zOrder) {
  if (!zOrder) return E_POINTER;
  return WithPinConfig(Field(MSFilter::OverlayMixer).Get(), pin,
                       [&](IMixerPinConfig* c) { return c->GetZOrder(zOrder); });
}

HRESULT CMSFilters::SetOverlayColorKey(IPin* pin, COLORKEY* key) {
  if (!key) return E_POINTER;
  return WithPinConfig(Field(MSFilter::OverlayMixer).Get(), pin,
                       [&](IMixerPinConfig* c) { return c->SetColorKey(key); });
}

HRESULT CMSFilters::GetOverlayColorKey(IPin* pin, COLORKEY* key, DWORD* color) {
  return WithPinConfig(Field(MSFilter::OverlayMixer).Get(), pin, [&](IMixerPinConfig* c) {
    // Both parts are optional: a caller after the colour value alone passes a null key, and
    // neither output changes on failure.
    COLORKEY k{};
    DWORD value = 0;
    HRESULT hr = c->GetColorKey(&k, &value);
    if (SUCCEEDED(hr)) {
      if (key) *key = k;
      if (color) *color = value;
    }
    return hr;
  });
}

HRESULT CMSFilters::SetOverlayBlendingParameter(IPin* pin, DWORD value) {
  return WithPinConfig(Field(MSFilter::OverlayMixer).Get(), pin,
                       [&](IMixerPinConfig* c) { return c->SetBlendingParameter(value); });
}

HRESULT CMSFilters::GetOverlayBlendingParameter(IPin* pin, DWORD* value) {
  if (!value) return E_POINTER;
  return WithPinConfig(Field(MSFilter::OverlayMixer).Get(), pin,
                       [&](IMixerPinConfig* c) { return c->GetBlendingParameter(value); });
}

HRESULT CMSFilters::SetOverlayAspectRatioMode(IPin* pin, int32_t mode) {
  return WithPinConfig(Field(MSFilter::OverlayMixer).Get(), pin, [&](IMixerPinConfig* c) {
    // The number is cast, not checked, so a value outside AM_ASPECT_RATIO_MODE reaches the pin as
    // it is.
    return c->SetAspectRatioMode(static_cast<AM_ASPECT_RATIO_MODE>(mode));
  });
}

HRESULT CMSFilters::GetOverlayAspectRatioMode(IPin* pin, int32_t* mode) {
  if (!mode) return E_POINTER;
  return WithPinConfig(Field(MSFilter::OverlayMixer).Get(), pin, [&](IMixerPinConfig* c) {
    // The method writes an AM_ASPECT_RATIO_MODE, so a local of that type takes it, and *mode
    // changes on success alone.
    AM_ASPECT_RATIO_MODE value{};
    HRESULT hr = c->GetAspectRatioMode(&value);
    if (SUCCEEDED(hr)) *mode = static_cast<int32_t>(value);
    return hr;
  });
}

HRESULT CMSFilters::SetOverlayStreamTransparent(IPin* pin, BOOL transparent) {
  return WithPinConfig(Field(MSFilter::OverlayMixer).Get(), pin,
                       [&](IMixerPinConfig* c) { return c->SetStreamTransparent(transparent); });
}

HRESULT CMSFilters::GetOverlayStreamTransparent(IPin* pin, BOOL* transparent) {
  if (!transparent) return E_POINTER;
  return WithPinConfig(Field(MSFilter::OverlayMixer).Get(), pin,
                       [&](IMixerPinConfig* c) { return c->GetStreamTransparent(transparent); });
}

HRESULT CMSFilters::SetOverlayColorControls(IPin* pin, DDCOLORCONTROL* controls) {
  // Colour controls belong to IMixerPinConfig2; a pin offering just the base interface fails with
  // the query's error before the lambda runs.
  return WithPinConfig<IMixerPinConfig2>(Field(MSFilter::OverlayMixer).Get(), pin, [&](IMixerPinConfig2* c) {
    return c->SetOverlaySurfaceColorControls(controls);
  });
}

HRESULT CMSFilters::GetOverlayColorControls(IPin* pin, DDCOLORCONTROL* controls) {
  return WithPinConfig<IMixerPinConfig2>(Field(MSFilter::OverlayMixer).Get(), pin, [&](IMixerPinConfig2* c) {
    return c->GetOverlaySurfaceColorControls(controls);
  });
}

namespace {
// The EVR hands out its controls through IMFGetService, keyed by a service id, rather than through
// QueryInterface on the filter. evr must not be null; the five callers test it first because
// QueryOn dereferences it.
template <class Interface, class Call>
HRESULT WithEvrService(IBaseFilter* evr, REFGUID service, Call call) {
  HRESULT hr = E_FAIL;
  ComPtr<IMFGetService> services;
  if (FAILED(QueryOn(evr, &services))) return hr;
  ComPtr<Interface> object;
  services->GetService(service, IidOf<Interface>(), reinterpret_cast<void**>(&object));
  // The pointer decides, not GetService's return code: without an object the preset E_FAIL stands,
  // otherwise the result is that of the control's call.
  if (object) hr = call(object.Get());
  return hr;
}
}  // namespace

HRESULT CMSFilters::SetEVRAspectRatioMode(DWORD mode) {
  const auto& evr = Field(MSFilter::EVR);
  if (!evr) return E_POINTER;
  // Aspect ratio belongs to the display control, found under the render service; the process
  // amplifier methods below go to the mixer service instead.
  return WithEvrService<IMFVideoDisplayControl>(evr.Get(), MR_VIDEO_RENDER_SERVICE,
                                                [&](IMFVideoDisplayControl* c) { return c->SetAspectRatioMode(mode); });
}

HRESULT CMSFilters::GetEVRAspectRatioMode(DWORD* mode) {
  const auto& evr = Field(MSFilter::EVR);
  if (!evr || !mode) return E_POINTER;
  return WithEvrService<IMFVideoDisplayControl>(evr.Get(), MR_VIDEO_RENDER_SERVICE,
                                                [&](IMFVideoDisplayControl* c) { return c->GetAspectRatioMode(mode); });
}

HRESULT CMSFilters::SetEVRProcAmpValues(DWORD flags, DXVA2_ProcAmpValues* values) {
  const auto& evr = Field(MSFilter::EVR);
  if (!evr || !values) return E_POINTER;
  // flags is a mask of DXVA2 process amplifier properties and says which members of values are to
  // be applied.
  return WithEvrService<IMFVideoProcessor>(evr.Get(), MR_VIDEO_MIXER_SERVICE,
                                           [&](IMFVideoProcessor* p) { return p->SetProcAmpValues(flags, values); });
}

HRESULT CMSFilters::GetEVRProcAmpValues(DWORD flags, DXVA2_ProcAmpValues* values) {
  const auto& evr = Field(MSFilter::EVR);
  if (!evr || !values) return E_POINTER;
  return WithEvrService<IMFVideoProcessor>(evr.Get(), MR_VIDEO_MIXER_SERVICE,
                                           [&](IMFVideoProcessor* p) { return p->GetProcAmpValues(flags, values); });
}

HRESULT CMSFilters::GetEVRProcAmpRange(DWORD property, DXVA2_ValueRange* range) {
  const auto& evr = Field(MSFilter::EVR);
  if (!evr || !range) return E_POINTER;
  return WithEvrService<IMFVideoProcessor>(evr.Get(), MR_VIDEO_MIXER_SERVICE,
                                           [&](IMFVideoProcessor* p) { return p->GetProcAmpRange(property, range); });
}

HRESULT CMSFilters::SetLine21ServiceState(BOOL enable) {
  const auto& decoder = Field(MSFilter::Line21Decoder);
  if (!decoder) return E_POINTER;
  ComPtr<IAMLine21Decoder> control;
  if (FAILED(QueryOn(decoder.Get(), &control))) return E_FAIL;
  return control->SetServiceState(enable ? AM_L21_CCSTATE_On : AM_L21_CCSTATE_Off);
}

HRESULT CMSFilters::GetLine21State(BOOL* captionsOn, BOOL* transparent, BOOL* redrawAlways) {
  const auto& decoder = Field(MSFilter::Line21Decoder);
  if (!decoder) return E_POINTER;
  ComPtr<IAMLine21Decoder> control;
  if (FAILED(QueryOn(decoder.Get(), &control))) return E_FAIL;
  HRESULT hr = S_OK;
  // Each output is optional and a null one costs no call to the decoder; with all three null the
  // result is S_OK.
  if (captionsOn) {
    // The preset makes a query that writes nothing read as captions off.
    AM_LINE21_CCSTATE state = AM_L21_CCSTATE_Off;
    hr = control->GetServiceState(&state);
    *captionsOn = state == AM_L21_CCSTATE_On;
  }
  if (transparent) {
    AM_LINE21_DRAWBGMODE mode = AM_L21_DRAWBGMODE_Opaque;
    hr = control->GetDrawBackgroundMode(&mode);
    *transparent = mode == AM_L21_DRAWBGMODE_Transparent;
  }
  if (redrawAlways) hr = control->GetRedrawAlways(redrawAlways);
  return hr;
}

HRESULT CMSFilters::GetLine21CurrentService(int32_t* service) {
  if (!service) return E_POINTER;
  const auto& decoder = Field(MSFilter::Line21Decoder);
  // A missing decoder is E_FAIL in both service methods, while SetLine21ServiceState and
  // GetLine21State answer E_POINTER for it.
  if (!decoder) return E_FAIL;
  ComPtr<IAMLine21Decoder> control;
  if (FAILED(QueryOn(decoder.Get(), &control))) return E_FAIL;
  AM_LINE21_CCSERVICE current{};
  // *service is left as it was unless the decoder answers, and the decoder's own error code is
  // replaced by E_FAIL.
  if (FAILED(control->GetCurrentService(&current))) return E_FAIL;
  *service = static_cast<int32_t>(current);
  return S_OK;
}

HRESULT CMSFilters::SetLine21CurrentService(int32_t service) {
  const auto& decoder = Field(MSFilter::Line21Decoder);
  if (!decoder) return E_FAIL;
  ComPtr<IAMLine21Decoder> control;
  if (FAILED(QueryOn(decoder.Get(), &control))) return E_FAIL;
  // The number is an AM_LINE21_CCSERVICE value, the same kind GetLine21CurrentService returns, so
  // a value read there can be set again here.
  return control->SetCurrentService(static_cast<AM_LINE21_CCSERVICE>(service));
}
