// CZelkCaModule: the conditional-access module stand-in. Calls are recorded in order; results
// come from the script; the callbacks the graph registered are called on request.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <mutex>
#include <string>
#include <vector>

#include "interfaces/ca_module_interfaces.h"
#include "platform/com/object.h"

struct CaModuleCall {
  std::string Method;
  std::vector<intptr_t> Args;
  std::vector<BYTE> Bytes;  // SendPMT: the section; SendCurrentAnswerText: the text
};

// What the next modules created answer.
struct CaModuleScript {
  HRESULT CasInit = S_OK;
  HRESULT Close = S_OK;
  HRESULT SendPMT = S_OK;
  HRESULT Menu = S_OK;  // EnterMenu, CloseMenu, SendCurrentAnswerText, SendSelectedChoice
};

class CZelkCaModule : public ComObject<IZelkCaModule, IZelkCaModuleMmi> {
 public:
  CZelkCaModule() = default;

  // Script for modules created from now on, and the last module created (null before any).
  static void SetScript(const CaModuleScript& script);
  static ComPtr<CZelkCaModule> Last();
  static void ForgetLast();

  HRESULT RegisterCallback(ICIMsgCallBack* callback) override;
  HRESULT CAS_Init(BYTE* deviceText, IUnknown* deviceFilter, LONG reserved) override;
  HRESULT Close() override;
  HRESULT SendPMT(const CaPmtDescriptor* pmt, LONG command) override;
  HRESULT RegisterMMICallback(ICIMMICallBack* callback) override;
  HRESULT EnterMenu(BYTE slot) override;
  HRESULT CloseMenu(BYTE slot) override;
  HRESULT SendCurrentAnswerText(BYTE slot, const char* text, BYTE length) override;
  HRESULT SendSelectedChoice(BYTE slot, BYTE choice) override;

  std::vector<CaModuleCall> Calls() const;
  // Calls the registered callback with `data`; E_FAIL when none is registered, else its result.
  HRESULT FireStatus(void* data);
  HRESULT FireMmi(void* data);

 private:
  void Record(CaModuleCall call);

  mutable std::mutex lock_;
  CaModuleScript script_;
  std::vector<CaModuleCall> calls_;
  ICIMsgCallBack* status_ = nullptr;
  ICIMMICallBack* mmi_ = nullptr;
};

// Makes CLSID_ZelkCaModule creatable in this process; later calls do nothing.
HRESULT RegisterZelkCaModule();

CORVEXA_EXPORT_END
