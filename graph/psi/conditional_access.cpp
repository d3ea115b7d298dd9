#include "graph/psi/conditional_access.h"

#include <cstdint>
#include <cstring>

#include "platform/com/combase.h"

namespace {

const char* FrontName(IDtvProgramHost& host) { return host.NetworkType() == 3 ? "in DVB-S" : "in DVB-T"; }

}  // namespace

CDtvConditionalAccess::~CDtvConditionalAccess() { KillRetryTimer(); }

HRESULT CDtvConditionalAccess::GetCiCaSupportLib(LONG* kind) {
  host_.Log(1, "[CDTVBuildGraph][GetCiCaSupportLib][ENTRY] ");
  if (!kind) return E_POINTER;
  *kind = 2;
  return S_OK;
}

HRESULT CDtvConditionalAccess::ZelkCaInit() {
  // A module let go is released after our lock: its thread may be waiting for the lock in a relay.
  ComPtr<IZelkCaModule> oldMain;
  ComPtr<IZelkCaModuleMmi> oldMmi;
  std::lock_guard guard(lock_);
  host_.Log(1, "[CDTVBuildGraph][ZelkCaInit][ENTRY] ");
  HostLog(host_, 1, "[CDTVBuildGraph][ZelkCaInit][DEBUG] %s", FrontName(host_));
  oldMain = std::move(main_);
  oldMmi = std::move(mmi_);
  main_.Reset();
  mmi_.Reset();
  HRESULT hr = CoCreateInstance(CLSID_ZelkCaModule, nullptr, CLSCTX_INPROC_SERVER, IID_IZelkCaModule,
                                reinterpret_cast<void**>(&main_));
  HostLog(host_, 1, "[CDTVBuildGraph][CoCreateInstance][DEBUG] hr = 0x%X", static_cast<unsigned>(hr));
  if (FAILED(hr)) {
    main_.Reset();
    return hr;
  }
  hr = main_->RegisterCallback(this);
  HostLog(host_, 1, "[CDTVBuildGraph][RegisterCallback][DEBUG] hr = 0x%X", static_cast<unsigned>(hr));
  hr = main_->CAS_Init(host_.DeviceTextArea(), host_.DeviceFilter(), 0);
  HostLog(host_, 1, "[CDTVBuildGraph][CAS_Init][DEBUG] hr = 0x%X", static_cast<unsigned>(hr));
  if (FAILED(hr)) main_.Reset();
  HostLog(host_, 1, "[CDTVBuildGraph][RegisterCallback][DEBUG] hr = 0x%X", static_cast<unsigned>(hr));
  if (SUCCEEDED(hr)) hr = main_->QueryInterface(IID_IZelkCaModuleMmi, reinterpret_cast<void**>(&mmi_));
  HostLog(host_, 1, "[CDTVBuildGraph][QueryInterface][DEBUG] hr = 0x%X", static_cast<unsigned>(hr));
  return hr;
}

HRESULT CDtvConditionalAccess::ZelkCaClose() {
  // Closed outside our lock: the close waits for the module's thread, which may be waiting for
  // the lock in a relay; the relays find no module once we let go of it here.
  ComPtr<IZelkCaModule> main;
  ComPtr<IZelkCaModuleMmi> mmi;
  {
    std::lock_guard guard(lock_);
    if (!main_) return E_FAIL;
    main = std::move(main_);
    mmi = std::move(mmi_);
    main_.Reset();
    mmi_.Reset();
  }
  main->RegisterCallback(nullptr);
  if (mmi) mmi->RegisterMMICallback(nullptr);
  return main->Close();
}

HRESULT CDtvConditionalAccess::ZelkCaSetStatusCallback(ZelkCaCallback callback, LONG userValue) {
  std::lock_guard guard(lock_);
  HostLog(host_, 1, "[CDTVBuildGraph][ZelkCaSetStatusCallback][ENTRY] fpStatusCallback = 0x%X, lUserParam = 0x%X",
          static_cast<unsigned>(reinterpret_cast<uintptr_t>(callback)), static_cast<unsigned>(userValue));
  HostLog(host_, 1, "[CDTVBuildGraph][ZelkCaSetStatusCallback][DEBUG] %s", FrontName(host_));
  statusCallback_ = callback;
  statusUser_ = userValue;
  HRESULT hr = S_OK;
  if (main_) {
    hr = main_->RegisterCallback(nullptr);
    HostLog(host_, 1, "[CDTVBuildGraph][ZelkCaSetStatusCallback][DEBUG] RegisterCallback(NULL), hr = 0x%X",
            static_cast<unsigned>(hr));
    hr = main_->RegisterCallback(this);
  }
  HostLog(host_, 1, "[CDTVBuildGraph][ZelkCaSetStatusCallback][DEBUG] hr = 0x%X", static_cast<unsigned>(hr));
  return hr;
}

HRESULT CDtvConditionalAccess::ZelkCaEnterMenu(BYTE slot) {
  std::lock_guard guard(lock_);
  return Both() ? mmi_->EnterMenu(slot) : E_FAIL;
}

