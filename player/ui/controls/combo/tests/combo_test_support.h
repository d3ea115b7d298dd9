// What the combo tests share: a parent that records what controls tell it, and plain images.
#pragma once

#include <vector>

#include "platform/mfc/ui/cwnd.h"
#include "platform/mfc/ui/gdi_object.h"

struct Told {
  UINT message;
  WORD id;
  WORD code;
};

// Records WM_COMMAND (sent), 1125 and keys (posted) and answers colour requests.
class RecordingParent : public CWnd {
 public:
  std::vector<Told> told;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_COMMAND || message == 1125 || message == WM_KEYDOWN || message == WM_KEYUP) {
      told.push_back(Told{message, LOWORD(wParam), HIWORD(wParam)});
    }
    if (message == WM_CTLCOLORLISTBOX) SetBkMode(reinterpret_cast<HDC>(wParam), TRANSPARENT);
    return CWnd::WindowProc(message, wParam, lParam);
  }
  int Count(UINT message, WORD code = 0xFFFF) const {
    int n = 0;
    for (const Told& t : told) n += t.message == message && (code == 0xFFFF || t.code == code);
    return n;
  }
};

inline void RegisterParentClass() {
  static bool done = false;
  if (done) return;
  done = true;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = u"ComboParent";
  RegisterClassExW(&wc);
}

// A plain image of one colour (BGRA).
inline CBitmap* Image(int w, int h, DWORD color) {
  auto* bitmap = new CBitmap;
  std::vector<DWORD> pixels(static_cast<size_t>(w * h), color);
  bitmap->CreateBitmap(w, h, 1, 32, pixels.data());
  return bitmap;
}
