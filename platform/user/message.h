// One message queue per thread: posting, sending (a send to another thread's window blocks until
// that thread handles it, while the sender keeps handling sends made to it), getting with window
// and range filters, dispatch, window timers on the one clock and multimedia timers.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/user/user_types.h"

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(INT exitCode);
// A stale or destroyed window gives 0; so does a window whose thread ends before handling it.
LRESULT SendMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Waits at most `timeoutMs` for another thread's answer; 0 and ERROR_TIMEOUT when it does not come.
LRESULT SendMessageTimeoutW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result);
// Queues a send to another thread without waiting for it.
BOOL SendNotifyMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
BOOL InSendMessage();
BOOL ReplyMessage(LRESULT result);

// 0 for WM_QUIT, -1 for an invalid window filter, else nonzero.
BOOL GetMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax);
BOOL PeekMessageW(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
BOOL WaitMessage();
// Waits for the handles or for input of the kinds in `wakeMask`; WAIT_OBJECT_0 + count for input.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                                DWORD wakeMask);
DWORD GetQueueStatus(UINT flags);
LRESULT DispatchMessageW(const MSG* msg);
// Key downs make WM_CHAR (WM_DEADCHAR for a dead key) with the active keyboard layout.
BOOL TranslateMessage(const MSG* msg);
LONG GetMessageTime();
DWORD GetMessagePos();

// Window timers: WM_TIMER (or the timer procedure) when the queue has nothing else, on the clock.
UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc);
BOOL KillTimer(HWND hwnd, UINT_PTR id);
// The calling thread's live window and thread timers, at most `capacity` of them; the count is
// returned. A tool that waits until what an input started has settled looks at which timers the
// input set or set again and whether they have come since.
struct ThreadTimerInfo {
  HWND hwnd;
  UINT_PTR id;
  UINT elapse;
  uint64_t due;  // on the clock's tick count
};
UINT GetThreadTimers(ThreadTimerInfo* timers, UINT capacity);

// Registers a message name: the same name always gives the same number, from 0xC000 up.
UINT RegisterWindowMessageW(LPCWSTR name);

// Multimedia timers: the callback runs on a timer thread, at the delay on the one clock.
using LPTIMECALLBACK = void (*)(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                DWORD_PTR reserved2);
#define TIME_ONESHOT 0x0000u
#define TIME_PERIODIC 0x0001u
#define TIME_CALLBACK_FUNCTION 0x0000u
#define TIMERR_NOERROR 0u
#define TIMERR_NOCANDO 97u
#define MMSYSERR_INVALPARAM 11u
UINT timeSetEvent(UINT delayMs, UINT resolutionMs, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags);
// Waits for a tick in flight unless called from inside that tick.
UINT timeKillEvent(UINT timerId);
UINT timeBeginPeriod(UINT periodMs);
UINT timeEndPeriod(UINT periodMs);

CORVEXA_EXPORT_END
