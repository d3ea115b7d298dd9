/*
 * Walks one device category and brings compressor names to a fixed length. For each moniker the
 * walk binds the property bag, reads the friendly name and passes both results on, so a device
 * without a name still reaches the callback, which decides what to do with it.
 */
#include "graph/core/category_walk.h"

#include <algorithm>

#include "platform/com/combase.h"
#include "platform/com/comptr.h"
#include "platform/com/oleauto.h"
#include "platform/win32/utf.h"

HRESULT WalkDeviceCategory(REFGUID category, DWORD context, const std::function<bool(CategoryMoniker&)>& visit) {
  ComPtr<ICreateDevEnum> devices;
  HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, context, IID_PPV_ARGS(&devices));
  if (FAILED(hr)) return hr;
  ComPtr<IEnumMoniker> monikers;
  hr = devices->CreateClassEnumerator(category, &monikers, 0);
  if (FAILED(hr)) return hr;
  // An empty category gives S_FALSE and a null enumerator, which FAILED alone would let through.
  if (hr != S_OK || !monikers) return E_FAIL;
  ComPtr<IMoniker> moniker;
  while (monikers->Next(1, &moniker, nullptr) == S_OK && moniker) {
    // The moniker is lent for the visit; a callback that keeps it must add its own reference.
    CategoryMoniker entry{moniker.Get(), E_FAIL, E_FAIL, {}};
    ComPtr<IPropertyBag> bag;
    entry.bagResult = moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag));
    if (SUCCEEDED(entry.bagResult) && bag) {
      VARIANT value;
      VariantInit(&value);
      entry.nameResult = bag->Read(u"FriendlyName", &value, nullptr);
      // A value that is not a string turns into E_FAIL, so a successful nameResult means that the
      // name was filled.
      if (SUCCEEDED(entry.nameResult) && value.vt == VT_BSTR && value.bstrVal)
        entry.name = value.bstrVal;
      else if (SUCCEEDED(entry.nameResult))
        entry.nameResult = E_FAIL;
      VariantClear(&value);
    } else if (SUCCEEDED(entry.bagResult)) {
      entry.bagResult = E_FAIL;
    }
    if (visit(entry)) return S_OK;
    moniker = nullptr;
  }
  return S_FALSE;
}

std::u16string MonikerDisplayName(IMoniker* moniker) {
  LPOLESTR text = nullptr;
  if (FAILED(moniker->GetDisplayName(nullptr, nullptr, &text)) || !text) return {};
  std::u16string name(text);
  CoTaskMemFree(text);
  return name;
}

std::u16string CutCompressorName(std::u16string name) {
  if (name.size() > kCompressorNameUnits - 1) name.resize(kCompressorNameUnits - 1);
  return name;
}

std::string NarrowCompressorName(const std::u16string& name) {
  std::string text = Utf16ToUtf8(name);
  if (text.size() > kCompressorNameUnits - 1) text.resize(kCompressorNameUnits - 1);
  return text;
}

CompressorNameRecord CompressorNameRecordOf(const std::u16string& name) {
  // Zero-filled, so the unit after a cut name of at most 127 is its terminator.
  CompressorNameRecord record{};
  const std::u16string cut = CutCompressorName(name);
  std::copy(cut.begin(), cut.end(), record.begin());
  return record;
}
