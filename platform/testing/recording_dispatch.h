// RecordingDispatch: an event sink for tests that keeps the three integer arguments of each call
// of one DISPID, in the caller's order, whatever thread the calls come on.
#pragma once

#include <array>
#include <mutex>
#include <vector>

#include "platform/com/com.h"

class RecordingDispatch : public ComObject<IDispatch> {
 public:
  using Call = std::array<LONG, 3>;

  explicit RecordingDispatch(DISPID dispid = 1) : dispid_(dispid) {}
  HRESULT GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
    if (id != dispid_) return DISP_E_MEMBERNOTFOUND;
    if (!params || params->cArgs != 3) return DISP_E_BADPARAMCOUNT;
    std::lock_guard lock(mutex_);
    // The arguments arrive last first.
    calls_.push_back({params->rgvarg[2].lVal, params->rgvarg[1].lVal, params->rgvarg[0].lVal});
    return S_OK;
  }
  std::vector<Call> Events() {
    std::lock_guard lock(mutex_);
    return calls_;
  }

 private:
  const DISPID dispid_;
  std::mutex mutex_;
  std::vector<Call> calls_;
};
