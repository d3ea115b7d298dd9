// Keys as the keyboard gives them to the running main window: sent to the focused window, then
// taken through the window's accelerators as the program's message loop runs them.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "platform/user/input.h"
#include "platform/user/message.h"
#include "platform/user/window.h"

namespace frame_keys {

inline void PumpKeys(HWND main) {
  MSG msg;
  for (int round = 0; round < 3; ++round) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (CWnd::WalkPreTranslateTree(main, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

// `chord` pressed in order and let go in reverse, not yet taken by the window.
inline void SendChord(std::initializer_list<WORD> chord) {
  for (const bool up : {false, true}) {
    std::vector<WORD> order(chord);
    if (up) std::reverse(order.begin(), order.end());
    for (const WORD vk : order) {
      INPUT in{};
      in.type = INPUT_KEYBOARD;
      in.ki.wVk = vk;
      in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
      ::SendInput(1, &in, sizeof in);
    }
  }
}

inline void PressKeys(HWND main, std::initializer_list<WORD> chord) {
  SendChord(chord);
  PumpKeys(main);
}

}  // namespace frame_keys
