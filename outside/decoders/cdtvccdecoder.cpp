#include "outside/decoders/cdtvccdecoder.h"

#include <mutex>
#include <new>

#include "platform/com/combase.h"
#include "platform/dshow/base/cclassfactory.h"
#include "platform/dshow/base/cfactorytemplate.h"

namespace {

// The display attributes 1 to 10 the graphs set by number; kept as set.
bool IsAttribute(LONG number) {
  switch (number) {
    case 0x60000002: case 0x60000003: case 0x60000004: case 0x60000005: case 0x60000006:
    case 0x60000007: case 0x6000000A: case 0x6000000B: case 0x6000000C: case 0x6000000D:
      return true;
    default:
      return false;
  }
}

}  // namespace

CDtvccDecoder::CDtvccDecoder(IUnknown* pUnk, HRESULT* phr) : CLine21Decoder(CLSID_CorvexaDTVCCDecoder, pUnk, phr) {
  m_properties[kDtvccCaptionMode] = kDtvccModeOff;
  m_properties[kDtvccAnalogChannel] = 0;
  m_properties[kDtvccDigitalService] = 1;
  std::lock_guard guard(m_propertyLock);
  ApplyMode();
}

CUnknown* CDtvccDecoder::CreateInstance(IUnknown* pUnk, HRESULT* phr) {
  return new (std::nothrow) CDtvccDecoder(pUnk, phr);
}

HRESULT CDtvccDecoder::NonDelegatingQueryInterface(REFIID riid, void** ppv) {
  if (riid == IID_IDTVCCDecoder) return GetInterface(static_cast<IDTVCCDecoder*>(this), ppv);
  return CLine21Decoder::NonDelegatingQueryInterface(riid, ppv);
}

void CDtvccDecoder::ApplyMode() {
  LONG mode = m_properties[kDtvccCaptionMode];
  LONG channel = m_properties[kDtvccAnalogChannel];
  bool analog = mode == kDtvccModeAnalog && (channel == 0 || channel == 1);
  SetCurrentService(channel == 1 ? AM_L21_CCSERVICE_Caption2 : AM_L21_CCSERVICE_Caption1);
  SetServiceState(analog ? AM_L21_CCSTATE_On : AM_L21_CCSTATE_Off);
}

HRESULT CDtvccDecoder::SetProperty(LONG number, LONG* value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_propertyLock);
  if (number == kDtvccCaptionMode) {
    if (*value != kDtvccModeOff && *value != kDtvccModeAnalog && *value != kDtvccModeDigital) return E_INVALIDARG;
  } else if (number == kDtvccAnalogChannel) {
    if (*value < 0 || *value > 3) return E_INVALIDARG;  // CC1 to CC4; CC3 and CC4 (field 2) show nothing
  } else if (number == kDtvccDigitalService) {
    if (*value < 1 || *value > 63) return E_INVALIDARG;
  } else if (!IsAttribute(number)) {
    return E_INVALIDARG;
  }
  m_properties[number] = *value;
  ApplyMode();
  return S_OK;
}

HRESULT CDtvccDecoder::GetProperty(LONG number, LONG* value) {
  if (!value) return E_POINTER;
  std::lock_guard guard(m_propertyLock);
  auto it = m_properties.find(number);
  if (it != m_properties.end()) {
    *value = it->second;
    return S_OK;
  }
  if (!IsAttribute(number)) return E_INVALIDARG;
  *value = 0;  // an attribute never set
  return S_OK;
}

namespace {
const CFactoryTemplate kDtvccTemplate = {kDTVCCDecoderName, &CLSID_CorvexaDTVCCDecoder, CDtvccDecoder::CreateInstance,
                                         nullptr, nullptr};
}  // namespace

HRESULT RegisterDtvccDecoder() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] {
    auto* factory = new (std::nothrow) CClassFactory(&kDtvccTemplate);
    if (!factory) {
      result = E_OUTOFMEMORY;
      return;
    }
    factory->AddRef();
    DWORD cookie = 0;
    result =
        CoRegisterClassObject(CLSID_CorvexaDTVCCDecoder, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
    factory->Release();  // the runtime keeps its own reference
  });
  return result;
}
