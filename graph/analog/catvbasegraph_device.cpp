// The card's controls beyond tuning, each asked of the device-API object when called: the
// extension slots 34 to 42 of IAnalogControl3, the device's own interfaces by identifier, its
// audio volume and tuner sensitivity; the sound cards a recording can use; noise reduction and
// deinterlacing on the picture filters.
#include <algorithm>
#include <cstring>

#include "graph/analog/catvbasegraph.h"
#include "graph/core/graph_log.h"
#include "interfaces/maker_filter_interfaces.h"

namespace {

// The device-API object's interfaces the host may take through IGraphDeviceAPISetting.
DEFINE_GUID(kDeviceApiInterface1, 0x7A63C8CE, 0xB8F9, 0x4970, 0x9C, 0x47, 0xE4, 0x32, 0x3D, 0x16, 0x0E, 0x45);
DEFINE_GUID(kDeviceApiInterface2, 0x4C06262C, 0xF9A0, 0x444C, 0x90, 0x90, 0x37, 0x36, 0xD0, 0x04, 0xFB, 0x35);
DEFINE_GUID(kDeviceApiInterface3, 0xDAD7E981, 0x4595, 0x47CC, 0x97, 0x4A, 0xDA, 0x1C, 0xF8, 0x5F, 0xE3, 0x2B);
DEFINE_GUID(kDeviceApiInterface4, 0xE1A55305, 0xA79E, 0x4862, 0xB1, 0x44, 0xE2, 0x87, 0x92, 0x14, 0x11, 0xE8);

// Calls `call` on the device-API object's interface I: `missingObject` without the object,
// E_NOTIMPL when it does not answer I.
template <class I, class Call>
HRESULT OnDeviceInterface(IDeviceAPI* device, HRESULT missingObject, Call call) {
  // The caller chooses this code: the sensitivity calls pass E_POINTER, the other callers E_FAIL.
  // A host can thus tell a missing device object from a device that lacks the interface, which
  // gives E_NOTIMPL.
  if (!device) return missingObject;
  ComPtr<I> face;
  if (FAILED(device->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(&face))) || !face) return E_NOTIMPL;
  // The call's own result goes back unchanged. The interface is held only for the length of the
  // call, since the device object is asked afresh each time.
  return call(face.Get());
}

}  // namespace

// ---- IAnalogControl3 slots 34 to 42 ----

HRESULT CATVBaseGraph::SetFMScanRange(LONG low, LONG high) {
  // The bounds are passed on as given, without a check of their order; the device's answer is the
  // result.
  return OnDeviceInterface<IFMScanRange>(m_spDeviceAPI.Get(), E_FAIL,
                                         [&](IFMScanRange* f) { return f->SetFMScanRange(low, high); });
}
HRESULT CATVBaseGraph::TunerExtCallA(LONG a, LONG b, LONG c, LONG d) {
  // Shares ITunerExtension with TunerExtCallB, so a device that does not answer that interface
  // gives E_NOTIMPL for both.
  return OnDeviceInterface<ITunerExtension>(m_spDeviceAPI.Get(), E_FAIL,
                                            [&](ITunerExtension* t) { return t->TunerExtCallA(a, b, c, d); });
}
HRESULT CATVBaseGraph::TunerExtCallB(LONG a) {
  return OnDeviceInterface<ITunerExtension>(m_spDeviceAPI.Get(), E_FAIL,
                                            [&](ITunerExtension* t) { return t->TunerExtCallB(a); });
}
HRESULT CATVBaseGraph::MultiSystemCallA(LONG a) {
  // The four calls from here to SetMultiSystemAutoManual depend on the same interface,
  // IVideoStandardDetection, and so are present or missing together.
  return OnDeviceInterface<IVideoStandardDetection>(m_spDeviceAPI.Get(), E_FAIL,
                                                    [&](IVideoStandardDetection* v) { return v->MultiSystemCallA(a); });
}
HRESULT CATVBaseGraph::GetDetectTVFormat(LONG* standard) {
  return OnDeviceInterface<IVideoStandardDetection>(
      m_spDeviceAPI.Get(), E_FAIL, [&](IVideoStandardDetection* v) { return v->GetDetectTVFormat(standard); });
}
HRESULT CATVBaseGraph::MultiSystemCallB(LONG a) {
  return OnDeviceInterface<IVideoStandardDetection>(m_spDeviceAPI.Get(), E_FAIL,
                                                    [&](IVideoStandardDetection* v) { return v->MultiSystemCallB(a); });
}
HRESULT CATVBaseGraph::SetMultiSystemAutoManual(LONG value) {
  return OnDeviceInterface<IVideoStandardDetection>(
      m_spDeviceAPI.Get(), E_FAIL, [&](IVideoStandardDetection* v) { return v->SetMultiSystemAutoManual(value); });
}
HRESULT CATVBaseGraph::DeviceExtCallA(LONG a, LONG b) {
  return OnDeviceInterface<IDeviceExtension>(m_spDeviceAPI.Get(), E_FAIL,
                                             [&](IDeviceExtension* d) { return d->DeviceExtCallA(a, b); });
}
HRESULT CATVBaseGraph::DeviceExtCallB(LONG a, LONG b, LONG c, LONG d, LONG e, LONG f, LONG g) {
  // The lambda's parameter is called x because d, used in DeviceExtCallA, is here one of the
  // captured arguments and would be hidden by it.
  return OnDeviceInterface<IDeviceExtension>(
      m_spDeviceAPI.Get(), E_FAIL, [&](IDeviceExtension* x) { return x->DeviceExtCallB(a, b, c, d, e, f, g); });
}

