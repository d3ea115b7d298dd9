// CDtvConditionalAccess: the digital graph's side of the conditional-access module: creation
// and close, the host's menu commands, the status and MMI relays back to the host, and the PMT
// hand-over of each newly tuned service (retried each second until the PMT is there).
#pragma once

#include <mutex>

#include "graph/psi/program_host.h"
#include "graph/psi/program_mapping.h"
#include "interfaces/ca_module_interfaces.h"

class CDtvConditionalAccess : public ICIMsgCallBack, public ICIMMICallBack {
 public:
  static constexpr UINT kRetryMs = 1000;

  CDtvConditionalAccess(IDtvProgramHost& host, const CDtvProgramMapping& mapping) : host_(host), mapping_(mapping) {}
  ~CDtvConditionalAccess();
  CDtvConditionalAccess(const CDtvConditionalAccess&) = delete;
  CDtvConditionalAccess& operator=(const CDtvConditionalAccess&) = delete;

  // ICiCaSupport
  HRESULT GetCiCaSupportLib(LONG* kind);
  // IZelkCaCtrl
  HRESULT ZelkCaInit();
  HRESULT ZelkCaClose();
  HRESULT ZelkCaSetStatusCallback(ZelkCaCallback callback, LONG userValue);
  HRESULT ZelkCaEnterMenu(BYTE slot);
  HRESULT ZelkCaCloseMenu(BYTE slot);
  HRESULT ZelkCaSendCurrentAnswerText(BYTE slot, const char* text, BYTE length);
  HRESULT ZelkCaSendSelectedChoice(BYTE slot, BYTE choice);
  HRESULT ZelkCaSetMmiDataCallback(ZelkCaCallback callback, LONG userValue);

  // The relays the module calls, from its own threads.
  HRESULT UpdateCIStatus(void* status) override;
  HRESULT UpdateMMIData(void* data) override;

  // The current program's PMT section into a buffer of kCaPmtBufferBytes; a larger section
  // is refused (E_FAIL) with nothing copied and the length untouched.
  HRESULT GetCurrentPMTData(BYTE* buffer, LONG* length);
  // After a retune: hands the PMT over, or starts the retry timer when it is not there yet.
  void HandOverAfterTune();
  // The retry timer's tick; RetryTimerId tells the dispatcher which id is ours.
  void OnRetryTick();
  UINT RetryTimerId() const;
  bool HasModule() const;

 private:
  // Sends the current PMT to the module; S_OK when it was sent.
  HRESULT HandOverPmt();
  void KillRetryTimer();
  bool Both() const { return main_ && mmi_; }

  IDtvProgramHost& host_;
  const CDtvProgramMapping& mapping_;
  // Guards the interface pointers, the host callbacks and the timer id: the relays and the
  // retry tick run on other threads than the host's calls.
  mutable std::recursive_mutex lock_;
  ComPtr<IZelkCaModule> main_;
  ComPtr<IZelkCaModuleMmi> mmi_;
  ZelkCaCallback statusCallback_ = nullptr;
  LONG statusUser_ = 0;
  ZelkCaCallback mmiCallback_ = nullptr;
  LONG mmiUser_ = 0;
  UINT retryTimer_ = 0;
};
