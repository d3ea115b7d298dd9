// Threads as kernel objects: a thread handle is signalled when the thread ends.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

#define CREATE_SUSPENDED 0x00000004u

#define THREAD_PRIORITY_LOWEST (-2)
#define THREAD_PRIORITY_BELOW_NORMAL (-1)
#define THREAD_PRIORITY_NORMAL 0
#define THREAD_PRIORITY_ABOVE_NORMAL 1
#define THREAD_PRIORITY_HIGHEST 2
#define THREAD_PRIORITY_TIME_CRITICAL 15

using LPTHREAD_START_ROUTINE = DWORD (*)(LPVOID);

HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD creationFlags, LPDWORD threadId);
// Returns the previous suspend count, or (DWORD)-1 on a bad handle.
DWORD ResumeThread(HANDLE thread);
// STILL_ACTIVE while the thread runs.
BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);
// Scheduling priority is left to the system scheduler; the call only checks its handle.
BOOL SetThreadPriority(HANDLE thread, INT priority);
// The kernel thread id (gettid): unique among live threads of all processes.
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
// Whether a process with this id exists, this one included; one of another user counts too.
// Ids no process can have (0, above the largest pid) do not.
BOOL IsProcessRunning(DWORD processId);

#define ALL_PROCESSOR_GROUPS 0xFFFFu
// Processors online (there is one group); 0 when the system cannot tell.
DWORD GetActiveProcessorCount(WORD groupNumber);
// How many processors this process may run on; FALSE when its affinity cannot be read.
BOOL GetProcessAffinityProcessorCount(DWORD* count);

CORVEXA_EXPORT_END
