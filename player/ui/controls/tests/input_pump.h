// Messages and input for the control tests: the queue pumped, the mouse moved and pressed as a
// person would, through SendInput.
#pragma once

#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"

inline void Pump() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

inline void Mouse(DWORD flags) {
  INPUT in{};
  in.type = INPUT_MOUSE;
  in.mi.dwFlags = flags;
  SendInput(1, &in, sizeof in);
  Pump();
}

inline void MoveTo(int x, int y) {
  SetCursorPos(x, y);
  Pump();
}
