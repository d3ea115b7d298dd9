/*
 * Registers the application object for AfxGetApp and runs it on the calling thread as that
 * thread's CWinThread.
 */
#include "platform/mfc/ui/cwinapp.h"

#include <atomic>

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace afx_detail {
void SetCurrentThreadObject(CWinThread* thread);
}

namespace {
std::atomic<CWinApp*> g_app{nullptr};
}

CWinApp* AfxGetApp() { return g_app.load(); }

CWinApp::CWinApp(LPCWSTR appName) : m_pszAppName(appName ? appName : u"") {
  m_bAutoDelete = FALSE;
  g_app = this;
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  // Clears the pointer only if it still names this object, so a later CWinApp stays registered.
  g_app.compare_exchange_strong(self, nullptr);
}

INT CWinApp::RunApplication() {
  m_nThreadID = ::GetCurrentThreadId();
  afx_detail::SetCurrentThreadObject(this);
  INT code = InitInstance() ? Run() : ExitInstance();
  afx_detail::SetCurrentThreadObject(nullptr);
  return code;
}
