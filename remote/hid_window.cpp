/*
 * Runs the hidden window that receives raw input and passes each mapped key on to the dispatcher.
 * The constructor connects to the service, and CreateReceiverWindow must run before
 * InitialHIDNotify because registration needs the window handle. From then on WindowProc handles
 * WM_INPUT, provided the service was reached.
 */
#include "remote/hid_window.h"

#include "platform/com/com.h"
#include "platform/gdi/gdi_objects.h"
#include "platform/win32/debug.h"
#include "remote/debug_log.h"

CHIDWnd::CHIDWnd(ReceiverDesktop& desktop) : desktop_(desktop) {
  CoInitialize(nullptr);
  RegisterZelkRemoteServiceMarshaller();
  if (FAILED(CoCreateInstance(CLSID_ZelkRemoteService, nullptr, CLSCTX_LOCAL_SERVER, IID_IZelkRemoteService,
                              reinterpret_cast<void**>(&m_spRemoteCtrl)))) {
    DebugLog(0, "[FerrowListener][CHIDWnd][CHIDWnd] CoCretaeInstance ZelkRemoteService fail");
    m_spRemoteCtrl = nullptr;
  }
}

CHIDWnd::~CHIDWnd() {
  if (m_hWnd) DestroyWindow();
  m_pHIDRemote.reset();
  // The interface has to be released before CoUninitialize, which closes COM on this thread.
  if (m_spRemoteCtrl) m_spRemoteCtrl->Release();
  m_spRemoteCtrl = nullptr;
  CoUninitialize();
}

BOOL CHIDWnd::InitialHIDNotify() {
  if (m_pHIDRemote) return FALSE;  // nothing is registered twice
  m_pHIDRemote = std::make_unique<CHID_Remote>();
  return m_pHIDRemote->RegisterRawInputDevice(m_hWnd, kReceiverUsageMask);
}

LRESULT CHIDWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_INPUT || !m_spRemoteCtrl || !m_pHIDRemote) return CWnd::WindowProc(message, wParam, lParam);
  LONG key = m_pHIDRemote->GetMappingKey(wParam, reinterpret_cast<HRAWINPUT>(lParam));
  // Called even when key is 0; the dispatcher decides what to drop. DefWindowProcW still has to
  // see the message afterwards, since it does the system's cleanup for WM_INPUT.
  DispatchRemoteKey(key, m_spRemoteCtrl, desktop_);
  ::DefWindowProcW(m_hWnd, message, wParam, lParam);
  return 0;
}

BOOL CreateReceiverWindow(CHIDWnd& window) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_DBLCLKS;
  wc.lpfnWndProc = ::DefWindowProcW;
  wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  wc.lpszClassName = u"HID class";
  RegisterClassExW(&wc);
  if (!window.CreateEx(0, u"HID class", u"HID Window", WS_POPUP, RECT{0, 0, 0, 0}, nullptr, 0)) {
    OutputDebugStringA("HID Receiver: CreateEx failed.");
    return FALSE;
  }
  window.ShowWindow(SW_HIDE);
  return TRUE;
}
