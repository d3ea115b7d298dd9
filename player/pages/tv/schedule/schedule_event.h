// The scheduler service's event sink in the player: "OnActiveSchedule" (a due schedule, the
// record as a 5304-byte byte array) becomes message 1565 to the main window, "OnInvokeCloseAP"
// a WM_CLOSE. Events arrive on COM worker threads; the handler runs under the sink's lock.
#pragma once

#include <mutex>

#include "platform/com/dispatch.h"
#include "platform/com/object.h"
#include "platform/win32/types.h"

struct HWND__;
using HWND = HWND__*;

namespace KORVAN::LOG {
struct NamedLogger;
}

namespace KORVAN::SCHEDULE {

class CScheduleEvent : public ComObject<IDispatch> {
 public:
  CScheduleEvent(HWND mainWindow, KORVAN::LOG::NamedLogger* logger);

  HRESULT NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* exception, UINT* argError) override;

  // The due-schedule handler: the record's bytes as they came.
  void OnActiveSchedule(const VARIANT* record);
  void OnInvokeCloseAP();

 private:
  HWND m_hMainWnd;
  KORVAN::LOG::NamedLogger* m_logger;  // the monitor's; it outlives the sink's use
  std::mutex m_lock;
};

}  // namespace KORVAN::SCHEDULE
