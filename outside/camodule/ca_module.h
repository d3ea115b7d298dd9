// CZelkCaModule: the conditional-access module stand-in. Calls are recorded in order; results
// come from the script; the callbacks the graph registered are called on request.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "interfaces/ca_module_interfaces.h"
#include "outside/camodule/virtual_cam.h"
#include "platform/com/object.h"
#include "platform/win32/clock.h"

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

// On a catalogue card with a <Cam> (found by the device filter's name at CAS_Init) the module is
// that card's virtual CAM: from a thread of its own it reports each slot initialising, then named,
// then ready after the card's ready delay, and answers the menu commands with the records of its
// menu tree. Close and the last release stop that thread before they return.
class CZelkCaModule : public ComObject<IZelkCaModule, IZelkCaModuleMmi> {
 public:
  CZelkCaModule() = default;
  ~CZelkCaModule() override;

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
  // The card's CAM this module plays, when CAS_Init found one.
  const std::optional<VirtualCamConfig>& Cam() const { return cam_; }
  // The answers given to the enquiries of a slot, in order.
  std::vector<std::string> Answers(int slot) const;
  // Calls the registered callback with `data`; E_FAIL when none is registered, else its result.
  HRESULT FireStatus(void* data);
  HRESULT FireMmi(void* data);

 private:
  void Record(CaModuleCall call);
  struct Event {
    bool mmi = false;
    std::vector<BYTE> bytes;
  };
  void Run();
  void Queue(Event event);
  void StopThread();
  // Runs a menu command on the slot's walk and queues what it answers.
  HRESULT Walk(BYTE slot, HRESULT scripted, const std::function<std::optional<std::vector<BYTE>>(CamMenuWalk&)>& step);

  mutable std::mutex lock_;
  CaModuleScript script_;
  std::vector<CaModuleCall> calls_;
  ICIMsgCallBack* status_ = nullptr;
  ICIMMICallBack* mmi_ = nullptr;

  std::optional<VirtualCamConfig> cam_;
  std::vector<CamMenuWalk> walks_;  // guarded by lock_
  ClockCondition wake_;             // guards queue_ and stop_
  std::deque<Event> queue_;
  bool stop_ = false;
  std::thread thread_;
};

// Makes CLSID_ZelkCaModule creatable in this process; later calls do nothing.
HRESULT RegisterZelkCaModule();

CORVEXA_EXPORT_END
