// Internal to the window system: handles of other processes' top-level windows (the owner's
// process id in the high 32 bits) and the calls that go to their owner.
#pragma once

#include "platform/user/user_types.h"

namespace user {

bool IsRemoteWindow(HWND hwnd);
// The first window of that class and title among the processes that published theirs.
HWND FindRemoteWindow(LPCWSTR className, LPCWSTR windowName);
BOOL RemoteIsIconic(HWND hwnd);
BOOL RemoteShowWindow(HWND hwnd, INT command);
BOOL RemoteSetForegroundWindow(HWND hwnd);
BOOL RemotePostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace user