HRESULT CDtvConditionalAccess::ZelkCaCloseMenu(BYTE slot) {
  std::lock_guard guard(lock_);
  return Both() ? mmi_->CloseMenu(slot) : E_FAIL;
}

HRESULT CDtvConditionalAccess::ZelkCaSendCurrentAnswerText(BYTE slot, const char* text, BYTE length) {
  std::lock_guard guard(lock_);
  return Both() ? mmi_->SendCurrentAnswerText(slot, text, length) : E_FAIL;
}

HRESULT CDtvConditionalAccess::ZelkCaSendSelectedChoice(BYTE slot, BYTE choice) {
  std::lock_guard guard(lock_);
  return Both() ? mmi_->SendSelectedChoice(slot, choice) : E_FAIL;
}

HRESULT CDtvConditionalAccess::ZelkCaSetMmiDataCallback(ZelkCaCallback callback, LONG userValue) {
  std::lock_guard guard(lock_);
  mmiCallback_ = callback;
  mmiUser_ = userValue;
  if (!Both()) return E_FAIL;
  return mmi_->RegisterMMICallback(this);
}

HRESULT CDtvConditionalAccess::UpdateCIStatus(void* status) {
  ZelkCaCallback callback;
  LONG user;
  {
    std::lock_guard guard(lock_);
    HostLog(host_, 1, "[CDTVBuildGraph][UpdateCIStatus][ENTRY] lUserParam = 0x%X", static_cast<unsigned>(statusUser_));
    HostLog(host_, 1, "[CDTVBuildGraph][UpdateCIStatus][DEBUG] %s", FrontName(host_));
    if (!main_ || !statusCallback_ || !status) return E_FAIL;
    callback = statusCallback_;
    user = statusUser_;
  }
  // Called outside the lock: the host may call back into the CA control.
  host_.OnCIStatus(static_cast<const BYTE*>(status));
  callback(status, user);
  return S_OK;
}

HRESULT CDtvConditionalAccess::UpdateMMIData(void* data) {
  ZelkCaCallback callback;
  LONG user;
  {
    std::lock_guard guard(lock_);
    if (!main_ || !mmiCallback_ || !data) return E_FAIL;
    callback = mmiCallback_;
    user = mmiUser_;
  }
  callback(data, user);
  return S_OK;
}

HRESULT CDtvConditionalAccess::GetCurrentPMTData(BYTE* buffer, LONG* length) {
  host_.Log(1, "[CDTVBuildGraph][GetCurrentPMTData][ENTRY] ");
  if (!buffer || !length) return E_POINTER;
  ComPtr<IPSIParserFilter> filter = host_.PsiParser();
  if (!filter) return E_FAIL;
  PSISectionHandle handle{};
  if (filter->GetPMTSection(static_cast<WORD>(mapping_.PmtPid()), static_cast<WORD>(mapping_.ProgramNumber()),
                            &handle) != S_OK ||
      !handle.Section)
    return E_FAIL;
  HRESULT hr = E_FAIL;
  if (handle.Length <= kCaPmtBufferBytes) {
    std::memcpy(buffer, handle.Section, handle.Length);
    *length = static_cast<LONG>(handle.Length);
    hr = S_OK;
  } else {
    HostLog(host_, 0, "[CDTVBuildGraph][GetCurrentPMTData][ERROR] section of %u bytes refused",
            static_cast<unsigned>(handle.Length));
  }
  filter->ReleasePMTSection(&handle);
  return hr;
}

HRESULT CDtvConditionalAccess::HandOverPmt() {
  std::lock_guard guard(lock_);
  if (!main_) return E_FAIL;
  BYTE buffer[kCaPmtBufferBytes] = {};
  LONG length = 0;
  const HRESULT hr = GetCurrentPMTData(buffer, &length);
  if (FAILED(hr)) return hr;
  CaPmtDescriptor pmt{};
  pmt.SectionLength = static_cast<WORD>(length);
  pmt.Section = buffer;
  main_->SendPMT(&pmt, 1);
  return S_OK;
}

void CDtvConditionalAccess::HandOverAfterTune() {
  std::lock_guard guard(lock_);
  if (!main_) return;
  if (SUCCEEDED(HandOverPmt())) {
    KillRetryTimer();
    return;
  }
  if (!retryTimer_) retryTimer_ = host_.StartTimer(kRetryMs);
}

void CDtvConditionalAccess::OnRetryTick() {
  std::lock_guard guard(lock_);
  host_.Log(1, "[DTV][Timer:CaSetChTimer][DEBUG]:");
  if (!main_ || SUCCEEDED(HandOverPmt())) KillRetryTimer();
}

void CDtvConditionalAccess::KillRetryTimer() {
  std::lock_guard guard(lock_);
  if (retryTimer_) host_.KillTimer(retryTimer_);
  retryTimer_ = 0;
}

UINT CDtvConditionalAccess::RetryTimerId() const {
  std::lock_guard guard(lock_);
  return retryTimer_;
}

bool CDtvConditionalAccess::HasModule() const {
  std::lock_guard guard(lock_);
  return main_ != nullptr;
}
