// CWinApp: the application object, the main thread's CWinThread.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/mfc/cstring.h"
#include "platform/mfc/ui/cwinthread.h"

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCWSTR appName = nullptr);
  ~CWinApp() override;

  CString m_pszAppName;
  HINSTANCE m_hInstance = nullptr;

  // Runs the application on the calling thread: InitInstance, then the message loop.
  INT RunApplication();
};

CWinApp* AfxGetApp();

CORVEXA_EXPORT_END