// ---- IGraphDeviceAPISetting ----

HRESULT CATVBaseGraph::GetDeviceAPIInterface(REFIID riid, void** ppv) {
  // Tested before the identifier, so without a device object the result is E_FAIL for any
  // identifier and the caller's pointer is not written.
  if (!m_spDeviceAPI) return E_FAIL;
  // Only the four identifiers above get through. Others, IUnknown included, are refused here with
  // a nulled pointer, even if the device object would answer them. A new interface for the host
  // needs its identifier added to this test.
  if (riid != kDeviceApiInterface1 && riid != kDeviceApiInterface2 && riid != kDeviceApiInterface3 &&
      riid != kDeviceApiInterface4) {
    if (ppv) *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // On success the caller owns the reference and must release it.
  return m_spDeviceAPI->QueryInterface(riid, ppv);
}

// ---- IDeviceVolumeControl ----

HRESULT CATVBaseGraph::DeviceVolumeCallA(LONG a) {
  // The four volume calls reach IDeviceAudioVolume with their arguments untouched; this layer
  // keeps no copy of what was set.
  return OnDeviceInterface<IDeviceAudioVolume>(m_spDeviceAPI.Get(), E_FAIL,
                                               [&](IDeviceAudioVolume* v) { return v->DeviceVolumeCallA(a); });
}
HRESULT CATVBaseGraph::DeviceVolumeCallB(LONG a, LONG b, LONG c, LONG d, LONG e) {
  return OnDeviceInterface<IDeviceAudioVolume>(
      m_spDeviceAPI.Get(), E_FAIL, [&](IDeviceAudioVolume* v) { return v->DeviceVolumeCallB(a, b, c, d, e); });
}
HRESULT CATVBaseGraph::DeviceVolumeCallC(LONG a, LONG b) {
  return OnDeviceInterface<IDeviceAudioVolume>(m_spDeviceAPI.Get(), E_FAIL,
                                               [&](IDeviceAudioVolume* v) { return v->DeviceVolumeCallC(a, b); });
}
HRESULT CATVBaseGraph::DeviceVolumeCallD(LONG a, LONG b) {
  return OnDeviceInterface<IDeviceAudioVolume>(m_spDeviceAPI.Get(), E_FAIL,
                                               [&](IDeviceAudioVolume* v) { return v->DeviceVolumeCallD(a, b); });
}

// ---- ISensitivityCtrl ----

HRESULT CATVBaseGraph::GetSensitivity(LONG* value) {
  // E_POINTER here stands for a missing device object, so a caller must not read it as proof of a
  // null argument.
  return OnDeviceInterface<ITunerSensitivity>(m_spDeviceAPI.Get(), E_POINTER,
                                              [&](ITunerSensitivity* t) { return t->GetSensitivity(value); });
}
HRESULT CATVBaseGraph::SetSensitivity(LONG value) {
  return OnDeviceInterface<ITunerSensitivity>(m_spDeviceAPI.Get(), E_POINTER,
                                              [&](ITunerSensitivity* t) { return t->SetSensitivity(value); });
}

// ---- IAudioInputCtrl ----

HRESULT CATVBaseGraph::GetAudioInputCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = m_AudioDevice.GetDeviceCount();
  return S_OK;
}

