// Stereoscopic 3D: the EVR 3D presenter and the video processor (one 3D interface), and the
// 2D-to-3D converter.
#include "graph/core/graph_log.h"
#include "graph/core/maker/maker_ops_b.h"

namespace maker_ops {

namespace {

// Both getters of the input layout write the presenter's text.
constexpr const char* kNoInterface = "[CCorvexaFilters][GetEvr3dInputLayout][DEBUG]: no interface";

// One path serves both the presenter and the video processor; the flag picks the input layout when
// true and the output method when false.
HRESULT Set3D(IUnknown* component, bool layout, DWORD value) {
  if (!component) return E_FAIL;
  ComPtr<I3DControl> control;
  HRESULT hr = QueryPrivate(component, control);
  if (FAILED(hr)) return hr;
  return layout ? control->SetInputLayout(value) : control->SetOutputMethod(value);
}

HRESULT Get3D(IUnknown* component, bool layout, DWORD* value) {
  // A missing component is reported before a null output pointer, so with both missing the answer
  // is E_FAIL.
  if (!component) return E_FAIL;
  if (!value) return E_POINTER;
  ComPtr<I3DControl> control;
  HRESULT hr = QueryPrivate(component, control);
  if (FAILED(hr)) {
    // Only the layout getters log a missing interface; the output method getters return the code
    // silently.
    if (layout) LogMessage(1, "%s", kNoInterface);
    return hr;
  }
  return layout ? control->GetInputLayout(value) : control->GetOutputMethod(value);
}

// The converter reports only whether its interface was found.
template <class Call>
HRESULT OnConverter(IUnknown* converter, Call call) {
  if (!converter) return E_FAIL;
  ComPtr<IConverter3D> i;
  HRESULT hr = QueryPrivate(converter, i);
  // What the call itself returns is dropped: S_OK from here means the interface was found, not
  // that the converter accepted the value.
  if (SUCCEEDED(hr)) call(i.Get());
  return hr;
}

}  // namespace

HRESULT SetEvr3dInputLayout(IUnknown* presenter, DWORD layout) {
  // Logged before the presenter is checked, so the entry appears even when the call then fails.
  LogMessage(1, "[CCorvexaFilters][SetEvr3dInputLayout][ENTRY]: dwInputLayout = 0x%X", layout);
  return Set3D(presenter, true, layout);
}

// Writes no entry line, unlike the video processor's getter, so the log shows this call only when
// the interface is missing.
HRESULT GetEvr3dInputLayout(IUnknown* presenter, DWORD* layout) { return Get3D(presenter, true, layout); }

HRESULT SetEvr3dOutputMethod(IUnknown* presenter, DWORD method) {
  LogMessage(1, "[CCorvexaFilters][SetEvr3dOutputMethod][ENTRY]: dwOutputMethod = 0x%X", method);
  return Set3D(presenter, false, method);
}

HRESULT GetEvr3dOutputMethod(IUnknown* presenter, DWORD* method) { return Get3D(presenter, false, method); }

HRESULT SetVideoProcessor3dInputLayout(IUnknown* processor, DWORD layout) {
  LogMessage(1, "[CCorvexaFilters][SetVideoProcessor3dInputLayout][ENTRY]: dwInputLayout = 0x%X", layout);
  return Set3D(processor, true, layout);
}

HRESULT GetVideoProcessor3dInputLayout(IUnknown* processor, DWORD* layout) {
  // The value is not logged, because it is not known until the filter has answered.
  LogMessage(1, "[CCorvexaFilters][GetVideoProcessor3dInputLayout][ENTRY]:");
  return Get3D(processor, true, layout);
}

HRESULT SetVideoProcessor3dOutputMethod(IUnknown* processor, DWORD method) {
  LogMessage(1, "[CCorvexaFilters][SetVideoProcessor3dOutputMethod][ENTRY]: dwOutputMethod = 0x%X", method);
  return Set3D(processor, false, method);
}

HRESULT GetVideoProcessor3dOutputMethod(IUnknown* processor, DWORD* method) {
  LogMessage(1, "[CCorvexaFilters][GetVideoProcessor3dOutputMethod][ENTRY]:");
  return Get3D(processor, false, method);
}

HRESULT SetConverterDepthPosition(IUnknown* converter, float depth) {
  // The setters take a float while the getters fill a double, so the widths differ between writing
  // and reading back.
  return OnConverter(converter, [&](IConverter3D* i) { i->SetDepthPosition(depth); });
}

HRESULT SetConverterDepthField(IUnknown* converter, float depth) {
  return OnConverter(converter, [&](IConverter3D* i) { i->SetDepthField(depth); });
}

HRESULT GetConverterDepthPosition(IUnknown* converter, double* depth) {
  // Checked before the converter, the other way round from Get3D: with both null the answer is
  // E_POINTER.
  if (!depth) return E_POINTER;
  // The getter's own result is lost and depth is not preset, so a caller should initialise it to
  // recognise a read that wrote nothing.
  return OnConverter(converter, [&](IConverter3D* i) { i->GetDepthPosition(depth); });
}

HRESULT GetConverterDepthField(IUnknown* converter, double* depth) {
  if (!depth) return E_POINTER;
  return OnConverter(converter, [&](IConverter3D* i) { i->GetDepthField(depth); });
}

// As with the depth setters, a refused mode is not reported; only a missing converter or interface
// is.
HRESULT SetConverterMode(IUnknown* converter, LONG value) {
  return OnConverter(converter, [&](IConverter3D* i) { i->SetMode(value); });
}

}  // namespace maker_ops
