// Internal to graph/core/maker: the one helper behind every private-interface operation of the
// catalogue. The caller makes its own argument checks (before or after the filter test, as the
// operation says); the helper tests the filter, queries the interface, calls, releases and picks
// the result:
//   MakerResult::Method         the query's failure, else the method's result (the common rule)
//   MakerResult::HeldInterface  the method's result when it was called, else the query's
//   MakerResult::Query          the query's result, whatever the method answered
#pragma once

#include <utility>

#include "platform/com/comptr.h"
#include "platform/win32/errors.h"

enum class MakerResult { Method, HeldInterface, Query };

template <class I, class F>
HRESULT CallMaker(IUnknown* filter, F&& method, MakerResult rule = MakerResult::Method) {
  if (!filter) return E_FAIL;
  ComPtr<I> iface;
  HRESULT query = filter->QueryInterface(IidOf<I>(), reinterpret_cast<void**>(iface.ReleaseAndGetAddressOf()));
  if (FAILED(query) || !iface) {
    // A filter that claims success without an interface has not got it.
    if (rule == MakerResult::Method && SUCCEEDED(query)) return E_NOINTERFACE;
    return query;
  }
  HRESULT result = std::forward<F>(method)(iface.Get());
  return rule == MakerResult::Query ? query : result;
}

// Empties a reference before the old interface is released, so nothing that the release sets off
// can reach the old filter through it.
template <class T>
void EmptyReference(ComPtr<T>& reference) {
  T* old = reference.Detach();
  if (old) old->Release();
}
