// Small graph helpers of the test chains: the n-th pin of a direction, an interface of an
// object, a filter by class id.
#pragma once

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/dshow/core/filter_interfaces.h"

namespace recording_chain {

inline ComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION direction, int index) {
  ComPtr<IEnumPins> pins;
  if (!filter || FAILED(filter->EnumPins(pins.GetAddressOf()))) return {};
  IPin* pin = nullptr;
  int seen = 0;
  while (pins->Next(1, &pin, nullptr) == S_OK) {
    ComPtr<IPin> held;
    held.Attach(pin);  // Next handed us a reference
    PIN_DIRECTION d;
    if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction && seen++ == index) return held;
  }
  return {};
}

template <class T>
ComPtr<T> Query(IUnknown* object) {
  ComPtr<T> result;
  if (object) object->QueryInterface(IidOf<T>(), reinterpret_cast<void**>(result.GetAddressOf()));
  return result;
}

inline HRESULT CreateFilter(REFCLSID clsid, IBaseFilter** filter) {
  return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IBaseFilter, reinterpret_cast<void**>(filter));
}

}  // namespace recording_chain
