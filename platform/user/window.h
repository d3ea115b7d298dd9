// Window classes and windows: creation and destruction with the platform's message order, the
// tree with z-order, placement, styles, extra bytes, layered attributes and the one virtual
// screen. Every window belongs to the thread that created it.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

#include "platform/user/user_types.h"

ATOM RegisterClassExW(const WNDCLASSEXW* wc);
// Fails with ERROR_CLASS_HAS_WINDOWS (1412) while a window of the class exists.
BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* wc);
INT GetClassNameW(HWND hwnd, LPWSTR name, INT maxCount);
ULONG_PTR GetClassLongPtrW(HWND hwnd, INT index);
// Changes the class of `hwnd` for every window of it (style, background, class extra bytes).
ULONG_PTR SetClassLongPtrW(HWND hwnd, INT index, LONG_PTR value);

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, INT x, INT y, INT width,
                     INT height, HWND parent, HMENU menuOrId, HINSTANCE instance, LPVOID param);
inline HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, INT x, INT y, INT width, INT height,
                          HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
// Only the owning thread may destroy a window (else ERROR_ACCESS_DENIED).
BOOL DestroyWindow(HWND hwnd);
// Called once, on this thread, for the next window created here before its first message, so
// a framework can attach its object to the handle (as a creation hook does).
using WindowCreateHook = void (*)(HWND hwnd, void* context);
void SetWindowCreateHook(WindowCreateHook hook, void* context);
BOOL IsWindow(HWND hwnd);
DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);

LRESULT DefWindowProcW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

LONG_PTR GetWindowLongPtrW(HWND hwnd, INT index);
LONG_PTR SetWindowLongPtrW(HWND hwnd, INT index, LONG_PTR value);
inline LONG GetWindowLongW(HWND hwnd, INT index) { return static_cast<LONG>(GetWindowLongPtrW(hwnd, index)); }
inline LONG SetWindowLongW(HWND hwnd, INT index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrW(hwnd, index, value));
}

BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);
INT GetWindowTextW(HWND hwnd, LPWSTR text, INT maxCount);
INT GetWindowTextLengthW(HWND hwnd);
// The window's text without the length dance.
std::u16string WindowText(HWND hwnd);

HWND GetParent(HWND hwnd);
HWND SetParent(HWND child, HWND newParent);
HWND GetAncestor(HWND hwnd, UINT flags);
HWND GetWindow(HWND hwnd, UINT command);
HWND GetTopWindow(HWND hwnd);
HWND GetDesktopWindow();
BOOL IsChild(HWND parent, HWND hwnd);
// This process's windows first, then the top-level windows other processes of the user
// published; IsIconic, ShowWindow, SetForegroundWindow and PostMessageW take such a handle.
HWND FindWindowW(LPCWSTR className, LPCWSTR windowName);
// Lets the user's other processes find this process's top-level windows (FindWindowW) and act
// on them; TRUE once it listens.
BOOL PublishTopLevelWindows();
HWND FindWindowExW(HWND parent, HWND childAfter, LPCWSTR className, LPCWSTR windowName);
HWND GetDlgItem(HWND dialog, INT id);
INT GetDlgCtrlID(HWND hwnd);
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);
BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam);

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, INT x, INT y, INT cx, INT cy, UINT flags);
BOOL MoveWindow(HWND hwnd, INT x, INT y, INT width, INT height, BOOL repaint);
BOOL BringWindowToTop(HWND hwnd);
BOOL ShowWindow(HWND hwnd, INT command);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
BOOL IsZoomed(HWND hwnd);
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement);
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* placement);

// There is no non-client area: a window's client area is its whole rectangle.
BOOL GetWindowRect(HWND hwnd, RECT* rect);
BOOL GetClientRect(HWND hwnd, RECT* rect);
BOOL ClientToScreen(HWND hwnd, POINT* point);
BOOL ScreenToClient(HWND hwnd, POINT* point);
INT MapWindowPoints(HWND from, HWND to, POINT* points, UINT count);
HWND WindowFromPoint(POINT point);
HWND ChildWindowFromPoint(HWND parent, POINT point);
BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle);

// A window region is a list of rectangles in window coordinates (empty: none).
BOOL SetWindowRegionRects(HWND hwnd, const RECT* rects, UINT count, BOOL redraw);

BOOL SetLayeredWindowAttributes(HWND hwnd, DWORD colorKey, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, DWORD* colorKey, BYTE* alpha, DWORD* flags);
// Plays the show or hide in steps of about 10 ms on the one clock, then shows or hides.
BOOL AnimateWindow(HWND hwnd, DWORD timeMs, DWORD flags);

INT GetSystemMetrics(INT index);
// SPI_GETWORKAREA only: the part of the screen a window can fill and be seen whole (value: RECT).
BOOL SystemParametersInfoW(UINT action, UINT param, void* value, UINT winIni);
BOOL MessageBeep(UINT type);

// Rectangle helpers.
BOOL SetRect(RECT* rect, INT left, INT top, INT right, INT bottom);
BOOL SetRectEmpty(RECT* rect);
BOOL IsRectEmpty(const RECT* rect);
BOOL PtInRect(const RECT* rect, POINT point);
BOOL OffsetRect(RECT* rect, INT dx, INT dy);
BOOL InflateRect(RECT* rect, INT dx, INT dy);
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
BOOL EqualRect(const RECT* a, const RECT* b);
BOOL CopyRect(RECT* out, const RECT* in);

CORVEXA_EXPORT_END
