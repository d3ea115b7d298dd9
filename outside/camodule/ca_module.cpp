#include "outside/camodule/ca_module.h"

#include <new>

#include "platform/com/combase.h"

namespace {

std::mutex g_lock;
CaModuleScript g_script;
ComPtr<CZelkCaModule> g_last;

class CaModuleFactory : public ComObject<IClassFactory> {
 public:
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto module = MakeComObject<CZelkCaModule>();
    const HRESULT hr = module->QueryInterface(riid, ppv);
    if (SUCCEEDED(hr)) {
      std::lock_guard guard(g_lock);
      g_last = module;
    }
    return hr;
  }
  HRESULT LockServer(BOOL) override { return S_OK; }
};

}  // namespace

void CZelkCaModule::SetScript(const CaModuleScript& script) {
  std::lock_guard guard(g_lock);
  g_script = script;
}

ComPtr<CZelkCaModule> CZelkCaModule::Last() {
  std::lock_guard guard(g_lock);
  return g_last;
}

void CZelkCaModule::ForgetLast() {
  std::lock_guard guard(g_lock);
  g_last.Reset();
}

void CZelkCaModule::Record(CaModuleCall call) {
  std::lock_guard guard(lock_);
  calls_.push_back(std::move(call));
}

std::vector<CaModuleCall> CZelkCaModule::Calls() const {
  std::lock_guard guard(lock_);
  return calls_;
}

HRESULT CZelkCaModule::RegisterCallback(ICIMsgCallBack* callback) {
  Record({"RegisterCallback", {callback ? 1 : 0}, {}});
  std::lock_guard guard(lock_);
  status_ = callback;
  return S_OK;
}

HRESULT CZelkCaModule::CAS_Init(BYTE* deviceText, IUnknown* deviceFilter, LONG reserved) {
  Record({"CAS_Init", {reinterpret_cast<intptr_t>(deviceText), reinterpret_cast<intptr_t>(deviceFilter), reserved}, {}});
  std::lock_guard guard(g_lock);
  return g_script.CasInit;
}

HRESULT CZelkCaModule::Close() {
  Record({"Close", {}, {}});
  std::lock_guard guard(g_lock);
  return g_script.Close;
}

HRESULT CZelkCaModule::SendPMT(const CaPmtDescriptor* pmt, LONG command) {
  CaModuleCall call{"SendPMT", {command}, {}};
  if (pmt) {
    call.Args.insert(call.Args.end(), {pmt->Reserved0, pmt->Reserved1, pmt->SectionLength});
    if (pmt->Section) call.Bytes.assign(pmt->Section, pmt->Section + pmt->SectionLength);
  }
  Record(std::move(call));
  std::lock_guard guard(g_lock);
  return pmt ? g_script.SendPMT : E_POINTER;
}

HRESULT CZelkCaModule::RegisterMMICallback(ICIMMICallBack* callback) {
  Record({"RegisterMMICallback", {callback ? 1 : 0}, {}});
  std::lock_guard guard(lock_);
  mmi_ = callback;
  return S_OK;
}

HRESULT CZelkCaModule::EnterMenu(BYTE slot) {
  Record({"EnterMenu", {slot}, {}});
  std::lock_guard guard(g_lock);
  return g_script.Menu;
}

HRESULT CZelkCaModule::CloseMenu(BYTE slot) {
  Record({"CloseMenu", {slot}, {}});
  std::lock_guard guard(g_lock);
  return g_script.Menu;
}

HRESULT CZelkCaModule::SendCurrentAnswerText(BYTE slot, const char* text, BYTE length) {
  CaModuleCall call{"SendCurrentAnswerText", {slot, length}, {}};
  if (text) call.Bytes.assign(text, text + length);
  Record(std::move(call));
  std::lock_guard guard(g_lock);
  return g_script.Menu;
}

HRESULT CZelkCaModule::SendSelectedChoice(BYTE slot, BYTE choice) {
  Record({"SendSelectedChoice", {slot, choice}, {}});
  std::lock_guard guard(g_lock);
  return g_script.Menu;
}

HRESULT CZelkCaModule::FireStatus(void* data) {
  ICIMsgCallBack* callback;
  {
    std::lock_guard guard(lock_);
    callback = status_;
  }
  return callback ? callback->UpdateCIStatus(data) : E_FAIL;
}

HRESULT CZelkCaModule::FireMmi(void* data) {
  ICIMMICallBack* callback;
  {
    std::lock_guard guard(lock_);
    callback = mmi_;
  }
  return callback ? callback->UpdateMMIData(data) : E_FAIL;
}

HRESULT RegisterZelkCaModule() {
  static std::once_flag once;
  static HRESULT result = S_OK;
  std::call_once(once, [] {
    auto factory = MakeComObject<CaModuleFactory>();
    DWORD cookie = 0;
    result = CoRegisterClassObject(CLSID_ZelkCaModule, factory.Get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie);
  });
  return result;
}
