// The caret: one per thread, owned by a window of that thread, shown over the window's pixels
// when the screen is composed (it never touches what the window painted, so a paint cannot
// leave half a caret behind). It does not blink.
#pragma once

#include "platform/win32/export.h"
CORVEXA_EXPORT_BEGIN

#include "platform/user/user_types.h"

// A solid caret of `width` x `height` (a bitmap gives its own size); it starts hidden at (0, 0)
// and replaces the thread's previous caret.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, INT width, INT height);
BOOL DestroyCaret();
// Hiding nests: each HideCaret needs a ShowCaret before the caret shows again.
BOOL ShowCaret(HWND hwnd);
BOOL HideCaret(HWND hwnd);
// In the owner's client coordinates.
BOOL SetCaretPos(INT x, INT y);
BOOL GetCaretPos(POINT* point);
// The thread's active, focus, capture and caret windows (0: the calling thread).
BOOL GetGUIThreadInfo(DWORD threadId, GUITHREADINFO* info);

CORVEXA_EXPORT_END
