// Invalidation and painting. A window's update area is kept as its bounding rectangle; the
// thread gets WM_PAINT for it when its queue has nothing else to give.
#pragma once

#include "platform/user/user_types.h"

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
BOOL ValidateRect(HWND hwnd, const RECT* rect);
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
BOOL UpdateWindow(HWND hwnd);
BOOL RedrawWindow(HWND hwnd, const RECT* rect, void* region, UINT flags);

// What DefWindowProc does for WM_PAINT and WM_ERASEBKGND.
void DefaultPaint(HWND hwnd);
LRESULT EraseWithClassBackground(HWND hwnd, void* dc);
