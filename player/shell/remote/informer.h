// CInformer: the player's link to the remote-control service. It connects (the service started
// on demand, the event sink advised, the default path handed over) and lets go, and turns each
// remote key the sink posted into what it means on the UI thread: a close request, a page
// command or control, or a keyboard key for the foreground window.
#pragma once

#include <string>

#include "platform/com/com.h"
#include "platform/user/user_types.h"

class CMainFrame;
class CRemoteEvent;
class CVylPage;
struct IZelkRemoteService;
namespace KORVAN::CONTROL {
class CVylControl;
}

// "Defpath" of the user's Remote key; the machine's only when the user has no such key at all.
std::u16string ReadRemoteDefaultPath();

// The service stand-in staged beside the player is registered where no service is, or where the
// registered one's program is gone.
void RegisterRemoteServiceBeside();

class CInformer {
 public:
  CInformer(CMainFrame* frame, KORVAN::CONTROL::CVylControl* control);
  virtual ~CInformer();
  CInformer(const CInformer&) = delete;
  CInformer& operator=(const CInformer&) = delete;

  // 1 connected and initialised, else 0 (a failed advise may leave the service for
  // ReleaseRemoteServ).
  int InitRemoteServ();
  // Unadvises, uninitialises and lets go; safe at any time and more than once.
  void ReleaseRemoteServ();
  // 1225 a press, 1226 a release; anything else does nothing. Always 0.
  int OnRemoteMessage(UINT message, WPARAM wParam, LPARAM lParam);
  // flags: 0 pressed, KEYEVENTF_KEYUP released; `queued`: kQueuedBehindKeys when the message was
  // posted again to act after the keys before it. Always 0.
  int TranslateRemoteMessage(int keyCode, LPARAM queued, int flags);
  // A remote message's lParam when the link posted it again behind the keys it had put in the queue.
  static constexpr LPARAM kQueuedBehindKeys = 1;

  bool IsConnected() const { return service_ != nullptr && sink_ != nullptr; }

 protected:
  // What the link acts on, the main window's by default.
  virtual HWND MainWindow();
  virtual CVylPage* ActivePage();
  virtual int ToolButtonState(int controlId);

 private:
  CMainFrame* frame_;
  KORVAN::CONTROL::CVylControl* control_;
  ComPtr<IZelkRemoteService> service_;
  ComPtr<CRemoteEvent> sink_;
  DWORD cookie_ = 0;
};
