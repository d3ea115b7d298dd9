// CRemoteEvent: the event sink the remote-control service calls (DISPID 1: key code, message
// number, a third value), on whatever thread it likes. It only posts the key to the main window,
// and only as a key message: any other number the service names is logged and dropped, as some
// of the window's private messages carry pointers or switch pages.
#pragma once

#include "platform/com/com.h"
#include "platform/com/dispatch.h"
#include "platform/user/user_types.h"

class CRemoteEvent : public ComObject<IDispatch> {
 public:
  explicit CRemoteEvent(HWND window) : window_(window) {}

  // The key method: posts (message, key code, 0) when the message is 1225 or 1226.
  void OnRemoteData(LONG keyCode, LONG message, LONG third);

  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                 UINT* argError) override;

 private:
  const HWND window_;
};
