#include "outside/camodule/virtual_cam_control.h"

#include "outside/camodule/ca_module.h"

CVirtualCamControl::~CVirtualCamControl() { ZelkCaClose(); }

HRESULT CVirtualCamControl::ZelkCaInit() {
  // A module let go is released after our lock: its thread may be waiting for it in a relay.
  ComPtr<IZelkCaModule> old;
  ComPtr<IZelkCaModuleMmi> oldMmi;
  auto module = MakeComObject<CZelkCaModule>();
  std::lock_guard hold(lock_);
  old = std::move(main_);
  oldMmi = std::move(mmi_);
  main_.Reset();
  mmi_.Reset();
  module->RegisterCallback(this);
  HRESULT hr = module->CAS_Init(nullptr, device_.Get(), 0);
  if (FAILED(hr)) return hr;
  hr = module->QueryInterface(IID_IZelkCaModule, reinterpret_cast<void**>(&main_));
  if (SUCCEEDED(hr)) hr = module->QueryInterface(IID_IZelkCaModuleMmi, reinterpret_cast<void**>(&mmi_));
  if (SUCCEEDED(hr) && mmiCallback_) mmi_->RegisterMMICallback(this);
  return hr;
}

HRESULT CVirtualCamControl::ZelkCaClose() {
  ComPtr<IZelkCaModule> main;
  ComPtr<IZelkCaModuleMmi> mmi;
  {
    std::lock_guard hold(lock_);
    if (!main_) return E_FAIL;
    main = std::move(main_);
    mmi = std::move(mmi_);
    main_.Reset();
    mmi_.Reset();
  }
  // Outside the lock: the close waits for the module's thread, which may be in a relay.
  main->RegisterCallback(nullptr);
  if (mmi) mmi->RegisterMMICallback(nullptr);
  return main->Close();
}

HRESULT CVirtualCamControl::ZelkCaSetStatusCallback(ZelkCaCallback callback, LONG userValue) {
  std::lock_guard hold(lock_);
  status_ = callback;
  statusUser_ = userValue;
  return S_OK;
}

HRESULT CVirtualCamControl::ZelkCaSetMmiDataCallback(ZelkCaCallback callback, LONG userValue) {
  std::lock_guard hold(lock_);
  mmiCallback_ = callback;
  mmiUser_ = userValue;
  if (!mmi_) return E_FAIL;
  return mmi_->RegisterMMICallback(this);
}

HRESULT CVirtualCamControl::ZelkCaEnterMenu(BYTE slot) {
  std::lock_guard hold(lock_);
  return mmi_ ? mmi_->EnterMenu(slot) : E_FAIL;
}

HRESULT CVirtualCamControl::ZelkCaCloseMenu(BYTE slot) {
  std::lock_guard hold(lock_);
  return mmi_ ? mmi_->CloseMenu(slot) : E_FAIL;
}

HRESULT CVirtualCamControl::ZelkCaSendCurrentAnswerText(BYTE slot, const char* text, BYTE length) {
  std::lock_guard hold(lock_);
  return mmi_ ? mmi_->SendCurrentAnswerText(slot, text, length) : E_FAIL;
}

HRESULT CVirtualCamControl::ZelkCaSendSelectedChoice(BYTE slot, BYTE choice) {
  std::lock_guard hold(lock_);
  return mmi_ ? mmi_->SendSelectedChoice(slot, choice) : E_FAIL;
}

HRESULT CVirtualCamControl::UpdateCIStatus(void* status) {
  ZelkCaCallback callback;
  LONG user;
  {
    std::lock_guard hold(lock_);
    if (!main_ || !status_ || !status) return E_FAIL;
    callback = status_;
    user = statusUser_;
  }
  callback(status, user);
  return S_OK;
}

HRESULT CVirtualCamControl::UpdateMMIData(void* data) {
  ZelkCaCallback callback;
  LONG user;
  {
    std::lock_guard hold(lock_);
    if (!main_ || !mmiCallback_ || !data) return E_FAIL;
    callback = mmiCallback_;
    user = mmiUser_;
  }
  callback(data, user);
  return S_OK;
}
