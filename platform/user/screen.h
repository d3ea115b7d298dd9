// The one virtual screen: the shown top-level windows composed bottom to top (z-order, window
// regions, colour keys, alpha) into an in-memory picture of the screen's size (CORVEXA_SCREEN,
// else the presenter's display, else 1920x1080). Headless (CORVEXA_HEADLESS=1, tests) that picture is all there is; otherwise a
// presenter registered by the program shows it and feeds its input into SendInput.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include <string>

#include "platform/gdi/gdi_types.h"
#include "platform/user/user_types.h"

// Paints what waits to be painted on this thread (every WM_PAINT due), then composes.
void PaintPending();
// Composes the screen now and returns its surface (a 32-bit top-down DIB section).
HBITMAP ComposeScreen();
// Composes the screen now straight into a presenter's frame (32-bit rows of the screen's size,
// B, G, R, unused byte, width * 4 bytes apart), not through the screen's own surface; false when
// the frame is not of that shape.
bool ComposeScreenInto(void* bits, INT rowBytes, INT width, INT height);
COLORREF ScreenPixel(INT x, INT y);
// PNG of the composed screen, or of one window as it would show alone (its tree).
bool SaveScreenPng(const std::string& path);
bool SaveWindowPng(HWND hwnd, const std::string& path);
bool IsHeadless();
// The size of the display a presenter shows the screen on: the screen takes it unless
// CORVEXA_SCREEN names one (tests, screenshots of a set size).
void SetDisplaySize(INT width, INT height);
// The part of the screen the presenter shows whole on the display (its window's frame given by a
// window manager taking the rest); null, the default, for the whole screen. SPI_GETWORKAREA gives
// it cut to the screen (the whole screen when nothing of it is left).
void SetWorkArea(const RECT* area);
// The screen set to a new size, as the system's display settings change it: every top-level
// window gets WM_DISPLAYCHANGE. DISP_CHANGE_SUCCESSFUL, or DISP_CHANGE_BADMODE for a size out of
// 1..16384.
LONG ChangeDisplaySize(INT width, INT height);

// What a presenter gives: it is told when the screen may have changed, and asked to bring its
// window to the front of the desktop (raise may be null).
struct ScreenPresenter {
  void (*screenChanged)(void* context);
  void* context;
  void (*raise)(void* context) = nullptr;
};
// Brings the presenter's window to the front (restored when minimised); nothing when headless.
void RaiseScreen();
void SetScreenPresenter(const ScreenPresenter* presenter);

CORVEXA_EXPORT_END
