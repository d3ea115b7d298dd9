// CWinThread: a thread with a message loop that gives each message to the windows'
// PreTranslateMessage first; AfxBeginThread starts a worker function or a thread class.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/mfc/ui/cwnd.h"
#include "platform/win32/thread.h"

using AFX_THREADPROC = UINT (*)(LPVOID);

class CWinThread : public CObject {
  DECLARE_DYNAMIC(CWinThread)

 public:
  CWinThread() = default;
  CWinThread(AFX_THREADPROC proc, LPVOID param) : m_pfnThreadProc(proc), m_pThreadParams(param) {}
  ~CWinThread() override;

  BOOL CreateThread(DWORD flags = 0, UINT stackSize = 0, LPSECURITY_ATTRIBUTES security = nullptr);
  DWORD ResumeThread() { return ::ResumeThread(m_hThread); }
  BOOL PostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostThreadMessageW(m_nThreadID, message, wParam, lParam);
  }

  virtual BOOL InitInstance() { return FALSE; }
  virtual INT ExitInstance() { return m_exitCode; }
  // Pumps messages until WM_QUIT; returns ExitInstance's code.
  virtual INT Run();
  virtual BOOL PreTranslateMessage(MSG* msg);
  virtual BOOL OnIdle(LONG count) { (void)count; return FALSE; }
  virtual CWnd* GetMainWnd() { return m_pMainWnd; }

  HANDLE m_hThread = nullptr;
  DWORD m_nThreadID = 0;
  CWnd* m_pMainWnd = nullptr;
  BOOL m_bAutoDelete = TRUE;

 protected:
  static DWORD ThreadEntry(LPVOID self);
  AFX_THREADPROC m_pfnThreadProc = nullptr;
  LPVOID m_pThreadParams = nullptr;
  INT m_exitCode = 0;
};

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, INT priority = THREAD_PRIORITY_NORMAL,
                           UINT stackSize = 0, DWORD flags = 0, LPSECURITY_ATTRIBUTES security = nullptr);
// The thread object of the calling thread (the application for the main thread), or null.
CWinThread* AfxGetThread();

CORVEXA_EXPORT_END
