// CHIDWnd: the receiver's hidden window. It holds the remote-control service and the Raw Input
// object, and acts on each WM_INPUT: launch keys start or raise the player, the rest go to the
// service (116 never).
#pragma once

#include <memory>

#include "interfaces/remote_service.h"
#include "platform/mfc/ui/cwnd.h"
#include "remote/hid_remote.h"
#include "remote/key_dispatch.h"

class CHIDWnd : public CWnd {
 public:
  // Initialises COM on this thread and creates the service (once; a failure is logged and the
  // window then acts on no key).
  explicit CHIDWnd(ReceiverDesktop& desktop);
  ~CHIDWnd() override;

  // Creates the Raw Input object and registers the consumer and vendor collections for this
  // window; FALSE when it was done already or the registration failed.
  BOOL InitialHIDNotify();
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  bool HasService() const { return m_spRemoteCtrl != nullptr; }

 private:
  std::unique_ptr<CHID_Remote> m_pHIDRemote;
  IZelkRemoteService* m_spRemoteCtrl = nullptr;
  ReceiverDesktop& desktop_;
};

// The receiver's mask: consumer control and the remote's vendor collection.
inline constexpr int kReceiverUsageMask = 0x180;

// Registers the "HID class" window class and creates the hidden window; FALSE (with the
// debugger line) when creating fails.
BOOL CreateReceiverWindow(CHIDWnd& window);
