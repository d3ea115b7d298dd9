// The local servers the player ships beside it in the application folder (the status server,
// the scheduler service), and which of their start failures the user has been told of.
#pragma once

#include "platform/com/guid.h"
#include "platform/win32/types.h"

// Registers the application folder's `program` as the server of `clsid` unless the class has a
// working registration already (a fresh machine, or one naming a deleted program, gets it).
HRESULT RegisterServerBeside(REFCLSID clsid, const char16_t* program);

// Service-start failures, as flags: 1 the remote link, 2 the scheduler. Each is told once, not at
// every start: TakeServiceNotices answers the failed ones not told yet and marks them told;
// ForgetServiceNotices, for a service that started, lets its next failure be told again.
inline constexpr DWORD kRemoteServiceNotice = 1;
inline constexpr DWORD kScheduleServiceNotice = 2;
DWORD TakeServiceNotices(DWORD failed);
void ForgetServiceNotices(DWORD started);