// Copies the name of one sound card into a buffer that must hold 128 characters, terminator
// included.
HRESULT CATVBaseGraph::GetAudioInputName(LONG number, WCHAR* name) {
  std::vector<std::u16string> names;
  m_AudioDevice.GetDeviceNames(&names);
  // Numbers start at 1: number 1 reads names[0], and 0 is refused. The range is tested before the
  // buffer, so a bad number with a null buffer gives E_INVALIDARG.
  if (number < 1 || number > static_cast<LONG>(names.size())) return E_INVALIDARG;
  if (!name) return E_POINTER;
  const std::u16string& chosen = names[static_cast<size_t>(number - 1)];
  // Longer names are cut to 127 characters, which leaves the last place for the terminator.
  const size_t length = std::min<size_t>(chosen.size(), 127);
  std::memcpy(name, chosen.data(), length * sizeof(WCHAR));
  name[length] = 0;
  return S_OK;
}

// ---- IAnalogVideoQualityControl ----

HRESULT CATVBaseGraph::IsNoiseReductionSupported(LONG* supported) {
  if (!supported) return E_POINTER;
  *supported = m_ZelkFilters.IsNoiseReductionNull() ? 0 : 1;
  return S_OK;
}

namespace {
// Fetches the noise reduction interface from the filter's row. The result is null when the row is
// empty or its filter does not answer the interface, so callers test it before use.
ComPtr<INoiseReduction> NoiseReductionOf(CCorvexaFilters& filters) {
  ComPtr<INoiseReduction> face;
  ComPtr<IBaseFilter> filter = filters.GetRow(CCorvexaFilters::kNoiseReductionRow);
  if (filter) filter->QueryInterface(IID_INoiseReduction, reinterpret_cast<void**>(&face));
  return face;
}
}  // namespace

HRESULT CATVBaseGraph::IsNoiseReductionEnable(LONG* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = 0;
  ComPtr<INoiseReduction> noise = NoiseReductionOf(m_ZelkFilters);
  if (!noise) return E_FAIL;
  // Only the first of the four values is the on/off switch. They start at zero, so a Get that
  // writes nothing reads as disabled.
  LONG values[4] = {};
  noise->Get(&values[0], &values[1], &values[2], &values[3]);
  *enabled = values[0] != 0 ? 1 : 0;
  return S_OK;
}

HRESULT CATVBaseGraph::EnableNoiseReduction(LONG on) {
  if (m_ZelkFilters.IsNoiseReductionNull()) return E_FAIL;
  // Switching on is left to the filter collection; switching off is done below through the
  // interface.
  if (on) return m_ZelkFilters.EnableNoiseReduction();
  ComPtr<INoiseReduction> noise = NoiseReductionOf(m_ZelkFilters);
  // Without the interface there is nothing to switch off, and the call reports success.
  if (!noise) return S_OK;
  LONG values[4] = {};
  // Reads the current settings first, so that Set can clear the switch and hand the other three
  // back as they were.
  noise->Get(&values[0], &values[1], &values[2], &values[3]);
  noise->Set(0, values[1], values[2], values[3]);
  return S_OK;
}

// Needs both the snapshot filter and a nonzero m_nDeinterlaceMode; the filter alone still answers
// 0.
HRESULT CATVBaseGraph::IsDeinterlaceSupported(LONG* supported) {
  if (!supported) return E_POINTER;
  *supported = !m_ZelkFilters.IsSnapshotNull() && m_nDeinterlaceMode != 0 ? 1 : 0;
  return S_OK;
}

HRESULT CATVBaseGraph::IsDeinterlaceEnable(LONG* enabled) {
  if (!enabled) return E_POINTER;
  *enabled = 0;
  if (m_ZelkFilters.IsSnapshotNull()) return E_FAIL;
  // Any nonzero mode counts as enabled, not just the one that EnableDeinterlace sets.
  LONG mode = 0;
  m_ZelkFilters.GetSnapshotDeinterlaceMode(&mode);
  *enabled = mode != 0 ? 1 : 0;
  return S_OK;
}

HRESULT CATVBaseGraph::EnableDeinterlace(LONG on) {
  if (m_ZelkFilters.IsSnapshotNull()) return E_FAIL;
  // Any nonzero argument selects mode 2, which IsDeinterlaceEnable then reports as 1. The mode
  // goes to the snapshot filter and m_nDeinterlaceMode is not changed.
  return m_ZelkFilters.SetSnapshotDeinterlaceMode(on ? 2 : 0);
}
