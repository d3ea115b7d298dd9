// Keyboard focus, activation, mouse capture, key state and synthesised input. Input from
// SendInput (and the presenter, which feeds it) is hit-tested to a window, then follows
// capture and focus, and is posted to that window's thread.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/user/user_types.h"

HWND SetFocus(HWND hwnd);
HWND GetFocus();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL SetForegroundWindow(HWND hwnd);
HWND GetForegroundWindow();
HWND SetCapture(HWND hwnd);
BOOL ReleaseCapture();
HWND GetCapture();
BOOL TrackMouseEvent(TRACKMOUSEEVENT* track);

SHORT GetKeyState(INT virtualKey);
SHORT GetAsyncKeyState(INT virtualKey);
BOOL GetCursorPos(POINT* point);
BOOL SetCursorPos(INT x, INT y);
UINT GetDoubleClickTime();
UINT SendInput(UINT count, const INPUT* inputs, INT size);
// Input here carries no extra information: always 0.
LPARAM GetMessageExtraInfo();

// Convenience for tests and the presenter: one click or key stroke through SendInput.
void SendMouseClick(INT screenX, INT screenY);
void SendKeyStroke(WORD virtualKey);
void SendText(const char16_t* text);
// The older form of one key event: SendInput with that key, its flags and extra information.
void keybd_event(BYTE virtualKey, BYTE scanCode, DWORD flags, ULONG_PTR extraInfo);

CORVEXA_EXPORT_END
