/*
 * Starts threads bound to a CWinThread object and pumps their messages. ThreadEntry publishes the
 * object in a thread-local slot, runs either the worker function or InitInstance followed by Run,
 * then clears the thread's temporary objects. Run offers a message to the PreTranslateMessage tree
 * before dispatching it.
 */
#include "platform/mfc/ui/cwinthread.h"

#include "platform/mfc/ui/cmenu.h"

IMPLEMENT_DYNAMIC(CWinThread, CObject)

namespace {
thread_local CWinThread* t_current = nullptr;
}

CWinThread* AfxGetThread() { return t_current; }

namespace afx_detail {
void SetCurrentThreadObject(CWinThread* thread) { t_current = thread; }
}  // namespace afx_detail

CWinThread::~CWinThread() {
  if (m_hThread) ::CloseHandle(m_hThread);
}

DWORD CWinThread::ThreadEntry(LPVOID param) {
  auto* self = static_cast<CWinThread*>(param);
  t_current = self;
  DWORD code;
  if (self->m_pfnThreadProc) {
    code = self->m_pfnThreadProc(self->m_pThreadParams);
  } else if (self->InitInstance()) {
    code = static_cast<DWORD>(self->Run());
  } else {
    code = static_cast<DWORD>(self->ExitInstance());
  }
  // The temporary window map is thread-local, so it has to be emptied here, on the thread that
  // filled it.
  CWnd::DeleteTempMap();
  CMenu::DeleteTempMap();
  t_current = nullptr;
  // Nothing may touch self after this, which is why the exit code is held in a local.
  if (self->m_bAutoDelete) delete self;
  return code;
}

BOOL CWinThread::CreateThread(DWORD flags, UINT stackSize, LPSECURITY_ATTRIBUTES security) {
  DWORD id = 0;
  // Started suspended so the caller's fields are set before the thread reads them.
  m_hThread = ::CreateThread(security, stackSize, &CWinThread::ThreadEntry, this, flags | CREATE_SUSPENDED, &id);
  if (!m_hThread) return FALSE;
  m_nThreadID = id;
  if (!(flags & CREATE_SUSPENDED)) ::ResumeThread(m_hThread);
  return TRUE;
}

BOOL CWinThread::PreTranslateMessage(MSG* msg) {
  HWND top = m_pMainWnd ? m_pMainWnd->m_hWnd : nullptr;
  return CWnd::WalkPreTranslateTree(top, msg);
}

INT CWinThread::Run() {
  LONG idle = 0;
  MSG msg;
  for (;;) {
    // OnIdle is called with 0, 1, 2 and so on until it returns FALSE or a message arrives;
    // GetMessageW then blocks.
    while (!::PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
      if (!OnIdle(idle++)) break;
    }
    if (::GetMessageW(&msg, nullptr, 0, 0) <= 0) {
      m_exitCode = static_cast<INT>(msg.wParam);
      break;
    }
    idle = 0;
    if (!PreTranslateMessage(&msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  return ExitInstance();
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, LPVOID param, INT priority, UINT stackSize, DWORD flags,
                           LPSECURITY_ATTRIBUTES security) {
  auto* thread = new CWinThread(proc, param);
  // Kept suspended until the priority is set, so the worker does not start at the default one.
  if (!thread->CreateThread(flags | CREATE_SUSPENDED, stackSize, security)) {
    delete thread;
    return nullptr;
  }
  ::SetThreadPriority(thread->m_hThread, priority);
  if (!(flags & CREATE_SUSPENDED)) thread->ResumeThread();
  return thread;
}
